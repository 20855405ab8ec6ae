/*
 * Makes a static-files module for the API page's files, loaded from the folder at each start and
 * served under the REST server's base URL joined with the dist path.
 */
#include "Rest.Comp.SwaggerUIFiles.h"

#include <iostream>

#include "Rest.OpenAPI.Services.h"
#include "Rest.Utils.h"
#include "Web.HttpServer.StaticFiles.h"

namespace Rest {

std::unique_ptr<Web::THttpServerModule> TRestSwaggerUIFiles::CreateWebModule() {
    if (FRestServer == nullptr) throw Base::Exception("RestServer not specified");
    std::vector<Web::TStaticFile> files;
    for (const TSwaggerUIFile& file : kSwaggerUIFiles) {
        // A file that fails to load is reported and left out, so the other files still load.
        try {
            files.push_back(
                Web::LoadStaticFile(FFolder, std::string(file.Name), std::string(file.ContentType), kMaxFileSize));
        } catch (const Web::EStaticFileError& e) {
            std::cerr << "The API page will miss a file: " << e.Message()
                      << ". Run scripts/setup to install the swagger-ui-dist package.\n";
        }
    }
    const std::string baseUrl = TRestUtils::CombineUrlFast(FRestServer->BaseUrl(), std::string(kSwaggerUIDistPath));
    return std::make_unique<Web::TStaticFilesModule>(baseUrl, std::move(files), kMaxAgeSeconds);
}

}  // namespace Rest
