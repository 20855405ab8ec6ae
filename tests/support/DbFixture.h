#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Orm.Drivers.FbClient.h"

// Where a test's database lives: opened by the embedded engine, or over TCP from the test
// server that CTest starts from the state folder QM_FB_TEST_SERVER_STATE (which each test
// binary that compiles this fixture defines).
enum class TDbMode { Embedded, Tcp };

// Runs scripts/fb-test-server COMMAND STATE (see there); true when it succeeded.
bool FbTestServer(const std::string& command, const std::string& state);

// Each test gets a new database file made from db/schema.sql, and removes it afterwards.
class DbTest : public ::testing::TestWithParam<TDbMode> {
protected:
    void SetUp() override;
    void TearDown() override;
    // The state folder of the server that TCP tests use (see scripts/fb-test-server).
    virtual std::string ServerState() const { return QM_FB_TEST_SERVER_STATE; }

    // A new connection to the test's database, through the ORM's adapter.
    std::shared_ptr<Orm::IDBConnection> Connect();
    // Connection parameters for `database` in this test's mode.
    Platform::TFbConnection::TParams ParamsFor(const std::string& database) const;

    std::string FDatabase;
    std::string FServer;
    std::string FDataDir;
};

// The attributes line of a database file's header page as fbstat -h reads it from the disk,
// such as "force write"; fbstat's whole output when it shows no such line.
std::string HeaderAttributes(const std::string& database);

// Runs a statement that returns no rows.
void ExecuteSql(Orm::IDBConnection& connection, const std::string& sql);
// The first column of every row a hand-written statement selects, in its order.
std::vector<int32_t> SelectedIds(Orm::IDBConnection& connection, const std::string& sql);
