#include "Orm.Types.FieldType.h"

namespace Orm {

std::string FieldTypeName(TFieldType type) {
    static const char* const names[] = {
        "ftUnknown",   "ftString", "ftSmallint",      "ftInteger",   "ftWord",       "ftBoolean",  "ftFloat",
        "ftCurrency",  "ftBCD",    "ftDate",          "ftTime",      "ftDateTime",   "ftBytes",    "ftVarBytes",
        "ftAutoInc",   "ftBlob",   "ftMemo",          "ftFixedChar", "ftWideString", "ftLargeint", "ftGuid",
        "ftTimeStamp", "ftFMTBcd", "ftFixedWideChar", "ftWideMemo",
    };
    const auto index = static_cast<size_t>(type);
    return index < std::size(names) ? names[index] : "ftUnknown";
}

}  // namespace Orm
