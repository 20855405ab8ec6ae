#include "Orm.Sql.TextCache.h"

#include <mutex>

namespace Orm {

std::shared_ptr<const TCachedSql> TSqlTextCache::Find(const std::string& key) const {
    const std::shared_lock lock(FLock);
    const auto found = FEntries.find(key);
    return found != FEntries.end() ? found->second : nullptr;
}

std::shared_ptr<const TCachedSql> TSqlTextCache::Add(const std::string& key, std::shared_ptr<const TCachedSql> built) {
    const std::unique_lock lock(FLock);
    if (FEntries.size() >= Capacity && FEntries.find(key) == FEntries.end()) {
        return built;
    }
    return FEntries.try_emplace(key, std::move(built)).first->second;
}

size_t TSqlTextCache::Size() const {
    const std::shared_lock lock(FLock);
    return FEntries.size();
}

void AppendKeyPart(std::string& key, std::string_view part) {
    key += std::to_string(part.size());
    key += ':';
    key += part;
}

}  // namespace Orm
