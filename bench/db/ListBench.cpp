// A list of 100 transactions chosen by a filter, ordered on two properties and paged, as a
// client asks the entity set for it: (a) ours, a GET of the set with those query options
// answered by the REST module as the gateway's server component builds it (the list
// permission granted, the pool over the ORM connection over the Firebird connection), on
// the in-memory transport the unit tests use - the query options parsed and translated into
// criteria, run by the object manager through the client layer, every row written by the
// payload writer into the response; (b) raw, the same SQL prepared once on Firebird's OO API
// and its rows written by RapidJSON into a memory buffer in the same form. Both sides run one
// list at a time, each list in one transaction of its own (started for it, committed after
// its last row). A round runs each side for the same time, back to back, the first side
// alternating; the ratio reported is the median of the rounds' ratios.
//
// Usage: bench_list DATABASE SECONDS_PER_SIDE ROUNDS [ours|raw]
// Prints the totals per side, then `ratio_list100=<ours/raw time per list>`. With a side
// named, only that side runs, for SECONDS_PER_SIDE * ROUNDS (for a profiler to watch it).

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "DbBenchSupport.h"
#include "FbEnvironment.h"
#include "Orm.Comp.Connection.h"
#include "Orm.Drivers.FbClient.h"  // registers the adapter the ORM connection names
#include "Rest.Comp.ConnectionPool.h"
#include "Rest.Comp.Server.h"
#include "Rest.Server.RequestHandler.h"
#include "unit/web/MemoryTransport.h"

namespace {

const char* const BaseUrl = "http://localhost:2001/replicate/";
// Amounts of at least 1,000 on the web channel, newest first, the first 100: on the seeded
// table about 1,000 rows match, sorted before the page is cut.
const char* const ListPath =
    "TRX_DEP?$filter=PRICE_VAL%20ge%201000%20and%20CHANNEL%20eq%20%27WEB%27&$orderby=DATE_TRX%20desc,ID&$top=100";
const int32_t MinPrice = 1000;
const char* const Channel = "WEB";
constexpr size_t PageSize = 100;

// What our side generates for that query, its parameters as markers; checked at start.
const char* const RawSql =
    "SELECT A.ID AS A_ID, A.PRICE_VAL AS A_PRICE_VAL, A.DATE_TRX AS A_DATE_TRX, A.EMAIL AS A_EMAIL, "
    "A.DESCRIPTION AS A_DESCRIPTION, A.CHANNEL AS A_CHANNEL, A.ID_TRX_CORRECTION AS A_ID_TRX_CORRECTION\r\n"
    "FROM TRX_DEP A\r\n"
    "WHERE  (A.PRICE_VAL >= CAST(? AS INTEGER) And A.CHANNEL = CAST(? AS VARCHAR(32)))\r\n"
    "ORDER BY  A.DATE_TRX Desc, \r\n"
    "A.ID Asc\r\n"
    "ROWS 100";

// The server component as the gateway composes it, with the list permission granted; the
// module it builds answers the requests.
class TServer : public Rest::TRestServer {
public:
    using Rest::TRestServer::CreateWebModule;
};

// Remembers the last statement a manager ran, and counts them.
class TStatementRecorder : public Orm::ICommandExecutionListener {
public:
    void ExecutingCommand(const std::string& sql, const Orm::TDBParams& params) override {
        ++Count;
        Sql = sql;
        Params = params;
    }
    int Count = 0;
    std::string Sql;
    Orm::TDBParams Params;
};

// (a) The list as the REST module answers it.
class TOursSide {
public:
    explicit TOursSide(const std::string& database)
        : FFbApi(std::make_shared<Platform::TFbConnection>(
              Platform::TFbConnection::TParams{{"User_Name", "SYSDBA"}, {"DriverID", "FB"}, {"Database", database}})),
          FOrmApi(std::make_shared<Orm::TOrmConnection>()),
          FPoolApi(std::make_shared<Rest::TRestConnectionPool>()) {
        FOrmApi->SetAdapterName("FbClient");
        FOrmApi->SetSQLDialect("Firebird");
        FOrmApi->SetAdaptedConnection(FFbApi);
        FPoolApi->SetConnection(FOrmApi);
        TServer server;
        server.SetBaseUrl(BaseUrl);
        server.SetPool(FPoolApi);
        server.SetDefaultEntitySetPermissions({Rest::TEntitySetPermission::List});
        FModule = server.CreateWebModule();
    }

    // The response's body; the response must be a 200.
    std::string List() {
        WebTest::TMemoryContext context("GET", std::string(BaseUrl) + ListPath);
        FModule->Execute(context);
        if (context.Response().StatusCode() != 200) throw std::runtime_error("list answered " + context.Memory().Wire);
        std::string& wire = context.Memory().Wire;
        return wire.substr(wire.find("\r\n\r\n") + 4);
    }

    // The statement the list runs, as its manager hands it to the connection.
    TStatementRecorder RecordStatement() {
        TStatementRecorder recorder;
        Rest::TRestModuleEvents& events = static_cast<Rest::TRestServerModule&>(*FModule).Events();
        const auto subscription = events.OnEntityList.Subscribe(
            [&](Rest::TEntityListArgs& args) { args.Handler().Context().GetManager().AddExecutionListener(recorder); });
        List();
        events.OnEntityList.Unsubscribe(subscription);
        return recorder;
    }

private:
    std::shared_ptr<Platform::TFbConnection> FFbApi;
    std::shared_ptr<Orm::TOrmConnection> FOrmApi;
    std::shared_ptr<Rest::TRestConnectionPool> FPoolApi;
    std::unique_ptr<Web::THttpServerModule> FModule;
};

// (b) The same SQL on the OO API, the rows written by RapidJSON in the members and forms of
// the entity payload: instance numbers, date-times as "yyyy-mm-ddThh:mm[:ss[.zzz]]",
// absent values as null.
class TRawSide {
public:
    explicit TRawSide(const std::string& database)
        : FMaster(Firebird::fb_get_master_interface()),
          FUtil(FMaster->getUtilInterface()),
          FStatus(FMaster->getStatus()) {
        FAttachment = DbBench::AttachRaw(FMaster, FStatus, database);
        Firebird::ITransaction* transaction = DbBench::BeginRaw(FStatus, FAttachment);
        FSelect.Prepare(FStatus, FAttachment, transaction, RawSql);
        transaction->commit(&FStatus);
        FSelect.Set<int32_t>(0, MinPrice);
        FSelect.SetText(1, Channel);
    }

    ~TRawSide() {
        FSelect.Release();
        FAttachment->detach(&FStatus);
        FStatus.dispose();
    }

    std::string List() {
        rapidjson::StringBuffer body;
        rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(body);
        writer.SetIndent(' ', 4);
        writer.StartObject();
        writer.Key("value");
        writer.StartArray();
        Firebird::ITransaction* transaction = DbBench::BeginRaw(FStatus, FAttachment);
        Firebird::IResultSet* cursor = FSelect.Open(FStatus, transaction);
        int instance = 0;
        while (cursor->fetchNext(&FStatus, FSelect.Out.data()) == Firebird::IStatus::RESULT_OK) {
            WriteRow(writer, ++instance);
        }
        cursor->close(&FStatus);
        transaction->commit(&FStatus);
        writer.EndArray();
        writer.EndObject();
        return std::string(body.GetString(), body.GetSize());
    }

private:
    using TWriter = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

    void WriteRow(TWriter& writer, int instance) {
        writer.StartObject();
        writer.Key("$id");
        writer.Int(instance);
        writer.Key("ID");
        writer.Int(FSelect.Get<int32_t>(0));
        writer.Key("PRICE_VAL");
        writer.Double(FSelect.Get<double>(1));
        writer.Key("DATE_TRX");
        WriteTimestamp(writer, FSelect.Get<ISC_TIMESTAMP>(2));
        for (const auto& [column, name] : {std::pair{3u, "EMAIL"}, {4u, "DESCRIPTION"}, {5u, "CHANNEL"}}) {
            writer.Key(name);
            unsigned length = 0;
            const char* text = FSelect.Text(column, length);
            FSelect.IsNull(column) ? writer.Null() : writer.String(text, length);
        }
        writer.Key("ID_TRX_CORRECTION");
        FSelect.IsNull(6) ? writer.Null() : writer.Int(FSelect.Get<int32_t>(6));
        writer.EndObject();
    }

    void WriteTimestamp(TWriter& writer, const ISC_TIMESTAMP& value) {
        unsigned year, month, day, hours, minutes, seconds, fractions;
        FUtil->decodeDate(value.timestamp_date, &year, &month, &day);
        FUtil->decodeTime(value.timestamp_time, &hours, &minutes, &seconds, &fractions);
        const unsigned milliseconds = (fractions + 5) / 10;
        char text[32];
        int length = std::snprintf(text, sizeof text, "%04u-%02u-%02u", year, month, day);
        if (hours || minutes || seconds || milliseconds) {
            length += std::snprintf(text + length, sizeof text - length, "T%02u:%02u", hours, minutes);
            if (seconds || milliseconds) length += std::snprintf(text + length, sizeof text - length, ":%02u", seconds);
            if (milliseconds) length += std::snprintf(text + length, sizeof text - length, ".%03u", milliseconds);
        }
        writer.String(text, static_cast<rapidjson::SizeType>(length));
    }

    Firebird::IMaster* FMaster;
    Firebird::IUtil* FUtil;
    Firebird::ThrowStatusWrapper FStatus;
    Firebird::IAttachment* FAttachment = nullptr;
    DbBench::TRawStatement FSelect;
};

// The SQL with its `:name` parameters as markers, the names in order.
std::string Positional(const std::string& sql, std::vector<std::string>& names) {
    static const std::regex parameter(":([A-Za-z_][A-Za-z0-9_]*)");
    for (auto it = std::sregex_iterator(sql.begin(), sql.end(), parameter); it != std::sregex_iterator(); ++it) {
        names.push_back((*it)[1].str());
    }
    return std::regex_replace(sql, parameter, "?");
}

// Both sides must run the same statement with the same values and answer with the same
// rows in the same order, with the same members and values, before their speed means
// anything. Returns false, saying why, when they differ.
bool SidesAgree(TOursSide& ours, TRawSide& raw) {
    const TStatementRecorder statement = ours.RecordStatement();
    std::vector<std::string> names;
    if (statement.Count != 1 || Positional(statement.Sql, names) != RawSql) {
        std::fprintf(stderr, "our side must run one statement, the raw side's SQL; it ran %d, the last:\n%s\n",
                     statement.Count, statement.Sql.c_str());
        return false;
    }
    const Orm::TDBParams& params = statement.Params;
    if (params.size() != 2 || names != std::vector<std::string>{params[0].ParamName, params[1].ParamName} ||
        Base::ValueTo<int32_t>(params[0].ParamValue()) != MinPrice ||
        Base::ValueTo<std::string>(params[1].ParamValue()) != Channel) {
        std::fprintf(stderr, "our side binds other parameters than the raw side\n");
        return false;
    }
    const std::string oursBody = ours.List();
    const std::string rawBody = raw.List();
    rapidjson::Document oursJson, rawJson;
    oursJson.Parse(oursBody.c_str());
    rawJson.Parse(rawBody.c_str());
    if (oursJson.HasParseError() || !oursJson.IsObject() || !oursJson.HasMember("value") ||
        !oursJson["value"].IsArray() || oursJson["value"].Size() != PageSize) {
        std::fprintf(stderr, "our side does not answer with a list of %zu:\n%s\n", PageSize,
                     oursBody.substr(0, 400).c_str());
        return false;
    }
    if (rawJson.HasParseError() || oursJson != rawJson) {
        std::fprintf(stderr, "the sides answer with different rows or values:\n%s\n---\n%s\n",
                     oursBody.substr(0, 600).c_str(), rawBody.substr(0, 600).c_str());
        return false;
    }
    const auto& rows = rawJson["value"];
    std::printf("rows=%u first_id=%d last_id=%d body_bytes=%zu raw_body_bytes=%zu\n", rows.Size(),
                rows[0]["ID"].GetInt(), rows[rows.Size() - 1]["ID"].GetInt(), oursBody.size(), rawBody.size());
    return true;
}

struct TMeasure {
    uint64_t Lists = 0;
    double Seconds = 0;
    double CpuSeconds = 0;  // of the whole process, the engine's work included
    double MicrosPerList() const { return Lists ? Seconds * 1e6 / Lists : 0; }
    double CpuMicrosPerList() const { return Lists ? CpuSeconds * 1e6 / Lists : 0; }
    void Add(const TMeasure& other) {
        Lists += other.Lists;
        Seconds += other.Seconds;
        CpuSeconds += other.CpuSeconds;
    }
};

// Lists one after the other for `seconds`; the list under way when the time is up counts.
TMeasure Measure(const std::function<std::string()>& list, double seconds) {
    using TClock = std::chrono::steady_clock;
    const auto start = TClock::now();
    const double cpuStart = DbBench::ProcessCpuSeconds();
    TMeasure m;
    std::chrono::duration<double> elapsed{};
    do {
        list();
        ++m.Lists;
        elapsed = TClock::now() - start;
    } while (elapsed.count() < seconds);
    m.Seconds = elapsed.count();
    m.CpuSeconds = DbBench::ProcessCpuSeconds() - cpuStart;
    return m;
}

void PrintSide(const char* name, const TMeasure& m) {
    std::printf("side=%s lists=%llu seconds=%.2f us_per_list=%.1f cpu_us_per_list=%.1f\n", name,
                static_cast<unsigned long long>(m.Lists), m.Seconds, m.MicrosPerList(), m.CpuMicrosPerList());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: bench_list DATABASE SECONDS_PER_SIDE ROUNDS [ours|raw]\n");
        return 2;
    }
    Platform::FbUseProjectConfig();
    const std::string database = argv[1];
    const double seconds = std::stod(argv[2]);
    const int rounds = std::stoi(argv[3]);
    TOursSide ours(database);
    TRawSide raw(database);
    if (!SidesAgree(ours, raw)) return 1;
    const std::function<std::string()> sides[] = {[&] { return ours.List(); }, [&] { return raw.List(); }};

    if (argc == 5) {
        const bool rawOnly = std::strcmp(argv[4], "raw") == 0;
        PrintSide(rawOnly ? "raw" : "ours", Measure(sides[rawOnly ? 1 : 0], seconds * rounds));
        return 0;
    }

    TMeasure sum[2];
    std::vector<double> roundRatios;
    for (int round = 0; round < rounds; ++round) {
        TMeasure one[2];
        for (int step = 0; step < 2; ++step) {
            const int side = (round + step) % 2;
            one[side] = Measure(sides[side], seconds);
            sum[side].Add(one[side]);
        }
        roundRatios.push_back(one[0].MicrosPerList() / one[1].MicrosPerList());
    }
    PrintSide("ours", sum[0]);
    PrintSide("raw", sum[1]);
    const auto [low, high] = std::minmax_element(roundRatios.begin(), roundRatios.end());
    std::printf("round_ratios=%.3f..%.3f median=%.3f cpu_per_list_ours/raw=%.3f\n", *low, *high,
                DbBench::Median(roundRatios), sum[0].CpuMicrosPerList() / sum[1].CpuMicrosPerList());
    // Unlike the throughput ratios of the other benchmarks, this one divides times.
    std::printf("ratio_list100 is ours/raw time per list: lower is better, below 1 ours is faster\n");
    std::printf("ratio_list100=%.3f\n", DbBench::Median(roundRatios));
    return 0;
}
