#include "Rest.Comp.Server.h"

namespace Rest {
namespace {

// Claims the base URL and answers nothing itself, so every request under it gets the
// dispatcher's defaults until the REST request handling is in place.
class TRestServerModule final : public Web::THttpServerModule {
public:
    using Web::THttpServerModule::THttpServerModule;

protected:
    void ProcessRequest(Web::THttpServerContext&) override {}
};

}  // namespace

std::unique_ptr<Web::THttpServerModule> TRestServer::CreateWebModule() {
    return std::make_unique<TRestServerModule>(BaseUrl());
}

}  // namespace Rest
