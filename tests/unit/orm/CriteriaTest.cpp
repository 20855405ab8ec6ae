/*
 * Tests that criteria built on the TTRX_DEP entity turn into the expected Firebird SQL text and
 * parameter list. The fixture creates each criteria through Find. Sql clears Params and runs a
 * fresh TCriteriaSelectBuilder, so Params always holds only the parameters of the most recent
 * build. Where wraps a single condition, builds it and strips the fixed SELECT/FROM/WHERE head.
 * ExpectParams then checks the parameters left by that last build, so it must follow the Sql or
 * Where call it refers to.
 */
#include <gtest/gtest.h>

#include "ErrorText.h"
#include "Orm.Commands.SelectBuilder.h"
#include "Orm.Criteria.Exceptions.h"
#include "Orm.Criteria.Linq.h"
#include "Orm.Mapping.Exceptions.h"
#include "Orm.Sql.Firebird.h"

using namespace Orm;
using Base::TValue;

namespace {

// Select list for all seven TTRX_DEP columns, each qualified by table alias A and aliased as A_
// plus the column name; the FROM clause follows after CR LF, as in every statement the generator
// writes.
const std::string TrxSelect =
    "SELECT A.ID AS A_ID, A.PRICE_VAL AS A_PRICE_VAL, A.DATE_TRX AS A_DATE_TRX, A.EMAIL AS A_EMAIL, "
    "A.DESCRIPTION AS A_DESCRIPTION, A.CHANNEL AS A_CHANNEL, A.ID_TRX_CORRECTION AS A_ID_TRX_CORRECTION\r\n"
    "FROM TRX_DEP A";

class CriteriaTest : public ::testing::Test {
protected:
    const TMappingExplorer& Explorer = TMappingExplorer::Default();
    // Looked up by qualified name and dereferenced without a check, so EntitiesUnit must have
    // registered the class before any fixture is built.
    const Base::TRttiClass& Trx = *Base::TRttiRegistry::Instance().FindClass("EntitiesUnit.TTRX_DEP");
    TFirebirdSQLGenerator Generator;
    // Filled by each Sql call and read afterwards by ExpectParams and the Params.empty() checks.
    TDBParams Params;

    // A fresh root criteria on TTRX_DEP each call, so tests can build several independent queries.
    std::unique_ptr<TCriteria> Find() { return std::make_unique<TCriteria>(Trx, Explorer); }

    std::string Sql(const TCriteria& criteria) {
        // Clearing first keeps parameters of an earlier build from piling up; without it the p_0
        // of a second query would sit behind the first one's.
        Params.clear();
        TCriteriaSelectBuilder builder(Explorer, Generator);
        return builder.BuildSql(criteria, Params);
    }

    // The WHERE text alone, for conditions.
    std::string Where(TCriterion condition) {
        auto criteria = Find();
        criteria->Where(std::move(condition));
        const std::string sql = Sql(*criteria);
        // The generator puts two spaces after WHERE. Output that lacks this head comes back
        // prefixed with "unexpected:", so a mismatch shows up in the failure text instead of as a
        // bad substring.
        const std::string head = TrxSelect + "\r\nWHERE  ";
        return sql.starts_with(head) ? sql.substr(head.size()) : "unexpected: " + sql;
    }

    void ExpectParams(const std::vector<std::tuple<std::string, TFieldType, TValue>>& expected) {
        // ASSERT stops the test on a size mismatch, so the loop below never indexes past the end
        // of either list.
        ASSERT_EQ(Params.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(Params[i].ParamName, std::get<0>(expected[i]));
            EXPECT_EQ(Params[i].ParamType, std::get<1>(expected[i])) << Params[i].ParamName;
            EXPECT_EQ(Params[i].ParamValue(), std::get<2>(expected[i])) << Params[i].ParamName;
        }
    }
};

}  // namespace

TEST_F(CriteriaTest, CorrectionQueryFindByIdAndCount) {
    auto criteria = Find();
    criteria->Where(Linq["ID"] == 5);
    EXPECT_EQ(Sql(*criteria), TrxSelect + "\r\nWHERE  A.ID = :p_0");
    ExpectParams({{"p_0", ftInteger, 5}});

    // With only Take(10) the limit is written as ROWS 10.
    criteria->OrderBy("ID").Take(10);
    EXPECT_EQ(Sql(*criteria), TrxSelect + "\r\nWHERE  A.ID = :p_0\r\nORDER BY  A.ID Asc\r\nROWS 10");
    // With Skip(20) and Take(10), Firebird's 1-based inclusive ROWS m TO n form gives 20 + 1 = 21
    // to 20 + 10 = 30.
    criteria->Skip(20);
    EXPECT_TRUE(Sql(*criteria).ends_with("\r\nROWS 21 To 30"));

    auto count = criteria->Clone();
    // Take(-1) and Skip(0) drop the paging, and ClearOrders drops ORDER BY. The Count(*)
    // projection replaces the column list and is aliased f0_, while the WHERE clause and its
    // parameter carry over from the clone.
    count->Take(-1).Skip(0).ClearOrders().Select(TProjections::Sql("Count(*)", &Base::TypeOf<int64_t>()));
    EXPECT_EQ(Sql(*count), "SELECT Count(*) As f0_\r\nFROM TRX_DEP A\r\nWHERE  A.ID = :p_0");
    // Changing the clone leaves the original without a projection and with its one order item.
    EXPECT_FALSE(criteria->HasProjection());  // the copy is independent
    EXPECT_EQ(criteria->OrderItems().size(), 1u);

    auto byId = Find();
    // IdEq resolves the entity's id column, here ID.
    byId->Add(TExpression::IdEq(5));
    EXPECT_EQ(Sql(*byId), TrxSelect + "\r\nWHERE  A.ID = :p_0");
    ExpectParams({{"p_0", ftInteger, 5}});
    // An empty TValue makes IdEq write IS NULL and bind no parameter.
    EXPECT_EQ(Where(TExpression::IdEq(TValue())), "A.ID IS NULL");
    EXPECT_TRUE(Params.empty());
}

TEST_F(CriteriaTest, ConditionsWriteTheirSqlAndParameters) {
    auto two = Find();
    // Chained Where calls are joined with AND, and parameters are numbered p_0, p_1 across
    // conditions in the order they are added.
    two->Where(TExpression::Gt("ID", 1)).Where(TExpression::Le("DATE_TRX", Base::TDateTime(2.5)));
    EXPECT_EQ(Sql(*two), TrxSelect + "\r\nWHERE  A.ID > :p_0 AND \r\nA.DATE_TRX <= :p_1");
    ExpectParams({{"p_0", ftInteger, 1}, {"p_1", ftDateTime, Base::TDateTime(2.5)}});

    // The integer 5 is compared with the float column PRICE_VAL.
    EXPECT_EQ(Where(TExpression::Eq("PRICE_VAL", 5)), "A.PRICE_VAL = :p_0");
    ExpectParams({{"p_0", ftFloat, 5}});  // typed by the column, the database converts the value

    // StartsWith appends %, Contains wraps the text in % on both sides and EndsWith prepends it.
    // The underscore in "a_b" is passed on unchanged. The lower-case "channel" still resolves to
    // CHANNEL, so property lookup ignores case.
    EXPECT_EQ(Where(Linq["EMAIL"].StartsWith("ab")), "A.EMAIL LIKE :p_0");
    ExpectParams({{"p_0", ftString, "ab%"}});
    EXPECT_EQ(Where(TLinq::Contains("EMAIL", "a_b")), "A.EMAIL LIKE :p_0");
    ExpectParams({{"p_0", ftString, "%a_b%"}});
    EXPECT_EQ(Where(TLinq::EndsWith("channel", "web")), "A.CHANNEL LIKE :p_0");
    ExpectParams({{"p_0", ftString, "%web"}});

    // In binds one parameter per element, in list order.
    EXPECT_EQ(Where(TLinq::In("ID", {1, 2, 3})), "A.ID in (:p_0,:p_1,:p_2)");
    ExpectParams({{"p_0", ftInteger, 1}, {"p_1", ftInteger, 2}, {"p_2", ftInteger, 3}});

    // && and || give parenthesised And/Or, and ! wraps its operand in not (...). Keyword case
    // differs from the Where/AND joining seen above.
    EXPECT_EQ(Where((Linq["ID"] > 1 && Linq["ID"] <= 9) || !Linq["DESCRIPTION"].IsNull()),
              "((A.ID > :p_0 And A.ID <= :p_1) Or not (A.DESCRIPTION Is Null))");
    EXPECT_EQ(Where(TExpression::IsNotNull("CHANNEL")), "A.CHANNEL Is Not Null");
    // Comparing two property projections writes both columns and binds no parameter.
    EXPECT_EQ(Where(TExpression::Neq(TProjections::Prop("ID"), TProjections::Prop("ID_TRX_CORRECTION"))),
              "A.ID <> A.ID_TRX_CORRECTION");
    EXPECT_EQ(Where(Linq["EMAIL"].Upper() == "X@Y"), "upper(A.EMAIL) = :p_0");
    ExpectParams({{"p_0", ftString, "X@Y"}});
    EXPECT_EQ(Where(TExpression::ILike(TProjections::Prop("EMAIL"), TProjections::Literal("O'Hara%"))),
              "A.EMAIL ILIKE 'O''Hara%'");
    EXPECT_TRUE(Params.empty());
    // Arithmetic is parenthesised, and Year becomes extract(year from ...).
    EXPECT_EQ(Where((Linq["PRICE_VAL"] * Linq["ID"]) >= Linq["ID_TRX_CORRECTION"].Year()),
              "(A.PRICE_VAL * A.ID) >= extract(year from A.ID_TRX_CORRECTION)");
    // The dialect's startswith template casts the bound value to VARCHAR(32) and concatenates '%',
    // wrapping each argument in parentheses.
    EXPECT_EQ(Where(TLinq::SqlFunction("startswith", {Linq["EMAIL"], TLinqProjection(TProjections::Value("ab"))})),
              "(A.EMAIL) LIKE ((CAST(:p_0 AS VARCHAR(32))) || '%')");
}

TEST_F(CriteriaTest, SqlConditionsReplacePlaceholdersAndBracedProperties) {
    // Braced names resolve case-insensitively to columns of alias A. Each ? is replaced in turn by
    // the next p_n while values last; the third ? has no value and stays as written.
    EXPECT_EQ(Where(TExpression::Sql(
                  "{ID} > ? AND {email} <> ? OR ? IS NULL", {7, "x"},
                  std::vector<const Base::TRttiType*>{&Base::TypeOf<int32_t>(), &Base::TypeOf<std::string>()})),
              "A.ID > :p_0 AND A.EMAIL <> :p_1 OR ? IS NULL");
    ExpectParams({{"p_0", ftInteger, 7}, {"p_1", ftString, "x"}});
    // Types may also be given as field types; ftDate here sets the parameter type for the
    // date-time value.
    EXPECT_EQ(Where(TExpression::Sql("CAST({DATE_TRX} AS DATE) = ?", {Base::TDateTime(3)}, std::vector{ftDate})),
              "CAST(A.DATE_TRX AS DATE) = :p_0");
    ExpectParams({{"p_0", ftDate, Base::TDateTime(3)}});
    // Two values against one type throw when the condition is made, before any SQL is built;
    // ErrorOf's text starts with the exception class name.
    EXPECT_EQ(ErrorOf([] {
                  TExpression::Sql("? = ?", {1, 2}, std::vector{ftInteger});
              }),
              "EIncorrectValueTypePairsInSQLCondition: Values and types do not match in sql projection. You must "
              "provide the same number of param values and param types.");
}

TEST_F(CriteriaTest, ProjectionsGroupingHavingAndAliasedOrdering) {
    auto criteria = Find();
    auto list = TProjections::ProjectionList();
    list->Add(TProjections::Alias(TProjections::Group(TProjections::Prop("EMAIL")), "Mail"));
    list->Add(TProjections::Alias(TProjections::Count(TProjections::Prop("ID")), "N"));
    // A conditional projection becomes a Case When ... Then ... Else ... End column; its condition
    // binds p_0 inside the select list.
    list->Add(
        TProjections::Condition(TExpression::Eq("CHANNEL", "web"), TProjections::Literal(1), TProjections::Literal(0)));
    criteria->Select(std::move(list));
    // The Count condition is an aggregate and lands in HAVING, while the plain one goes to WHERE.
    // OrderBy("N", false) sorts descending on the SQL alias f1_ that the user alias N maps to.
    criteria->Where(Linq["ID"].Count() > 1).Where(Linq["PRICE_VAL"] < 0).OrderBy("N", false).OrderBy("EMAIL");
    EXPECT_EQ(Sql(*criteria),
              "SELECT A.EMAIL As f0_, count(A.ID) As f1_, (Case When A.CHANNEL = :p_0 Then 1 Else 0 End) As f2_\r\n"
              "FROM TRX_DEP A\r\n"
              "WHERE  A.PRICE_VAL < :p_1\r\n"
              "GROUP BY  A.EMAIL\r\n"
              "HAVING count(A.ID) > :p_2\r\n"
              "ORDER BY  f1_ Desc, \r\nA.EMAIL Asc");
    // Parameters are numbered in the order they appear in the SQL text, select list first, then
    // WHERE, then HAVING, not in the order the calls were made.
    ExpectParams({{"p_0", ftString, "web"}, {"p_1", ftFloat, 0}, {"p_2", ftInteger, 1}});

    std::vector<std::string> userAliases, sqlAliases;
    int index = 0;
    criteria->Projection()->GetUserAliases(userAliases);
    // index is a running counter that GetSqlAliases advances, so starting it at 0 yields f0_
    // onward.
    criteria->Projection()->GetSqlAliases(sqlAliases, index);
    // The unaliased conditional column gets an empty user alias.
    EXPECT_EQ(userAliases, (std::vector<std::string>{"Mail", "N", ""}));
    EXPECT_EQ(sqlAliases, (std::vector<std::string>{"f0_", "f1_", "f2_"}));
    std::vector<const Base::TRttiType*> types;
    // A group on a string column yields string, while count and a Case of integer literals both
    // yield 64-bit integers.
    criteria->Projection()->GetResultTypes(*criteria, Generator, types);
    EXPECT_EQ(types, (std::vector<const Base::TRttiType*>{&Base::TypeOf<std::string>(), &Base::TypeOf<int64_t>(),
                                                          &Base::TypeOf<int64_t>()}));

    // An alias over a list names its first column; every column still has its entry.
    auto aliasedList = TProjections::ProjectionList();
    aliasedList->Add(TProjections::Prop("EMAIL")).Add(TProjections::Alias(TProjections::Prop("ID"), "Key"));
    auto outer = TProjections::ProjectionList();
    outer->Add(TProjections::Alias(std::move(aliasedList), "Both")).Add(TProjections::Prop("CHANNEL"));
    userAliases.clear();
    sqlAliases.clear();
    index = 0;
    outer->GetUserAliases(userAliases);
    outer->GetSqlAliases(sqlAliases, index);
    EXPECT_EQ(userAliases, (std::vector<std::string>{"Both", "Key", ""}));
    // The inner list gives "Both" to its first column (EMAIL) while ID keeps "Key". The SQL
    // aliases keep counting through the nested list.
    EXPECT_EQ(sqlAliases, (std::vector<std::string>{"f0_", "f1_", "f2_"}));

    auto mixed =
        TProjections::Condition(TExpression::IsNull("CHANNEL"), TProjections::Literal(1), TProjections::Literal("x"));
    // Then yields an integer and Else a string, so asking for the result type throws.
    EXPECT_THROW(mixed->ResultType(*criteria, Generator), ETypesNotEqualInWhenCondition);
}

TEST_F(CriteriaTest, PagingAndSubCriteriaLiveOnTheRoot) {
    auto criteria = Find();
    // -1 means no row limit and 0 means no skipped rows.
    EXPECT_EQ(criteria->MaxRows(), -1);
    EXPECT_EQ(criteria->FirstRow(), 0);
    criteria->CreateAlias("Parent", "P");
    TSubCriteria& sub = criteria->SubCriteria("Other", TFetchMode::Eager);
    // Paging set through a sub-criteria is stored on the root, and the negative skip is kept as
    // given.
    sub.Take(10).Skip(-5);
    EXPECT_EQ(criteria->MaxRows(), 10);
    EXPECT_EQ(criteria->FirstRow(), -5);
    EXPECT_EQ(&sub.Root(), criteria.get());
    // CreateAlias made a sub-criteria for path Parent under alias P, which is found here through
    // the lower-case "p".
    EXPECT_EQ(criteria->FindByAlias("p")->GetPath(), "Parent");
    EXPECT_EQ(criteria->FindByPath("Other"), &sub);
    // An unknown alias gives nullptr rather than an exception.
    EXPECT_EQ(criteria->FindByAlias("Q"), nullptr);
    // With MaxRows 10 and FirstRow -5 the SQL ends in plain ROWS 10.
    EXPECT_TRUE(Sql(*criteria).ends_with("FROM TRX_DEP A\r\nROWS 10"));
    criteria->Take(0);
    // Take(0) is kept as a limit of zero rows and written as ROWS 0; it does not mean no limit.
    EXPECT_TRUE(Sql(*criteria).ends_with("FROM TRX_DEP A\r\nROWS 0"));

    auto copy = criteria->Clone();
    EXPECT_EQ(copy->FindByAlias("P")->Root().MaxRows(), 0);
    // The list keeps creation order, the Parent alias at 0 and Other at 1, and the clone copies
    // the Eager fetch mode.
    EXPECT_EQ(copy->SubCriteriaList()[1]->FetchMode(), TFetchMode::Eager);
}

TEST_F(CriteriaTest, ErrorsWhileBuildingSql) {
    const struct {
        std::function<TCriterion()> condition;
        std::string message;
    } cases[] = {
        {[] { return TExpression::Eq("Amount", 1); },
         "EPropertyNotFound: Property \"Amount\" not found on class \"TTRX_DEP\"."},
        {[] { return TExpression::Eq("X.ID", 1); }, "EAliasNotFound: Alias \"X\" not found in criteria"},
        {[] { return TLinq::SqlFunction("upper", {Linq["EMAIL"]}).Criterion(); },
         "ESQLFunctionNotBoolean: Function \"upper\" does not return a boolean, cannot use it as logical expression."},
        {[] { return TLinq::SqlFunction("soundex", {Linq["EMAIL"]}).Criterion(); },
         "ESQLFunctionNotFound: Function \"soundex\" not available for SQL dialect \"Firebird\""},
    };
    for (const auto& c : cases) {
        // Each bad condition is built inside Where, and the expected text shows each error is
        // raised once the condition meets the entity or the Firebird dialect during the build.
        EXPECT_EQ(ErrorOf([&] { Where(c.condition()); }), c.message);
    }
    auto criteria = Find();
    TCriteriaSelectBuilder builder(Explorer, Generator);
    // The SQL context is assembled by hand so GetGroupBySql can be called directly on a non-group
    // projection.
    TSqlContext context{builder, Params, Generator};
    EXPECT_EQ(ErrorOf([&] { TProjections::Prop("ID")->GetGroupBySql(*criteria, context); }),
              "ENotGroupProjection: Cannot retrieve group SQL - projection is not a group");
}
