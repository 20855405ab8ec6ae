/*
 * Tests TDBParam's text form and its batch values, and the generation of free parameter names with
 * and without a remembered TDBParamNames. It also checks how TFbClientConnectionAdapter derives
 * its SQL dialect and how it behaves once the connection passed to it is released.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "Orm.Drivers.FbClient.h"

using namespace Orm;
using Base::TDateTime;
using Base::TValue;

// The text form is: name = "value" (type). An empty TValue prints as an unquoted NULL, and ftDate
// drops the time of day.
TEST(DBParam, ToStringShowsNameValueAndType) {
    struct TCase {
        TDBParam Param;
        const char* Text;
    };
    const TCase cases[] = {
        {{"p_0", 5, Orm::ftInteger}, "p_0 = \"5\" (ftInteger)"},
        {{"p_1", "anna@example.com", Orm::ftString}, "p_1 = \"anna@example.com\" (ftString)"},
        {{"p_2", TValue(), Orm::ftString}, "p_2 = NULL (ftString)"},
        {{"p_3", TDateTime::FromParts({2024, 3, 1, 9, 30, 15}), Orm::ftDateTime},
         "p_3 = \"2024-03-01 09:30:15\" (ftDateTime)"},
        {{"p_4", TDateTime::FromParts({2024, 3, 1, 9, 30, 15}), Orm::ftDate}, "p_4 = \"2024-03-01\" (ftDate)"},
        {{"p_5", -1.5, Orm::ftFloat}, "p_5 = \"-1.5\" (ftFloat)"},
    };
    for (const TCase& c : cases) EXPECT_EQ(c.Param.ToString(), c.Text);
}

// ParamValue returns the first row. Indexing past the last row with at() throws out_of_range, and
// so does ParamValue on a batch with no rows.
TEST(DBParam, BatchValuesKeepTheirRowOrder) {
    const TDBParam batch("p_0", std::vector<TValue>{1, "two", TValue()}, Orm::ftString);
    ASSERT_EQ(batch.ParamValues.size(), 3u);
    EXPECT_EQ(batch.ParamValue(), TValue(1));
    EXPECT_EQ(batch.ParamValues[1], TValue("two"));
    EXPECT_TRUE(batch.ParamValues.at(2).IsEmpty());
    EXPECT_THROW(batch.ParamValues.at(3), std::out_of_range);
    const TDBParam none("p_1", std::vector<TValue>{}, Orm::ftString);
    EXPECT_TRUE(none.ParamValues.empty());
    EXPECT_THROW(none.ParamValue(), std::out_of_range);
}

// Numbering starts at the list size and skips names already taken. For example, {"p_1"} has size
// 1, p_1 is taken, so the result is p_2. For {"P_1", "p_2"}, the size is 2 and p_2 is taken, so
// the result is p_3.
TEST(DBParam, ValidNamesCountFromTheListSizeAndSkipTakenOnes) {
    const auto named = [](std::initializer_list<const char*> names) {
        TDBParams params;
        for (const char* name : names) params.emplace_back(name, Orm::ftInteger);
        return params;
    };
    EXPECT_EQ(TDBUtils::GetValidParamName({}), "p_0");
    EXPECT_EQ(TDBUtils::GetValidParamName(named({"p_0", "p_1"})), "p_2");
    EXPECT_EQ(TDBUtils::GetValidParamName(named({"p_1"})), "p_2");
    EXPECT_EQ(TDBUtils::GetValidParamName(named({"P_1", "p_2"})), "p_3");
    EXPECT_EQ(TDBUtils::GetValidParamName(named({"x"}), "id"), "id_1");
}

TEST(DBParam, RememberedNamesSeeWhatOthersAppendedMeanwhile) {
    TDBParams params;
    TDBParamNames names;
    // With an empty list, the first name is p_0.
    params.emplace_back(names.ValidParamName(params), Orm::ftInteger);
    // Appended by someone else, in another letter case, with the name that would come next.
    params.emplace_back("P_2", Orm::ftInteger);
    // The list now has size 2, and p_2 is taken as "P_2" despite the different letter case, so the
    // result is p_3.
    EXPECT_EQ(names.ValidParamName(params), "p_3");
    params.emplace_back("p_3", Orm::ftInteger);
    params.emplace_back("id_4", Orm::ftInteger);
    // The list has size 4 and id_4 is taken, so the result is id_5. The next call gets p_4,
    // because that name is still free at size 4.
    EXPECT_EQ(names.ValidParamName(params, "id"), "id_5");
    EXPECT_EQ(names.ValidParamName(params), "p_4");
}

// An empty configured dialect is derived from DriverID: "FB" gives "Firebird", and an unrecognised
// driver gives an empty dialect. A non-empty configured value is used as given.
TEST(FbClientAdapter, SqlDialectIsConfiguredOrDerivedFromTheDriver) {
    const auto connection = [](const char* driver) {
        return std::make_shared<Platform::TFbConnection>(Platform::TFbConnection::TParams{{"DriverID", driver}});
    };
    EXPECT_EQ(TFbClientConnectionAdapter(connection("FB"), true, "").SqlDialect(), "Firebird");
    EXPECT_EQ(TFbClientConnectionAdapter(connection("FB"), true, "Oracle").SqlDialect(), "Oracle");
    EXPECT_EQ(TFbClientConnectionAdapter(connection("XX"), true, "").SqlDialect(), "");
}

TEST(FbClientAdapter, ForgetsAConnectionItDoesNotOwnOnceItIsFreed) {
    auto connection = std::make_shared<Platform::TFbConnection>(Platform::TFbConnection::TParams{{"DriverID", "FB"}});
    // The second argument is false. Once the test drops its shared pointer, the adapter reports
    // itself not connected, gives an empty dialect and returns null for new statements and
    // transactions.
    TFbClientConnectionAdapter adapter(connection, false);
    connection.reset();
    EXPECT_FALSE(adapter.IsConnected());
    EXPECT_EQ(adapter.SqlDialect(), "");
    EXPECT_EQ(adapter.CreateStatement(), nullptr);
    EXPECT_EQ(adapter.BeginTransaction(), nullptr);
    adapter.Connect();  // does nothing
}
