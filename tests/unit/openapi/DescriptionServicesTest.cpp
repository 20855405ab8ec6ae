// The two description services as the service machinery calls them: inside a request's
// handler, returning a stream the caller owns.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Rest.Comp.Server.h"
#include "Rest.OpenAPI.Services.h"
#include "Rest.Server.RequestHandler.h"
#include "support/Golden.h"
#include "unit/web/MemoryTransport.h"

using namespace Rest;

namespace {

std::string Bytes(Base::TStream& stream) {
    std::string bytes;
    char buffer[4096];
    // Reads until Read returns 0.
    for (size_t n; (n = stream.Read(buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
    return bytes;
}

class DescriptionServicesTest : public testing::Test {
protected:
    DescriptionServicesTest() {
        FServer.SetBaseUrl("http://localhost:2001/replicate/");
        FServer.SwaggerOptions().Enabled = true;
        FServer.SwaggerUIOptions().Enabled = true;
        FServer.SwaggerUIOptions().ShowFilter = true;
        std::unique_ptr<Web::THttpServerModule> module = FServer.CreateModule();
        // The module is taken over from CreateModule's pointer. dynamic_cast gives null if it is
        // not a TRestServerModule.
        FModule.reset(dynamic_cast<TRestServerModule*>(module.release()));
    }

    // What the service answers to a GET of `uri`, and the content type it set.
    template <class Call>
    std::pair<std::string, std::string> Answer(const std::string& uri, Call call) {
        WebTest::TMemoryContext context("GET", uri);
        // The handler for this context is alive while call runs, which lets the services find the
        // current request. The stream is read before the context goes out of scope.
        TRestRequestHandler handler(*FModule, context);
        const std::unique_ptr<Base::TStream> stream(call());
        return {Bytes(*stream), context.Response().ContentType()};
    }

    TRestServer FServer;
    std::unique_ptr<TRestServerModule> FModule;
};

}  // namespace

TEST_F(DescriptionServicesTest, DocumentIsWrittenForTheRequest) {
    const auto [body, contentType] = Answer("http://localhost:2001/replicate/openapi/swagger.json",
                                            [] { return TCustomOpenApiService().SwaggerDocument(false, false); });
    EXPECT_EQ(contentType, "application/json");
    EXPECT_TRUE(TestSupport::MatchesGoldenFile(body, "tests/unit/openapi/golden", "swagger.json"));

    const auto [jwt, _] = Answer("http://localhost:2001/replicate/openapi/swagger.json?authmode=jwt",
                                 [] { return TCustomOpenApiService().SwaggerDocument(true, true); });
    EXPECT_EQ(jwt, R"({"swagger":"2.0","info":{"version":"2.0","title":"Server API"},"host":"localhost:2001",)"
                   R"("basePath":"/replicate/","paths":{},"securityDefinitions":{"jwt":{"type":"apiKey",)"
                   R"("name":"Authorization","in":"header"}},"security":[{"jwt":[]}]})");
}

TEST_F(DescriptionServicesTest, PagePointsAtTheDocumentWithTheSameQuery) {
    const auto [page, contentType] = Answer("http://gateway.example:8080/replicate/swaggerui?authmode=jwt",
                                            [] { return TCustomSwaggerUIService().SwaggerUI(); });
    EXPECT_EQ(contentType, "text/html");
    // The document URL keeps the scheme, host, port and query string of the request.
    EXPECT_NE(page.find("url: \"http://gateway.example:8080/replicate/openapi/swagger.json?authmode=jwt\","),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("filter: true,"), std::string::npos) << "the module's page options";
    // Asset links use only the module's base path, not the request's host.
    EXPECT_NE(page.find("href=\"/replicate/swaggerui/dist/swagger-ui.css\""), std::string::npos);
}

TEST_F(DescriptionServicesTest, OutsideARequestIsAClearError) {
    // Without a request handler in scope the service has no request to read, so it throws.
    EXPECT_THROW(std::unique_ptr<Base::TStream>(TCustomSwaggerUIService().SwaggerUI()), Base::Exception);
}
