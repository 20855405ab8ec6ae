// Feeds arbitrary requests to the REST module with this system's settings: the first line is
// the method, the second the path under the base URL, every further line one "name: value"
// header. Whatever arrives, the module answers itself (nothing escapes it), marks the answer
// as its own, answers only with the statuses a client can be told about, and refuses entity
// set requests without reaching for the database.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "Rest.Server.Module.h"
#include "unit/web/MemoryTransport.h"

namespace {

struct TCountingPool : Orm::IDBConnectionPool {
    int Asked = 0;
    std::shared_ptr<Orm::IDBConnection> GetConnection() override {
        ++Asked;
        throw Base::Exception("no database here");
    }
};

void Check(bool condition, const char* property) {
    if (!condition) {
        std::fprintf(stderr, "property broken: %s\n", property);
        std::abort();
    }
}

std::string_view NextLine(std::string_view& text) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const auto pool = std::make_shared<TCountingPool>();
    static const std::unique_ptr<Rest::TRestServerModule> module = [] {
        auto built = std::make_unique<Rest::TRestServerModule>("http://localhost:2001/replicate/", nullptr, pool);
        built->SetEntitySetPermissions("*", {});
        built->Settings().PostMode = Rest::TRestPostMode::Replicate;
        built->Settings().FlushMode = Rest::TRestFlushMode::Single;
        return built;
    }();
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string method(NextLine(input));
    WebTest::TMemoryContext context(method, "http://localhost:2001/replicate/" + std::string(NextLine(input)));
    while (!input.empty()) {
        const std::string_view line = NextLine(input);
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            context.Request().Headers().SetValue(line.substr(0, colon), line.substr(colon + 1));
        }
    }
    pool->Asked = 0;
    try {
        module->Execute(context);
    } catch (...) {
        Check(false, "nothing escapes the module");
    }
    const Web::THttpServerResponse& response = context.Response();
    Check(response.Headers().Get("rest-version") == "2", "the answer carries rest-version 2");
    const int status = response.StatusCode();
    Check(status == 200 || status == 403 || status == 404 || status == 405 || status == 400 || status == 415 ||
              status == 500,
          "a status a client can be told about");
    if (status == 400 || status == 415 || status == 500) {
        Check(context.Memory().Wire.find("\r\n\r\n{\r\n    \"error\": {") != std::string::npos,
              "a failure comes with an error body");
    }
    Check(status != 403 || pool->Asked == 0, "a refusal takes no connection");
    return 0;
}
