/*
 * Entry point of a REST module. ProcessRequest checks Basic authentication and then hands the
 * request to the handler that CreateRequestHandler makes. Permissions are kept per lower-cased
 * entity set name, and "*" sets the default for unlisted sets. TRestServerModule binds classes
 * carrying ServiceImplementationAttribute to controllers by interface when it is constructed. It
 * also starts the idempotency purger on demand and builds the service and model documents once
 * each under call_once.
 */
#include "Rest.Server.Module.h"

#include "Base.Base64.h"
#include "Base.Json.Serializer.h"
#include "Base.Text.h"
#include "Rest.Server.RequestHandler.h"

namespace Rest {

TRestBaseModule::TRestBaseModule(std::string_view baseUrl, TRestOrmModel& model)
    : THttpServerModule(baseUrl), FModel(model) {}

void TRestBaseModule::SetEntitySetPermissions(std::string_view entitySetName, TEntitySetPermissions permissions) {
    // "*" replaces the default rather than adding an entry. A later call for the same name
    // replaces the earlier permissions.
    if (entitySetName == "*") {
        FDefaultPermissions = permissions;
    } else {
        FPermissions.insert_or_assign(Base::LowerCase(entitySetName), permissions);
    }
}

TEntitySetPermissions TRestBaseModule::EntitySetPermissions(std::string_view entitySetName) const {
    // Lookup is case-insensitive, e.g. "Orders" finds permissions set for "orders".
    const auto found = FPermissions.find(Base::LowerCase(entitySetName));
    return found != FPermissions.end() ? found->second : FDefaultPermissions;
}

void TRestBaseModule::SetBasicAuthentication(std::string userName, std::string password) {
    FUserName = std::move(userName);
    FPassword = std::move(password);
}

bool TRestBaseModule::Authenticates(const Web::THttpServerRequest& request) const {
    // When either the user name or the password is empty, every request passes.
    if (FUserName.empty() || FPassword.empty()) return true;
    const std::string header = request.Headers().Get("authorization");
    const std::string_view authorization = Base::Trim(header);
    constexpr std::string_view kScheme = "basic ";
    // The scheme is matched case-insensitively; a header with nothing after "basic " is refused.
    if (authorization.size() <= kScheme.size() || Base::LowerCase(authorization.substr(0, kScheme.size())) != kScheme)
        return false;
    const auto decoded = Base::Base64Decode(Base::Trim(authorization.substr(kScheme.size())));
    // A credential that is not valid Base64 is refused.
    if (!decoded) return false;
    const std::string expected = FUserName + ":" + FPassword;
    // Every byte is compared whatever the first difference, so the time taken does not tell
    // a client how much of a guess was right.
    unsigned char difference = decoded->size() == expected.size() ? 0 : 1;
    for (size_t i = 0; i < decoded->size(); ++i)
        difference |= (*decoded)[i] ^ static_cast<uint8_t>(expected[i % expected.size()]);
    return difference == 0;
}

void TRestBaseModule::ProcessRequest(Web::THttpServerContext& context) {
    // Set before authentication, so a 401 answer carries this header too.
    context.Response().Headers().SetValue("rest-version", "2");
    if (!Authenticates(context.Request())) {
        context.Response().SetStatusCode(401);
        context.Response().Headers().SetValue("www-authenticate", "Basic");
        return;
    }
    // The handler lives only for this one request.
    CreateRequestHandler(context)->ProcessRequest();
}

TRestServerModule::TRestServerModule(std::string_view baseUrl, TRestOrmModel* model,
                                     std::shared_ptr<Orm::IDBConnectionPool> connectionPool)
    : TRestBaseModule(baseUrl, model != nullptr ? *model : TRestOrmModel::Default()),
      FConnectionPool(std::move(connectionPool)),
      FPayloadFactory(Model(), std::string(baseUrl)) {
    // Runs in the constructor, so controllers have their service classes before any request
    // arrives.
    RegisterServiceImplementations();
}

std::unique_ptr<TRestBaseRequestHandler> TRestServerModule::CreateRequestHandler(Web::THttpServerContext& context) {
    return std::make_unique<TRestRequestHandler>(*this, context);
}

void TRestServerModule::RegisterServiceImplementations() {
    for (const Base::TRttiClass* clazz : Base::TRttiRegistry::Instance().Classes()) {
        if (Base::FindAttribute(clazz->Attributes, "ServiceImplementationAttribute") != nullptr) {
            AddServiceImplementation(*clazz);
        }
    }
}

void TRestServerModule::AddServiceImplementation(const Base::TRttiClass& clazz) {
    for (const std::type_index& contract : clazz.Interfaces) {
        const Base::TRttiInterface* described = Base::TRttiRegistry::Instance().FindInterface(contract);
        // Interfaces with no RTTI description cannot be matched to a controller and are skipped.
        if (described == nullptr) continue;
        if (TRestController* controller = GetXModel().FindControllerByInterface(*described)) {
            controller->SetServiceClass(&clazz);
        }
    }
}

void TRestServerModule::StartIdempotencyPurge() {
    // Without a pool no purger is started, and stored answers are never deleted.
    if (FConnectionPool == nullptr) return;
    FIdempotency->Purger = std::make_unique<TRestIdempotencyPurger>(
        FConnectionPool, FIdempotency->Store, Settings().IdempotencyLifetime, Settings().IdempotencyPurgeInterval);
}

const TRestDocument& TRestServerModule::ServiceDocument() {
    // Built on the first call. call_once makes concurrent first callers wait, and all of them get
    // the same document.
    std::call_once(FServiceDocumentOnce, [this] {
        TRestDocument document;
        Base::TStringSink stream(document.Body);
        const auto writer = FPayloadFactory.CreateServiceDocumentWriter(stream);
        writer->WriteDocument();
        writer->Flush();
        document.ContentType = writer->ContentType();
        FServiceDocument = std::move(document);
    });
    return FServiceDocument;
}

const TRestDocument& TRestServerModule::ModelDocument() {
    std::call_once(FModelDocumentOnce, [this] {
        // The content type is fixed here, whereas the service document takes its content type from
        // its writer.
        TRestDocument document{"application/json", {}};
        Base::TStringSink stream(document.Body);
        Base::TJsonSerializer().Serialize(Model(), stream);
        FModelDocument = std::move(document);
    });
    return FModelDocument;
}

}  // namespace Rest
