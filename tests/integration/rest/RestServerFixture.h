#pragma once

// The REST server component of this system behind the real listener on a free loopback
// port, with a connection pool that fails every time it is asked for a connection: a test
// sees whether a request reached for the database.

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Rest.Comp.Server.h"
#include "Web.Comp.HttpSysDispatcher.h"
#include "support/HttpSysServerFixture.h"
#include "support/RawHttpClient.h"

namespace RestTest {

QM_DECLARE_EXCEPTION(ENoDatabaseHere, Base::Exception);

struct TFailingPool : Orm::IDBConnectionPool {
    std::atomic<int> Asked{0};
    std::shared_ptr<Orm::IDBConnection> GetConnection() override {
        ++Asked;
        throw ENoDatabaseHere("this test has no database");
    }
};

using THeaders = std::vector<std::pair<std::string, std::string>>;

class RestServerFixture {
public:
    RestServerFixture() {
        Server.SetBaseUrl("http://localhost:2001/replicate/");
        Server.SetDispatcher(&Dispatcher);
        Server.SetOnGetPoolInterface(
            [this](Rest::TRestServer&, std::shared_ptr<Orm::IDBConnectionPool>& pool) { pool = Pool; });
    }
    ~RestServerFixture() { Dispatcher.Stop(); }

    // One request on a connection of its own; `path` is relative to the base URL.
    TestSupport::RawResponse Send(const std::string& method, const std::string& path, const THeaders& headers = {},
                                  const std::string& body = {}) {
        if (!Dispatcher.Active()) Dispatcher.Start();
        TestSupport::RawHttpClient client(Dispatcher.Port());
        std::string request = method + " /replicate/" + path + " HTTP/1.1\r\nHost: localhost\r\n";
        for (const auto& [name, value] : headers) request += name + ": " + value + "\r\n";
        if (!body.empty()) request += "Content-Type: application/json\r\n";
        request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        client.Send(request);
        auto response = client.Read();
        if (!response) throw std::runtime_error("no answer to " + method + " " + path);
        return *response;
    }

    std::shared_ptr<TFailingPool> Pool = std::make_shared<TFailingPool>();
    TestSupport::TFreePortDispatcher Dispatcher;
    Rest::TRestServer Server;
};

}  // namespace RestTest
