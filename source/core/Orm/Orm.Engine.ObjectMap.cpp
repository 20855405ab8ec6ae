#include "Orm.Engine.ObjectMap.h"

#include <charconv>
#include <limits>

#include "Orm.Exceptions.h"
#include "Orm.Mapping.Values.h"

namespace Orm {

std::string TObjectMap::KeyOf(const Base::TRttiClass& clazz, const Base::TValue& idValue) {
    // Built for every row fetched and every object attached: for a whole number, the usual
    // identifier, the key gets room for the digits at once and they are written straight
    // into it, rather than grown part by part.
    const std::optional<int64_t> id = WholeNumber(idValue);
    if (!id) {
        return clazz.Name + ':' + ValueText(idValue).value_or("");
    }
    char digits[std::numeric_limits<int64_t>::digits10 + 2];
    char* const end = std::to_chars(digits, digits + sizeof digits, *id).ptr;
    std::string key;
    key.reserve(clazz.Name.size() + 1 + static_cast<size_t>(end - digits));
    key += clazz.Name;
    key += ':';
    key.append(digits, end);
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
