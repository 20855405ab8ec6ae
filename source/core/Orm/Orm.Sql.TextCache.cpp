/*
 * Implements the text cache's open-addressing table and the helpers that build its keys: entries
 * are added under one lock and read without one.
 */
#include "Orm.Sql.TextCache.h"

#include <charconv>

namespace Orm {

TSqlKey& TSqlKey::AppendLong(std::string_view part) {
    if (FLong.empty()) {
        // On the first spill, the bytes gathered in FShort move into FLong, which from then on
        // holds the whole key.
        FLong.assign(FShort.data(), FSize);
    }
    FLong += part;
    return *this;
}

// Value-initialised, so every slot starts null, which is what marks it free.
TSqlTextCache::TSqlTextCache() : FSlots(std::make_unique<std::atomic<const TEntry*>[]>(SlotCount)) {}

TSqlTextCache::~TSqlTextCache() {
    for (size_t i = 0; i < SlotCount; ++i) {
        delete FSlots[i].load(std::memory_order_relaxed);
    }
}

// An entry is complete before it is published (release), and read after it is seen (acquire).
const TSqlTextCache::TEntry* TSqlTextCache::Find(std::string_view key, size_t hash) const {
    // Linear probing: an empty slot ends the search. The table never fills, since it has twice the
    // capacity, so the loop ends.
    for (size_t slot = hash % SlotCount;; slot = (slot + 1) % SlotCount) {
        const TEntry* entry = FSlots[slot].load(std::memory_order_acquire);
        if (entry == nullptr) {
            return nullptr;
        }
        if (entry->Hash == hash && entry->Key == key) {
            return entry;
        }
    }
}

std::shared_ptr<const TCachedSql> TSqlTextCache::Add(std::string_view key, size_t hash,
                                                     std::shared_ptr<const TCachedSql> built) {
    const std::lock_guard lock(FAddLock);
    // Looked up again under the lock: another thread may have added this shape since the caller's
    // miss, and then its entry is returned and the built one dropped.
    if (const TEntry* found = Find(key, hash)) {
        return found->Sql;
    }
    if (FSize.load(std::memory_order_relaxed) >= Capacity) {
        // Full: the text goes back to the caller but is not kept.
        return built;
    }
    // Hash 8195 starts at slot 8195 % 8192 = 3.
    size_t slot = hash % SlotCount;
    while (FSlots[slot].load(std::memory_order_relaxed) != nullptr) {
        slot = (slot + 1) % SlotCount;
    }
    auto entry = std::make_unique<TEntry>(TEntry{hash, std::string(key), std::move(built)});
    std::shared_ptr<const TCachedSql> sql = entry->Sql;
    FSlots[slot].store(entry.release(), std::memory_order_release);
    FSize.fetch_add(1, std::memory_order_release);
    return sql;
}

void AppendKeyPart(TSqlKey& key, std::string_view part) {
    char digits[24];
    // Length, then ':', then the text: parts a and bc give 1:a2:bc, while ab and c give 2:ab1:c.
    key += std::string_view(digits, std::to_chars(digits, digits + sizeof digits, part.size()).ptr - digits);
    key += ':';
    key += part;
}

TSqlKey SqlKeyPrefix(char command, const void* generator, const void* clazz) {
    TSqlKey key;
    key += command;
    // The pointers' own bytes, not their text: 17 bytes in all with 8-byte pointers.
    key += std::string_view(reinterpret_cast<const char*>(&generator), sizeof generator);
    key += std::string_view(reinterpret_cast<const char*>(&clazz), sizeof clazz);
    return key;
}

}  // namespace Orm
