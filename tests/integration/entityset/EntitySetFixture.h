#pragma once

// The REST server component with every entity-set permission granted, behind the real
// listener on a free loopback port, with a connection pool over the test's own Firebird
// database. Rows are put in and read back with plain SQL, beside the server.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Rest.ConnectionPool.h"
#include "integration/rest/RestServerFixture.h"
#include "support/DbFixture.h"

using TIds = std::vector<int32_t>;

class EntitySetTest : public DbTest, protected RestTest::RestServerFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    void Execute(const std::string& sql) { ExecuteSql(*FConnection, sql); }
    TIds Selected(const std::string& sql) { return SelectedIds(*FConnection, sql); }
    // Every row of the table as text, in identifier order: what "unchanged" is checked by.
    std::string TableText();

    // A GET relative to the base URL; the query is sent as written.
    TestSupport::RawResponse Get(const std::string& path, const RestTest::THeaders& headers = {}) {
        return Send("GET", path, headers);
    }

    std::shared_ptr<Orm::IDBConnection> FConnection;
    std::shared_ptr<Rest::TDBConnectionPool> FPool;
};

// The "ID" members of a payload, in the order written.
TIds IdsIn(const std::string& body);
// The body of a JSON error answer.
std::string ErrorBody(const std::string& code, const std::string& jsonMessage);
