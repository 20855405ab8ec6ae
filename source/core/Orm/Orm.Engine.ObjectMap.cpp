#include "Orm.Engine.ObjectMap.h"

#include "Orm.Exceptions.h"
#include "Orm.Mapping.Values.h"

namespace Orm {

std::string TObjectMap::KeyOf(const Base::TRttiClass& clazz, const Base::TValue& idValue) {
    return clazz.Name + ":" + ValueText(idValue).value_or("");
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
