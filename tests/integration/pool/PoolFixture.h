#pragma once

#include <memory>
#include <string>

#include "support/DbFixture.h"
#include "uServerContainer.h"

// A test database reached through the server container's own connection pool: the
// container is composed as the program composes it, with the environment pointing FbApi
// at the test's database (and server, over TCP).
class PoolTest : public DbTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new container with the run-time settings applied from the current environment.
    std::unique_ptr<App::TServerContainer> NewContainer() const;
    std::shared_ptr<Orm::IDBConnectionPool> Pool() const { return FContainer->RestPoolApi().GetPoolInterface(); }

    std::unique_ptr<App::TServerContainer> FContainer;
};

// The attachment a connection runs on, as the server numbers it.
int64_t ConnectionId(Orm::IDBConnection& connection);
// The first column of the first row of `sql`.
Base::TValue Scalar(Orm::IDBConnection& connection, const std::string& sql);
int64_t Execute(Orm::IDBConnection& connection, const std::string& sql);
