/*
 * Tests the SQL generators without a database. Command structures are filled in by hand, and the
 * Firebird generator's output is compared with the whole expected text, including its CRLF line
 * breaks and spacing. Separate tests cover paging arithmetic, identifier quoting and alias naming,
 * literal text, typed constant parameters, type equivalence and value conversion, the function
 * table, and the registry that finds generators by dialect. The ANSI generator appears where a
 * feature is refused. The helpers describe the TRX_DEP table with alias A, its seven columns, and
 * the select line those columns produce.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "Base.Exceptions.h"
#include "ErrorText.h"
#include "Orm.Sql.Exceptions.h"
#include "Orm.Sql.Firebird.h"
#include "Orm.Sql.Register.h"
#include "Orm.Utils.h"

using namespace Orm;
using Base::TValue;

namespace {

// Table TRX_DEP with no schema and the alias A. Each column below is written as A.<column> and
// aliased A_<column>.
const TSQLTable TrxTable{"TRX_DEP", "", "A"};
// The select line lists columns in this order, so TrxSelectLine must follow it.
const char* const TrxColumns[] = {"ID",          "PRICE_VAL", "DATE_TRX",         "EMAIL",
                                  "DESCRIPTION", "CHANNEL",   "ID_TRX_CORRECTION"};
// The line ends with CRLF, so the FROM line follows directly when it is appended.
const std::string TrxSelectLine =
    "SELECT A.ID AS A_ID, A.PRICE_VAL AS A_PRICE_VAL, A.DATE_TRX AS A_DATE_TRX, A.EMAIL AS A_EMAIL, "
    "A.DESCRIPTION AS A_DESCRIPTION, A.CHANNEL AS A_CHANNEL, A.ID_TRX_CORRECTION AS A_ID_TRX_CORRECTION\r\n";

// Adds one select field per column, all bound to TrxTable. WHERE, ORDER BY and paging are left
// empty for each test to set.
TSelectCommand TrxSelect() {
    TSelectCommand command;
    command.Table = TrxTable;
    for (const char* column : TrxColumns) {
        TSQLSelectField field;
        field.Table = TrxTable;
        field.Field = column;
        command.SelectFields.push_back(field);
    }
    return command;
}

// Defaults to TrxTable. The parameter name is kept as raw text, and the operator decides how it is
// used: the IS NULL cases pass an empty name.
TSQLWhereField Where(const char* column, TWhereOperator op, const char* param, const TSQLTable& table = TrxTable) {
    TSQLWhereField field;
    field.Table = table;
    field.Field = column;
    field.WhereOperator = op;
    field.ParamName = param;
    return field;
}

}  // namespace

// A hand-written WHERE or ORDER BY statement follows its keyword after a space of its own, so two
// spaces appear in the expected text.
TEST(SqlGenerator, CriteriaSelectCountAndFindById) {
    const TFirebirdSQLGenerator generator;
    TSelectCommand query = TrxSelect();
    query.WhereStatement = "A.ID = :p_0";
    query.OrderByStatement = "A.ID Asc";
    query.MaxRows = 10;
    EXPECT_EQ(generator.BuildSelectSql(query),
              TrxSelectLine + "FROM TRX_DEP A\r\nWHERE  A.ID = :p_0\r\nORDER BY  A.ID Asc\r\nROWS 10");
    // Setting FirstRow to 20 turns the clause into a range: first row 20 + 1 = 21, last row 20 +
    // 10 = 30.
    query.FirstRow = 20;
    EXPECT_EQ(generator.BuildSelectSql(query),
              TrxSelectLine + "FROM TRX_DEP A\r\nWHERE  A.ID = :p_0\r\nORDER BY  A.ID Asc\r\nROWS 21 To 30");

    TSelectCommand count;
    count.Table = TrxTable;
    // A SelectStatement replaces the field list, so the count query selects only Count(*).
    count.SelectStatement = "Count(*) As f0_";
    count.WhereStatement = "A.ID = :p_0";
    EXPECT_EQ(generator.BuildSelectSql(count), "SELECT Count(*) As f0_\r\nFROM TRX_DEP A\r\nWHERE  A.ID = :p_0");

    TSelectCommand byId = TrxSelect();
    byId.WhereStatement = "A.ID = :p_0";
    EXPECT_EQ(generator.BuildSelectSql(byId), TrxSelectLine + "FROM TRX_DEP A\r\nWHERE  A.ID = :p_0");
    // An empty WhereStatement with no WhereFields drops the WHERE line entirely.
    byId.WhereStatement.clear();
    EXPECT_EQ(generator.BuildSelectSql(byId), TrxSelectLine + "FROM TRX_DEP A");
}

TEST(SqlGenerator, PagingArithmetic) {
    const TFirebirdSQLGenerator generator;
    // skip goes into FirstRow and take into MaxRows. Skip 10, take 5 gives rows 11 to 15. A take
    // of -1 means no limit, so the last row becomes 2147483647. Take 0 after skip 10 keeps an
    // empty window, 11 to 10. A negative skip counts as no skip, and with a negative take too no
    // ROWS clause is written.
    const struct {
        int32_t skip, take;
        const char* rows;
    } cases[] = {
        {10, 5, "\r\nROWS 11 To 15"},
        {0, 5, "\r\nROWS 5"},
        {10, -1, "\r\nROWS 11 To 2147483647"},
        {10, 0, "\r\nROWS 11 To 10"},
        {0, 0, "\r\nROWS 0"},
        {-5, 5, "\r\nROWS 5"},
        {-5, -1, ""},
        {2000000000, 2000000000, "\r\nROWS 2000000001 To 2147483647"},
        // The largest skip a client can ask for: a page past every row, not a wrapped number.
        {2147483647, -1, "\r\nROWS 2147483648 To 2147483647"},
        {2147483647, 5, "\r\nROWS 2147483648 To 2147483647"},
    };
    // 2000000000 + 2000000000 exceeds the int32 range, so the last row is held at 2147483647. The
    // first row of a maximal skip, 2147483648, is written past that limit, giving a window with no
    // rows.
    for (const auto& c : cases) {
        TSelectCommand command;
        command.Table = TrxTable;
        command.SelectStatement = "Count(*) As f0_";
        command.FirstRow = c.skip;
        command.MaxRows = c.take;
        // Streams skip and take on failure, so a broken case can be told apart.
        EXPECT_EQ(generator.BuildSelectSql(command), std::string("SELECT Count(*) As f0_\r\nFROM TRX_DEP A") + c.rows)
            << c.skip << "/" << c.take;
    }
    TSelectCommand limited;
    limited.Table = TrxTable;
    // The ANSI generator refuses any row limit, so MaxRows of 1 is enough to raise
    // ELimitsNotSupported.
    limited.MaxRows = 1;
    EXPECT_EQ(ErrorOf([&] { TAnsiSQLGenerator().BuildSelectSql(limited); }),
              "ELimitsNotSupported: SQLGeneration: Limits on SQL are not supported on ANSI.");
}

TEST(SqlGenerator, WhereFieldsGroupingAndJoins) {
    const TFirebirdSQLGenerator generator;
    TSelectCommand command;
    command.Table = TrxTable;
    command.SelectStatement = "A.EMAIL";
    // The IN parameter text splits at both commas and semicolons into three parameters. IS NULL
    // takes no parameter.
    command.WhereFields = {Where("ID", woIn, "p_0,p_1;p_2"), Where("CHANNEL", woIsNull, ""),
                           Where("EMAIL", woLike, "p_3")};
    // The hand-written statement is joined after the structured WHERE fields with " AND", while
    // each further field gets its own CRLF and "  AND".
    command.WhereStatement = "A.PRICE_VAL > :p_4";
    TSQLField email;
    email.Table = TrxTable;
    email.Field = "EMAIL";
    // Structured GROUP BY and ORDER BY fields come first. The hand-written statement follows after
    // a comma and a line break.
    command.GroupByFields = {email};
    command.GroupByStatement = "A.CHANNEL";
    command.HavingStatement = "count(A.ID) > 1";
    TSQLOrderField order;
    order.Table = TrxTable;
    order.Field = "EMAIL";
    order.Direction = TOrderDirection::Descending;
    command.OrderByFields = {order};
    command.OrderByStatement = "A.ID Asc";
    TSQLJoin join;
    join.JoinType = TJoinType::Left;
    const TSQLTable other{"OTHER", "", "B"};
    // Each segment pairs the joined table's column with this table's column and becomes B.ID =
    // A.ID_TRX_CORRECTION. Custom segments are added in parentheses with AND.
    join.Segments.push_back({{other, "ID"}, {TrxTable, "ID_TRX_CORRECTION"}});
    join.CustomSegments = {"B.ID > 0"};
    command.Joins = {join};
    EXPECT_EQ(generator.BuildSelectSql(command),
              "SELECT A.EMAIL\r\n"
              "FROM TRX_DEP A\r\n"
              "  LEFT JOIN OTHER B ON (B.ID = A.ID_TRX_CORRECTION AND (B.ID > 0))\r\n"
              "WHERE A.ID IN (:p_0, :p_1, :p_2)\r\n"
              "  AND A.CHANNEL IS NULL\r\n"
              "  AND A.EMAIL LIKE :p_3\r\n"
              " AND A.PRICE_VAL > :p_4\r\n"
              "GROUP BY A.EMAIL, \r\n A.CHANNEL\r\n"
              "HAVING count(A.ID) > 1\r\n"
              "ORDER BY A.EMAIL DESC, \r\n A.ID Asc");
}

TEST(SqlGenerator, InsertUpdateDeleteAndSequence) {
    const TFirebirdSQLGenerator generator;
    TInsertCommand insert;
    insert.Table = TrxTable;
    for (const char* column : {"ID", "PRICE_VAL", "DATE_TRX", "EMAIL"}) {
        insert.InsertFields.push_back({TrxTable, column});
    }
    // Insert parameters are named after the field alias, colon plus alias and column, as in :A_ID.
    EXPECT_EQ(generator.BuildInsertSql(insert),
              "INSERT INTO TRX_DEP (\r\n  ID, PRICE_VAL, DATE_TRX, EMAIL)\r\n VALUES (\r\n"
              "  :A_ID, :A_PRICE_VAL, :A_DATE_TRX, :A_EMAIL)");
    // An OutputColumn appends RETURNING after the values list. Features() still reports
    // RetrieveIdOnInsert as false, and the two are checked separately.
    insert.OutputColumn = "ID";
    EXPECT_TRUE(generator.BuildInsertSql(insert).ends_with(":A_EMAIL) RETURNING ID"));
    EXPECT_FALSE(generator.Features().RetrieveIdOnInsert);

    TUpdateCommand update;
    update.Table = TrxTable;
    update.UpdateFields = {{TrxTable, "EMAIL"}};
    // UPDATE and DELETE write WHERE columns without the table alias, unlike SELECT.
    update.WhereFields = {Where("ID", woEqual, "p_1")};
    EXPECT_EQ(generator.BuildUpdateSql(update), "UPDATE TRX_DEP SET \r\n  EMAIL = :A_EMAIL\r\nWHERE ID = :p_1");
    update.UpdateFields.push_back({TrxTable, "CHANNEL"});
    update.WhereFields = {Where("ID", woIsNull, "")};
    EXPECT_EQ(generator.BuildUpdateSql(update),
              "UPDATE TRX_DEP SET \r\n  EMAIL = :A_EMAIL, \r\n  CHANNEL = :A_CHANNEL\r\nWHERE ID IS NULL");

    TDeleteCommand remove;
    remove.Table = TrxTable;
    remove.WhereFields = {Where("ID", woEqual, "p_0")};
    EXPECT_EQ(generator.BuildDeleteSql(remove), "DELETE FROM TRX_DEP\r\nWHERE ID = :p_0");

    // The sequence description gives a name and an increment, rendered as GEN_ID(name, increment)
    // read from RDB$DATABASE.
    EXPECT_EQ(generator.BuildNextSequenceValueSql({"GEN_TRX_DEP_ID", 1}),
              "SELECT GEN_ID(GEN_TRX_DEP_ID, 1) FROM RDB$DATABASE");
    EXPECT_EQ(ErrorOf([&] {
                  // Firebird has no last-insert-id query, so this call throws
                  // EAutoGeneratedValuesNotSupported.
                  generator.BuildLastInsertIdSql({TrxTable, "ID"});
              }),
              "EAutoGeneratedValuesNotSupported: SQLGeneration: Auto generated values are not supported on Firebird.");
    EXPECT_EQ(ErrorOf([&] {
                  TAnsiSQLGenerator().BuildNextSequenceValueSql({"G", 1});
              }),
              "ESequencesNotSupported: SQLGeneration: Sequences are not supported on ANSI.");
}

TEST(SqlGenerator, NamesAliasesAndQuoting) {
    TFirebirdSQLGenerator generator;
    // Table "MY TABLE" with schema S and alias B. The space forces the table name into quotes.
    const TSQLTable spaced{"MY TABLE", "S", "B"};
    TSQLSelectField field;
    field.Table = spaced;
    field.Field = "MY COL(1)";
    // A column name with a space or parentheses is quoted, while the table alias in front stays
    // bare.
    EXPECT_EQ(generator.BuildFieldSql(field), "B.\"MY COL(1)\"");
    // The parameter name drops spaces and turns each parenthesis into an underscore. The alias
    // below keeps the space.
    EXPECT_EQ(generator.GetParamName(field), "B_MYCOL_1_");
    EXPECT_EQ(generator.GetFieldAlias(field), "B_MY COL_1_");
    field.Field = "\"ID\"";
    // A name that is already quoted is left as it is, not quoted a second time.
    EXPECT_EQ(generator.BuildFieldSql(field), "B.\"ID\"");
    field.Field = "ID";
    field.IsAggregated = true;
    field.AggregateFunction = TAggregateFunction::Average;
    // An aggregated field wraps the column in the function, and its alias puts the function name
    // first.
    EXPECT_EQ(generator.BuildFieldSql(field), "AVG(B.ID)");
    EXPECT_EQ(generator.GetFieldAlias(field), "AVG_B_ID");
    field.AggregateFunction = TAggregateFunction::List;
    // LIST still gets an alias; only building its SQL is refused on Firebird.
    EXPECT_EQ(generator.GetFieldAlias(field), "LIST_B_ID");
    EXPECT_EQ(ErrorOf([&] { generator.BuildFieldSql(field); }),
              "EUnsupportedAggregateFunction: SQLGeneration: Aggregate function LIST is not supported on Firebird.");

    TDeleteCommand remove;
    remove.Table = spaced;  // no schema prefix in this dialect
    remove.WhereStatement = "ID = 1";
    EXPECT_EQ(generator.BuildDeleteSql(remove), "DELETE FROM \"MY TABLE\"\r\nWHERE  ID = 1");
    // With identifier quoting on, even a plain name such as G is quoted.
    generator.SetQuoteIdentifiers(true);
    EXPECT_EQ(generator.BuildNextSequenceValueSql({"G", 5}), "SELECT GEN_ID(\"G\", 5) FROM RDB$DATABASE");

    field.IsAggregated = false;
    field.Field = std::string(40, 'X');
    generator.SetEnforceAliasMaxLength(true);
    // "B_" plus 40 characters makes 42, which the enforced maximum cuts to 31.
    EXPECT_EQ(generator.GetFieldAlias(field).size(), 31u);

    // Numbers map to letters counted from zero: 0 to 25 give A to Z, then 26 gives AA, 701 gives
    // ZZ and 702 gives AAA. For 44, the first letter is A and 44 − 26 = 18 is S. Two-letter
    // aliases that spell SQL words (AS, AT, BY, DO, IF) carry a trailing underscore.
    const std::pair<int, const char*> aliases[] = {{0, "A"},     {1, "B"},    {25, "Z"},   {26, "AA"},
                                                   {44, "AS_"},  {45, "AT_"}, {76, "BY_"}, {118, "DO_"},
                                                   {239, "IF_"}, {701, "ZZ"}, {702, "AAA"}};
    for (const auto& [number, alias] : aliases) {
        EXPECT_EQ(TUtils::IntToAlias(number), alias);
        EXPECT_EQ(TUtils::AliasToInt(alias), number);
    }
    // The empty alias maps to -1, below every valid number.
    EXPECT_EQ(TUtils::AliasToInt(""), -1);
}

TEST(SqlGenerator, Literals) {
    TFirebirdSQLGenerator generator;
    // The parts are year, month, day, hour, minute, second and millisecond.
    const auto may1 = Base::TDateTime::FromParts({2020, 5, 1, 13, 4, 5, 0});
    const struct {
        TValue value;
        TFieldType type;
        std::string literal;
    } cases[] = {
        {"plain", ftString, "'plain'"},
        {"O'Brien'; DROP TABLE TRX_DEP --", ftWideString, "'O''Brien''; DROP TABLE TRX_DEP --'"},
        {"'", ftMemo, "''''"},
        {42, ftInteger, "42"},
        {int64_t{-9000000000}, ftLargeint, "-9000000000"},
        {true, ftBoolean, "'T'"},
        {false, ftBoolean, "'F'"},
        {2.5, ftFloat, "2.5"},
        {-1, ftCurrency, "-1"},
        {may1, ftDate, "DATE '2020-05-01 '"},
        {may1, ftTime, "TIME '13:04:05'"},
        {may1, ftDateTime, "TIMESTAMP '2020-05-01 13:04:05'"},
        {may1.Value(), ftTimeStamp, "TIMESTAMP '2020-05-01 13:04:05'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(generator.GetLiteralValue(c.value, c.type), c.literal);
    }
    // An unsupported type is reported by its ordinal, 15 for ftBlob.
    EXPECT_EQ(ErrorOf([&] { generator.GetLiteralValue(TValue(Base::TBytes{1}), ftBlob); }),
              "EUnsupportedLiteralType: ORM Internal error: Unsupported literal type 15");
    // With boolean support on, the literal becomes True and ftBoolean joins the supported types.
    // By default it is absent from them.
    generator.SetUseBoolean(true);
    EXPECT_EQ(generator.GetLiteralValue(true, ftBoolean), "True");
    EXPECT_TRUE(generator.SupportedFieldTypes().count(ftBoolean));
}

TEST(SqlGenerator, ConstantParametersStateTheirTypeForFirebird) {
    const TFirebirdSQLGenerator firebird;
    // Firebird wraps each constant parameter in a CAST that states its type. Text is sized by
    // character count: up to 32 gives 32, 33 gives 256, 2049 gives 8191, and 8192 is left uncast.
    // Sixteen ASCII letters plus sixteen euro signs are 32 characters, though more bytes, so the
    // size stays at 32. Blobs are never cast.
    const std::vector<std::tuple<TValue, TFieldType, std::string>> cases = {
        {5, ftInteger, "CAST(:p_0 AS INTEGER)"},
        {int64_t{3000000000}, ftLargeint, "CAST(:p_0 AS BIGINT)"},
        {1.5, ftFloat, "CAST(:p_0 AS DOUBLE PRECISION)"},
        {Base::TDateTime(3), ftDateTime, "CAST(:p_0 AS TIMESTAMP)"},
        {true, ftBoolean, "CAST(:p_0 AS BOOLEAN)"},
        {"", ftString, "CAST(:p_0 AS VARCHAR(32))"},
        // Lengths come in a few steps, counted in characters.
        {std::string(32, 'x'), ftString, "CAST(:p_0 AS VARCHAR(32))"},
        {std::string(16, 'x') + "€€€€€€€€€€€€€€€€", ftString, "CAST(:p_0 AS VARCHAR(32))"},
        {std::string(33, 'x'), ftString, "CAST(:p_0 AS VARCHAR(256))"},
        {std::string(2049, 'x'), ftWideString, "CAST(:p_0 AS VARCHAR(8191))"},
        {std::string(8192, 'x'), ftString, ":p_0"},
        {Base::TBytes{1}, ftBlob, ":p_0"},
    };
    for (const auto& [value, type, sql] : cases) {
        EXPECT_EQ(firebird.GetConstantParamSql("p_0", type, value), sql) << FieldTypeName(type);
    }
    // The ANSI generator never adds a CAST.
    EXPECT_EQ(TAnsiSQLGenerator().GetConstantParamSql("p_0", ftInteger, 5), ":p_0");
}

TEST(SqlGenerator, FieldTypesAndConversions) {
    const TFirebirdSQLGenerator generator;
    for (const TFieldType type : {ftString, ftInteger, ftFloat, ftDateTime, ftLargeint, ftWideMemo}) {
        EXPECT_TRUE(generator.SupportedFieldTypes().count(type)) << FieldTypeName(type);
    }
    // Boolean is not supported by default. It is stored as a fixed char, and a GUID as a fixed
    // char of length 38.
    EXPECT_FALSE(generator.SupportedFieldTypes().count(ftBoolean));
    EXPECT_EQ(generator.FieldTypeEquivalences().at(ftBoolean).EquivalentType, ftFixedChar);
    EXPECT_EQ(generator.FieldTypeEquivalences().at(ftGuid).EquivalentLenth, 38);

    // Converting between boolean and char uses "T" for true. Reading back accepts "T", "true" and
    // "1" as true and "F" as false.
    EXPECT_EQ(generator.ConvertValue(true, ftBoolean, ftFixedChar), TValue("T"));
    for (const char* text : {"T", "true", "1"}) {
        EXPECT_EQ(generator.ConvertValue(text, ftFixedChar, ftBoolean), TValue(true)) << text;
    }
    EXPECT_EQ(generator.ConvertValue("F", ftString, ftBoolean), TValue(false));
    // No conversion from integer to date exists, so ECannotConvertFieldType names both types and
    // the dialect.
    EXPECT_EQ(
        ErrorOf([&] { generator.ConvertValue(1, ftInteger, ftDate); }),
        "ECannotConvertFieldType: SQLGeneration: Unable to convert value from type ftInteger into ftDate on Firebird.");
}

TEST(SqlGenerator, FunctionTable) {
    const TFirebirdSQLGenerator generator;
    // Function names match regardless of case. divide multiplies by 1.0E0 so that two integers
    // give a fractional result. contains, startswith and endswith build LIKE patterns with ||.
    // substring takes two or three arguments.
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string sql;
    } cases[] = {
        {"add", {"A.ID", "1"}, "(A.ID + 1)"},
        {"Subtract", {"a", "b"}, "(a - b)"},
        {"MULTIPLY", {"a", "b"}, "(a * b)"},
        {"divide", {"a", "b"}, "(1.0E0 * (a) / b)"},
        {"upper", {"A.EMAIL"}, "upper(A.EMAIL)"},
        {"concat", {"a", "b"}, "(a || b)"},
        {"contains", {"a", "b"}, "(a) LIKE ('%' || (b) || '%')"},
        {"startswith", {"a", "b"}, "(a) LIKE ((b) || '%')"},
        {"endswith", {"a", "b"}, "(a) LIKE ('%' || (b))"},
        {"year", {"A.DATE_TRX"}, "extract(year from A.DATE_TRX)"},
        {"second", {"A.DATE_TRX"}, "extract(second from A.DATE_TRX)"},
        {"length", {"a"}, "char_length(a)"},
        {"substring", {"a", "2"}, "substring(a from 2)"},
        {"substring", {"a", "2", "3"}, "substring(a from 2 for 3)"},
        {"position", {"a", "b"}, "position(a in b)"},
        {"bytelength", {"a"}, "octet_length(a)"},
    };
    for (const auto& c : cases) {
        const ISQLFunction* function = generator.GetSqlFunction(c.name);
        ASSERT_NE(function, nullptr) << c.name;
        EXPECT_EQ(function->GetSqlFunction(c.args), c.sql);
    }
    // An unknown function gives nullptr rather than an exception.
    EXPECT_EQ(generator.GetSqlFunction("soundex"), nullptr);

    const Base::TRttiType* integer = &Base::TypeOf<int32_t>();
    const Base::TRttiType* text = &Base::TypeOf<std::string>();
    // add yields the wider type of its arguments: int32 with int64 gives int64, and int32 with
    // double gives double.
    EXPECT_EQ(generator.GetSqlFunction("add")->GetResultType({integer, &Base::TypeOf<int64_t>()}),
              &Base::TypeOf<int64_t>());
    EXPECT_EQ(generator.GetSqlFunction("add")->GetResultType({integer, &Base::TypeOf<double>()}),
              &Base::TypeOf<double>());
    // divide always yields double, even for two integers.
    EXPECT_EQ(generator.GetSqlFunction("divide")->GetResultType({integer, integer}), &Base::TypeOf<double>());
    EXPECT_EQ(generator.GetSqlFunction("upper")->GetResultType({text}), text);
    EXPECT_EQ(generator.GetSqlFunction("contains")->GetResultType({text, text}), &Base::TypeOf<bool>());
    // month yields an integer even when no argument types are given.
    EXPECT_EQ(generator.GetSqlFunction("month")->GetResultType({}), integer);
    // Argument count errors name the SQL operator, "+" or "-", not the function's lookup name.
    EXPECT_EQ(ErrorOf([&] { generator.GetSqlFunction("add")->GetSqlFunction({"a"}); }),
              "ENotEnoughParameters: Not enough parameters for function \"+\"");
    EXPECT_EQ(ErrorOf([&] {
                  generator.GetSqlFunction("subtract")->GetSqlFunction({"a", "b", "c"});
              }),
              "ETooManyParameters: Too many parameters for function \"-\"");
}

TEST(SqlGenerator, RegisterFindsGeneratorsByDialect) {
    auto& registry = TSQLGeneratorRegister::GetInstance();
    EXPECT_EQ(registry.GetGenerator("firebird")->GeneratorName(), "Firebird SQL Generator");
    // Dialect lookup ignores case, and differently cased names return the same generator instance.
    EXPECT_EQ(registry.GetGenerator("Firebird"), registry.GetGenerator("FIREBIRD"));
    EXPECT_EQ(ErrorOf([&] { registry.GetGenerator("Oracle"); }),
              "ESQLGeneratorNotFound: There is no SQLGenerator registered for SQL dialect \"Oracle\".\r\n"
              "Add unit Orm.Sql.XXX to your project, where XXX is the SQL dialect you want to use");
    auto ansi = std::make_shared<TAnsiSQLGenerator>();
    registry.RegisterGenerator(ansi);
    // The registered instance itself is returned for its dialect.
    EXPECT_EQ(registry.GetGenerator("ansi"), ansi);
    registry.RegisterGenerator(std::make_shared<TAnsiSQLGenerator>());
    // A second registration replaces the first, also for a dialect just looked up.
    EXPECT_NE(registry.GetGenerator("ANSI"), ansi);
    // Registering ANSI generators leaves the Firebird entry as it was.
    EXPECT_EQ(registry.GetGenerator("firebird")->GeneratorName(), "Firebird SQL Generator");
}

// Field types are shown by number in some messages; the numbers are those of the
// data-access platform's list, which users look them up in.
TEST(FieldType, OrdinalsAndNamesFollowThePlatformList) {
    // The ordinals leave gaps, such as from 17 to 22 and from 25 to 32. Each listed type must keep
    // its exact number.
    const struct {
        TFieldType type;
        int ordinal;
        const char* name;
    } cases[] = {
        {ftUnknown, 0, "ftUnknown"},
        {ftString, 1, "ftString"},
        {ftSmallint, 2, "ftSmallint"},
        {ftInteger, 3, "ftInteger"},
        {ftWord, 4, "ftWord"},
        {ftBoolean, 5, "ftBoolean"},
        {ftFloat, 6, "ftFloat"},
        {ftCurrency, 7, "ftCurrency"},
        {ftBCD, 8, "ftBCD"},
        {ftDate, 9, "ftDate"},
        {ftTime, 10, "ftTime"},
        {ftDateTime, 11, "ftDateTime"},
        {ftBytes, 12, "ftBytes"},
        {ftVarBytes, 13, "ftVarBytes"},
        {ftAutoInc, 14, "ftAutoInc"},
        {ftBlob, 15, "ftBlob"},
        {ftMemo, 16, "ftMemo"},
        {ftGraphic, 17, "ftGraphic"},
        {ftCursor, 22, "ftCursor"},
        {ftFixedChar, 23, "ftFixedChar"},
        {ftWideString, 24, "ftWideString"},
        {ftLargeint, 25, "ftLargeint"},
        {ftVariant, 32, "ftVariant"},
        {ftGuid, 35, "ftGuid"},
        {ftTimeStamp, 36, "ftTimeStamp"},
        {ftFMTBcd, 37, "ftFMTBcd"},
        {ftFixedWideChar, 38, "ftFixedWideChar"},
        {ftWideMemo, 39, "ftWideMemo"},
        {ftLongWord, 42, "ftLongWord"},
        {ftSingle, 51, "ftSingle"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<int>(c.type), c.ordinal) << c.name;
        EXPECT_EQ(FieldTypeName(c.type), c.name) << c.ordinal;
    }
    // Error messages show the type by ordinal, here 35 for ftGuid.
    EXPECT_EQ(ErrorOf([] { TFirebirdSQLGenerator().GetLiteralValue(TValue(std::string("x")), ftGuid); }),
              "EUnsupportedLiteralType: ORM Internal error: Unsupported literal type 35");
}
