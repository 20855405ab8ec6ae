#pragma once

#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Orm {

// SQL text generated for one shape of command, with the parameter names it uses in the
// order the command's values are given; for a class's select list, the alias of each field.
struct TCachedSql {
    std::string Sql;
    std::vector<std::string> ParamNames;
    std::vector<std::string> FieldAliases;
};

// Generated SQL text by the shape of the command it was generated for. The generators
// write the same text for the same shape, so building it once per shape spares every later
// statement of that shape the work. Read by many threads at once; an entry, once added, is
// never changed. Shapes beyond the capacity are built every time rather than kept: the
// shapes of criteria queries come from requests, and the cache must not grow without end.
class TSqlTextCache {
public:
    static constexpr size_t Capacity = 4096;

    // The entry for `key`, built by `build` (a callable returning TCachedSql) when the cache
    // has none. A template, so that the hit taken by every statement wraps no builder.
    template <class Build>
    std::shared_ptr<const TCachedSql> Get(const std::string& key, const Build& build) {
        if (auto found = Find(key)) {
            return found;
        }
        // Built outside the lock: a generator may be slow, and two threads building the
        // same shape at once build the same text.
        return Add(key, std::make_shared<const TCachedSql>(build()));
    }
    size_t Size() const;

private:
    std::shared_ptr<const TCachedSql> Find(const std::string& key) const;
    std::shared_ptr<const TCachedSql> Add(const std::string& key, std::shared_ptr<const TCachedSql> built);

    mutable std::shared_mutex FLock;
    std::unordered_map<std::string, std::shared_ptr<const TCachedSql>> FEntries;
};

// Appends one part to a cache key so that no two different lists of parts give one key.
void AppendKeyPart(std::string& key, std::string_view part);

}  // namespace Orm
