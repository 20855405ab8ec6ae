#pragma once

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Orm {

// SQL text generated for one shape of command, with the parameter names it uses in the
// order the command's values are given; for a class's select list, the alias of each field.
struct TCachedSql {
    std::string Sql;
    std::vector<std::string> ParamNames;
    std::vector<std::string> FieldAliases;
};

// A cache key as it is built: on the stack while it is short, as every key of the usual
// commands is, for a key is built for every statement and most are found in the cache.
class TSqlKey {
public:
    TSqlKey& operator+=(std::string_view part) {
        if (FLong.empty() && part.size() <= FShort.size() - FSize) {
            std::memcpy(FShort.data() + FSize, part.data(), part.size());
            FSize += part.size();
            return *this;
        }
        return AppendLong(part);
    }
    TSqlKey& operator+=(char c) {
        if (FLong.empty() && FSize < FShort.size()) {
            FShort[FSize++] = c;
            return *this;
        }
        return AppendLong(std::string_view(&c, 1));
    }
    std::string_view View() const { return FLong.empty() ? std::string_view(FShort.data(), FSize) : FLong; }

private:
    TSqlKey& AppendLong(std::string_view part);

    std::array<char, 240> FShort;
    size_t FSize = 0;
    std::string FLong;  // the whole key, once it outgrows FShort
};

// Generated SQL text by the shape of the command it was generated for. The generators
// write the same text for the same shape, so building it once per shape spares every later
// statement of that shape the work. Read by many threads at once; an entry, once added, is
// never changed or removed, so that a look-up takes no lock: entries are published into a
// table of atomic slots, probed in order from the key's hash. Shapes beyond the capacity
// are built every time rather than kept: the shapes of criteria queries come from
// requests, and the cache must not grow without end.
class TSqlTextCache {
public:
    static constexpr size_t Capacity = 4096;

    TSqlTextCache();
    ~TSqlTextCache();
    TSqlTextCache(const TSqlTextCache&) = delete;
    TSqlTextCache& operator=(const TSqlTextCache&) = delete;

    // The entry for `key`, built by `build` (a callable returning TCachedSql) when the cache
    // has none. A template, so that the hit taken by every statement wraps no builder.
    template <class Build>
    std::shared_ptr<const TCachedSql> Get(std::string_view key, const Build& build) {
        const size_t hash = Hash(key);
        if (const TEntry* found = Find(key, hash)) {
            return found->Sql;
        }
        // Built outside the lock: a generator may be slow, and two threads building the
        // same shape at once build the same text.
        return Add(key, hash, std::make_shared<const TCachedSql>(build()));
    }
    std::shared_ptr<const TCachedSql> Get(const TSqlKey& key, const auto& build) { return Get(key.View(), build); }
    size_t Size() const { return FSize.load(std::memory_order_acquire); }

private:
    struct TEntry {
        size_t Hash;
        std::string Key;
        std::shared_ptr<const TCachedSql> Sql;
    };
    // Twice the capacity, so that a probe meets a free slot soon and always meets one.
    static constexpr size_t SlotCount = 2 * Capacity;

    static size_t Hash(std::string_view key) { return std::hash<std::string_view>()(key); }
    const TEntry* Find(std::string_view key, size_t hash) const;
    std::shared_ptr<const TCachedSql> Add(std::string_view key, size_t hash, std::shared_ptr<const TCachedSql> built);

    std::unique_ptr<std::atomic<const TEntry*>[]> FSlots;
    std::atomic<size_t> FSize = 0;
    std::mutex FAddLock;  // one thread adds at a time; readers never wait
};

// Appends one part to a cache key so that no two different lists of parts give one key.
void AppendKeyPart(TSqlKey& key, std::string_view part);

// The start of a key of text generated for one class by one generator (both kept for the
// cache's life): `command` tells the kinds of text apart.
TSqlKey SqlKeyPrefix(char command, const void* generator, const void* clazz);

}  // namespace Orm
