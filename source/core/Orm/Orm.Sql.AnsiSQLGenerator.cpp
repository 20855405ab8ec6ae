/*
 * Builds ANSI SQL text from command descriptions. SELECT, INSERT, UPDATE and DELETE are assembled
 * from quoted names, ":" parameter placeholders and clauses separated by CRLF. Paging, sequences
 * and last-insert ids throw in this class. The constructor fixes the supported field types, the
 * boolean and GUID equivalences as fixed-char columns, and a function table that is looked up
 * case-insensitively. SetUseBoolean and UpdateSupportedMask keep a 64-bit mask in step with the
 * type set, so SupportsFieldType is a single bit test. Literals and boolean, GUID and character
 * conversions rely on the Orm value helpers.
 */
#include "Orm.Sql.AnsiSQLGenerator.h"

#include <cstdio>

#include "Base.Text.h"
#include "Orm.Mapping.Values.h"
#include "Orm.Sql.Exceptions.h"

namespace Orm {

using Base::TValue;

namespace {

// Entries are read by the where operator's integer value, from 0 up to woILike, so their order
// must follow that numbering.
const char* const WhereOperatorTexts[] = {
    "=", "<>", ">", "<", ">=", "<=", "LIKE", "IS NULL", "IS NOT NULL", "IN", "ILIKE"};

// A separator goes only between items, and an empty list gives empty text.
std::string Join(const std::vector<std::string>& items, const std::string& separator) {
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        text += (i > 0 ? separator : "") + items[i];
    }
    return text;
}

// Both "," and ";" separate names. The result starts with one empty name, so empty input yields
// one empty name and "a,,b" yields a, an empty name and b. Spaces are kept, so "a, b" yields "a"
// and " b".
std::vector<std::string> SplitParamNames(const std::string& names) {
    std::vector<std::string> result(1);
    for (const char c : names) {
        if (c == ',' || c == ';') {
            result.emplace_back();
        } else {
            result.back() += c;
        }
    }
    return result;
}

// These are the types that ConvertValue treats as text when mapping booleans and GUIDs.
bool IsCharacterType(TFieldType type) {
    return type == ftString || type == ftFixedChar || type == ftWideString || type == ftFixedWideChar;
}

// A value that is not a TDateTime is read as a double and turned into one. Each branch passes a
// different number of parts, so the format must take exactly the parts selected by the date and
// time flags.
std::string DateTimeLiteral(const TValue& value, const char* keyword, const char* format, bool date, bool time) {
    const Base::TDateTime moment =
        value.Is<Base::TDateTime>() ? value.As<Base::TDateTime>() : Base::TDateTime(Base::ValueTo<double>(value));
    const auto p = moment.ToParts();
    char text[40];
    if (date && time) {
        std::snprintf(text, sizeof text, format, p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second);
    } else if (date) {
        std::snprintf(text, sizeof text, format, p.Year, p.Month, p.Day);
    } else {
        std::snprintf(text, sizeof text, format, p.Hour, p.Minute, p.Second);
    }
    return std::string(keyword) + " '" + text + "'";
}

// Quotes inside a string literal are doubled, so a value can never end the literal early.
std::string StringLiteral(const std::string& text) {
    // Worked example: the text it's becomes 'it''s'.
    std::string literal = "'";
    for (const char c : text) {
        literal += c;
        if (c == '\'') {
            literal += '\'';
        }
    }
    return literal + "'";
}

}  // namespace

// ftBoolean is left out of the supported set until SetUseBoolean(true) is called. Until then,
// booleans rely on the equivalence with a one-character fixed-char column, and GUIDs always use a
// 38-character one.
TAnsiSQLGenerator::TAnsiSQLGenerator()
    : FSupportedFieldTypes{ftString,   ftSmallint, ftInteger, ftFloat,     ftCurrency,   ftDate,     ftTime,
                           ftDateTime, ftBlob,     ftMemo,    ftFixedChar, ftWideString, ftLargeint, ftWideMemo},
      FEquivalences{{ftBoolean, {ftBoolean, ftFixedChar, 1, 0, 0}}, {ftGuid, {ftGuid, ftFixedChar, 38, 0, 0}}} {
    // The mask must be built from the set before SupportsFieldType is used.
    UpdateSupportedMask();
    const Base::TRttiType* integer = &Base::TypeOf<int32_t>();
    const Base::TRttiType* text = &Base::TypeOf<std::string>();
    const Base::TRttiType* boolean = &Base::TypeOf<bool>();
    RegisterFunction("add", std::make_unique<TArithmeticSQLFunction>("+"));
    RegisterFunction("subtract", std::make_unique<TArithmeticSQLFunction>("-"));
    RegisterFunction("multiply", std::make_unique<TArithmeticSQLFunction>("*"));
    // Multiplying by 1.0E0 forces floating division, so divide over 7 and 2 gives 3.5 rather than
    // 3 where the database divides integers as integers.
    RegisterFunction("divide",
                     std::make_unique<TFormatSQLFunction>("(1.0E0 * (%0:s) / %1:s)", &Base::TypeOf<double>()));
    RegisterFunction("upper", std::make_unique<TSimpleSQLFunction>("upper"));
    RegisterFunction("lower", std::make_unique<TSimpleSQLFunction>("lower"));
    RegisterFunction("concat", std::make_unique<TFormatSQLFunction>("(%0:s || %1:s)", text));
    RegisterFunction("contains", std::make_unique<TFormatSQLFunction>("(%0:s) LIKE ('%%' || (%1:s) || '%%')", boolean));
    RegisterFunction("startswith", std::make_unique<TFormatSQLFunction>("(%0:s) LIKE ((%1:s) || '%%')", boolean));
    RegisterFunction("endswith", std::make_unique<TFormatSQLFunction>("(%0:s) LIKE ('%%' || (%1:s))", boolean));
    // Each date or time part is registered as extract(part from argument) and returns int32.
    for (const char* part : {"year", "month", "day", "hour", "minute", "second"}) {
        RegisterFunction(part,
                         std::make_unique<TFormatSQLFunction>(std::string("extract(") + part + " from %0:s)", integer));
    }
    RegisterFunction("length", std::make_unique<TSimpleSQLFunction>("char_length", integer));
    RegisterFunction("substring", std::make_unique<TStandardSubstringFunction>());
    RegisterFunction("position", std::make_unique<TFormatSQLFunction>("position(%0:s in %1:s)", integer));
    RegisterFunction("bytelength", std::make_unique<TSimpleSQLFunction>("octet_length", integer));
}

void TAnsiSQLGenerator::SetUseBoolean(bool value) {
    // FUseBoolean also decides whether GetLiteralValue writes True/False or 'T'/'F'.
    FUseBoolean = value;
    if (value) {
        FSupportedFieldTypes.insert(ftBoolean);
    } else {
        FSupportedFieldTypes.erase(ftBoolean);
    }
    UpdateSupportedMask();
}

void TAnsiSQLGenerator::UpdateSupportedMask() {
    FSupportedMask = 0;
    for (const TFieldType type : FSupportedFieldTypes) {
        // Types outside 0..63 cannot be stored in the mask, so SupportsFieldType reports them as
        // unsupported even if they are in the set.
        if (type >= 0 && type < 64) FSupportedMask |= uint64_t{1} << type;
    }
}

const ISQLFunction* TAnsiSQLGenerator::GetSqlFunction(std::string_view name) const {
    // Names are lower-cased both here and in RegisterFunction, so Upper and UPPER find the same
    // entry. An unknown name gives nullptr.
    const auto found = FFunctions.find(Base::LowerCase(name));
    return found == FFunctions.end() ? nullptr : found->second.get();
}

void TAnsiSQLGenerator::RegisterFunction(std::string_view name, std::unique_ptr<ISQLFunction> function) {
    // Registering a name again replaces and destroys the earlier function.
    FFunctions[Base::LowerCase(name)] = std::move(function);
}

std::string TAnsiSQLGenerator::QuoteName(const std::string& name) const {
    // A name already wrapped in double quotes is returned as it is. Otherwise it is quoted when
    // identifier quoting is on or when it contains a space, so Order Items becomes "Order Items".
    const bool quoted = name.size() >= 2 && name.front() == '"' && name.back() == '"';
    if (quoted || (!FQuoteIdentifiers && name.find(' ') == std::string::npos)) {
        return name;
    }
    return "\"" + name + "\"";
}

std::string TAnsiSQLGenerator::GetFullTableName(const TSQLTable& table) const {
    // The schema prefix appears only when Features().Schemas is set and the table gives a schema.
    if (Features().Schemas && !table.Schema.empty()) {
        return QuoteName(table.Schema) + "." + QuoteName(table.Name);
    }
    return QuoteName(table.Name);
}

std::string TAnsiSQLGenerator::FieldName(const TSQLField& field, bool withAlias) const {
    // Only the field goes through QuoteName; the table alias is written as it is.
    return (withAlias ? field.Table.Alias + "." : std::string()) + QuoteName(field.Field);
}

std::string TAnsiSQLGenerator::AggregateName(TAggregateFunction function) const {
    switch (function) {
        case TAggregateFunction::Count: return "COUNT";
        case TAggregateFunction::Sum: return "SUM";
        case TAggregateFunction::Average: return "AVG";
        case TAggregateFunction::Max: return "MAX";
        case TAggregateFunction::Min: return "MIN";
        // LIST has no form in this dialect and throws. A value outside the enumeration falls
        // through to the final throw.
        case TAggregateFunction::List: throw EUnsupportedAggregateFunction("LIST", SqlDialect());
    }
    throw EUnexpectedAggregateFunction(std::to_string(static_cast<int>(function)));
}

std::string TAnsiSQLGenerator::BuildFieldSql(const TSQLSelectField& field) const {
    const std::string name = FieldName(field, true);
    return field.IsAggregated ? AggregateName(field.AggregateFunction) + "(" + name + ")" : name;
}

// Builds a parameter name from letters, digits and underscores only: the alias, an underscore,
// then the field. Spaces in the field are dropped and other characters become underscores, so
// alias t with field Unit Price gives t_UnitPrice, and alias a-b with field x.y gives a_b_x_y.
std::string TAnsiSQLGenerator::GetParamName(const TSQLField& field) const {
    std::string name;
    name.reserve(field.Table.Alias.size() + 1 + field.Field.size());
    const auto add = [&name](char c) {
        const bool alphanumeric = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        name += alphanumeric ? c : '_';
    };
    for (const char c : field.Table.Alias) {
        add(c);
    }
    name += '_';
    for (const char c : field.Field) {
        if (c != ' ') {
            add(c);
        }
    }
    return name;
}

std::string TAnsiSQLGenerator::GetFieldAlias(const TSQLSelectField& field) const {
    // Worked example: alias t, field sum(x) and Sum give SUM_t_sum_x_. LIST is named here
    // directly, because AggregateName would throw for it.
    std::string alias = field.Table.Alias + "_" + field.Field;
    for (char& c : alias) {
        if (c == '(' || c == ')' || c == '[' || c == ']') {
            c = '_';
        }
    }
    if (field.IsAggregated) {
        alias = (field.AggregateFunction == TAggregateFunction::List ? std::string("LIST")
                                                                     : AggregateName(field.AggregateFunction)) +
                "_" + alias;
    }
    // Truncation keeps only the first MaxAliasLength characters, which is 50 in this class.
    if (FEnforceAliasMaxLength && alias.size() > static_cast<size_t>(MaxAliasLength())) {
        alias.resize(static_cast<size_t>(MaxAliasLength()));
    }
    return alias;
}

std::string TAnsiSQLGenerator::BuildWherePart(const std::vector<TSQLWhereField>& fields, const std::string& statement,
                                              bool withAlias) const {
    // When there is nothing to filter, the result is empty text, so callers can append it without
    // checking.
    if (fields.empty() && statement.empty()) {
        return {};
    }
    std::vector<std::string> terms;
    for (const TSQLWhereField& field : fields) {
        const int op = static_cast<int>(field.WhereOperator);
        // Operator values outside the text table are rejected before the table is indexed.
        if (op < 0 || op > static_cast<int>(woILike)) {
            throw EUnexpectedWhereOperator(std::to_string(op));
        }
        std::string term = FieldName(field, withAlias) + " " + WhereOperatorTexts[op];
        // IN takes several parameters from a comma- or semicolon-separated ParamName, so p1;p2
        // gives IN (:p1, :p2). IS NULL and IS NOT NULL take no parameter.
        if (field.WhereOperator == woIn) {
            std::vector<std::string> names;
            for (const std::string& name : SplitParamNames(field.ParamName)) {
                names.push_back(":" + name);
            }
            term += " (" + Join(names, ", ") + ")";
        } else if (field.WhereOperator != woIsNull && field.WhereOperator != woIsNotNull) {
            term += " :" + field.ParamName;
        }
        terms.push_back(std::move(term));
    }
    // Field conditions are joined by AND on new lines. Free statement text comes last, and it is
    // preceded by AND only when field conditions come before it.
    std::string where = "WHERE " + Join(terms, std::string(CRLF) + "  AND ");
    if (!statement.empty()) {
        where += (fields.empty() ? "" : std::string(CRLF) + " AND") + " " + statement;
    }
    return where;
}

std::string TAnsiSQLGenerator::BuildSelectSql(const TSelectCommand& command) const {
    std::string sql = "SELECT ";
    sql.reserve(512);
    for (const TSQLSelectField& field : command.SelectFields) {
        // Comparing addresses finds the first element, so no separator is written before it.
        if (&field != &command.SelectFields.front()) {
            sql += ", ";
        }
        sql += BuildFieldSql(field);
        sql += " AS ";
        sql += GetFieldAlias(field);
    }
    if (!command.SelectStatement.empty()) {
        // Free select text follows the fields, with a comma only when there are fields.
        sql += command.SelectFields.empty() ? "" : ", ";
        sql += command.SelectStatement;
    }
    sql += CRLF;

    sql += "FROM " + GetFullTableName(command.Table) + " " + command.Table.Alias;
    for (const TSQLJoin& join : command.Joins) {
        std::vector<std::string> conditions;
        for (const TSQLJoinSegment& segment : join.Segments) {
            conditions.push_back(FieldName(segment.PKField, true) + " = " + FieldName(segment.FKField, true));
        }
        for (const std::string& custom : join.CustomSegments) {
            conditions.push_back("(" + custom + ")");
        }
        // The joined table comes from the PK side of the first segment. A join with only custom
        // segments falls back to the main table, and a join with no conditions at all gets ON ().
        const TSQLTable& joined = join.Segments.empty() ? command.Table : join.Segments.front().PKField.Table;
        sql += std::string(CRLF) + (join.JoinType == TJoinType::Inner ? "  INNER JOIN " : "  LEFT JOIN ") +
               GetFullTableName(joined) + " " + joined.Alias + " ON (" + Join(conditions, " AND ") + ")";
    }

    std::vector<std::string> groupBy;
    for (const TSQLField& field : command.GroupByFields) {
        groupBy.push_back(FieldName(field, true));
    }
    std::vector<std::string> orderBy;
    for (const TSQLOrderField& field : command.OrderByFields) {
        orderBy.push_back(FieldName(field, true) + (field.Direction == TOrderDirection::Ascending ? " ASC" : " DESC"));
    }
    // Builds GROUP BY or ORDER BY from the field items plus free text. The free text follows after
    // a comma and a line break, or stands alone when there are no items.
    const auto listWithStatement = [](const char* head, const std::vector<std::string>& items,
                                      const std::string& statement) -> std::string {
        if (items.empty() && statement.empty()) {
            return {};
        }
        std::string part = head + Join(items, ", ");
        if (!statement.empty()) {
            part += (items.empty() ? "" : std::string(", ") + CRLF) + " " + statement;
        }
        return part;
    };
    // The clause order WHERE, GROUP BY, HAVING, ORDER BY is fixed here. Empty clauses are skipped,
    // so no blank lines appear.
    const std::string parts[] = {
        BuildWherePart(command.WhereFields, command.WhereStatement, true),
        listWithStatement("GROUP BY ", groupBy, command.GroupByStatement),
        command.HavingStatement.empty() ? std::string() : "HAVING " + command.HavingStatement,
        listWithStatement("ORDER BY ", orderBy, command.OrderByStatement),
    };
    for (const std::string& part : parts) {
        if (!part.empty()) {
            sql += CRLF + part;
        }
    }
    // Paging text comes from the virtual BuildLimits, so a derived dialect's override applies
    // here.
    return sql + BuildLimits(command);
}

std::string TAnsiSQLGenerator::BuildLimits(const TSelectCommand& command) const {
    if (command.HasLimits()) {
        throw ELimitsNotSupported(SqlDialect());
    }
    return {};
}

std::string TAnsiSQLGenerator::BuildInsertSuffix(const TInsertCommand&) const { return {}; }

std::string TAnsiSQLGenerator::BuildInsertSql(const TInsertCommand& command) const {
    // Columns and placeholders come from the same InsertFields order, so the nth column matches
    // the nth VALUES entry.
    std::string sql = "INSERT INTO " + GetFullTableName(command.Table) + " (" + CRLF + "  ";
    sql.reserve(256);
    for (const TSQLField& field : command.InsertFields) {
        sql += &field != &command.InsertFields.front() ? ", " : "";
        sql += QuoteName(field.Field);
    }
    sql += std::string(")") + CRLF + " VALUES (" + CRLF + "  ";
    for (const TSQLField& field : command.InsertFields) {
        sql += &field != &command.InsertFields.front() ? ", :" : ":";
        sql += GetParamName(field);
    }
    return sql + ")" + BuildInsertSuffix(command);
}

std::string TAnsiSQLGenerator::BuildUpdateSql(const TUpdateCommand& command) const {
    std::vector<std::string> assignments;
    for (const TSQLField& field : command.UpdateFields) {
        // UPDATE and DELETE declare no table alias, so their WHERE part is built with withAlias
        // false.
        assignments.push_back(QuoteName(field.Field) + " = :" + GetParamName(field));
    }
    // When there is no WHERE, the statement ends with the CRLF that comes after the last
    // assignment.
    return "UPDATE " + GetFullTableName(command.Table) + " SET " + CRLF + "  " +
           Join(assignments, std::string(", ") + CRLF + "  ") + CRLF +
           BuildWherePart(command.WhereFields, command.WhereStatement, false);
}

std::string TAnsiSQLGenerator::BuildDeleteSql(const TDeleteCommand& command) const {
    return "DELETE FROM " + GetFullTableName(command.Table) + CRLF +
           BuildWherePart(command.WhereFields, command.WhereStatement, false);
}

std::string TAnsiSQLGenerator::BuildNextSequenceValueSql(const TGetNextSequenceValueCommand&) const {
    // In this class, sequences and generated-key lookups always throw.
    throw ESequencesNotSupported(SqlDialect());
}

std::string TAnsiSQLGenerator::BuildLastInsertIdSql(const TSQLField&) const {
    throw EAutoGeneratedValuesNotSupported(SqlDialect());
}

std::string TAnsiSQLGenerator::GetLiteralValue(const TValue& value, TFieldType fieldType) const {
    switch (fieldType) {
        case ftString:
        case ftFixedChar:
        case ftWideString:
        case ftFixedWideChar:
        case ftMemo:
        // Text goes through ValueText, so Null becomes ''.
        case ftWideMemo: return StringLiteral(ValueText(value).value_or(""));
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftLargeint:
        // Integer, float and currency types are rendered through Base::ValueTo, with FloatText
        // giving the shortest round-trip form for floats.
        case ftAutoInc: return std::to_string(Base::ValueTo<int64_t>(value));
        case ftBoolean: {
            const bool flag = Base::ValueTo<bool>(value);
            // The 'T'/'F' characters match the one-character fixed-char equivalence that is used
            // when booleans are not supported natively.
            return FUseBoolean ? (flag ? "True" : "False") : (flag ? "'T'" : "'F'");
        }
        case ftFloat:
        case ftCurrency:
        case ftBCD:
        case ftFMTBcd: return FloatText(Base::ValueTo<double>(value));
        case ftDate: return DateTimeLiteral(value, "DATE", "%04d-%02d-%02d ", true, false);
        case ftTime: return DateTimeLiteral(value, "TIME", "%02d:%02d:%02d", false, true);
        case ftDateTime:
        case ftTimeStamp: return DateTimeLiteral(value, "TIMESTAMP", "%04d-%02d-%02d %02d:%02d:%02d", true, true);
        // Any field type not listed here throws, including blobs and GUIDs.
        default: throw EUnsupportedLiteralType(static_cast<int>(fieldType));
    }
}

std::string TAnsiSQLGenerator::GetConstantParamSql(std::string_view paramName, TFieldType, const TValue&) const {
    // The field type and value are ignored; the value stays bound as a parameter.
    return ":" + std::string(paramName);
}

TValue TAnsiSQLGenerator::ConvertValue(const TValue& value, TFieldType fromType, TFieldType toType) const {
    // Only boolean-to-text, text-to-boolean and GUID-to-or-from-text conversions are handled;
    // every other pair throws.
    if (fromType == ftBoolean && IsCharacterType(toType)) {
        return TValue(std::string(Base::ValueTo<bool>(value) ? "T" : "F"));
    }
    if (IsCharacterType(fromType) && toType == ftBoolean) {
        const std::string text = ValueText(value).value_or("");
        // Text is true only when it is T or TRUE in any letter case, or exactly 1. Text such as
        // yes or 0 gives false.
        return TValue(Base::SameText(text, "T") || Base::SameText(text, "TRUE") || text == "1");
    }
    if ((fromType == ftGuid && IsCharacterType(toType)) || (IsCharacterType(fromType) && toType == ftGuid)) {
        return TValue(ValueText(value).value_or(""));
    }
    throw ECannotConvertFieldType(FieldTypeName(fromType), FieldTypeName(toType), SqlDialect());
}

}  // namespace Orm
