// The cost of the request log per request: a line formatted by the logging middleware,
// handed through the log manager and the bridge to the text logger, stamped, stripped of
// markup and appended to a real file by the file handler, as the gateway does it. The peers
// write a line of the same length to a file on the same disk: stdio with fprintf and
// fflush, a bare write(2), and opening and closing the file around each write.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "Base.OstrelLogging.h"
#include "OstrelLoggingTextOutputHandler.h"
#include "Web.Middleware.Logging.h"
#include "support/AggregateReporter.h"

namespace fs = std::filesystem;

namespace {

// A response whose transport takes everything and sends nothing anywhere.
class TQuietResponse : public Web::THttpServerResponse {
protected:
    void DoFinish() override {}
    void DoSendHeaders() override {}
    size_t DoWriteData(const uint8_t*, size_t count) override { return count; }
};

class TBenchContext : public Web::THttpServerContext {
public:
    TBenchContext() {
        FRequest.SetMethod("GET");
        FRequest.SetRawUri("http://localhost:2001/replicate/correction?Id=5");
        FResponse.SetStatusCode(200);
    }

protected:
    Web::THttpServerRequest& GetRequest() override { return FRequest; }
    Web::THttpServerResponse& GetResponse() override { return FResponse; }

private:
    Web::THttpServerRequest FRequest;
    TQuietResponse FResponse;
};

const fs::path& Directory() {
    static const fs::path directory = [] {
        fs::path made = fs::temp_directory_path() / ("qm-bench-logging-" + std::to_string(getpid()));
        fs::create_directories(made);
        return made;
    }();
    return directory;
}

const fs::path kOurs = Directory() / "Rest.log";
const fs::path kPeer = Directory() / "peer.log";

// Truncated before each measurement so the files stay small over many repetitions.
void Truncate(const fs::path& file) { std::ofstream(file, std::ios::trunc); }

// A line as long as ours, CR LF included, made once from what our path wrote.
std::string& PeerLine() {
    static std::string line;
    return line;
}

struct TOurPath {
    TOurPath() {
        Base::InstallOstrelLogging();
        Ostrel::TOstrelCustomLogger::Instance().RegisterOutputHandlerClass<Ostrel::TOstrelLoggerTextOutputHandler>(
            {kOurs.string()});
        Middleware.SetLogLevel(Base::TLogLevel::Error);
    }
    // What the middleware does when the response's headers go out.
    void LogOne() {
        Web::TLoggingInfo info(Context, Middleware);
        info.Stop();
        Base::LogAt(Middleware.Logger(), Middleware.LogLevel(), info.LogMessage());
    }
    TBenchContext Context;
    Web::TLoggingMiddleware Middleware;
};

TOurPath& Ours() {
    static TOurPath path;
    return path;
}

void BM_LogLineOurs(benchmark::State& state) {
    Truncate(kOurs);
    for (auto _ : state) {
        Ours().LogOne();
    }
}

void BM_FprintfFflush(benchmark::State& state) {
    FILE* file = std::fopen(kPeer.c_str(), "w");
    const std::string body = PeerLine().substr(0, PeerLine().size() - 2);
    for (auto _ : state) {
        std::fprintf(file, "%s\r\n", body.c_str());
        std::fflush(file);
    }
    std::fclose(file);
}

void BM_Write(benchmark::State& state) {
    const int file = ::open(kPeer.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    for (auto _ : state) {
        benchmark::DoNotOptimize(::write(file, PeerLine().data(), PeerLine().size()));
    }
    ::close(file);
}

void BM_OpenWriteClose(benchmark::State& state) {
    Truncate(kPeer);
    for (auto _ : state) {
        const int file = ::open(kPeer.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        benchmark::DoNotOptimize(::write(file, PeerLine().data(), PeerLine().size()));
        ::close(file);
    }
}

using BenchSupport::Minimum;

BENCHMARK(BM_LogLineOurs)->Repetitions(12)->ComputeStatistics("min", Minimum);
BENCHMARK(BM_FprintfFflush)->Repetitions(12)->ComputeStatistics("min", Minimum);
BENCHMARK(BM_Write)->Repetitions(12)->ComputeStatistics("min", Minimum);
BENCHMARK(BM_OpenWriteClose)->Repetitions(12)->ComputeStatistics("min", Minimum);

// CPU µs per line and our time over each peer's, by one aggregate.
std::string Summary(BenchSupport::TAggregateReporter& reporter, const std::string& aggregate) {
    const auto t = [&](const char* function) { return reporter.Time(aggregate, function); };
    const double ours = t("BM_LogLineOurs");
    char line[200];
    std::snprintf(line, sizeof line, "us_per_line=%.2f ratio_fprintf=%.2f ratio_write=%.2f ratio_open_write_close=%.2f",
                  ours / 1000, ours / t("BM_FprintfFflush"), ours / t("BM_Write"), ours / t("BM_OpenWriteClose"));
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    // One line through our path tells the peers how long a line to write.
    Ours().LogOne();
    std::ifstream written(kOurs, std::ios::binary);
    std::getline(written, PeerLine());
    PeerLine() += '\n';
    std::printf("line: %zu bytes: %s", PeerLine().size(), PeerLine().c_str());

    benchmark::Initialize(&argc, argv);
    BenchSupport::TAggregateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    fs::remove_all(Directory());
    std::printf("by medians: %s\n", Summary(reporter, "median").c_str());
    std::printf("%s\n", Summary(reporter, "min").c_str());
    return 0;
}
