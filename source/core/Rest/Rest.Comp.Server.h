#pragma once

#include <memory>

#include "Web.Comp.Server.h"

namespace Rest {

// The REST server component: the settings from which every start of its dispatcher builds
// the module that answers under `BaseUrl`.
class TRestServer : public Web::TWebServer {
protected:
    std::unique_ptr<Web::THttpServerModule> CreateWebModule() override;
};

}  // namespace Rest
