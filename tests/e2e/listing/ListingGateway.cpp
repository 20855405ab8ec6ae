// The gateway as an operator runs it headless, with every entity-set permission granted in
// the REST server component's settings: what the listing test measures.

#include "FbEnvironment.h"
#include "uHeadless.h"
#include "uServerContainer.h"

int main() {
    Platform::FbUseProjectConfig();
    App::TServerContainer container;
    container.RestApi().SetDefaultEntitySetPermissions(Rest::TEntitySetPermissions::All());
    return App::RunHeadless(container);
}
