/*
 * Sets up the correction tests against a real Firebird database. It seeds three TRX_DEP rows
 * through the test's own connection and restarts the ID generator. It then builds a connection
 * pool that opens new connections on demand, and serves the REST server on a free loopback port.
 * Tests drive it in two ways: Send writes one raw HTTP request and waits for the answer, and Rows
 * reads the table back ordered by ID. Correct combines both to book one correction and check its
 * answer. SetUp seeds the rows before the dispatcher starts, so no request can see a half-seeded
 * table.
 */
#pragma once

// The correction as a client meets it: real HTTP over loopback to the REST server component
// with this system's settings and the real connection pool, over a real Firebird database.
// Every row is read back through a connection of the test's own, never through the
// gateway's objects.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FbQuery.h"
#include "Rest.Comp.Server.h"
#include "Rest.ConnectionPool.h"
#include "Web.Comp.HttpSysDispatcher.h"
#include "support/DbFixture.h"
#include "support/HttpSysServerFixture.h"
#include "support/RawHttpClient.h"

namespace Correction {

using TestSupport::RawResponse;
using TestSupport::TFreePortDispatcher;

// Holds one TRX_DEP row, with fields in the column order that both Seed and Rows use. The optional
// fields are the columns that may be NULL; Corrects is ID_TRX_CORRECTION.
struct TRow {
    int32_t Id = 0;
    double Price = 0;
    Base::TDateTime Date;
    std::string Email;
    std::optional<std::string> Description;
    std::optional<std::string> Channel;
    std::optional<int32_t> Corrects;
};

// An empty value, which is how a NULL column arrives, becomes nullopt.
inline std::optional<std::string> OptionalText(const Base::TValue& value) {
    if (value.IsEmpty()) return std::nullopt;
    return value.As<std::string>();
}

// The exact body of a successful correction, with CRLF line ends and four-space indentation.
inline const std::string kEmptyValue = "{\r\n    \"value\": \"\"\r\n}";

// Builds the expected error body byte for byte. The code and message are inserted as given, so
// callers must write quotes already escaped as \".
inline std::string ErrorBody(const std::string& code, const std::string& message) {
    return "{\r\n    \"error\": {\r\n        \"code\": \"" + code + "\",\r\n        \"message\": \"" + message +
           "\"\r\n    }\r\n}";
}

class CorrectionTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        // When the base fixture failed fatally there is no database to seed.
        if (HasFatalFailure()) return;
        Reconnect();
        // The three rows cover different cases. Row 5 fills every column. Row 6 has a zero price
        // and NULLs. Row 7 is negative and already corrects row 3. Date is left empty because the
        // INSERT uses CURRENT_TIMESTAMP.
        Seed({5, 150.25, {}, "ann@example.com", "rent", "web", {}});
        Seed({6, 0, {}, "bob@example.com", {}, {}, {}});
        Seed({7, -12.5, {}, "cy@example.com", "refund", {}, 3});
        // Moves the generator past the seeded IDs, so every booked row gets an ID above 100.
        Execute("ALTER SEQUENCE GEN_TRX_DEP_ID RESTART WITH 100");
        // Pooled as the gateway pools them: connections made when first needed, and kept.
        FPool = std::make_shared<Rest::TDBConnectionPool>(PoolSize(), [this] { return Connect(); });
        FServer.SetBaseUrl("http://localhost:2001/replicate/");
        FServer.SetDispatcher(&FDispatcher);
        // Every request takes its pool from FPool, so all requests share the same connections.
        FServer.SetOnGetPoolInterface(
            [this](Rest::TRestServer&, std::shared_ptr<Orm::IDBConnectionPool>& pool) { pool = FPool; });
        FDispatcher.Start();
    }

    void TearDown() override {
        // Stops serving before the test's connection and the base fixture's database go away.
        FDispatcher.Stop();
        FReader.reset();
        DbTest::TearDown();
    }

    // Connections the gateway may hold at once.
    virtual int PoolSize() const { return 20; }

    // The test's own connection, new.
    void Reconnect() {
        FReader = std::make_shared<Platform::TFbConnection>(ParamsFor(FDatabase));
        FReader->Connect();
    }

    void Execute(const std::string& sql, const std::vector<Base::TValue>& values = {}) {
        Platform::TFbQuery query(FReader);
        query.SetSQL(sql);
        // Values bind to the '?' markers by position, the first value to the first marker.
        for (size_t i = 0; i < values.size(); ++i) query.Param(i).SetValue(values[i]);
        query.Execute();
    }

    void Seed(const TRow& row) {
        // An absent optional binds an empty value, which Rows reads back as nullopt.
        auto text = [](const std::optional<std::string>& t) { return t ? Base::TValue(*t) : Base::TValue(); };
        Execute("INSERT INTO TRX_DEP VALUES (?, ?, CURRENT_TIMESTAMP, ?, ?, ?, ?)",
                {row.Id, row.Price, row.Email, text(row.Description), text(row.Channel),
                 row.Corrects ? Base::TValue(*row.Corrects) : Base::TValue()});
    }

    std::vector<TRow> Rows() {
        Platform::TFbQuery query(FReader);
        query.SetSQL(
            "SELECT ID, PRICE_VAL, DATE_TRX, EMAIL, DESCRIPTION, CHANNEL, ID_TRX_CORRECTION FROM TRX_DEP "
            "ORDER BY ID");
        std::vector<TRow> rows;
        // ORDER BY ID makes the newest booking the last row, because generated IDs exceed the
        // seeded ones.
        for (query.Open(); !query.Eof(); query.Next()) {
            const Base::TValue corrects = query.FieldValue(6);
            rows.push_back({query.FieldValue(0).As<int32_t>(), query.FieldValue(1).As<double>(),
                            query.FieldValue(2).As<Base::TDateTime>(), query.FieldValue(3).As<std::string>(),
                            OptionalText(query.FieldValue(4)), OptionalText(query.FieldValue(5)),
                            corrects.IsEmpty() ? std::nullopt : std::optional<int32_t>(corrects.As<int32_t>())});
        }
        return rows;
    }

    const TRow* RowOf(const std::vector<TRow>& rows, int32_t id) {
        for (const TRow& row : rows) {
            if (row.Id == id) return &row;
        }
        return nullptr;
    }

    RawResponse Send(const std::string& method, const std::string& path, const std::string& headers = {}) {
        TestSupport::RawHttpClient client(FDispatcher.Port());
        // Each header in headers must end with CRLF. The body is always empty.
        client.Send(method + " /replicate/" + path + " HTTP/1.1\r\nHost: localhost\r\n" + headers +
                    "Content-Length: 0\r\n\r\n");
        // A request must never hang: every wait in the gateway ends well within this.
        if (!client.Readable(30000)) throw std::runtime_error("no answer within 30 s to " + method + " " + path);
        auto response = client.Read();
        if (!response) throw std::runtime_error("no answer to " + method + " " + path);
        return *response;
    }

    // Books a correction that must succeed and returns the new row.
    TRow Correct(const std::string& query) {
        // Counting the rows before and after proves exactly one row was written. The new row is
        // rows.back().
        const size_t before = Rows().size();
        const RawResponse response = Send("GET", "correction?" + query);
        EXPECT_EQ(response.Status(), 200) << query << "\n" << response.body;
        EXPECT_EQ(response.body, kEmptyValue);
        EXPECT_TRUE(response.Has("content-type: application/json\r\n"));
        const std::vector<TRow> rows = Rows();
        EXPECT_EQ(rows.size(), before + 1) << query;
        return rows.back();
    }

    std::shared_ptr<Platform::TFbConnection> FReader;
    std::shared_ptr<Rest::TDBConnectionPool> FPool;
    TFreePortDispatcher FDispatcher;
    Rest::TRestServer FServer;
};

}  // namespace Correction
