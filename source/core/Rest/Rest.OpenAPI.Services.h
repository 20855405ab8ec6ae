#pragma once

#include <string>
#include <string_view>

#include "Base.Rtti.h"
#include "Rest.OpenAPI.Builder.h"
#include "Rest.Server.Module.h"
#include "Web.Uri.h"

namespace Rest {

// Where the API page's script and style files are served, relative to the REST base URL.
inline constexpr std::string_view kSwaggerUIDistPath = "swaggerui/dist/";

// The three files of the API page, as the browser loads them from kSwaggerUIDistPath.
struct TSwaggerUIFile {
    std::string_view Name;
    std::string_view ContentType;
};
inline constexpr TSwaggerUIFile kSwaggerUIFiles[] = {
    {"swagger-ui.css", "text/css; charset=utf-8"},
    {"swagger-ui-bundle.js", "application/javascript; charset=utf-8"},
    {"swagger-ui-standalone-preset.js", "application/javascript; charset=utf-8"},
};

// The API description service: GET "openapi/swagger.json".
class ICustomOpenApiService {
public:
    virtual ~ICustomOpenApiService() = default;
    // The caller owns the stream.
    virtual Base::TStream* SwaggerDocument(bool ExcludeEntities, bool ExcludeOperations) = 0;
};

// The interactive API page: GET "swaggerui".
class ICustomSwaggerUIService {
public:
    virtual ~ICustomSwaggerUIService() = default;
    // The caller owns the stream.
    virtual Base::TStream* SwaggerUI() = 0;
};

class TCustomOpenApiService : public Base::TObject, public ICustomOpenApiService {
public:
    Base::TStream* SwaggerDocument(bool ExcludeEntities, bool ExcludeOperations) override;
};

class TCustomSwaggerUIService : public Base::TObject, public ICustomSwaggerUIService {
public:
    Base::TStream* SwaggerUI() override;
};

// Sets a builder from the module's settings and the request's query text as received:
// "authmode" (jwt, none) and "entityurl" (default, odata, parenthesis, path, segment, all)
// choose the security and the key forms; other values change nothing.
void ConfigureFromQuery(TOpenApiBuilder& builder, const TRestServerModule& module, std::string_view originalQuery);

// The description document a client asking at `requestUri` gets: built for the module's
// model, with the request's host (or the host and scheme `origin` says, when a trusted
// proxy forwarded them), the module's base path and the paths in order, written as compact
// JSON.
void WriteSwaggerDocument(const TRestServerModule& module, const Web::TUri& requestUri, bool excludeEntities,
                          bool excludeOperations, Base::TStream& stream, const Web::TRequestOrigin* origin = nullptr);

// The API page: `descriptionUrl` is the document the page shows, `distUrl` where its three
// files are; `nonce` marks the page's own script and style block as the ones its
// Content-Security-Policy (SwaggerUIContentPolicy) lets run.
std::string SwaggerUIPage(const std::string& title, const std::string& descriptionUrl, const std::string& distUrl,
                          const TRestSwaggerUIOptions& options, const std::string& nonce);
// The page's Content-Security-Policy: scripts, styles, fonts, images and requests from the
// gateway itself only (images and fonts also as data: URLs, as the page's stylesheet has
// them), its own inline script and style only by `nonce`; no frames, plugins or base URL.
std::string SwaggerUIContentPolicy(const std::string& nonce);

// Registers the two contracts and their implementations with the type registry, once.
// They are not discovered: the server component adds them when it enables them.
void DescribeOpenApiServices();

}  // namespace Rest
