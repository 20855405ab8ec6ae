/*
 * Gives a field type a printable name by indexing a fixed table of names with the type's ordinal.
 */
#include "Orm.Types.FieldType.h"

namespace Orm {

std::string FieldTypeName(TFieldType type) {
    // Indexed by ordinal: the enumeration numbers its members without gaps.
    static const char* const names[] = {
        "ftUnknown",    "ftString",          "ftSmallint",      "ftInteger",     "ftWord",         "ftBoolean",
        "ftFloat",      "ftCurrency",        "ftBCD",           "ftDate",        "ftTime",         "ftDateTime",
        "ftBytes",      "ftVarBytes",        "ftAutoInc",       "ftBlob",        "ftMemo",         "ftGraphic",
        "ftFmtMemo",    "ftParadoxOle",      "ftDBaseOle",      "ftTypedBinary", "ftCursor",       "ftFixedChar",
        "ftWideString", "ftLargeint",        "ftADT",           "ftArray",       "ftReference",    "ftDataSet",
        "ftOraBlob",    "ftOraClob",         "ftVariant",       "ftInterface",   "ftIDispatch",    "ftGuid",
        "ftTimeStamp",  "ftFMTBcd",          "ftFixedWideChar", "ftWideMemo",    "ftOraTimeStamp", "ftOraInterval",
        "ftLongWord",   "ftShortint",        "ftByte",          "ftExtended",    "ftConnection",   "ftParams",
        "ftStream",     "ftTimeStampOffset", "ftObject",        "ftSingle",
    };
    const auto index = static_cast<size_t>(type);
    // An ordinal beyond the table, as from an integer cast to the enumeration, yields ftUnknown
    // instead of a read past the array.
    return index < std::size(names) ? names[index] : "ftUnknown";
}

}  // namespace Orm
