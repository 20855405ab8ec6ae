/*
 * Serves an API description and an interactive page for it. SwaggerDocument builds a Swagger 2.0
 * document for the current request's module through TOpenApiBuilder, lets the request's query
 * choose the key forms and security, and returns compact JSON in a new memory stream. SwaggerUI
 * returns an HTML page whose script loads that document, passing the page's own query on to it; a
 * fresh nonce marks the page's inline blocks and also appears in its Content-Security-Policy
 * header. Both need an operation context on the calling thread, and DescribeOpenApiServices
 * registers the two contracts and classes with the type registry once.
 */
#include "Rest.OpenAPI.Services.h"

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <random>
#include <utility>

#include "Base.Base64.h"
#include "Base.Rtti.Builder.h"
#include "Base.Text.h"
#include "Base.Utf8.h"
#include "OpenAPI.Serializer.h"
#include "Rest.Server.Context.h"
#include "Rest.Server.RequestHandler.h"
#include "Web.Utils.h"

namespace Rest {

namespace {

// The value of the first query pair of that name (any letter case), lower-cased; empty
// when there is none.
std::string QueryOption(std::string_view originalQuery, std::string_view name) {
    // Only the first matching pair counts, so "authmode=jwt&AuthMode=none" gives "jwt";
    // lower-casing the value lets "JWT" match as well.
    for (const Web::TQueryParam& pair : Web::TWebUtils::GetQueryParams(originalQuery, false)) {
        if (Base::SameText(pair.Key, name)) return Base::LowerCase(pair.Value);
    }
    return {};
}

// SwaggerUIPage fills the placeholders; the nonce sits on both the style and the script block so
// that the policy lets both run, while the three files load from the %DIST% path on the same
// origin.
const char* const kPageTemplate =
    "<!DOCTYPE html>\r\n"
    "<html lang=\"en\">\r\n"
    "<head>\r\n"
    "  <meta charset=\"UTF-8\">\r\n"
    "  <title>%TITLE%</title>\r\n"
    "  <link rel=\"icon\" href=\"data:,\">\r\n"
    "  <link rel=\"stylesheet\" type=\"text/css\" href=\"%DIST%swagger-ui.css\">\r\n"
    "  <style nonce=\"%NONCE%\">\r\n"
    "    html {\r\n"
    "      box-sizing: border-box;\r\n"
    "      overflow-y: scroll;\r\n"
    "    }\r\n"
    "    *, *:before, *:after {\r\n"
    "      box-sizing: inherit;\r\n"
    "    }\r\n"
    "    body {\r\n"
    "      margin: 0;\r\n"
    "      background: #fafafa;\r\n"
    "    }\r\n"
    "  </style>\r\n"
    "</head>\r\n"
    "<body>\r\n"
    "  <div id=\"swagger-ui\"></div>\r\n"
    "  <script src=\"%DIST%swagger-ui-bundle.js\" charset=\"UTF-8\"></script>\r\n"
    "  <script src=\"%DIST%swagger-ui-standalone-preset.js\" charset=\"UTF-8\"></script>\r\n"
    "  <script nonce=\"%NONCE%\">\r\n"
    "%JSCRIPT%\r\n"
    "  </script>\r\n"
    "</body>\r\n"
    "</html>\r\n";

// %URL% sits inside a double-quoted string, so its value must go through ScriptStringText;
// %FILTER% is bare script, so only "true" or "false" is put there.
const char* const kScriptTemplate =
    "    window.onload = function () {\r\n"
    "      // The page's own query was for the description document and is in its url below.\r\n"
    "      // Swagger UI would also take url or configUrl from it and show another API: it goes.\r\n"
    "      window.history.replaceState(null, \"\", window.location.pathname + window.location.hash);\r\n"
    "      window.ui = SwaggerUIBundle({\r\n"
    "        url: \"%URL%\",\r\n"
    "        displayOperationId: true,\r\n"
    "        docExpansion: \"%EXPANSION%\",\r\n"
    "        filter: %FILTER%,\r\n"
    "        dom_id: \"#swagger-ui\",\r\n"
    "        deepLinking: true,\r\n"
    "        showExtensions: true,\r\n"
    "        showCommonExtensions: true,\r\n"
    "        presets: [SwaggerUIBundle.presets.apis]\r\n"
    "      });\r\n"
    "    };";

// Puts each value in place of its placeholder in one pass, so that a value that happens
// to contain a placeholder is left as it is.
std::string Fill(std::string_view text, std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
    std::string out;
    while (!text.empty()) {
        // Each round looks for the earliest placeholder still in the template; when two start at
        // the same place, the one listed first wins, because the comparison is strict.
        size_t at = std::string_view::npos;
        const std::pair<std::string_view, std::string_view>* first = nullptr;
        for (const auto& value : values) {
            const size_t found = text.find(value.first);
            if (found < at) at = found, first = &value;
        }
        if (first == nullptr) break;
        // Example: template "a%URL%b" with %URL% set to "x%FILTER%" gives "ax%FILTER%b", because
        // the search resumes in the template after the placeholder, never in the output.
        out.append(text.substr(0, at)).append(first->second);
        text.remove_prefix(at + first->first.size());
    }
    // Text after the last placeholder, or the whole template when none occurs, is copied
    // unchanged.
    return out.append(text);
}

// Escapes the five characters that can end element text or a quoted attribute value, so a title
// "a<b" becomes "a&lt;b".
std::string HtmlText(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

// The inside of a double-quoted script string holding `text`. The query text in the URL is
// the client's: nothing in it may end the string or the script element. Everything else,
// such as the "&" between query pairs, stays as it is, so the page shows the URL it uses.
std::string ScriptStringText(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Taken as unsigned so that bytes of multibyte UTF-8 compare above 0x7F instead of as
        // negative numbers.
        const auto c = static_cast<unsigned char>(text[i]);
        const bool lineSeparator = c == 0xE2 && text.substr(i + 1, 2) == "\x80\xA8";
        const bool paragraphSeparator = c == 0xE2 && text.substr(i + 1, 2) == "\x80\xA9";
        if (c < 0x20 || c == '"' || c == '\\' || c == '<' || c == '>') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else if (lineSeparator || paragraphSeparator) {
            out += lineSeparator ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            // All other bytes are copied as they are, so other UTF-8 text passes through
            // unchanged.
            out += static_cast<char>(c);
        }
    }
    return out;
}

// List itself, and any value outside the three named ones, gives "list".
std::string_view ExpansionText(TSwaggerUIExpansion expansion) {
    switch (expansion) {
        case TSwaggerUIExpansion::None: return "none";
        case TSwaggerUIExpansion::Full: return "full";
        case TSwaggerUIExpansion::List: break;
    }
    return "list";
}

TRestRequestHandler& CurrentHandler() {
    TRestOperationContext* context = TRestOperationContext::Current();
    // Called outside a request's operation context, this throws instead of returning a handler.
    if (context == nullptr) throw Base::Exception("No operation context on this thread");
    return context->Handler();
}

// A value no one can guess before the page is served: 128 random bits in Base64.
std::string NewNonce() {
    std::random_device random;
    Base::TBytes bytes(16);
    // Only the low 8 bits of each draw are kept; 16 bytes encode to 24 Base64 characters with
    // padding.
    for (auto& byte : bytes) byte = static_cast<uint8_t>(random());
    return Base::Base64Encode(bytes);
}

std::unique_ptr<Base::TMemoryStream> StreamOf(std::string_view text) {
    auto stream = std::make_unique<Base::TMemoryStream>();
    stream->WriteBuffer(text);
    // Rewound so the reader starts at the first byte and not at the end of what was written.
    stream->Seek(0, Base::TSeekOrigin::Beginning);
    return stream;
}

}  // namespace

void ConfigureFromQuery(TOpenApiBuilder& builder, const TRestServerModule& module, std::string_view originalQuery) {
    // Any other value, or none, leaves the security the caller set before this call.
    const std::string authMode = QueryOption(originalQuery, "authmode");
    if (authMode == "jwt") builder.SetJwtSecurity(true);
    if (authMode == "none") builder.SetJwtSecurity(false);

    // The module setting gives the default of exactly one key form: segment when it is on,
    // parenthesis otherwise.
    const bool moduleKeyAsSegment = module.Settings().EnableEntityKeyAsSegment;
    builder.SetEnableKeyAsSegment(moduleKeyAsSegment);
    builder.SetEnableKeyInParenthesis(!moduleKeyAsSegment);
    const std::string entityUrl = QueryOption(originalQuery, "entityurl");
    if (entityUrl == "default" || entityUrl == "odata" || entityUrl == "parenthesis") {
        builder.SetEnableKeyAsSegment(false);
        builder.SetEnableKeyInParenthesis(true);
    } else if ((entityUrl == "path" || entityUrl == "segment") && moduleKeyAsSegment) {
        builder.SetEnableKeyAsSegment(true);
        builder.SetEnableKeyInParenthesis(false);
    } else if (entityUrl == "all") {
        builder.SetEnableKeyInParenthesis(true);
    }
}

void WriteSwaggerDocument(const TRestServerModule& module, const Web::TUri& requestUri, bool excludeEntities,
                          bool excludeOperations, Base::TStream& stream, const Web::TRequestOrigin* origin) {
    const TRestOrmModel& model = module.GetXModel();
    TOpenApiBuilder builder(model);
    builder.SetExcludeOperations(excludeOperations);
    builder.SetExcludeEntities(excludeEntities);
    // The module's configured auth mode goes in first so that an "authmode" query option can then
    // override it.
    builder.SetJwtSecurity(module.SwaggerOptions().AuthMode == TSwaggerAuthMode::Jwt);
    ConfigureFromQuery(builder, module, requestUri.OriginalQuery());
    const std::unique_ptr<OpenAPI::TDocument> document = builder.GetDocument();
    // Title and version come from the model and are set on the built document, after GetDocument.
    document->FInfo->FTitle = model.Title();
    document->FInfo->FVersion = model.Version();
    // The host is the one a proxy reported when an origin is given; otherwise it is the authority
    // the request arrived with.
    document->FHost = origin != nullptr ? origin->Authority : requestUri.Authority();
    // Written only when a trusted proxy said how clients reach it: otherwise a client takes
    // the scheme the document came by.
    if (origin != nullptr && origin->SchemeForwarded)
        document->FSchemes = std::make_unique<OpenAPI::TOpenAPIStrings>(1, origin->Scheme);
    document->FBasePath = module.BaseUri().Path();
    // Sorting by UTF-16 comparison of the path keys makes the document list its paths in one fixed
    // order.
    document->FPaths.SortByKey([](std::string_view a, std::string_view b) { return Base::CompareUtf16(a, b) < 0; });
    OpenAPI::TSerializer().Write(*document, stream);
}

std::string SwaggerUIPage(const std::string& title, const std::string& descriptionUrl, const std::string& distUrl,
                          const TRestSwaggerUIOptions& options, const std::string& nonce) {
    // The script is filled first and placed whole in %JSCRIPT% without HTML escaping: a script
    // element does not decode entities, and its only client text, the URL, is already
    // script-escaped.
    const std::string script = Fill(kScriptTemplate, {{"%URL%", ScriptStringText(descriptionUrl)},
                                                      {"%EXPANSION%", ExpansionText(options.DocExpansion)},
                                                      {"%FILTER%", options.ShowFilter ? "true" : "false"}});
    return Fill(kPageTemplate, {{"%TITLE%", HtmlText(title)},
                                {"%DIST%", HtmlText(distUrl)},
                                {"%NONCE%", HtmlText(nonce)},
                                {"%JSCRIPT%", script}});
}

std::string SwaggerUIContentPolicy(const std::string& nonce) {
    // The same nonce is allowed for both scripts and styles, matching the nonce attributes
    // SwaggerUIPage puts on the two inline blocks.
    const std::string own = "'self' 'nonce-" + nonce + "'";
    return "default-src 'none'; script-src " + own + "; style-src " + own +
           "; img-src 'self' data:; font-src 'self' data:; connect-src 'self'; base-uri 'none'; "
           "form-action 'none'; frame-ancestors 'none'";
}

Base::TStream* TCustomOpenApiService::SwaggerDocument(bool ExcludeEntities, bool ExcludeOperations) {
    TRestRequestHandler& handler = CurrentHandler();
    auto stream = std::make_unique<Base::TMemoryStream>();
    const TRestServerModule& module = handler.GetXModule();
    // The origin is worked out from the request, the module's scheme and its trusted proxies, so
    // host and scheme follow what a forwarding proxy reported.
    const Web::TRequestOrigin origin =
        Web::RequestOrigin(handler.GetRequest(), module.BaseUri().Scheme(), module.Settings().TrustedProxies);
    WriteSwaggerDocument(module, handler.GetRequest().Uri(), ExcludeEntities, ExcludeOperations, *stream, &origin);
    // Rewound for the caller, which takes ownership when the pointer is released.
    stream->Seek(0, Base::TSeekOrigin::Beginning);
    handler.GetResponse().SetContentType("application/json");
    return stream.release();
}

Base::TStream* TCustomSwaggerUIService::SwaggerUI() {
    TRestRequestHandler& handler = CurrentHandler();
    TRestServerModule& module = handler.GetXModule();
    // The page's own query is appended to the document URL, so options such as authmode and
    // entityurl reach the document the page loads.
    const std::string descriptionUrl =
        handler.AbsoluteUrl("openapi/swagger.json") + handler.GetRequest().Uri().OriginalQuery();
    // The base URI's path is used so the page's files resolve at kSwaggerUIDistPath under the REST
    // base.
    const std::string distUrl = module.BaseUri().OriginalPath() + std::string(kSwaggerUIDistPath);
    // A new nonce for each response; page and header must carry the same value, or the browser
    // blocks the inline blocks.
    const std::string nonce = NewNonce();
    auto stream =
        StreamOf(SwaggerUIPage(module.GetXModel().Title(), descriptionUrl, distUrl, module.SwaggerUIOptions(), nonce));
    handler.GetResponse().SetContentType("text/html");
    handler.GetResponse().Headers().SetValue("content-security-policy", SwaggerUIContentPolicy(nonce));
    return stream.release();
}

namespace {

Base::TRttiInterface DescribeOpenApiContract() {
    // Both boolean parameters carry an XDefaultAttribute of false.
    const Base::TAttributes byDefault{{"XDefaultAttribute", {false}}};
    return Base::TInterfaceBuilder<ICustomOpenApiService>("Rest.OpenAPI.Services", "ICustomOpenApiService",
                                                          "{A3D5F1E2-6C4B-4F7A-9B21-5E8D0C7F3A61}")
        .Attribute({"URIPathSegmentAttribute", {"openapi"}})
        .Method("SwaggerDocument", &ICustomOpenApiService::SwaggerDocument,
                {{"ExcludeEntities", byDefault}, {"ExcludeOperations", byDefault}},
                {{"HttpGetAttribute", {}}, {"URIPathSegmentAttribute", {"swagger.json"}}})
        .Build();
}

Base::TRttiInterface DescribeSwaggerUIContract() {
    return Base::TInterfaceBuilder<ICustomSwaggerUIService>("Rest.OpenAPI.Services", "ICustomSwaggerUIService",
                                                            "{C7B2E4D9-1F3A-4E6B-8D5C-2A9F0B6E4C17}")
        .Attribute({"URIPathSegmentAttribute", {"swaggerui"}})
        .Method("SwaggerUI", &ICustomSwaggerUIService::SwaggerUI, {},
                {{"HttpGetAttribute", {}}, {"URIPathSegmentAttribute", {""}}})
        .Build();
}

}  // namespace

void DescribeOpenApiServices() {
    static std::once_flag once;
    // call_once keeps repeated or concurrent calls from registering anything twice; the contracts
    // are registered before the classes that implement them.
    std::call_once(once, [] {
        Base::TRttiRegistry& registry = Base::TRttiRegistry::Instance();
        registry.Register(DescribeOpenApiContract());
        registry.Register(DescribeSwaggerUIContract());
        registry.Register(Base::TClassBuilder<TCustomOpenApiService>("Rest.OpenAPI.Services", "TCustomOpenApiService")
                              .Implements<ICustomOpenApiService>()
                              .Build());
        registry.Register(
            Base::TClassBuilder<TCustomSwaggerUIService>("Rest.OpenAPI.Services", "TCustomSwaggerUIService")
                .Implements<ICustomSwaggerUIService>()
                .Build());
    });
}

}  // namespace Rest
