#include "Orm.Engine.ObjectMap.h"

#include <charconv>
#include <limits>

#include "Orm.Exceptions.h"
#include "Orm.Mapping.Values.h"

namespace Orm {

std::string TObjectMap::KeyOf(const Base::TRttiClass& clazz, const Base::TValue& idValue) {
    // Built for every row fetched and every object attached: whole numbers, the usual key,
    // are written straight into the key.
    std::string key = clazz.Name;
    key += ':';
    if (const std::optional<int64_t> id = WholeNumber(idValue)) {
        char digits[std::numeric_limits<int64_t>::digits10 + 2];
        key.append(digits, std::to_chars(digits, digits + sizeof digits, *id).ptr);
    } else {
        key += ValueText(idValue).value_or("");
    }
    return key;
}

TMapEntry* TObjectMap::Find(const std::string& key) {
    const auto found = FEntries.find(key);
    return found == FEntries.end() ? nullptr : &found->second;
}

TMapEntry& TObjectMap::Add(const std::string& key, Base::TObject& entity) {
    const auto [entry, added] = FEntries.emplace(key, TMapEntry{&entity, std::nullopt});
    if (!added) {
        throw EOrmInternalError("Cannot add in object map - id already exists");
    }
    return entry->second;
}

}  // namespace Orm
