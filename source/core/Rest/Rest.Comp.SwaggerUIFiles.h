#pragma once

#include <memory>
#include <string>

#include "Rest.Comp.Server.h"
#include "Web.Comp.Server.h"

namespace Rest {

// Serves the API page's script and style files from the gateway itself, under the REST
// server's base URL, so that the page works without any other site. Each start reads the
// files once from `Folder` (the installed swagger-ui-dist package); a file that cannot be
// read is reported on standard error and answered 404, and the gateway serves on.
class TRestSwaggerUIFiles : public Web::TWebServer {
public:
    // The REST server whose page uses the files; its base URL decides where they are.
    TRestServer* RestServer() const { return FRestServer; }
    void SetRestServer(TRestServer* server) { FRestServer = server; }
    const std::string& Folder() const { return FFolder; }
    void SetFolder(std::string folder) { FFolder = std::move(folder); }

    // Files this large are not what the page needs, and are not read into memory.
    static constexpr size_t kMaxFileSize = 16 * 1024 * 1024;
    // A day: the files change only with a new package version.
    static constexpr int kMaxAgeSeconds = 86400;

protected:
    std::unique_ptr<Web::THttpServerModule> CreateWebModule() override;

private:
    TRestServer* FRestServer = nullptr;
    std::string FFolder;
};

}  // namespace Rest
