/*
 * Turns the attributes on a class description into mapping metadata: the table, the sequence, the
 * identifier declarations and each member's columns. Argument readers fall back to a default when
 * an argument is missing or has another type. A column's type comes from the member's real type
 * and its declared length. String widths default from the strategy's own copy of the global
 * configuration.
 */
#include "Orm.Mapping.AttributeStrategy.h"

#include "Orm.Mapping.Exceptions.h"

namespace Orm {

using Base::TTypeKind;

namespace {

std::string TextArg(const Base::TRttiAttribute& a, size_t i) {
    return i < a.Args.size() && a.Args[i].Is<std::string>() ? a.Args[i].As<std::string>() : std::string();
}

int32_t IntArg(const Base::TRttiAttribute& a, size_t i, int32_t otherwise) {
    return i < a.Args.size() && a.Args[i].Is<int32_t>() ? a.Args[i].As<int32_t>() : otherwise;
}

bool IsJoinColumn(const std::string& name) { return name == "JoinColumn" || name == "ForeignJoinColumn"; }

}  // namespace

// Created on first use; the returned reference is mutable and shared by the whole process.
TGlobalConfigs& TGlobalConfigs::GetInstance() {
    static TGlobalConfigs configs;
    return configs;
}

std::optional<TMetaTable> TMappingAttributeStrategy::LoadTable(const Base::TRttiClass& clazz) const {
    std::optional<TMetaTable> table;
    for (const auto& a : clazz.Attributes) {
        // When several Table attributes are present, the last one wins.
        if (a.Name == "Table") {
            table = TMetaTable{TextArg(a, 0), TextArg(a, 1)};
        }
    }
    return table;
}

std::optional<TSequence> TMappingAttributeStrategy::LoadSequence(const Base::TRttiClass& clazz) const {
    const Base::TRttiAttribute* a = Base::FindAttribute(clazz.Attributes, "Sequence");
    if (a == nullptr) {
        return std::nullopt;
    }
    // Arguments are name, initial value and increment; each integer defaults to 1.
    return TSequence{TextArg(*a, 0), IntArg(*a, 1, 1), IntArg(*a, 2, 1)};
}

std::vector<TIdDeclaration> TMappingAttributeStrategy::LoadIdDeclarations(const Base::TRttiClass& clazz) const {
    std::vector<TIdDeclaration> ids;
    for (const auto& a : clazz.Attributes) {
        if (a.Name == "Id") {
            const int32_t generator = IntArg(a, 1, 0);
            // Numbers outside the enumeration, for example 9, fall back to None rather than
            // becoming an invalid enumerator.
            const bool known = generator >= 0 && generator <= static_cast<int32_t>(TIdGenerator::SmartGuid);
            ids.push_back({TextArg(a, 0), known ? static_cast<TIdGenerator>(generator) : TIdGenerator::None});
        }
    }
    return ids;
}

std::vector<std::unique_ptr<TColumn>> TMappingAttributeStrategy::LoadColumnsFromMember(
    const Base::TRttiClass& clazz, const Base::TRttiField& member) const {
    const Base::TRttiAttribute* column = nullptr;
    int joins = 0;
    bool mixedJoins = false;
    std::string joinKind;
    for (const auto& a : member.Attributes) {
        if (a.Name == "Column") {
            if (column != nullptr) {
                throw EMultipleColumnsFoundForAttribute(member.Name, clazz.Name);
            }
            column = &a;
        } else if (IsJoinColumn(a.Name)) {
            // Mixed when a join attribute differs from the one before it: JoinColumn then
            // ForeignJoinColumn is mixed, two JoinColumns are not.
            mixedJoins = mixedJoins || (!joinKind.empty() && joinKind != a.Name);
            joinKind = a.Name;
            ++joins;
        }
    }
    if ((column != nullptr && joins > 0) || mixedJoins) {
        throw EMultipleColumnsFoundForAttribute(member.Name, clazz.Name);
    }
    std::vector<std::unique_ptr<TColumn>> columns;
    if (column == nullptr) {
        // A member without a Column attribute, even one with only join attributes, gives no
        // columns here.
        return columns;
    }
    auto c = std::make_unique<TColumn>();
    c->DeclaringClass = &clazz;
    c->Optimization = std::make_unique<TRttiOptimization>(member);
    c->Name = TextArg(*column, 0);
    c->Properties = TColumnProps::FromBits(IntArg(*column, 1, 0));
    // The argument count picks the overload: three means a length, four or more mean precision and
    // scale, and two set neither.
    if (column->Args.size() == 3) {
        c->Length = IntArg(*column, 2, 0);
    } else if (column->Args.size() >= 4) {
        c->Precision = IntArg(*column, 2, 0);
        c->Scale = IntArg(*column, 3, 0);
    }
    const Base::TRttiType& realType = c->Optimization->RealType();
    // Resolved with the declared length, before the default width below, so an undeclared length
    // counts as small.
    c->FieldType = ResolveFieldType(realType, c->Length);
    if (c->FieldType == ftUnknown) {
        throw EUnsupportedMemberType(realType.Name, clazz.Name, member.Name);
    }
    // The Lazy flag matters only on blob columns.
    c->IsLazy = c->FieldType == ftBlob && c->Properties.Has(TColumnProp::Lazy);
    if (c->Length == 0 && (c->FieldType == ftString || c->FieldType == ftWideString)) {
        // For example, a string member declared without a length gets the configured width, 255 by
        // default.
        c->Length = FConfigs.DefaultStringColWidth;
    } else if (c->Length == 0 && (c->FieldType == ftFixedChar || c->FieldType == ftFixedWideChar)) {
        c->Length = 1;
    }
    columns.push_back(std::move(c));
    // Compound holds only when the member produced more than one column.
    for (size_t i = 0; i < columns.size(); ++i) {
        columns[i]->CompoundIndex = static_cast<int32_t>(i);
        columns[i]->Compound = columns.size() > 1;
    }
    return columns;
}

TFieldType TMappingAttributeStrategy::ResolveFieldType(const Base::TRttiType& type, int32_t length) const {
    // Lengths up to 65535 map to string types and larger ones to memo types; a String of length
    // 70000 becomes ftMemo or ftWideMemo.
    const bool small = length < 65536;
    // The national setting affects only the plain String kind; the Ansi and Wide kinds ignore it.
    const bool national = FConfigs.MapStringToNationalChar;
    switch (type.Kind) {
        case TTypeKind::Integer:
        case TTypeKind::Word: return ftInteger;
        case TTypeKind::Cardinal:
        case TTypeKind::Int64: return ftLargeint;
        case TTypeKind::ShortInt:
        case TTypeKind::Byte:
        case TTypeKind::SmallInt: return ftSmallint;
        case TTypeKind::Char:
        case TTypeKind::WideChar: return ftFixedChar;
        case TTypeKind::String: return small ? (national ? ftWideString : ftString) : (national ? ftWideMemo : ftMemo);
        case TTypeKind::AnsiString: return small ? ftString : ftMemo;
        case TTypeKind::WideString: return small ? ftWideString : ftWideMemo;
        case TTypeKind::DateTime: return ftDateTime;
        case TTypeKind::Date: return ftDate;
        case TTypeKind::Time: return ftTime;
        case TTypeKind::Single:
        case TTypeKind::Double:
        case TTypeKind::Extended: return ftFloat;
        case TTypeKind::Currency: return ftCurrency;
        case TTypeKind::Boolean: return ftBoolean;
        case TTypeKind::Guid: return ftGuid;
        case TTypeKind::Bytes:
        case TTypeKind::Blob: return ftBlob;
        // ftUnknown makes LoadColumnsFromMember raise EUnsupportedMemberType.
        default: return ftUnknown;
    }
}

}  // namespace Orm
