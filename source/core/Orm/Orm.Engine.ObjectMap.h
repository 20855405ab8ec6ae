#pragma once

#include <map>
#include <optional>
#include <string>

#include "Base.Rtti.h"
#include "Orm.Mapping.Explorer.h"

namespace Orm {

// A managed entity and the column values it had when last read or written.
struct TMapEntry {
    Base::TObject* Entity = nullptr;
    std::optional<TColumnValues> OldState;
};

// The identity map: one entry per class and identifier, keyed "TTRX_DEP:5".
class TObjectMap {
public:
    static std::string KeyOf(const Base::TRttiClass& clazz, const Base::TValue& idValue);

    TMapEntry* Find(const std::string& key);
    // Raises an internal error when the key is taken.
    TMapEntry& Add(const std::string& key, Base::TObject& entity);
    void Remove(const std::string& key) { FEntries.erase(key); }
    void Clear() { FEntries.clear(); }
    std::map<std::string, TMapEntry>& Entries() { return FEntries; }

private:
    std::map<std::string, TMapEntry> FEntries;
};

}  // namespace Orm
