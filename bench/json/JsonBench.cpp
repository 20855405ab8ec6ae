// Reads and writes a collection of 1,000 transactions, indented by 4, with our reader and
// writer and with RapidJSON's SAX reader and writer, in the same run. Both readers build
// new records from the payload, as a payload reader builds new entities, and both writers
// write the same records. A third pair writes the body of a collection of 1,000 TTRX_DEP
// entities: ours through the entity payload writer (converters, instance ids, nullable
// members), RapidJSON by hand from the same objects with the same member and date forms.
// The last line gives our CPU time over RapidJSON's.
#include <benchmark/benchmark.h>

#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "Base.Json.Reader.h"
#include "Base.Json.Writer.h"
#include "EntitiesUnit.h"
#include "Rest.Model.Manager.h"
#include "Rest.Payload.Json.Factory.h"
#include "support/AggregateReporter.h"

namespace {

// Plain record that both readers fill and both writers read; each Has flag says whether its string
// or correction holds a value, and false means that member is written or read as null.
struct TTransaction {
    int32_t ID = 0;
    double PRICE_VAL = 0;
    std::string DATE_TRX;
    std::string EMAIL;
    std::string DESCRIPTION;
    bool HasDescription = false;
    std::string CHANNEL;
    bool HasChannel = false;
    int32_t ID_TRX_CORRECTION = 0;
    bool HasCorrection = false;
};

// The order must match kNames in MemberOf, because a name's index there is cast straight to this
// enum; mUnknown comes last, so it equals the count of known names (7) and bounds that loop.
enum TMember { mID, mPRICE_VAL, mDATE_TRX, mEMAIL, mDESCRIPTION, mCHANNEL, mID_TRX_CORRECTION, mUnknown };

// Linear search over the seven names with an exact, case-sensitive comparison; "ID" gives mID, and
// any other text, such as "value" or "id", gives mUnknown.
TMember MemberOf(std::string_view name) {
    static constexpr std::string_view kNames[] = {"ID",          "PRICE_VAL", "DATE_TRX",         "EMAIL",
                                                  "DESCRIPTION", "CHANNEL",   "ID_TRX_CORRECTION"};
    for (int i = 0; i < mUnknown; ++i)
        if (kNames[i] == name) return static_cast<TMember>(i);
    return mUnknown;
}

// Every field is derived from the index, so each run builds the same records. Worked for i = 1: ID
// 100001, PRICE_VAL 3779/100 + 0.01 = 37.80, date month 2, day 2 at 01:01:07 with no fraction,
// description "Refund of café purchase #13", channel "web", no correction. For i = 0 the price is
// -150000, the date ends in .250 and the correction is 100000 - 5 = 99995.
std::vector<TTransaction> MakeTransactions() {
    static const char* const kChannels[] = {"mobile", "web", "branch"};
    static const char* const kWords[] = {"Payment for order", "Refund of café purchase", "Monthly fee",
                                         "Transfer \"savings\"", "Card top-up"};
    std::vector<TTransaction> list(1000);
    for (int i = 0; i < 1000; ++i) {
        TTransaction& t = list[i];
        t.ID = 100000 + i;
        // Every seventh record gets a whole negative price; the others take a value with up to two
        // decimals plus 0, 0.01 or 0.02, so most prices have a fractional part.
        t.PRICE_VAL = (i % 7 == 0) ? -150000 : (i * 3779 % 100000) / 100.0 + 0.01 * (i % 3);
        char date[32];
        // When i % 5 is 0 the date carries a .250 fraction, so both date forms appear; the month
        // runs 1 to 12 and the day 1 to 28, so every date is a valid calendar day.
        std::snprintf(date, sizeof date, i % 5 ? "2026-%02d-%02dT%02d:%02d:%02d" : "2026-%02d-%02dT%02d:%02d:%02d.250",
                      1 + i % 12, 1 + i % 28, i % 24, i % 60, (i * 7) % 60);
        t.DATE_TRX = date;
        t.EMAIL = "customer" + std::to_string(i % 311) + "@example.com";
        t.HasDescription = i % 3 != 0;
        if (t.HasDescription) t.DESCRIPTION = std::string(kWords[i % 5]) + " #" + std::to_string(i * 13);
        t.HasChannel = i % 4 != 0;
        if (t.HasChannel) t.CHANNEL = kChannels[i % 3];
        t.HasCorrection = i % 10 == 0;
        if (t.HasCorrection) t.ID_TRX_CORRECTION = t.ID - 5;
    }
    return list;
}

// Built on the first call only and shared by every benchmark and by Entities, so building the
// records stays out of the timed loops.
const std::vector<TTransaction>& Transactions() {
    static const std::vector<TTransaction> list = MakeTransactions();
    return list;
}

void WriteOurs(const std::vector<TTransaction>& list, std::string& out) {
    Base::TStringSink sink(out);
    Base::TJsonWriter writer(sink);
    writer.SetIndentLength(4);
    // The output is one object whose "value" member is an array with one object per record.
    writer.WriteBeginObject().WriteName("value").WriteBeginArray();
    for (const TTransaction& t : list) {
        writer.WriteBeginObject();
        writer.WriteName("ID").WriteInteger(t.ID);
        writer.WriteName("PRICE_VAL").WriteDouble(t.PRICE_VAL);
        writer.WriteName("DATE_TRX").WriteString(t.DATE_TRX);
        writer.WriteName("EMAIL").WriteString(t.EMAIL);
        // All seven members are written for every record, with absent ones as null, so every
        // object has the same names in the same order.
        writer.WriteName("DESCRIPTION");
        t.HasDescription ? writer.WriteString(t.DESCRIPTION) : writer.WriteNull();
        writer.WriteName("CHANNEL");
        t.HasChannel ? writer.WriteString(t.CHANNEL) : writer.WriteNull();
        writer.WriteName("ID_TRX_CORRECTION");
        t.HasCorrection ? writer.WriteInteger(t.ID_TRX_CORRECTION) : writer.WriteNull();
        writer.WriteEndObject();
    }
    writer.WriteEndArray().WriteEndObject();
    writer.Close();
}

// Same shape, member order and null choices as WriteOurs, with a four-space indent; each string
// passes its length, so RapidJSON does not have to measure it.
void WriteRapid(const std::vector<TTransaction>& list, rapidjson::StringBuffer& out) {
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(out);
    writer.SetIndent(' ', 4);
    writer.StartObject();
    writer.Key("value");
    writer.StartArray();
    for (const TTransaction& t : list) {
        writer.StartObject();
        writer.Key("ID");
        writer.Int(t.ID);
        writer.Key("PRICE_VAL");
        writer.Double(t.PRICE_VAL);
        writer.Key("DATE_TRX");
        writer.String(t.DATE_TRX.data(), static_cast<rapidjson::SizeType>(t.DATE_TRX.size()));
        writer.Key("EMAIL");
        writer.String(t.EMAIL.data(), static_cast<rapidjson::SizeType>(t.EMAIL.size()));
        writer.Key("DESCRIPTION");
        t.HasDescription ? writer.String(t.DESCRIPTION.data(), static_cast<rapidjson::SizeType>(t.DESCRIPTION.size()))
                         : writer.Null();
        writer.Key("CHANNEL");
        t.HasChannel ? writer.String(t.CHANNEL.data(), static_cast<rapidjson::SizeType>(t.CHANNEL.size()))
                     : writer.Null();
        writer.Key("ID_TRX_CORRECTION");
        t.HasCorrection ? writer.Int(t.ID_TRX_CORRECTION) : writer.Null();
        writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
}

// Both readers parse this one text, built once by our writer, so they are timed on identical
// input.
const std::string& Payload() {
    static const std::string payload = [] {
        std::string out;
        WriteOurs(Transactions(), out);
        return out;
    }();
    return payload;
}

// What a payload reader does with our reader: look at each name, read the value it wants.
std::vector<TTransaction> ReadOurs(const std::string& payload) {
    std::vector<TTransaction> list;
    // 1000 is the known count, so the vector does not grow while reading and growth stays out of
    // the timing.
    list.reserve(1000);
    Base::TMemorySource source(payload);
    Base::TJsonReader reader(source);
    reader.ReadBeginObject();
    // The outer member's name is read and discarded without being checked.
    reader.ReadName();
    reader.ReadBeginArray();
    while (reader.HasNext()) {
        TTransaction& t = list.emplace_back();
        reader.ReadBeginObject();
        while (reader.HasNext()) {
            // Members are dispatched by name, so they may arrive in any order; for an unknown name
            // the whole value is skipped.
            switch (MemberOf(reader.ReadName())) {
                case mID: t.ID = reader.ReadInteger(); break;
                case mPRICE_VAL: t.PRICE_VAL = reader.ReadDouble(); break;
                case mDATE_TRX: t.DATE_TRX = reader.ReadString(); break;
                case mEMAIL: t.EMAIL = reader.ReadString(); break;
                case mDESCRIPTION:
                    // IsNull is checked before reading, so a null goes to ReadNull and leaves the
                    // string empty; the cast to void gives both branches of the ternary the same
                    // type.
                    t.HasDescription = !reader.IsNull();
                    t.HasDescription ? (void)(t.DESCRIPTION = reader.ReadString()) : reader.ReadNull();
                    break;
                case mCHANNEL:
                    t.HasChannel = !reader.IsNull();
                    t.HasChannel ? (void)(t.CHANNEL = reader.ReadString()) : reader.ReadNull();
                    break;
                case mID_TRX_CORRECTION:
                    t.HasCorrection = !reader.IsNull();
                    t.HasCorrection ? (void)(t.ID_TRX_CORRECTION = reader.ReadInteger()) : reader.ReadNull();
                    break;
                case mUnknown: reader.SkipValue(); break;
            }
        }
        reader.ReadEndObject();
    }
    reader.ReadEndArray();
    reader.ReadEndObject();
    return list;
}

// The same with RapidJSON's SAX events.
class TRapidHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TRapidHandler> {
public:
    explicit TRapidHandler(std::vector<TTransaction>& list) : FList(list) {}
    // Depth 1 is the outer object and depth 2 is each transaction, so a new record is appended
    // exactly when a transaction opens, and FCurrent points at it for the values that follow.
    bool StartObject() {
        if (++FDepth == 2) FCurrent = &FList.emplace_back();
        return true;
    }
    bool EndObject(rapidjson::SizeType) {
        --FDepth;
        return true;
    }
    // Only records which member the next value event belongs to; the outer "value" key maps to
    // mUnknown, so the array start after it changes nothing. Every handler returns true so that
    // parsing continues.
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        FMember = MemberOf(std::string_view(text, length));
        return true;
    }
    // Strings that arrive for numeric or unknown members are ignored; assign copies exactly length
    // bytes into the record.
    bool String(const char* text, rapidjson::SizeType length, bool) {
        switch (FMember) {
            case mDATE_TRX: FCurrent->DATE_TRX.assign(text, length); break;
            case mEMAIL: FCurrent->EMAIL.assign(text, length); break;
            case mDESCRIPTION:
                FCurrent->HasDescription = true;
                FCurrent->DESCRIPTION.assign(text, length);
                break;
            case mCHANNEL:
                FCurrent->HasChannel = true;
                FCurrent->CHANNEL.assign(text, length);
                break;
            default: break;
        }
        return true;
    }
    // Int, Uint and Double all funnel through Number, so a number written without a fraction still
    // reaches its member. Events not overridden here, such as StartArray, fall to
    // BaseReaderHandler's default, which accepts them.
    bool Int(int value) { return Number(value); }
    bool Uint(unsigned value) { return Number(value); }
    bool Double(double value) { return Number(value); }
    // Clears the Has flag so that a null member reads the same as in ReadOurs; a null for any
    // other member is ignored.
    bool Null() {
        if (FMember == mDESCRIPTION) FCurrent->HasDescription = false;
        if (FMember == mCHANNEL) FCurrent->HasChannel = false;
        if (FMember == mID_TRX_CORRECTION) FCurrent->HasCorrection = false;
        return true;
    }

private:
    // A double holds every int32 exactly, so IDs and corrections survive the trip through double
    // unchanged.
    bool Number(double value) {
        switch (FMember) {
            case mID: FCurrent->ID = static_cast<int32_t>(value); break;
            case mPRICE_VAL: FCurrent->PRICE_VAL = value; break;
            case mID_TRX_CORRECTION:
                FCurrent->HasCorrection = true;
                FCurrent->ID_TRX_CORRECTION = static_cast<int32_t>(value);
                break;
            default: break;
        }
        return true;
    }

    // The handler writes into the caller's vector, which must outlive the handler.
    std::vector<TTransaction>& FList;
    TTransaction* FCurrent = nullptr;
    int FDepth = 0;
    TMember FMember = mUnknown;
};

// Parses with default flags; the stream reads up to the terminating NUL that c_str provides. A
// parse error throws, and in main that exception goes uncaught and ends the program before any
// benchmark runs.
std::vector<TTransaction> ReadRapid(const std::string& payload) {
    std::vector<TTransaction> list;
    list.reserve(1000);
    TRapidHandler handler(list);
    rapidjson::Reader reader;
    rapidjson::StringStream stream(payload.c_str());
    if (reader.Parse(stream, handler).IsError()) throw std::runtime_error("RapidJSON rejected the payload");
    return list;
}

// Each iteration times a full read, including building the records; DoNotOptimize keeps the result
// alive, and the bytes per iteration are the payload length, so the reported rate is input
// throughput.
void BM_ReadOurs(benchmark::State& state) {
    for (auto _ : state) {
        const std::vector<TTransaction> list = ReadOurs(Payload());
        benchmark::DoNotOptimize(list.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Payload().size()));
}

void BM_ReadRapidJSON(benchmark::State& state) {
    for (auto _ : state) {
        const std::vector<TTransaction> list = ReadRapid(Payload());
        benchmark::DoNotOptimize(list.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Payload().size()));
}

// The buffer is cleared and reused on each iteration, so most of its growth is paid once;
// out.size() after the loop equals every iteration's output, because the records never change.
void BM_WriteOurs(benchmark::State& state) {
    std::string out;
    for (auto _ : state) {
        out.clear();
        WriteOurs(Transactions(), out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}

void BM_WriteRapidJSON(benchmark::State& state) {
    rapidjson::StringBuffer out;
    for (auto _ : state) {
        out.Clear();
        WriteRapid(Transactions(), out);
        benchmark::DoNotOptimize(out.GetString());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.GetSize()));
}

// The same transactions as entities, as a query would hand them to the payload writer.
const std::vector<std::unique_ptr<App::TTRX_DEP>>& Entities() {
    // Built once from the same records. ms starts at 0 because, for four dates in five, sscanf
    // stops at the missing '.' and leaves it untouched: "...T01:01:07" gives 0 ms and "....250"
    // gives 250.
    static const std::vector<std::unique_ptr<App::TTRX_DEP>> list = [] {
        std::vector<std::unique_ptr<App::TTRX_DEP>> entities;
        for (const TTransaction& t : Transactions()) {
            auto e = std::make_unique<App::TTRX_DEP>();
            e->SetID(t.ID);
            e->SetPRICE_VAL(t.PRICE_VAL);
            int y, mo, d, h, mi, sec, ms = 0;
            std::sscanf(t.DATE_TRX.c_str(), "%d-%d-%dT%d:%d:%d.%d", &y, &mo, &d, &h, &mi, &sec, &ms);
            e->SetDATE_TRX(Base::TDateTime::FromParts({y, mo, d, h, mi, sec, ms}));
            e->SetEMAIL(t.EMAIL);
            // Optional members are set only when present, so the others stay without a value, and
            // both payload writers turn that into null.
            if (t.HasDescription) e->SetDESCRIPTION(t.DESCRIPTION);
            if (t.HasChannel) e->SetCHANNEL(t.CHANNEL);
            if (t.HasCorrection) e->SetID_TRX_CORRECTION(t.ID_TRX_CORRECTION);
            entities.push_back(std::move(e));
        }
        return entities;
    }();
    return list;
}

// Calls Start, then one SerializeItem per entity, then Finish, in that order; the reference and
// type settings are applied before Start.
void WritePayloadOurs(Rest::TRestPayloadFactory& factory, const Base::TRttiClass& clazz, std::string& out) {
    Base::TStringSink sink(out);
    const auto writer = factory.CreateEntityCollectionWriter(sink);
    writer->SetSerializeInstanceRef(Base::TInstanceRefSerialization::IfRecursive);
    writer->SetSerializeInstanceType(Base::TInstanceTypeSerialization::IfNeeded);
    writer->Start(clazz);
    for (const auto& e : Entities()) writer->SerializeItem(e.get());
    writer->Finish();
}

// Passes the string's length, so RapidJSON writes the text without measuring it.
template <class W>
void RapidText(W& writer, const std::string& text) {
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

void WritePayloadRapid(rapidjson::StringBuffer& out) {
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(out);
    writer.SetIndent(' ', 4);
    writer.StartObject();
    writer.Key("value");
    writer.StartArray();
    // A running counter written as "$id": 1 for the first entity, up to the entity count for the
    // last.
    int id = 0;
    for (const auto& e : Entities()) {
        writer.StartObject();
        writer.Key("$id");
        writer.Int(++id);
        writer.Key("ID");
        writer.Int(e->ID());
        writer.Key("PRICE_VAL");
        writer.Double(e->PRICE_VAL());
        writer.Key("DATE_TRX");
        // DateTimeToText fills the buffer and returns the length it wrote; that length is passed
        // on, so no terminator is needed.
        char date[Base::kDateTimeTextCapacity];
        writer.String(date, static_cast<rapidjson::SizeType>(Base::DateTimeToText(e->DATE_TRX(), date)));
        writer.Key("EMAIL");
        RapidText(writer, e->EMAIL());
        writer.Key("DESCRIPTION");
        // The casts to void give both branches of the ternary one type, because RapidText returns
        // nothing and Null returns bool.
        e->DESCRIPTION().HasValue() ? RapidText(writer, e->DESCRIPTION().Value()) : (void)writer.Null();
        writer.Key("CHANNEL");
        e->CHANNEL().HasValue() ? RapidText(writer, e->CHANNEL().Value()) : (void)writer.Null();
        writer.Key("ID_TRX_CORRECTION");
        e->ID_TRX_CORRECTION().HasValue() ? (void)writer.Int(e->ID_TRX_CORRECTION().Value()) : (void)writer.Null();
        writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
}

void BM_PayloadOurs(benchmark::State& state) {
    // The model, the factory and the class lookup happen once, outside the loop, so only the
    // writing is timed.
    Rest::TRestOrmModel& model = Rest::TRestOrmModel::Default();
    Rest::TRestPayloadJsonFactory factory(model, "http://localhost:2001/replicate/");
    const Base::TRttiClass& clazz = *Base::TRttiRegistry::Instance().FindClass(typeid(App::TTRX_DEP));
    std::string out;
    for (auto _ : state) {
        out.clear();
        WritePayloadOurs(factory, clazz, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}

void BM_PayloadRapidJSON(benchmark::State& state) {
    rapidjson::StringBuffer out;
    for (auto _ : state) {
        out.Clear();
        WritePayloadRapid(out);
        benchmark::DoNotOptimize(out.GetString());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.GetSize()));
}

using BenchSupport::Minimum;

// Each benchmark runs 12 times; besides the library's mean, median and standard deviation, Minimum
// adds a "min" aggregate that main reports.
BENCHMARK(BM_ReadOurs)->Repetitions(12)->ComputeStatistics("min", Minimum);
BENCHMARK(BM_ReadRapidJSON)->Repetitions(12)->ComputeStatistics("min", Minimum);
BENCHMARK(BM_WriteOurs)->Repetitions(12)->ComputeStatistics("min", Minimum);
BENCHMARK(BM_WriteRapidJSON)->Repetitions(12)->ComputeStatistics("min", Minimum);
BENCHMARK(BM_PayloadOurs)->Repetitions(12)->ComputeStatistics("min", Minimum);
BENCHMARK(BM_PayloadRapidJSON)->Repetitions(12)->ComputeStatistics("min", Minimum);

// Our time over RapidJSON's for reading, writing and the payload, by one aggregate.
std::string Ratios(BenchSupport::TAggregateReporter& reporter, const std::string& aggregate) {
    // Looks up one aggregate's time for a benchmark by its name; a ratio above 1 means ours took
    // longer, for example 3.0 ms over 2.0 ms prints 1.50.
    const auto t = [&](const char* function) { return reporter.Time(aggregate, function); };
    char line[128];
    std::snprintf(line, sizeof line, "ratio_read=%.2f ratio_write=%.2f ratio_payload=%.2f",
                  t("BM_ReadOurs") / t("BM_ReadRapidJSON"), t("BM_WriteOurs") / t("BM_WriteRapidJSON"),
                  t("BM_PayloadOurs") / t("BM_PayloadRapidJSON"));
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    // Both readers must see the payload the same way before their speed means anything.
    const std::vector<TTransaction> ours = ReadOurs(Payload());
    const std::vector<TTransaction> rapid = ReadRapid(Payload());
    // A short result from either reader stops the run before anything is timed.
    if (ours.size() != 1000 || rapid.size() != 1000) return 1;
    for (size_t i = 0; i < ours.size(); ++i) {
        // Compares the description, price, correction and date of each record; any difference
        // exits with status 1 instead of timing.
        if (ours[i].DESCRIPTION != rapid[i].DESCRIPTION || ours[i].PRICE_VAL != rapid[i].PRICE_VAL ||
            ours[i].ID_TRX_CORRECTION != rapid[i].ID_TRX_CORRECTION || ours[i].DATE_TRX != rapid[i].DATE_TRX) {
            std::fprintf(stderr, "readers disagree on transaction %zu\n", i);
            return 1;
        }
    }
    std::printf("payload: %zu bytes\n", Payload().size());
    {
        // Both payload writers must write the same members and values; RapidJSON breaks
        // lines with LF and writes doubles in its own shortest form, so compare those away.
        std::string ours;
        Rest::TRestPayloadJsonFactory factory(Rest::TRestOrmModel::Default(), "");
        WritePayloadOurs(factory, *Base::TRttiRegistry::Instance().FindClass(typeid(App::TTRX_DEP)), ours);
        rapidjson::StringBuffer rapid;
        WritePayloadRapid(rapid);
        std::string oursLf;
        // Dropping every CR leaves only LFs to count, which matches RapidJSON's line ends.
        for (char c : ours)
            if (c != '\r') oursLf += c;
        std::printf("entity payload: %zu bytes (RapidJSON %zu)\n", ours.size(), rapid.GetSize());
        // Equal newline counts mean both bodies break into the same number of lines; the values
        // themselves are not compared here.
        if (std::count(oursLf.begin(), oursLf.end(), '\n') !=
            std::count(rapid.GetString(), rapid.GetString() + rapid.GetSize(), '\n')) {
            std::fprintf(stderr, "payload writers disagree on the body's lines\n");
            return 1;
        }
    }
    // Initialize takes the library's own flags out of argv before the runs.
    benchmark::Initialize(&argc, argv);
    BenchSupport::TAggregateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Medians are printed first, then minimums, both from the times the reporter collected during
    // the runs.
    std::printf("by medians: %s\n", Ratios(reporter, "median").c_str());
    std::printf("%s\n", Ratios(reporter, "min").c_str());
    return 0;
}
