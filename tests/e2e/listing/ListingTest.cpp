// A whole table listed from the gateway: 200,000 rows go out as they are read, chunked (and
// compressed when asked), while the gateway's resident memory stays within 20 MB of what it
// was idle; the body, decoded, is byte for byte what the collection writer puts into one
// string for the same rows, with and without the total count. Small lists still go out
// whole with their length, and the compression threshold and Vary apply to them as to any
// answer.

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "EntitiesUnit.h"
#include "Orm.Engine.ObjectManager.h"
#include "Rest.Model.Manager.h"
#include "Rest.Payload.Json.Factory.h"
#include "support/GatewayDbTest.h"
#include "support/RawHttpClient.h"

using TestSupport::RawResponse;

namespace {

constexpr int kRows = 200000;
constexpr long kMaxGrowthKb = 20 * 1024;

// A field of /proc/PID/status in kB ("VmRSS", "VmHWM").
long StatusKb(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    }
    ADD_FAILURE() << "no " << field << " for process " << pid;
    return 0;
}

// Starts the process's peak resident size over from its present size.
void ResetPeak(pid_t pid) { std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5"; }

std::string Gunzip(const std::string& compressed) {
    z_stream stream{};
    EXPECT_EQ(inflateInit2(&stream, 31), Z_OK);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    std::string out;
    char buffer[65536];
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - stream.avail_out);
    }
    EXPECT_EQ(result, Z_STREAM_END);
    inflateEnd(&stream);
    return out;
}

RawResponse Get(const std::string& path, const std::string& extraHeaders = {}) {
    TestSupport::RawHttpClient client(2001);
    client.Send("GET /replicate/" + path + " HTTP/1.1\r\nHost: localhost\r\n" + extraHeaders + "\r\n");
    auto response = client.Read();
    if (!response) throw std::runtime_error("no whole answer to " + path);
    return *response;
}

class ListingTest : public GatewayDbTest {
protected:
    void Seed(int rows) {
        const std::string command = std::string(std::getenv("QM_SOURCE_DIR")) + "/scripts/db-seed " + FDatabase + " " +
                                    std::to_string(rows) + " > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    // The body as the collection writer puts the whole table into one string, under this
    // server's settings, the rows read in the order the gateway reads them.
    std::string Buffered(std::optional<int> inlineCount) {
        Orm::TObjectManager manager(Connect());
        const auto criteria = manager.Find<App::TTRX_DEP>();
        std::string body;
        Base::TStringSink sink(body);
        Rest::TRestPayloadJsonFactory factory(Rest::TRestOrmModel::Default(), "http://localhost:2001/replicate/");
        const auto writer = factory.CreateEntityCollectionWriter(sink);
        writer->SetSerializeInstanceRef(Base::TInstanceRefSerialization::IfRecursive);
        writer->SetSerializeInstanceType(Base::TInstanceTypeSerialization::IfNeeded);
        writer->SetExpandLevel(0);
        if (inlineCount) writer->SetInlineCount(*inlineCount);
        writer->SerializeCursor(*criteria->Open());
        writer->Finish();
        return body;
    }
};

TEST_P(ListingTest, AWholeTableStreamsInFlatMemoryAndReadsAsItsBufferedForm) {
    Seed(kRows);
    ASSERT_FALSE(HasFatalFailure());
    const std::string plain = Buffered(std::nullopt);
    const std::string counted = Buffered(kRows);
    ASSERT_GT(plain.size(), 20u * 1024 * 1024) << "the table must be larger than the bound to show anything";

    const auto gateway = StartGateway();
    // Idle means having served: the model is built, a pooled connection is open and the
    // engine has read the table once (its page cache has a fixed size of its own).
    ASSERT_EQ(Get("TRX_DEP/$count").body, std::to_string(kRows));
    ASSERT_EQ(Get("TRX_DEP?$top=1").Status(), 200);
    const long idleKb = StatusKb(gateway->Pid(), "VmRSS");
    ResetPeak(gateway->Pid());

    const RawResponse zipped = Get("TRX_DEP", "Accept-Encoding: gzip\r\n");
    EXPECT_EQ(zipped.Status(), 200);
    EXPECT_TRUE(zipped.Has("transfer-encoding: chunked")) << zipped.headers;
    EXPECT_TRUE(zipped.Has("content-encoding: gzip")) << zipped.headers;
    EXPECT_TRUE(zipped.Has("vary: accept-encoding")) << zipped.headers;
    EXPECT_TRUE(Gunzip(zipped.body) == plain) << "the streamed body differs from the buffered one";

    const RawResponse withCount = Get("TRX_DEP?$inlinecount=allpages");
    EXPECT_EQ(withCount.Status(), 200);
    EXPECT_TRUE(withCount.Has("transfer-encoding: chunked")) << withCount.headers;
    EXPECT_FALSE(withCount.Has("content-length")) << withCount.headers;
    EXPECT_TRUE(withCount.body == counted) << "the streamed body with its count differs from the buffered one";

    const long peakKb = StatusKb(gateway->Pid(), "VmHWM");
    std::cout << "idle RSS " << idleKb << " kB, peak RSS while listing " << peakKb << " kB, growth " << peakKb - idleKb
              << " kB, body " << plain.size() << " bytes" << std::endl;
#if defined(__SANITIZE_ADDRESS__)
    std::cout << "AddressSanitizer keeps freed memory in quarantine: the bound is checked in the plain build\n";
#else
    EXPECT_LT(peakKb - idleKb, kMaxGrowthKb);
#endif
}

TEST_P(ListingTest, SmallListsGoOutWholeAndCompressAsAnyAnswer) {
    Seed(40);
    ASSERT_FALSE(HasFatalFailure());
    const auto gateway = StartGateway();
    struct TCase {
        std::string Query;
        bool Compressed;
    };
    // Two rows are under the 1024 bytes that compression starts at, forty above them.
    for (const TCase& c : {TCase{"TRX_DEP?$top=2", false}, TCase{"TRX_DEP", true}}) {
        const RawResponse plain = Get(c.Query);
        ASSERT_EQ(plain.Status(), 200) << c.Query;
        EXPECT_TRUE(plain.Has("content-length: " + std::to_string(plain.body.size()) + "\r\n")) << c.Query;
        EXPECT_FALSE(plain.Has("transfer-encoding")) << c.Query;

        const RawResponse zipped = Get(c.Query, "Accept-Encoding: gzip\r\n");
        EXPECT_EQ(zipped.Has("content-encoding: gzip"), c.Compressed) << c.Query;
        EXPECT_EQ(zipped.Has("vary: accept-encoding"), c.Compressed) << c.Query;
        EXPECT_EQ(c.Compressed ? Gunzip(zipped.body) : zipped.body, plain.body) << c.Query;
    }
}

INSTANTIATE_TEST_SUITE_P(Embedded, ListingTest, ::testing::Values(TDbMode::Embedded),
                         [](const auto&) { return std::string("Embedded"); });

}  // namespace
