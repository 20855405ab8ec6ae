// The correction as a client meets it: real HTTP over loopback to the REST server component
// with this system's settings, over a real Firebird database. Every row is read back through
// a connection of the test's own, never through the gateway's objects.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <set>
#include <thread>

#include "DbFixture.h"
#include "FbQuery.h"
#include "Orm.Drivers.Base.h"
#include "Rest.Comp.Server.h"
#include "Web.Comp.HttpSysDispatcher.h"
#include "support/HttpSysServerFixture.h"
#include "support/RawHttpClient.h"

using TestSupport::RawResponse;

namespace {

class TFreePortDispatcher : public Web::TWebHttpSysDispatcher {
public:
    unsigned short Port() { return HttpSys().Session().Port(); }

protected:
    std::unique_ptr<Web::THttpSysServer> CreateHttpSys() override {
        return std::make_unique<TestSupport::TFreePortServer>();
    }
};

struct TRow {
    int32_t Id = 0;
    double Price = 0;
    Base::TDateTime Date;
    std::string Email;
    std::optional<std::string> Description;
    std::optional<std::string> Channel;
    std::optional<int32_t> Corrects;
};

std::optional<std::string> OptionalText(const Base::TValue& value) {
    if (value.IsEmpty()) return std::nullopt;
    return value.As<std::string>();
}

const std::string kEmptyValue = "{\r\n    \"value\": \"\"\r\n}";

std::string ErrorBody(const std::string& code, const std::string& message) {
    return "{\r\n    \"error\": {\r\n        \"code\": \"" + code + "\",\r\n        \"message\": \"" + message +
           "\"\r\n    }\r\n}";
}

class CorrectionTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        if (HasFatalFailure()) return;
        FReader = std::make_shared<Platform::TFbConnection>(ParamsFor(FDatabase));
        FReader->Connect();
        Seed({5, 150.25, {}, "ann@example.com", "rent", "web", {}});
        Seed({6, 0, {}, "bob@example.com", {}, {}, {}});
        Seed({7, -12.5, {}, "cy@example.com", "refund", {}, 3});
        Execute("ALTER SEQUENCE GEN_TRX_DEP_ID RESTART WITH 100");
        FServer.SetBaseUrl("http://localhost:2001/replicate/");
        FServer.SetDispatcher(&FDispatcher);
        FServer.SetOnGetPoolInterface([this](Rest::TRestServer&, std::shared_ptr<Orm::IDBConnectionPool>& pool) {
            pool = std::make_shared<Orm::TDBConnectionFactory>([this] { return Connect(); });
        });
        FDispatcher.Start();
    }

    void TearDown() override {
        FDispatcher.Stop();
        FReader.reset();
        DbTest::TearDown();
    }

    void Execute(const std::string& sql, const std::vector<Base::TValue>& values = {}) {
        Platform::TFbQuery query(FReader);
        query.SetSQL(sql);
        for (size_t i = 0; i < values.size(); ++i) query.Param(i).SetValue(values[i]);
        query.Execute();
    }

    void Seed(const TRow& row) {
        auto text = [](const std::optional<std::string>& t) { return t ? Base::TValue(*t) : Base::TValue(); };
        Execute("INSERT INTO TRX_DEP VALUES (?, ?, CURRENT_TIMESTAMP, ?, ?, ?, ?)",
                {row.Id, row.Price, row.Email, text(row.Description), text(row.Channel),
                 row.Corrects ? Base::TValue(*row.Corrects) : Base::TValue()});
    }

    std::vector<TRow> Rows() {
        Platform::TFbQuery query(FReader);
        query.SetSQL("SELECT ID, PRICE_VAL, DATE_TRX, EMAIL, DESCRIPTION, CHANNEL, ID_TRX_CORRECTION FROM TRX_DEP "
                     "ORDER BY ID");
        std::vector<TRow> rows;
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
        client.Send(method + " /replicate/" + path + " HTTP/1.1\r\nHost: localhost\r\n" + headers +
                    "Content-Length: 0\r\n\r\n");
        auto response = client.Read();
        if (!response) throw std::runtime_error("no answer to " + method + " " + path);
        return *response;
    }

    // Books a correction that must succeed and returns the new row.
    TRow Correct(const std::string& query) {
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
    TFreePortDispatcher FDispatcher;
    Rest::TRestServer FServer;
};

}  // namespace

TEST_P(CorrectionTest, BooksOneCommittedReversalWithEveryColumn) {
    const std::vector<TRow> seeded = Rows();
    for (const int32_t id : {5, 6, 7}) {
        SCOPED_TRACE(id);
        const TRow& original = *RowOf(seeded, id);
        const Base::TDateTime before = Base::TDateTime::Now();
        const TRow reversal = Correct("Id=" + std::to_string(id));
        const Base::TDateTime after = Base::TDateTime::Now();
        EXPECT_GT(reversal.Id, 100);
        EXPECT_EQ(reversal.Price, -original.Price);
        EXPECT_NE(std::signbit(reversal.Price), std::signbit(original.Price)) << "zero is reversed as -0";
        // The server's clock, local time, as precise as the column keeps it (0.1 ms).
        EXPECT_GE(reversal.Date.Value(), before.Value() - 1e-4 / 86400);
        EXPECT_LE(reversal.Date.Value(), after.Value() + 1e-4 / 86400);
        EXPECT_EQ(reversal.Email, original.Email);
        EXPECT_EQ(reversal.Description, original.Description);
        EXPECT_EQ(reversal.Channel, original.Channel);
        EXPECT_EQ(reversal.Corrects, id);
    }
    const std::vector<TRow> rows = Rows();
    EXPECT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[3].Id + 1, rows[4].Id) << "identifiers come from the generator";
}

TEST_P(CorrectionTest, CorrectingACorrectionRestoresTheSignAndReferencesIt) {
    const TRow first = Correct("Id=5");
    const TRow second = Correct("Id=" + std::to_string(first.Id));
    EXPECT_EQ(second.Price, 150.25);
    EXPECT_EQ(second.Corrects, first.Id);
    EXPECT_EQ(second.Description, "rent");
}

TEST_P(CorrectionTest, ParametersBindFromTheQueryString) {
    EXPECT_EQ(Correct("id=5").Corrects, 5);
    EXPECT_EQ(Correct("Id=5&Id=7").Corrects, 7);
    EXPECT_EQ(Correct("$filter=ID%20eq%206&Id=5&$top=1").Corrects, 5);
    EXPECT_EQ(Correct("Id=%36").Corrects, 6);
}

TEST_P(CorrectionTest, RefusalsWriteNothing) {
    struct TCase {
        std::string Method;
        std::string Path;
        int Status;
        std::string Body;
        std::string Headers = {};
    };
    const std::vector<TCase> cases = {
        {"GET", "correction?Id=999", 403, ErrorBody("Exception", "data not found")},
        {"GET", "correction?Id=-1", 403, ErrorBody("Exception", "data not found")},
        {"GET", "correction", 400, ErrorBody("MissingParameter", "Missing value for parameter \\\"Id\\\"")},
        {"GET", "correction?Ids=5", 400, ErrorBody("MissingParameter", "Missing value for parameter \\\"Id\\\"")},
        {"GET", "correction?Id=abc", 500,
         ErrorBody("ConvertFromUrlError", "Cannot deserialize value \\\"abc\\\" from Url format")},
        {"GET", "correction?Id=5+1", 500,
         ErrorBody("ConvertFromUrlError", "Cannot deserialize value \\\"5+1\\\" from Url format")},
        {"GET", "correction/5?Id=5", 404, ErrorBody("UrlInfoError", "Unknown path \\\"correction/5\\\"")},
        {"POST", "correction?Id=5", 405, ""},
        {"PUT", "correction?Id=5", 405, ""},
        {"GET", "correction?Id=5", 415, ErrorBody("UnsupportedMediaType", "Unsupported media type: text/html"),
         "Accept: text/html\r\n"},
    };
    for (const TCase& c : cases) {
        const RawResponse response = Send(c.Method, c.Path, c.Headers);
        EXPECT_EQ(response.Status(), c.Status) << c.Method << " " << c.Path;
        EXPECT_EQ(response.body, c.Body) << c.Method << " " << c.Path;
        EXPECT_TRUE(response.Has("rest-version: 2\r\n"));
    }
    const RawResponse options = Send("OPTIONS", "correction");
    EXPECT_EQ(options.Status(), 200);
    EXPECT_TRUE(options.Has("access-control-allow-methods: options,get\r\n")) << options.headers;
    EXPECT_EQ(Rows().size(), 3u) << "a refused correction wrote a row";
}

TEST_P(CorrectionTest, ConcurrentCorrectionsOfOneRowEachBookTheirOwn) {
    constexpr int kClients = 40;
    std::vector<int> statuses(kClients, 0);
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&, i] {
            try {
                statuses[static_cast<size_t>(i)] = Send("GET", "correction?Id=5").Status();
            } catch (const std::exception&) {
                statuses[static_cast<size_t>(i)] = -1;
            }
        });
    }
    for (std::thread& client : clients) client.join();
    EXPECT_EQ(statuses, std::vector<int>(kClients, 200));
    const std::vector<TRow> rows = Rows();
    ASSERT_EQ(rows.size(), 3u + kClients);
    std::set<int32_t> ids;
    for (size_t i = 3; i < rows.size(); ++i) {
        ids.insert(rows[i].Id);
        EXPECT_EQ(rows[i].Corrects, 5);
        EXPECT_EQ(rows[i].Price, -150.25);
    }
    EXPECT_EQ(ids.size(), static_cast<size_t>(kClients));
}

INSTANTIATE_TEST_SUITE_P(Embedded, CorrectionTest, testing::Values(TDbMode::Embedded));
INSTANTIATE_TEST_SUITE_P(Tcp, CorrectionTest, testing::Values(TDbMode::Tcp));
