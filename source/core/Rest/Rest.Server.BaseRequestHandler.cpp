/*
 * Routes one REST request to the operation it asks for. ProcessRequest runs Dispatch, which
 * settles the effective method (a POST may tunnel PATCH, PUT or DELETE), resolves the URL into
 * resource info, marks the request's kind for metrics and hands over to a dispatcher for that kind
 * of resource. Each dispatcher picks the operation by method and passes its entity-set permission
 * check to Run, which answers 403 instead of calling a refused operation; OPTIONS and unmatched
 * methods are answered directly. The remaining methods read per-request headers that override
 * module settings, and parse the Accept header once, on first use.
 */
#include "Rest.Server.BaseRequestHandler.h"

#include <initializer_list>
#include <limits>

#include "Base.Text.h"
#include "Rest.Exceptions.h"
#include "Rest.Model.Primitives.h"
#include "Web.Metrics.h"

namespace Rest {

using Base::SameText;
using Web::THttpMethod;

namespace {

// One accepted header value and what it means; the text is compared in any letter case.
template <class T>
struct TChoice {
    std::string_view Text;
    T Value;
};

// The header's value among `choices` (any letter case), `fallback` without the header.
template <class T>
T ReadChoice(const Web::THttpHeaders& headers, std::string_view headerName, std::initializer_list<TChoice<T>> choices,
             T fallback) {
    // An absent header gives the settings' fallback; a present one must match a choice or raises
    // ERestHttpInvalidHeaderValue. Example: rest-put-mode: MERGE gives Merge, rest-put-mode: patch
    // raises.
    std::string text;
    if (!headers.GetIfExists(headerName, text)) return fallback;
    for (const TChoice<T>& choice : choices) {
        if (SameText(choice.Text, text)) return choice.Value;
    }
    throw ERestHttpInvalidHeaderValue(text, headerName);
}

// Parses through 64 bits and checks the int32 range, so "2147483648" fails rather than wrapping;
// value is written only on success.
bool TryInt32(std::string_view text, int32_t& value) {
    int64_t number = 0;
    if (!TryTextToInt64(text, number) || number < std::numeric_limits<int32_t>::min() ||
        number > std::numeric_limits<int32_t>::max()) {
        return false;
    }
    value = static_cast<int32_t>(number);
    return true;
}

// Unlike GetExpandLevel, a present but unparsable value raises here instead of falling back.
int32_t ReadInt32(const Web::THttpHeaders& headers, std::string_view headerName, int32_t fallback) {
    std::string text;
    if (!headers.GetIfExists(headerName, text)) return fallback;
    int32_t value = 0;
    if (!TryInt32(text, value)) throw ERestHttpInvalidHeaderValue(text, headerName);
    return value;
}

// Tunnelling through POST may only name these, exactly as written.
bool TunneledMethod(std::string_view method, THttpMethod& methodType) {
    // The comparison is exact: "patch" does not tunnel, and naming GET or POST makes ResolveMethod
    // raise ERestHttpUnsupportedTunneledMethod.
    for (const auto& [text, type] : {std::pair{"PATCH", THttpMethod::Patch}, std::pair{"PUT", THttpMethod::Put},
                                     std::pair{"DELETE", THttpMethod::Delete}}) {
        if (method == text) {
            methodType = type;
            return true;
        }
    }
    return false;
}

// Entity sets and service operations: what they answer reflects or makes a change.
bool MayHaveEffect(TRestResourceType type) {
    // Everything else, sets, entities, their properties and actions, counts as possibly having an
    // effect.
    switch (type) {
        case TRestResourceType::ServiceDocument:
        case TRestResourceType::Model:
        case TRestResourceType::Metadata:
        case TRestResourceType::EntitySchema:
        case TRestResourceType::Error:
        case TRestResourceType::Reference: return false;
        default: return true;
    }
}

// The API description and its page are operations of the model, but an operator counts them
// apart from the business operations.
bool DescribesTheApi(const TRestResourceInfo& info) {
    // Only the first candidate action's controller is looked at; a resource without actions is no
    // description.
    if (info.Actions().empty()) return false;
    const TRestController& controller = *info.Actions().front().FAction->GetController();
    const std::string& contract = controller.InterfaceType()->Name;
    return contract == "ICustomOpenApiService" || contract == "ICustomSwaggerUIService";
}

// What the request's metrics count it as.
Web::TResourceKind KindOf(const TRestResourceInfo& info) {
    using Web::TResourceKind;
    // Kinds that Dispatch does not serve (they answer 404, OPTIONS or raise) count as Refused.
    switch (info.ResourceType()) {
        case TRestResourceType::ServiceDocument: return TResourceKind::ServiceDocument;
        case TRestResourceType::Model: return TResourceKind::Model;
        case TRestResourceType::Action: return DescribesTheApi(info) ? TResourceKind::Page : TResourceKind::Operation;
        case TRestResourceType::Metadata:
        case TRestResourceType::EntitySchema:
        case TRestResourceType::Error:
        case TRestResourceType::Reference: return TResourceKind::Refused;
        default: return TResourceKind::EntitySet;
    }
}

// Case-insensitive substring test, used to add each method to the allowed list only once.
bool ContainsText(std::string_view text, std::string_view part) {
    return Base::LowerCase(text).find(Base::LowerCase(part)) != std::string::npos;
}

}  // namespace

// The resource info gets the path segments below the module; it is solved in GetResourceInfo, not
// here.
TRestBaseRequestHandler::TRestBaseRequestHandler(TRestBaseModule& module, Web::THttpServerContext& httpContext)
    : FResourceInfo(module.Model(), module.Settings().EnableEntityKeyAsSegment,
                    module.GetRelativeSegments(httpContext.Request().Uri())),
      FHttpContext(httpContext),
      FModule(module) {}

TRestResourceInfo& TRestBaseRequestHandler::GetResourceInfo() {
    FResourceInfo.Solve();
    return FResourceInfo;
}

// FinalStep runs on every way out, before HandleException is given a Base::Exception; any other
// exception is rethrown after it.
void TRestBaseRequestHandler::ProcessRequest() {
    try {
        Dispatch();
    } catch (const Base::Exception& exception) {
        FinalStep();
        HandleException(exception);
        return;
    } catch (...) {
        FinalStep();
        throw;
    }
    FinalStep();
}

// The override header is read only on POST; when present it replaces both the method text, which
// action matching compares, and the method type.
void TRestBaseRequestHandler::ResolveMethod() {
    const Web::THttpServerRequest& request = GetRequest();
    FMethod = request.Method();
    FMethodType = request.MethodType();
    if (FMethodType == THttpMethod::Post && request.Headers().GetIfExists("x-http-method-override", FMethod) &&
        !TunneledMethod(FMethod, FMethodType)) {
        throw ERestHttpUnsupportedTunneledMethod(FMethod);
    }
}

void TRestBaseRequestHandler::Dispatch() {
    ResolveMethod();
    // Preset so a path that sets no status answers 404; Run's refusal and the Answer methods
    // overwrite it.
    GetResponse().SetStatusCode(404);
    const TRestResourceInfo& info = GetResourceInfo();
    // Marked before dispatching, so refused and failing requests are counted under their kind too.
    Web::MarkResourceKind(KindOf(info));
    if (MayHaveEffect(info.ResourceType())) {
        // A GET may book a correction: no cache on the way may answer it in the server's
        // place, nor keep what it answered.
        GetResponse().Headers().SetValue("Cache-Control", "no-store");
    }
    switch (info.ResourceType()) {
        case TRestResourceType::EntitySet: DispatchEntitySet(info); break;
        case TRestResourceType::Entity: DispatchEntity(info); break;
        case TRestResourceType::EntityProperty: DispatchEntityProperty(info); break;
        // Property reads need only Get on the set; methods other than GET and OPTIONS answer 405.
        case TRestResourceType::SimpleProperty:
            DispatchReadOnly(&TRestBaseRequestHandler::GetProperty,
                             Permitted(info.EntitySet(), TEntitySetPermission::Get));
            break;
        case TRestResourceType::PropertyValue:
            DispatchReadOnly(&TRestBaseRequestHandler::GetPropertyValue,
                             Permitted(info.EntitySet(), TEntitySetPermission::Get));
            break;
        case TRestResourceType::StreamProperty: DispatchStreamProperty(info); break;
        case TRestResourceType::CollectionProperty: DispatchCollectionProperty(info); break;
        case TRestResourceType::ServiceDocument:
            DispatchReadOnly(&TRestBaseRequestHandler::WriteServiceDocument, true);
            break;
        case TRestResourceType::Model: DispatchReadOnly(&TRestBaseRequestHandler::WriteModelDocument, true); break;
        case TRestResourceType::Metadata:
            // Not published: the model document takes its place.
            DispatchUnpublished("GET,OPTIONS");
            break;
        case TRestResourceType::EntitySchema: DispatchUnpublished("GET"); break;
        case TRestResourceType::Action: DispatchAction(info); break;
        case TRestResourceType::Error:
        // The error code and message recorded while resolving the URL become the HTTP error.
        case TRestResourceType::Reference: throw ERestHttpUrlInfoError(info.ErrorCode(), info.ErrorMessage());
    }
}

void TRestBaseRequestHandler::DispatchEntitySet(const TRestResourceInfo& info) {
    const TRestEntitySet* set = info.EntitySet();
    switch (FMethodType) {
        case THttpMethod::Get:
            Run(&TRestBaseRequestHandler::ListEntitySet, Permitted(set, TEntitySetPermission::List));
            break;
        case THttpMethod::Post:
            // The post-mode header is read, and may raise, before any permission is checked.
            // Replication needs both Modify and Insert on the set; a plain save needs Insert.
            if (GetPostMode() == TRestPostMode::Save) {
                Run(&TRestBaseRequestHandler::CreateEntity, Permitted(set, TEntitySetPermission::Insert));
            } else {
                Run(&TRestBaseRequestHandler::ReplicateEntity,
                    Permitted(set, TEntitySetPermission::Modify) && Permitted(set, TEntitySetPermission::Insert));
            }
            break;
        case THttpMethod::Options: AnswerOptions("GET,POST,OPTIONS"); break;
        default: AnswerMethodNotAllowed();
    }
}

void TRestBaseRequestHandler::DispatchEntity(const TRestResourceInfo& info) {
    const TRestEntitySet* set = info.EntitySet();
    switch (FMethodType) {
        case THttpMethod::Get:
            Run(&TRestBaseRequestHandler::GetEntity, Permitted(set, TEntitySetPermission::Get));
            break;
        case THttpMethod::Put:
            // Update needs Modify; the other mode, running UpsertEntity, needs Modify and Insert.
            if (GetPutMode() == TRestPutMode::Update) {
                Run(&TRestBaseRequestHandler::UpdateEntity, Permitted(set, TEntitySetPermission::Modify));
            } else {
                Run(&TRestBaseRequestHandler::UpsertEntity,
                    Permitted(set, TEntitySetPermission::Modify) && Permitted(set, TEntitySetPermission::Insert));
            }
            break;
        case THttpMethod::Patch:
            Run(&TRestBaseRequestHandler::MergeEntity, Permitted(set, TEntitySetPermission::Modify));
            break;
        case THttpMethod::Delete:
            Run(&TRestBaseRequestHandler::DeleteEntity, Permitted(set, TEntitySetPermission::Delete));
            break;
        case THttpMethod::Options: AnswerOptions("GET,PUT,PATCH,DELETE,OPTIONS"); break;
        default: AnswerMethodNotAllowed();
    }
}

void TRestBaseRequestHandler::DispatchEntityProperty(const TRestResourceInfo& info) {
    // A navigation read needs Get on the addressed set and Get on the default set of the first
    // step's target type; later steps are not checked here.
    const TRestNavigationProperty* firstStep = info.NavPath().front().FNavProp;
    DispatchReadOnly(&TRestBaseRequestHandler::GetEntity,
                     Permitted(info.EntitySet(), TEntitySetPermission::Get) &&
                         PermittedOnDefaultSet(firstStep->TargetEntityType(), TEntitySetPermission::Get));
}

void TRestBaseRequestHandler::DispatchStreamProperty(const TRestResourceInfo& info) {
    const TRestEntitySet* set = info.EntitySet();
    switch (FMethodType) {
        case THttpMethod::Get:
            Run(&TRestBaseRequestHandler::GetStreamProperty, Permitted(set, TEntitySetPermission::Get));
            break;
        // PUT and PATCH both replace the stream, and clearing it is a modification too, so Modify
        // on the set is all either needs.
        case THttpMethod::Put:
        case THttpMethod::Patch:
            Run(&TRestBaseRequestHandler::ReplaceStreamProperty, Permitted(set, TEntitySetPermission::Modify));
            break;
        case THttpMethod::Delete:
            Run(&TRestBaseRequestHandler::ClearStreamProperty, Permitted(set, TEntitySetPermission::Modify));
            break;
        case THttpMethod::Options: AnswerOptions("GET,PUT,PATCH,DELETE,OPTIONS"); break;
        default: AnswerMethodNotAllowed();
    }
}

void TRestBaseRequestHandler::DispatchCollectionProperty(const TRestResourceInfo& info) {
    const TRestEntitySet* set = info.EntitySet();
    // The item type's default set is checked as well as the owner's: reading needs List there,
    // adding an item needs Insert there and Modify on the owner.
    TRestEntityType* itemType = info.FinalCollection()->TargetEntityType();
    switch (FMethodType) {
        case THttpMethod::Get:
            Run(&TRestBaseRequestHandler::ListCollectionProperty,
                Permitted(set, TEntitySetPermission::Get) &&
                    PermittedOnDefaultSet(itemType, TEntitySetPermission::List));
            break;
        case THttpMethod::Post:
            Run(&TRestBaseRequestHandler::CreateCollectionPropertyItem,
                Permitted(set, TEntitySetPermission::Modify) &&
                    PermittedOnDefaultSet(itemType, TEntitySetPermission::Insert));
            break;
        case THttpMethod::Options: AnswerOptions("GET,POST,OPTIONS"); break;
        default: AnswerMethodNotAllowed();
    }
}

// The caller's permission is used only for GET; OPTIONS answers regardless of it.
void TRestBaseRequestHandler::DispatchReadOnly(TOperation operation, bool permitted) {
    switch (FMethodType) {
        case THttpMethod::Get: Run(operation, permitted); break;
        case THttpMethod::Options: AnswerOptions("GET,OPTIONS"); break;
        default: AnswerMethodNotAllowed();
    }
}

void TRestBaseRequestHandler::DispatchUnpublished(const std::string& allowedMethods) {
    switch (FMethodType) {
        // A GET answers 404 as if the resource did not exist, while OPTIONS still names the
        // methods given.
        case THttpMethod::Get: GetResponse().SetStatusCode(404); break;
        case THttpMethod::Options: AnswerOptions(allowedMethods); break;
        default: AnswerMethodNotAllowed();
    }
}

void TRestBaseRequestHandler::DispatchAction(const TRestResourceInfo& info) {
    if (FMethodType == THttpMethod::Options) {
        // Each distinct method of the candidate actions is added once, in any letter case.
        // Example: actions on GET, POST and get give OPTIONS,GET,POST.
        std::string allowed = "OPTIONS";
        for (const TRestActionInfo& action : info.Actions()) {
            if (!ContainsText(allowed, action.FAction->HttpMethod())) allowed += "," + action.FAction->HttpMethod();
        }
        AnswerOptions(allowed);
        return;
    }
    const TRestActionInfo* matched = nullptr;
    // Matching compares the method text exactly, the tunnelled one for a tunnelled POST; two
    // matches raise ERestHttpAmbiguousActionError naming the first, and none answers 405.
    for (const TRestActionInfo& action : info.Actions()) {
        if (action.FAction->HttpMethod() != FMethod) continue;
        if (matched != nullptr) throw ERestHttpAmbiguousActionError(matched->FAction->OperationId());
        matched = &action;
    }
    if (matched == nullptr) {
        AnswerMethodNotAllowed();
        return;
    }
    InvokeService(*matched);
}

void TRestBaseRequestHandler::Run(TOperation operation, bool permitted) {
    if (!permitted) {
        // Refused before anything of the request is looked at: no key is converted, no body
        // read and no connection taken.
        GetResponse().SetStatusCode(403);
        return;
    }
    (this->*operation)();
}

bool TRestBaseRequestHandler::Permitted(const TRestEntitySet* entitySet, TEntitySetPermission permission) const {
    // A resource without an entity set is never permitted, so its operations answer 403;
    // permissions are looked up by the set's name.
    return entitySet != nullptr && FModule.EntitySetPermissions(entitySet->Name()).Contains(permission);
}

bool TRestBaseRequestHandler::PermittedOnDefaultSet(TRestEntityType* entityType,
                                                    TEntitySetPermission permission) const {
    // A missing entity type, or one without a default set, is refused likewise.
    return entityType != nullptr && Permitted(FModule.Model().DefaultEntitySet(*entityType), permission);
}

void TRestBaseRequestHandler::AnswerOptions(const std::string& allowedMethods) {
    GetResponse().Headers().SetValue("access-control-allow-methods", allowedMethods);
    GetResponse().SetStatusCode(200);
}

void TRestBaseRequestHandler::AnswerMethodNotAllowed() { GetResponse().SetStatusCode(405); }

TRestPutMode TRestBaseRequestHandler::GetPutMode() const {
    // Each mode getter lets a request header override the module setting; an unknown value raises
    // rather than falling back.
    return ReadChoice<TRestPutMode>(GetRequest().Headers(), "rest-put-mode",
                                    {{"update", TRestPutMode::Update}, {"merge", TRestPutMode::Merge}},
                                    FModule.Settings().PutMode);
}

TRestPostMode TRestBaseRequestHandler::GetPostMode() const {
    return ReadChoice<TRestPostMode>(GetRequest().Headers(), "rest-post-mode",
                                     {{"save", TRestPostMode::Save}, {"replicate", TRestPostMode::Replicate}},
                                     FModule.Settings().PostMode);
}

TRestFlushMode TRestBaseRequestHandler::GetFlushMode() const {
    return ReadChoice<TRestFlushMode>(GetRequest().Headers(), "rest-flush-mode",
                                      {{"all", TRestFlushMode::All}, {"single", TRestFlushMode::Single}},
                                      FModule.Settings().FlushMode);
}

Base::TInstanceRefSerialization TRestBaseRequestHandler::GetSerializeInstanceRef() const {
    using enum Base::TInstanceRefSerialization;
    return ReadChoice<Base::TInstanceRefSerialization>(GetRequest().Headers(), "rest-serialize-instance-ref",
                                                       {{"always", Always}, {"ifrecursive", IfRecursive}},
                                                       FModule.Settings().SerializeInstanceRef);
}

Base::TInstanceTypeSerialization TRestBaseRequestHandler::GetSerializeInstanceType() const {
    using enum Base::TInstanceTypeSerialization;
    return ReadChoice<Base::TInstanceTypeSerialization>(GetRequest().Headers(), "rest-serialize-instance-type",
                                                        {{"always", Always}, {"ifneeded", IfNeeded}},
                                                        FModule.Settings().SerializeInstanceType);
}

int32_t TRestBaseRequestHandler::GetProxyLoadDepth() const {
    return ReadInt32(GetRequest().Headers(), "rest-proxy-load-depth", FModule.Settings().ProxyLoadDepth);
}

int32_t TRestBaseRequestHandler::GetProxyListLoadDepth() const {
    return ReadInt32(GetRequest().Headers(), "rest-proxy-list-load-depth", FModule.Settings().ProxyListLoadDepth);
}

int32_t TRestBaseRequestHandler::GetExpandLevel() const {
    // Two spellings are tried in order; an absent or unparsable value moves on to the next and
    // then to the setting, without raising. Example: Rest-ExpandLevel: x with rest-expand-level: 2
    // gives 2.
    for (const std::string_view headerName : {"Rest-ExpandLevel", "rest-expand-level"}) {
        std::string text;
        int32_t value = 0;
        if (GetRequest().Headers().GetIfExists(headerName, text) && TryInt32(text, value)) return value;
    }
    return FModule.Settings().DefaultExpandLevel;
}

void TRestBaseRequestHandler::LoadAccept() {
    if (FAcceptLoaded) return;
    FAcceptLoaded = true;
    std::string accept;
    if (!GetRequest().Headers().GetIfExists("accept", accept)) {
        FAcceptAny = true;
        return;
    }
    std::string_view rest = accept;
    while (true) {
        const size_t comma = rest.find(',');
        std::string_view entry = rest.substr(0, comma);
        // An empty entry, as after a trailing comma, is kept as an empty string.
        entry = Base::Trim(entry.substr(0, entry.find(';')));
        std::string mediaType = Base::LowerCase(entry);
        if (mediaType == "*/*") FAcceptAny = true;
        FAcceptList.push_back(std::move(mediaType));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
}

bool TRestBaseRequestHandler::GetAcceptAny() {
    LoadAccept();
    return FAcceptAny;
}

bool TRestBaseRequestHandler::AcceptContains(std::string_view mediaType) {
    LoadAccept();
    const std::string wanted = Base::LowerCase(mediaType);
    for (const std::string& accepted : FAcceptList) {
        if (accepted == wanted) return true;
    }
    return false;
}

// Passes when anything is accepted, or when the exact type or the given wildcard is listed; the
// error carries the raw Accept header.
void TRestBaseRequestHandler::CheckAccept(std::string_view contentType, std::string_view wildcard) {
    if (GetAcceptAny() || AcceptContains(contentType) || AcceptContains(wildcard)) return;
    throw ERestHttpUnsupportedMediaType(GetRequest().Headers().Get("accept"));
}

void TRestBaseRequestHandler::CheckJsonAnswer(std::string_view contentType) {
    CheckAcceptJson(contentType);
    // The results are dropped: the two calls only make an invalid serialization header raise at
    // this check.
    GetSerializeInstanceRef();
    GetSerializeInstanceType();
}

void TRestBaseRequestHandler::CheckRequestContentType(std::string_view readerContentType) const {
    const std::string header = GetRequest().Headers().Get("content-type");
    // Parameters after ';' are dropped and the rest compared in any letter case:
    // "Application/JSON; charset=utf-8" matches application/json. An empty content type passes.
    const std::string_view contentType = Base::Trim(std::string_view(header).substr(0, header.find(';')));
    if (!contentType.empty() && !SameText(contentType, readerContentType)) {
        throw ERestHttpUnsupportedMediaType(contentType);
    }
}

}  // namespace Rest
