/*
 * Sets up and tears down the pool fixture and provides small SQL helpers. SetUp points the server
 * and database variables at the test database before building a container. TearDown drops the
 * container before unsetting all four variables, including the user and password that tests set
 * themselves.
 */
#include "PoolFixture.h"

#include <cstdlib>

namespace {

// TearDown unsets every variable listed here, so a user or password set by one test does not reach
// the next.
const char* const Variables[] = {"QUELLMARK_DB_SERVER", "QUELLMARK_DB_DATABASE", "QUELLMARK_DB_USER",
                                 "QUELLMARK_DB_PASSWORD"};

}  // namespace

void PoolTest::SetUp() {
    DbTest::SetUp();
    if (HasFatalFailure()) return;
    setenv("QUELLMARK_DB_SERVER", FServer.c_str(), 1);
    setenv("QUELLMARK_DB_DATABASE", FDatabase.c_str(), 1);
    FContainer = NewContainer();
}

void PoolTest::TearDown() {
    FContainer.reset();
    for (const char* variable : Variables) unsetenv(variable);
    DbTest::TearDown();
}

// Each call makes an independent container, so a test can build one after changing the environment
// and compare it with the fixture's own.
std::unique_ptr<App::TServerContainer> PoolTest::NewContainer() const {
    auto container = std::make_unique<App::TServerContainer>();
    container->ApplyRunTimeSettings();
    return container;
}

Base::TValue Scalar(Orm::IDBConnection& connection, const std::string& sql) {
    const auto statement = connection.CreateStatement();
    statement->SetSQLCommand(sql);
    const auto rows = statement->ExecuteQuery();
    EXPECT_TRUE(rows->Next()) << sql;
    // Reads column 0 of the first row; any further rows are ignored.
    return rows->GetFieldValue(size_t{0});
}

int64_t Execute(Orm::IDBConnection& connection, const std::string& sql) {
    const auto statement = connection.CreateStatement();
    statement->SetSQLCommand(sql);
    return statement->Execute();
}

int64_t ConnectionId(Orm::IDBConnection& connection) {
    return Base::ValueTo<int64_t>(Scalar(connection, "SELECT CURRENT_CONNECTION FROM RDB$DATABASE"));
}
