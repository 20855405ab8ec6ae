/*
 * Keeps a dictionary as a vector of key-value pairs searched front to back, so iteration follows
 * insertion order. It describes the dictionary to the type layer through lambdas that count, index
 * and key its entries. A unique_ptr to such a dictionary or to a vector gets the same description,
 * wrapped so that an absent collection reads as empty.
 */
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Base.Rtti.h"

namespace Base {

// Values under text keys, kept in the order they were added. Keys compare exactly.
template <class V>
class TOrderedDictionary {
public:
    using TItem = std::pair<std::string, V>;

    size_t Count() const { return FItems.size(); }
    bool IsEmpty() const { return FItems.empty(); }
    const std::vector<TItem>& Items() const { return FItems; }
    auto begin() { return FItems.begin(); }
    auto end() { return FItems.end(); }
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

    // Returns the first pair with an equal key. The pointer stays valid only until the vector
    // grows or loses elements.
    V* Find(std::string_view key) {
        const auto found = std::find_if(FItems.begin(), FItems.end(), [key](const TItem& i) { return i.first == key; });
        return found != FItems.end() ? &found->second : nullptr;
    }
    // Reuses the scan of the mutable overload, which changes nothing.
    const V* Find(std::string_view key) const { return const_cast<TOrderedDictionary*>(this)->Find(key); }
    bool Contains(std::string_view key) const { return Find(key) != nullptr; }

    // The value under `key`, appended value-initialised when absent.
    V& GetOrAdd(std::string_view key) {
        if (V* found = Find(key)) return *found;
        // The append can move every element, so a pointer or reference taken before it may dangle.
        return FItems.emplace_back(std::string(key), V{}).second;
    }
    // Replaces the value under `key`, or appends it.
    V& AddOrSetValue(std::string_view key, V value) { return GetOrAdd(key) = std::move(value); }
    bool Remove(std::string_view key) {
        // Drops every pair with the key, not just the first, and reports whether any was there.
        return std::erase_if(FItems, [key](const TItem& i) { return i.first == key; }) != 0;
    }
    // Orders the elements by key; `less` compares two keys.
    template <class Less>
    void SortByKey(Less less) {
        // Stable, so pairs whose keys compare equal keep their insertion order.
        std::stable_sort(FItems.begin(), FItems.end(),
                         [&less](const TItem& a, const TItem& b) { return less(a.first, b.first); });
    }

private:
    std::vector<TItem> FItems;
};

template <class V>
struct TTypeTraits<TOrderedDictionary<V>> {
    // For an item type named "Integer" the names are "TDictionary<string,Integer>" and
    // "System.Generics.Collections.TDictionary<string,Integer>". Each lambda casts the untyped
    // address back to this dictionary.
    static TRttiType Make() {
        TRttiType type;
        type.ItemType = &TypeOf<V>();
        type.Name = "TDictionary<string," + type.ItemType->Name + ">";
        type.QualifiedName = "System.Generics.Collections." + type.Name;
        type.Kind = TTypeKind::Dictionary;
        type.Count = [](const void* at) { return Items(at).size(); };
        // Neither Item nor Key checks its index, so the index must be below Count.
        type.Item = [](const void* at, size_t i) -> const void* { return &Items(at)[i].second; };
        type.Key = [](const void* at, size_t i) -> std::string_view { return Items(at)[i].first; };
        return type;
    }
    static const auto& Items(const void* at) { return static_cast<const TOrderedDictionary<V>*>(at)->Items(); }
};

// Selects the types whose unique_ptr gets the wrapping description below.
template <class T>
struct TIsCollection : std::false_type {};
template <class T>
struct TIsCollection<std::vector<T>> : std::true_type {};
template <class V>
struct TIsCollection<TOrderedDictionary<V>> : std::true_type {};

// An owned list or dictionary that is made on first use: none reads as empty, and a member
// holding none counts as holding its default.
template <class C>
requires TIsCollection<C>::value struct TTypeTraits<std::unique_ptr<C>> {
    static TRttiType Make() {
        TRttiType type = TypeOf<C>();
        const auto count = type.Count;
        const auto item = type.Item;
        const auto key = type.Key;
        // Only Count tests for none. Item and Key go through the held pointer, so when none is
        // held they must not be called at all, as Count is 0.
        type.Count = [count](const void* at) { return Held(at) != nullptr ? count(Held(at)) : 0; };
        type.Item = [item](const void* at, size_t i) { return item(Held(at), i); };
        // A vector's description has no Key, and the wrapper leaves it without one.
        if (key) type.Key = [key](const void* at, size_t i) { return key(Held(at), i); };
        // Tells a collection that was never made from one that was made and is empty.
        type.Assigned = [](const void* at) { return Held(at) != nullptr; };
        return type;
    }
    static const C* Held(const void* at) { return static_cast<const std::unique_ptr<C>*>(at)->get(); }
};

}  // namespace Base
