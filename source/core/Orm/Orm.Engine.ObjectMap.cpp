#include "Orm.Engine.ObjectMap.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "Orm.Exceptions.h"
#include "Orm.Mapping.Values.h"

namespace Orm {

std::string TObjectMap::KeyOf(const Base::TRttiClass& clazz, const Base::TValue& idValue) {
    // Built for every row fetched and every object attached: for a whole number, the usual
    // identifier, the class's name and the digits are written into a buffer on the stack
    // and the key is made from it in one piece, rather than grown part by part.
    const std::optional<int64_t> id = WholeNumber(idValue);
    if (!id) {
        return clazz.Name + ':' + ValueText(idValue).value_or("");
    }
    char buffer[64];
    constexpr size_t DigitsRoom = std::numeric_limits<int64_t>::digits10 + 2;
    if (clazz.Name.size() + 1 + DigitsRoom > sizeof buffer) {
        return clazz.Name + ':' + std::to_string(*id);
    }
    char* end = std::copy(clazz.Name.begin(), clazz.Name.end(), buffer);
    *end++ = ':';
    end = std::to_chars(end, buffer + sizeof buffer, *id).ptr;
    return std::string(buffer, end);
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
