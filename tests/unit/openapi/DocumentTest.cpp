// The API description document of this system, as a client asking for it gets it: the
// module built by the REST server component with both description services on.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Base.Stream.h"
#include "OpenAPI.Json.Generators.h"
#include "Rest.Comp.Server.h"
#include "Rest.OpenAPI.Services.h"
#include "support/Golden.h"

using namespace Rest;

namespace {

struct TModuleSetup {
    // The defaults give the plain module, whose document matches swagger.json.
    TSwaggerAuthMode AuthMode = TSwaggerAuthMode::None;
    bool KeyAsSegment = false;
};

// Each call builds its own server component and keeps only the module it creates. dynamic_cast
// gives null if the module is of another class.
std::unique_ptr<TRestServerModule> BuildModule(const TModuleSetup& setup) {
    TRestServer server;
    server.SetBaseUrl("http://localhost:2001/replicate/");
    server.SwaggerOptions().Enabled = true;
    server.SwaggerOptions().AuthMode = setup.AuthMode;
    server.SwaggerUIOptions().Enabled = true;
    server.Settings().EnableEntityKeyAsSegment = setup.KeyAsSegment;
    std::unique_ptr<Web::THttpServerModule> module = server.CreateModule();
    return std::unique_ptr<TRestServerModule>(dynamic_cast<TRestServerModule*>(module.release()));
}

// Writes the document straight into a string as if it were requested at requestUri, whose query
// and authority shape the result.
std::string Document(const TRestServerModule& module, const std::string& requestUri, bool excludeEntities = false,
                     bool excludeOperations = false) {
    std::string body;
    Base::TStringSink sink(body);
    WriteSwaggerDocument(module, Web::TUri(requestUri), excludeEntities, excludeOperations, sink);
    return body;
}

::testing::AssertionResult MatchesGolden(const std::string& body, const std::string& name) {
    return TestSupport::MatchesGoldenFile(body, "tests/unit/openapi/golden", name);
}

// Each case appends its query to this URI, so "?AuthMode=JWT" asks for the same path with that
// option.
const std::string kDocumentUri = "http://localhost:2001/replicate/openapi/swagger.json";

}  // namespace

// One document case holds the module setup, the query, the two exclusion flags passed to the
// writer, and the expected golden file. Name also names the generated test.
struct DocumentCase {
    const char* Name;
    TModuleSetup Module;
    std::string Query;
    bool ExcludeEntities;
    bool ExcludeOperations;
    const char* Golden;
};

class DocumentVariants : public ::testing::TestWithParam<DocumentCase> {};

TEST_P(DocumentVariants, MatchGoldenFile) {
    const DocumentCase& c = GetParam();
    // A fresh module per case keeps one case's module settings from reaching another.
    const auto module = BuildModule(c.Module);
    EXPECT_TRUE(
        MatchesGolden(Document(*module, kDocumentUri + c.Query, c.ExcludeEntities, c.ExcludeOperations), c.Golden));
}

// Queries name their options in any letter case; values other than the known ones, and key
// forms the module does not have, change nothing.
INSTANTIATE_TEST_SUITE_P(
    OpenApi, DocumentVariants,
    ::testing::Values(
        DocumentCase{"ThisSystem", {}, "", false, false, "swagger.json"},
        DocumentCase{"ExcludeEntities", {}, "", true, false, "swagger_exclude_entities.json"},
        DocumentCase{"ExcludeOperations", {}, "", false, true, "swagger_exclude_operations.json"},
        DocumentCase{"ExcludeBoth", {}, "", true, true, "swagger_exclude_both.json"},
        DocumentCase{"AuthModeJwtInCapitals", {}, "?AuthMode=JWT", false, false, "swagger_jwt.json"},
        DocumentCase{"ModuleJwt", {TSwaggerAuthMode::Jwt}, "", false, false, "swagger_jwt.json"},
        DocumentCase{
            "AuthModeNoneOverridesModule", {TSwaggerAuthMode::Jwt}, "?authmode=none", false, false, "swagger.json"},
        DocumentCase{"FirstAuthModeCounts", {}, "?authmode=jwt&authmode=none", false, false, "swagger_jwt.json"},
        DocumentCase{"UnknownValuesIgnored", {}, "?authmode=basic&entityurl=both", false, false, "swagger.json"},
        DocumentCase{"EntityUrlPathWithoutSegmentKeys", {}, "?entityurl=path", false, false, "swagger.json"},
        DocumentCase{"EntityUrlAllWithoutSegmentKeys", {}, "?entityurl=all", false, false, "swagger.json"},
        DocumentCase{"ModuleKeyAsSegment", {TSwaggerAuthMode::None, true}, "", false, false, "swagger_segment.json"},
        DocumentCase{"EntityUrlSegment",
                     {TSwaggerAuthMode::None, true},
                     "?entityurl=Segment",
                     false,
                     false,
                     "swagger_segment.json"},
        DocumentCase{"EntityUrlODataOverridesSegmentKeys",
                     {TSwaggerAuthMode::None, true},
                     "?entityurl=odata",
                     false,
                     false,
                     "swagger.json"},
        DocumentCase{"EntityUrlAllWithSegmentKeys",
                     {TSwaggerAuthMode::None, true},
                     "?entityurl=all",
                     false,
                     false,
                     "swagger_entityurl_all.json"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(OpenApiDocument, HostIsTheAuthorityTheRequestCameTo) {
    const auto module = BuildModule({});
    const std::string onDefaultPort = Document(*module, "http://gateway.example/replicate/openapi/swagger.json");
    // Port 80 is the default for http, so the host is written without a port, while 8080 stays in.
    EXPECT_NE(onDefaultPort.find(R"("host":"gateway.example","basePath":"/replicate/")"), std::string::npos)
        << onDefaultPort.substr(0, 200);
    const std::string onOwnPort = Document(*module, "http://127.0.0.1:8080/replicate/openapi/swagger.json");
    EXPECT_NE(onOwnPort.find(R"("host":"127.0.0.1:8080")"), std::string::npos) << onOwnPort.substr(0, 200);
}

TEST(OpenApiDocument, TypeWithoutGeneratorIsAClearError) {
    std::unique_ptr<OpenAPI::TJsonSchemaDefinitions> definitions;
    // The generator set starts from an empty definitions pointer.
    OpenAPI::TJSchemaGenerators generators(definitions);
    try {
        // TStream* has no generator, so ProcessRef throws, and FAIL is reached only if it returns.
        generators.ProcessRef(Base::TypeOf<Base::TStream*>());
        FAIL() << "a stream has no schema of its own";
    } catch (const OpenAPI::EJsonGeneratorNotFound& e) {
        // The message names the type without its pointer mark.
        EXPECT_EQ(e.Message(), "Could not find JSON Generator for type \"TStream\"");
    }
}
