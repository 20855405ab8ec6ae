// The API page's script and style files, served by the gateway itself next to the REST
// module: real HTTP over loopback, files from a folder the test fills.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Rest.Comp.SwaggerUIFiles.h"
#include "RestServerFixture.h"

using TestSupport::RawResponse;

namespace {

namespace fs = std::filesystem;

// Writes `text` in binary mode, replacing any earlier content, so the served bytes match what the
// tests compare exactly. The temporary stream is closed and flushed at the end of the statement.
void WriteFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class SwaggerUIFilesTest : public testing::Test, protected RestTest::RestServerFixture {
protected:
    // The three served files get known bodies before `SetFolder`, so each test can compare exact
    // bytes. `package.json` sits in the same folder and `secret.txt` one level up, so the
    // reachability test can show that neither is served.
    SwaggerUIFilesTest() {
        fs::create_directories(FDist);
        WriteFile(FDist / "swagger-ui.css", ".swagger-ui{color:#3b4151}");
        WriteFile(FDist / "swagger-ui-bundle.js", "window.SwaggerUIBundle=function(){};");
        WriteFile(FDist / "swagger-ui-standalone-preset.js", "window.SwaggerUIStandalonePreset={};");
        // Neighbours that must stay out of reach.
        WriteFile(FDist / "package.json", "{\"name\":\"swagger-ui-dist\"}");
        WriteFile(FRoot / "secret.txt", "secret");
        // Wires the files component to the fixture's dispatcher and server, then gives it the
        // folder, after the files it reads have been written.
        Files.SetDispatcher(&Dispatcher);
        Files.SetRestServer(&Server);
        Files.SetFolder(FDist.string());
    }
    // Stops the dispatcher before deleting the folder, so no request is still being answered when
    // `remove_all` takes `dist` and `secret.txt` away.
    ~SwaggerUIFilesTest() override {
        Dispatcher.Stop();
        fs::remove_all(FRoot);
    }

    RawResponse Get(const std::string& path, const RestTest::THeaders& headers = {}) {
        return Send("GET", path, headers);
    }

    // The process id in the folder name keeps test binaries that run at the same time from sharing
    // one folder.
    const fs::path FRoot = fs::temp_directory_path() / ("qm-swaggerui-" + std::to_string(::getpid()));
    // Declared after `FRoot` because its initializer reads `FRoot`; members are built in
    // declaration order.
    const fs::path FDist = FRoot / "dist";
    Rest::TRestSwaggerUIFiles Files;
};

// Returns the text after the first "name: " up to the next CRLF, or empty when the name is absent.
// The match is case-sensitive, so callers pass lower-case names as the client stores them.
// Example: "content-type: text/css\r\n" gives at 0, start 14, "text/css".
std::string HeaderValue(const RawResponse& response, const std::string& name) {
    const size_t at = response.headers.find(name + ": ");
    if (at == std::string::npos) return {};
    const size_t start = at + name.size() + 2;
    return response.headers.substr(start, response.headers.find("\r\n", start) - start);
}

}  // namespace

// For each file, checks the exact body, its content type, a one-day cache lifetime (86400
// seconds), a last-modified date and a quoted entity tag. It then sends that tag back and expects
// 304 with no body, and sends a different tag and expects 200.
TEST_F(SwaggerUIFilesTest, ServesTheThreeFilesWithTypeValidatorAndLifetime) {
    struct Case {
        const char* Name;
        const char* ContentType;
        const char* Body;
    };
    for (const Case& c :
         {Case{"swagger-ui.css", "text/css; charset=utf-8", ".swagger-ui{color:#3b4151}"},
          Case{"swagger-ui-bundle.js", "application/javascript; charset=utf-8", "window.SwaggerUIBundle=function(){};"},
          Case{"swagger-ui-standalone-preset.js", "application/javascript; charset=utf-8",
               "window.SwaggerUIStandalonePreset={};"}}) {
        SCOPED_TRACE(c.Name);
        const RawResponse response = Get(std::string("swaggerui/dist/") + c.Name);
        EXPECT_EQ(response.Status(), 200);
        EXPECT_EQ(response.body, c.Body);
        EXPECT_EQ(HeaderValue(response, "content-type"), c.ContentType);
        EXPECT_EQ(HeaderValue(response, "cache-control"), "public, max-age=86400");
        EXPECT_FALSE(HeaderValue(response, "last-modified").empty());
        const std::string etag = HeaderValue(response, "etag");
        // `size() > 2` demands at least one character between the quotes. An ASSERT failure here
        // ends the whole test, so the remaining files are not checked.
        ASSERT_TRUE(etag.size() > 2 && etag.front() == '"' && etag.back() == '"') << "a strong validator: " << etag;

        const RawResponse current = Get(std::string("swaggerui/dist/") + c.Name, {{"If-None-Match", etag}});
        EXPECT_EQ(current.Status(), 304);
        EXPECT_EQ(current.body, "");
        EXPECT_EQ(Get(std::string("swaggerui/dist/") + c.Name, {{"If-None-Match", "\"other\""}}).Status(), 200);
    }
}

// Each path tries another way out of the three names: a neighbour file, the folder itself, a case
// change, a trailing slash, an unlisted suffix, raw or percent-encoded dot segments and slashes,
// an encoded dot, or a NUL byte. Every one must be 404, and the body must not contain "secret" or
// "swagger".
TEST_F(SwaggerUIFilesTest, NothingElseIsReachable) {
    const char* const paths[] = {
        "swaggerui/dist/package.json",           "swaggerui/dist/",
        "swaggerui/dist/SWAGGER-UI.CSS",         "swaggerui/dist/swagger-ui.css/",
        "swaggerui/dist/swagger-ui.css.map",     "swaggerui/dist/../secret.txt",
        "swaggerui/dist/../dist/swagger-ui.css", "swaggerui/dist/./swagger-ui.css",
        "swaggerui/dist/%2e%2e/secret.txt",      "swaggerui/dist/%2E%2E%2Fsecret.txt",
        "swaggerui/dist/..%2fsecret.txt",        "swaggerui/dist/x/../swagger-ui.css",
        "swaggerui/dist/swagger-ui%2ecss",       "swaggerui/dist/swagger-ui.css%00",
        "swaggerui/dist/swagger-ui.css%00.png",  "swaggerui/dist/%00",
        "swaggerui/dist//swagger-ui.css",        "swaggerui/dist/%2fswagger-ui.css",
    };
    for (const char* path : paths) {
        const RawResponse response = Get(path);
        EXPECT_EQ(response.Status(), 404) << path;
        EXPECT_EQ(response.body.find("secret"), std::string::npos) << path;
        EXPECT_EQ(response.body.find("swagger"), std::string::npos) << path;
    }
    EXPECT_EQ(Get("swaggerui/dist/swagger-ui.css").Status(), 200) << "the gateway serves on";
}

// A POST to a served file is refused with 405, and `Allow` lists only GET and HEAD.
TEST_F(SwaggerUIFilesTest, OnlyReadingMethods) {
    const RawResponse response = Send("POST", "swaggerui/dist/swagger-ui.css", {}, "{}");
    EXPECT_EQ(response.Status(), 405);
    EXPECT_EQ(HeaderValue(response, "allow"), "get, head") << "the client lower-cases what it reads";
}

// Overwrites one file and deletes another after the first request. Both still answer with the
// original content, so the bytes are held in memory from when they were loaded.
TEST_F(SwaggerUIFilesTest, FilesAreReadOnceAtStart) {
    EXPECT_EQ(Get("swaggerui/dist/swagger-ui.css").body, ".swagger-ui{color:#3b4151}");
    WriteFile(FDist / "swagger-ui.css", "changed");
    fs::remove(FDist / "swagger-ui-bundle.js");
    EXPECT_EQ(Get("swaggerui/dist/swagger-ui.css").body, ".swagger-ui{color:#3b4151}");
    EXPECT_EQ(Get("swaggerui/dist/swagger-ui-bundle.js").Status(), 200);
}

// Removing the file before the explicit `Start` makes the component miss it while starting. Only
// `Start`'s stderr is captured; the notice must name the file and scripts/setup, and the other
// files are still served.
TEST_F(SwaggerUIFilesTest, AMissingFileIsReportedAndTheRestIsServed) {
    fs::remove(FDist / "swagger-ui-bundle.js");
    testing::internal::CaptureStderr();
    Dispatcher.Start();
    const std::string notice = testing::internal::GetCapturedStderr();
    EXPECT_NE(notice.find("swagger-ui-bundle.js"), std::string::npos) << notice;
    EXPECT_NE(notice.find("scripts/setup"), std::string::npos) << notice;
    EXPECT_EQ(Get("swaggerui/dist/swagger-ui-bundle.js").Status(), 404);
    EXPECT_EQ(Get("swaggerui/dist/swagger-ui.css").Status(), 200);
}

// An empty path falls to the REST module, whose answers carry "rest-version: 2"; the file answers
// must not carry it.
TEST_F(SwaggerUIFilesTest, TheRestModuleStillAnswersEverythingElse) {
    // The files' module has the longer base path, so it wins only under it.
    const RawResponse document = Get("");
    EXPECT_EQ(document.Status(), 200);
    EXPECT_TRUE(document.Has("rest-version: 2\r\n"));
    EXPECT_FALSE(Get("swaggerui/dist/swagger-ui.css").Has("rest-version"));
}
