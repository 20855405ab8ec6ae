#include "Orm.Sql.TextCache.h"

#include <mutex>

namespace Orm {

std::shared_ptr<const TCachedSql> TSqlTextCache::Get(const std::string& key, const std::function<TCachedSql()>& build) {
    {
        const std::shared_lock lock(FLock);
        const auto found = FEntries.find(key);
        if (found != FEntries.end()) {
            return found->second;
        }
    }
    // Built outside the lock: a generator may be slow, and two threads building the same
    // shape at once build the same text.
    auto built = std::make_shared<const TCachedSql>(build());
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
