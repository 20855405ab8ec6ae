#include "Orm.Sql.TextCache.h"

#include <charconv>
#include <mutex>

namespace Orm {

TSqlKey& TSqlKey::AppendLong(std::string_view part) {
    if (FLong.empty()) {
        FLong.assign(FShort.data(), FSize);
    }
    FLong += part;
    return *this;
}

std::shared_ptr<const TCachedSql> TSqlTextCache::Find(std::string_view key) const {
    const std::shared_lock lock(FLock);
    const auto found = FEntries.find(key);
    return found != FEntries.end() ? found->second : nullptr;
}

std::shared_ptr<const TCachedSql> TSqlTextCache::Add(std::string_view key, std::shared_ptr<const TCachedSql> built) {
    const std::unique_lock lock(FLock);
    if (FEntries.size() >= Capacity && FEntries.find(key) == FEntries.end()) {
        return built;
    }
    return FEntries.try_emplace(std::string(key), std::move(built)).first->second;
}

size_t TSqlTextCache::Size() const {
    const std::shared_lock lock(FLock);
    return FEntries.size();
}

void AppendKeyPart(TSqlKey& key, std::string_view part) {
    char digits[24];
    key += std::string_view(digits, std::to_chars(digits, digits + sizeof digits, part.size()).ptr - digits);
    key += ':';
    key += part;
}

}  // namespace Orm
