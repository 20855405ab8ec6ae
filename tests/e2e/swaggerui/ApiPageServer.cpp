// The gateway's REST module, the API page's files and the page and description document on
// a free loopback port, for the browser test. The page and the document are answered by
// the same functions the description services call; this program routes their two paths
// to them itself, ahead of the REST module. It prints the port, then serves until standard
// input closes.

#include <iostream>
#include <string>

#include "Base.Stream.h"
#include "Rest.Comp.SwaggerUIFiles.h"
#include "Rest.OpenAPI.Services.h"
#include "integration/rest/RestServerFixture.h"
#include "support/HttpSysServerFixture.h"

namespace {

std::unique_ptr<Rest::TRestServerModule> DescribedModule(Rest::TRestServer& server) {
    std::unique_ptr<Web::THttpServerModule> module = server.CreateModule();
    return std::unique_ptr<Rest::TRestServerModule>(dynamic_cast<Rest::TRestServerModule*>(module.release()));
}

void Answer(Web::THttpServerContext& context, const std::string& contentType, const std::string& body) {
    Web::THttpServerResponse& response = context.Response();
    response.SetStatusCode(200);
    response.SetContentType(contentType);
    response.SetContentLength(static_cast<int64_t>(body.size()));
    response.Content().WriteBuffer(body);
}

}  // namespace

int main() {
    TestSupport::TFreePortDispatcher dispatcher;
    Rest::TRestServer rest;
    rest.SetBaseUrl("http://localhost:2001/replicate/");
    rest.SwaggerOptions().Enabled = true;
    rest.SwaggerUIOptions().Enabled = true;
    rest.SetDispatcher(&dispatcher);
    Rest::TRestSwaggerUIFiles files;
    files.SetRestServer(&rest);
    files.SetFolder(QM_SWAGGER_UI_DIST_DIR);
    files.SetDispatcher(&dispatcher);

    const std::unique_ptr<Rest::TRestServerModule> described = DescribedModule(rest);
    dispatcher.SetAfterModulesAdded([&described](Web::TWebDispatcher&, Web::THttpDispatcher& modules) {
        modules.AddModule(std::make_unique<TestSupport::TLambdaModule>(
            "http://localhost:2001/replicate/swaggerui/", [&described](Web::THttpServerContext& context) {
                const Web::TUri& uri = context.Request().Uri();
                const std::string descriptionUrl =
                    uri.Scheme() + "://" + uri.Authority() + "/replicate/openapi/swagger.json" + uri.OriginalQuery();
                Answer(context, "text/html",
                       Rest::SwaggerUIPage(described->GetXModel().Title(), descriptionUrl, "/replicate/swaggerui/dist/",
                                           described->SwaggerUIOptions()));
            }));
        modules.AddModule(std::make_unique<TestSupport::TLambdaModule>(
            "http://localhost:2001/replicate/openapi/", [&described](Web::THttpServerContext& context) {
                std::string body;
                Base::TStringSink sink(body);
                Rest::WriteSwaggerDocument(*described, context.Request().Uri(), false, false, sink);
                Answer(context, "application/json", body);
            }));
    });
    dispatcher.Start();
    std::cout << dispatcher.Port() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    dispatcher.Stop();
    return 0;
}
