/*
 * Runs one service operation for a request. It creates the service object, binds arguments from
 * the path, the query and the body into FParams, orders them as the method's arguments, calls the
 * method through RTTI, and writes the result as a stream, an entity collection, a serialized value
 * or an empty 204. With an Idempotency-Key header, the look-up, the call and the stored answer
 * share one database transaction, and a repeated key replays the stored answer when its
 * fingerprint matches. Returned and written objects are handed to the handler's managed objects so
 * they are freed when the request ends.
 */
#include "Rest.Server.ServiceInvoker.h"

#include <unordered_set>

#include "Orm.Criteria.Base.h"
#include "Rest.Exceptions.h"
#include "Rest.Model.Exceptions.h"
#include "Rest.Server.RequestHandler.h"
#include "Web.Metrics.h"
#include "Web.Utils.h"

namespace Rest {

using Base::TObject;
using Base::TValue;

namespace {

constexpr std::string_view kIdempotencyKeyHeader = "Idempotency-Key";

// Null for a result that holds no object, such as a number or an empty value.
TObject* ReturnedObject(const TValue& result) { return result.Is<TObject*>() ? result.As<TObject*>() : nullptr; }

// The objects `object` holds through owning references: they go with it and must not be
// freed on their own.
void CollectOwned(const TObject& object, std::unordered_set<const TObject*>& owned) {
    // Walks the object's class and each ancestor. Only direct fields are looked at: objects held
    // by an owned object are not collected.
    const Base::TRttiClass* clazz = Base::TRttiRegistry::Instance().ClassOf(object);
    for (; clazz != nullptr; clazz = clazz->Parent()) {
        for (const Base::TRttiField& field : clazz->Fields) {
            const Base::TRttiType& type = *field.Type;
            void* at = field.Address(const_cast<TObject*>(&object));
            if (type.OwnsObject) {
                owned.insert(type.Object(at));
            } else if (type.Kind == Base::TTypeKind::List && type.ItemType->OwnsObject) {
                for (size_t i = 0; i < type.Count(at); ++i) owned.insert(type.ItemType->Object(type.Item(at, i)));
            }
        }
    }
}

}  // namespace

TRestServiceInvoker::TRestServiceInvoker(TRestRequestHandler& handler, const TRestActionInfo& info)
    : FHandler(handler), FInfo(info), FAction(*info.FAction) {}

// Binding and argument building all run before the call, so a missing or malformed parameter is
// refused before the operation has any effect.
void TRestServiceInvoker::Invoke() {
    const std::unique_ptr<TObject> service = CreateService();
    BindPathParams();
    if (FAction.QueryParamCount() > 0) BindQueryParams();
    BindBodyParams();
    std::vector<TValue> args = Arguments();
    // Asked only after the call, a refusal would come too late: a correction booked and
    // answered 415 or 400 looks failed, and a retry books it twice.
    if (WritesPayload()) FHandler.CheckJsonAnswer(FHandler.GetXModule().PayloadFactory().ContentType());
    std::string key;
    // The keyed path writes its own answer and counts its own completion.
    if (FHandler.GetRequest().Headers().GetIfExists(kIdempotencyKeyHeader, key)) {
        InvokeKeyed(*service, args, key);
        return;
    }
    const TValue result = Call(*service, args);
    // Committed by now: an operation runs its writes in a transaction of its own.
    Web::CountOperationCompleted();
    WriteResult(result, args);
}

TValue TRestServiceInvoker::Call(TObject& service, std::vector<TValue>& args) {
    // The argument vector is passed by reference, so values the method writes to output parameters
    // can be read back from it when the result is written.
    TValue result = FAction.RttiMethod()->Invoke(service, args);
    // Handed to the request before anything can fail, so it is freed whatever happens next
    // (unless a manager holds it).
    if (TObject* object = ReturnedObject(result)) FHandler.ManagedObjects().insert(object);
    return result;
}

void TRestServiceInvoker::CheckKeyed(const std::string& key) const {
    // The key must have between one and the store's maximum length of characters.
    if (key.empty() || key.size() > TRestIdempotencyStore::kMaxKeyLength) {
        throw ERestHttpException(400, "The Idempotency-Key header must have 1 to 255 characters",
                                 "InvalidIdempotencyKey");
    }
    for (const char c : key) {
        // With a signed char, bytes from 0x80 up are negative and fail the first test; with an
        // unsigned char they fail the second, so either way only printable ASCII passes.
        if (c < 0x20 || c > 0x7E) {
            throw ERestHttpException(400, "The Idempotency-Key header may hold only printable ASCII characters",
                                     "InvalidIdempotencyKey");
        }
    }
    // Stream and criteria results are not kept, so such operations refuse a key.
    if (FAction.IsResultStream() || FAction.IsResultCriteria()) {
        throw ERestHttpException(400, "This operation does not take an Idempotency-Key", "InvalidIdempotencyKey");
    }
}

// Builds the operation id followed by each parameter in declaration order: with literals "5" and
// "x" for parameters id and note, the text is the id followed by "?id=5&note=x".
std::string TRestServiceInvoker::Fingerprint(const std::vector<TValue>& args) const {
    std::string text = FAction.OperationId();
    const auto& params = FAction.Parameters();
    for (size_t i = 0; i < params.size() && i < args.size(); ++i) {
        const TRestTypeConverter* converter = params[i]->UrlConverter();
        std::string literal;
        try {
            if (converter != nullptr) literal = converter->ValueToUrl(args[i]);
        } catch (const EConvertToUrlError&) {
            converter = nullptr;
        }
        // With no converter, or one that cannot render the value, the whole request body is used,
        // so each such parameter repeats the same body text.
        if (converter == nullptr) {
            // An argument with no text of its own (an object read from the body) is named by
            // the body it came from.
            const Base::TBytes& body = FHandler.GetRequest().Content();
            literal.assign(body.begin(), body.end());
        }
        text += (i == 0 ? "?" : "&") + params[i]->Name() + "=" + literal;
    }
    if (text.size() > TRestIdempotencyStore::kMaxFingerprintLength) {
        throw ERestHttpException(400, "The arguments of this request are too long to be kept with an Idempotency-Key",
                                 "InvalidIdempotencyKey");
    }
    return text;
}

void TRestServiceInvoker::InvokeKeyed(TObject& service, std::vector<TValue>& args, const std::string& key) {
    CheckKeyed(key);
    // Until the call sets a body, the answer defaults to 204 with no body and no content type.
    TRestStoredAnswer answer{Fingerprint(args), 204, {}, {}};
    TRestIdempotency& idempotency = FHandler.GetXModule().Idempotency();
    // A null claim means another request on this module is answering the same key right now.
    const auto claim = idempotency.InFlight.TryClaim(key);
    if (claim == nullptr) {
        throw ERestHttpException(409, "A request with this Idempotency-Key is still being answered",
                                 "IdempotencyKeyInUse");
    }
    Orm::IDBConnection& connection = *FHandler.Context().Connection();
    // Prepare runs on the connection before the transaction begins.
    idempotency.Store.Prepare(connection);
    std::optional<TRestStoredAnswer> stored;
    // Becomes true only right before the insert, so it marks that the operation ran and only
    // storing its answer failed.
    bool storing = false;
    try {
        // One transaction for the look-up, the operation (whose own transaction runs inside
        // this one) and the answer: the effect and its answer commit together or not at
        // all, and a keyed correction costs one commit, as an unkeyed one does.
        Orm::RunInTransaction(connection, [&] {
            stored = idempotency.Store.Find(connection, key);
            if (stored) return;
            const TValue result = Call(service, args);
            // Operations with neither a return value nor output parameters keep the 204 default;
            // otherwise the rendered body is stored with status 200 and the content type
            // RenderValue set on the response.
            if (FAction.ReturnType() != nullptr || FAction.HasOutputParams()) {
                answer.Body = RenderValue(result, args);
                answer.StatusCode = 200;
                answer.ContentType = FHandler.GetResponse().ContentType();
            }
            // Raising here rolls back the operation too, so an answer that cannot be kept leaves
            // no effect behind.
            if (answer.Body.size() > TRestIdempotencyStore::kMaxBodyLength) {
                throw ERestHttpException(500, "The answer is too long to be kept with an Idempotency-Key");
            }
            storing = true;
            idempotency.Store.Insert(connection, key, answer);
        });
    } catch (const Base::Exception&) {
        // Another gateway on the same database may have booked under this key first; its
        // answer is the one that counts.
        if (!storing) throw;
        // Read again after the rollback: if another writer stored an answer, it is replayed; if
        // not, the original error is rethrown.
        stored = idempotency.Store.Find(connection, key);
        if (!stored) throw;
    }
    if (stored) {
        Replay(*stored, answer.Fingerprint);
    } else {
        Web::CountOperationCompleted();
        Send(answer);
    }
}

void TRestServiceInvoker::Replay(const TRestStoredAnswer& stored, const std::string& fingerprint) {
    // The same key with different arguments is refused with 422 rather than replaying an answer to
    // another request.
    if (stored.Fingerprint != fingerprint) {
        throw ERestHttpException(422, "The Idempotency-Key was used for another request", "IdempotencyKeyReused");
    }
    FHandler.GetResponse().Headers().SetValue("Idempotent-Replayed", "true");
    Web::CountReplay();
    Send(stored);
}

void TRestServiceInvoker::Send(const TRestStoredAnswer& answer) {
    Web::THttpServerResponse& response = FHandler.GetResponse();
    if (!answer.ContentType.empty()) response.SetContentType(answer.ContentType);
    // A 204 answer gets only its status, with no body sent.
    if (answer.StatusCode == 204) {
        response.SetStatusCode(204);
    } else {
        FHandler.SendContent(answer.StatusCode, answer.Body);
    }
}

std::unique_ptr<TObject> TRestServiceInvoker::CreateService() const {
    const TRestController& controller = *FAction.GetController();
    // A controller with no registered implementation class is refused before any object is
    // created.
    const Base::TRttiClass* clazz = controller.ServiceClass();
    if (clazz == nullptr) throw ERestHttpMissingServiceImplementation(controller.Name());
    std::unique_ptr<TObject> service = FHandler.GetXModel().Explorer().CreateObject(*clazz);
    const Base::TRttiInterface& contract = *controller.InterfaceType();
    // The object is created through the model's explorer and must implement the controller's
    // contract interface.
    if (!contract.IsImplementedBy(*service)) {
        throw ERestHttpCannotRetrieveServiceInterface(contract.Name, clazz->Name);
    }
    return service;
}

void TRestServiceInvoker::BindPathParams() {
    // Route parameter segments are bound first, in route order, each to the parameter index it
    // names. Texts left over go to the remaining FromPath parameters in declaration order. Both
    // loops stop when the texts run out: with route "a/{x}", FromPath parameters x and y, and
    // texts ["1", "2"], x gets "1" and y gets "2".
    const std::vector<std::string>& texts = FInfo.FPathParams;
    const auto& params = FAction.Parameters();
    std::vector<bool> routed(params.size(), false);
    size_t next = 0;
    for (const auto& segment : FAction.RouteInfo().Segments()) {
        if (!segment->IsParam()) continue;
        if (next == texts.size()) return;
        const auto index = static_cast<size_t>(segment->ParamIndex());
        routed[index] = true;
        BindUrlText(*params[index], texts[next++]);
    }
    for (size_t i = 0; i < params.size(); ++i) {
        if (routed[i] || params[i]->BindingMode() != TBindingMode::FromPath) continue;
        if (next == texts.size()) return;
        BindUrlText(*params[i], texts[next++]);
    }
}

void TRestServiceInvoker::BindQueryParams() {
    // "+" stays as it is: only percent escapes are decoded.
    for (const Web::TQueryParam& pair :
         Web::TWebUtils::GetQueryParams(FHandler.GetRequest().Uri().OriginalQuery(), false)) {
        // Names that match no parameter, or a parameter not bound from the URI, are skipped.
        const TRestParamDef* param = FAction.FindParameter(pair.Key);
        if (param != nullptr && param->BindingMode() == TBindingMode::FromURI) BindUrlText(*param, pair.Value);
    }
}

void TRestServiceInvoker::BindUrlText(const TRestParamDef& param, std::string_view text) {
    TValue value = param.UrlConverter()->UrlToValue(text);
    const Base::TRttiType& type = *param.RttiType();
    // Bytes and enumeration ordinals are taken as read; anything else as the parameter's
    // own type holds it.
    if (type.Kind != Base::TTypeKind::Blob && type.Kind != Base::TTypeKind::Enumeration && type.Cast) {
        try {
            value = type.Cast(value);
        } catch (const Base::EInvalidCast&) {
            TRestTypeConverter::FailFromUrl(text);
        }
    }
    FParams.SetValue(param.Name(), std::move(value));
}

void TRestServiceInvoker::BindBodyParams() {
    const auto& params = FAction.Parameters();
    // A stream parameter gets the request's content stream itself, and no other body parameter is
    // read then.
    if (FAction.IsParamStream()) {
        const int index = FAction.ParamStreamIndex();
        if (index < 0 || index >= static_cast<int>(params.size())) {
            throw ERestInvalidStreamParamIndex(index, FAction.Name());
        }
        FParams.SetValue(params[static_cast<size_t>(index)]->Name(),
                         TValue(static_cast<TObject*>(FHandler.GetRequest().ContentStream())));
        return;
    }
    if (FAction.BodyParamCount() == 0) return;
    const Base::TBytes& body = FHandler.GetRequest().Content();
    Base::TMemorySource stream(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    // The reader gets the managed-object set, so objects it creates are freed with the request.
    const auto reader = FHandler.GetXModule().PayloadFactory().CreateParamsReader(stream, FHandler.ManagedObjects());
    reader->SetUnknownMemberHandling(FHandler.GetUnknownMemberHandling());
    // The content type is checked before anything is read from the body.
    FHandler.CheckRequestContentType(reader->ContentType());
    reader->ReadParams(FAction, FParams);
}

std::vector<TValue> TRestServiceInvoker::Arguments() const {
    // The invoker converts every argument to its parameter's type, a var parameter's too.
    std::vector<TValue> args;
    args.reserve(FAction.Parameters().size());
    for (const auto& param : FAction.Parameters()) {
        // Bound values win; an input without one takes its default or is refused; an output-only
        // parameter gets an empty value cast to its type, if the type has a cast.
        if (const TValue* stored = FParams.Find(param->Name())) {
            args.push_back(*stored);
        } else if (param->Input()) {
            if (param->DefaultValue().IsEmpty()) throw ERestHttpMissingParameter(param->Name());
            args.push_back(param->DefaultValue());
        } else {
            const Base::TRttiType& type = *param->RttiType();
            args.push_back(type.Cast ? type.Cast(TValue()) : TValue());
        }
    }
    return args;
}

bool TRestServiceInvoker::WritesPayload() const {
    // A criteria result is always written as a collection and a stream result never as a payload,
    // so only these are checked against Accept before the call.
    if (FAction.IsResultCriteria()) return true;
    return !FAction.IsResultStream() && (FAction.ReturnType() != nullptr || FAction.HasOutputParams());
}

void TRestServiceInvoker::WriteResult(const TValue& result, const std::vector<TValue>& args) {
    if (FAction.IsResultStream()) {
        WriteStream(Base::ObjectAs<Base::TStream>(result));
    } else if (FAction.IsResultCriteria()) {
        auto* criteria = Base::ObjectAs<Orm::TCriteria>(result);
        // A null criteria is answered with ERestHttpEntityNotFound.
        if (criteria == nullptr) throw ERestHttpEntityNotFound();
        FHandler.ListCriteria(*criteria);
    } else if (FAction.ReturnType() != nullptr || FAction.HasOutputParams()) {
        WriteValue(result, args);
    } else {
        FHandler.GetResponse().SetStatusCode(204);
    }
}

void TRestServiceInvoker::WriteStream(Base::TStream* stream) {
    // A null stream or a size of zero or less gives 204; otherwise the stream is rewound and
    // copied from its start.
    const int64_t size = stream != nullptr ? stream->Size() : 0;
    if (size <= 0) {
        FHandler.GetResponse().SetStatusCode(204);
        return;
    }
    stream->Seek(0, Base::TSeekOrigin::Beginning);
    FHandler.SendContent(200, *stream, size);
}

void TRestServiceInvoker::WriteValue(const TValue& result, const std::vector<TValue>& args) {
    FHandler.SendContent(200, RenderValue(result, args));
}

std::string TRestServiceInvoker::RenderValue(const TValue& result, const std::vector<TValue>& args) {
    // An operation declared to return one object raises ERestHttpEntityNotFound when it returns
    // none.
    if (FAction.IsResultSingleObject() && ReturnedObject(result) == nullptr) throw ERestHttpEntityNotFound();
    std::string body;
    Base::TStringSink stream(body);
    const auto writer = FHandler.GetXModule().PayloadFactory().CreateResultWriter(stream);
    FHandler.ConfigureWriter(*writer);
    FHandler.GetResponse().SetContentType(writer->ContentType());
    FHandler.CheckAcceptJson(writer->ContentType());
    // A list result also passes the list's data to the writer.
    const auto* list = dynamic_cast<const Base::TListObject*>(ReturnedObject(result));
    writer->WriteResult({FAction.ReturnType(), result, list != nullptr ? list->Data() : nullptr}, args, FAction);
    writer->Flush();
    // Only under AllButLists: every written object not owned through another written object is
    // handed to the request, so an owned one is never freed on its own. Under other modes nothing
    // is added here.
    if (FHandler.ActionResultDestruction() == TActionResultDestruction::AllButLists) {
        std::unordered_set<const TObject*> owned;
        for (const TObject* written : writer->WrittenObjects()) CollectOwned(*written, owned);
        for (TObject* written : writer->WrittenObjects()) {
            if (!owned.contains(written)) FHandler.ManagedObjects().insert(written);
        }
    }
    return body;
}

}  // namespace Rest
