/*
 * Handles one request of the REST module over the object-relational mapping. Each entity-set
 * operation builds a fresh TRestEntitySetOperations over this handler, and each service operation
 * a TRestServiceInvoker. Answers are written whole into a string through a payload writer from the
 * module's factory, then sent by SendContent with their length announced. Failures go through
 * HandleException: it counts database errors, maps the exception to a status and error code, lets
 * the module's exception event change them, then sends, rethrows or drops the error. FinalStep,
 * run at the end, deletes the managed objects the operation context is not attached to.
 */
#include "Rest.Server.RequestHandler.h"

#include <array>

#include "Base.StoreRefusal.h"
#include "Rest.Exceptions.h"
#include "Rest.ObjectPool.h"
#include "Rest.Server.EntitySetOperations.h"
#include "Rest.Server.ServiceInvoker.h"
#include "Rest.Utils.h"
#include "Web.Metrics.h"

namespace Rest {

// The operation context gets the module's pool and this handler; the pool may be null for a module
// that never touches the database.
TRestRequestHandler::TRestRequestHandler(TRestServerModule& module, Web::THttpServerContext& httpContext)
    : TRestBaseRequestHandler(module, httpContext),
      FModule(module),
      FContext(std::make_unique<TRestOperationContext>(module.ConnectionPool(), *this)) {}

TRestRequestHandler::~TRestRequestHandler() = default;

// The scheme and authority come from Web::RequestOrigin, given the module's own scheme and the
// settings' trusted proxies; the path is always the base URI's original path. The module's hook,
// when set, may then rewrite the whole URL in place.
std::string TRestRequestHandler::AbsoluteUrl(std::string_view relativeUrl) const {
    const Web::TUri& base = FModule.BaseUri();
    const Web::TRequestOrigin origin =
        Web::RequestOrigin(GetRequest(), base.Scheme(), FModule.Settings().TrustedProxies);
    std::string url =
        TRestUtils::CombineUrlFast(origin.Scheme + "://" + origin.Authority + base.OriginalPath(), relativeUrl);
    if (FModule.OnGetAbsoluteUrl()) FModule.OnGetAbsoluteUrl()(url);
    return url;
}

// Each operation builds its own TRestEntitySetOperations over this handler and uses it for that
// one call only.
void TRestRequestHandler::ListEntitySet() { TRestEntitySetOperations(*this).ListEntitySet(); }

void TRestRequestHandler::GetEntity() { TRestEntitySetOperations(*this).GetEntity(); }

void TRestRequestHandler::GetProperty() { TRestEntitySetOperations(*this).GetProperty(); }

void TRestRequestHandler::GetPropertyValue() { TRestEntitySetOperations(*this).GetPropertyValue(); }

void TRestRequestHandler::CreateEntity() { TRestEntitySetOperations(*this).CreateEntity(); }

void TRestRequestHandler::ReplicateEntity() { TRestEntitySetOperations(*this).ReplicateEntity(); }

void TRestRequestHandler::UpdateEntity() { TRestEntitySetOperations(*this).UpdateEntity(); }

void TRestRequestHandler::UpsertEntity() { TRestEntitySetOperations(*this).UpsertEntity(); }

void TRestRequestHandler::MergeEntity() { TRestEntitySetOperations(*this).MergeEntity(); }

void TRestRequestHandler::DeleteEntity() { TRestEntitySetOperations(*this).DeleteEntity(); }

// Objects the context is attached to are left to it; every other managed object is deleted.
// Clearing the set afterwards means a second call deletes nothing twice. Null entries are skipped.
void TRestRequestHandler::FinalStep() {
    for (Base::TObject* object : FManagedObjects) {
        if (object != nullptr && !FContext->IsAttached(*object)) delete object;
    }
    FManagedObjects.clear();
}

namespace {

// True only for an exception that also implements IStoreRefusal and reports a lock time-out.
bool IsLockTimeout(const Base::Exception& exception) {
    const auto* refusal = dynamic_cast<const Base::IStoreRefusal*>(&exception);
    return refusal != nullptr && refusal->Refusal() == Base::TStoreRefusal::LockTimeout;
}

// Counts a failure that came from the database or the wait for one of its connections.
void CountDatabaseError(const Base::Exception& exception) {
    using Web::TDatabaseErrorKind;
    // A failure to get a pooled connection is checked first; an exception that is neither this nor
    // a store refusal is not counted at all.
    if (dynamic_cast<const EPoolAcquireException*>(&exception) != nullptr) {
        Web::CountDatabaseError(TDatabaseErrorKind::PoolTimeout);
    } else if (const auto* refusal = dynamic_cast<const Base::IStoreRefusal*>(&exception)) {
        Web::CountDatabaseError(refusal->Refusal() == Base::TStoreRefusal::LockTimeout ? TDatabaseErrorKind::LockTimeout
                                : refusal->ConnectionLost() ? TDatabaseErrorKind::ConnectionLost
                                                            : TDatabaseErrorKind::Other);
    }
}

}  // namespace

void TRestRequestHandler::HandleException(const Base::Exception& exception) {
    CountDatabaseError(exception);
    // Defaults, for any exception not recognised below: status 500, a code made from the class
    // name, and the exception's own message.
    int statusCode = 500;
    std::string errorCode = ErrorCodeFromClassName(exception.ClassName());
    std::string errorMessage = exception.Message();
    // A REST exception brings its own error code; only an HTTP one also brings its status, so a
    // plain REST exception stays 500.
    if (const auto* restException = dynamic_cast<const ERestException*>(&exception)) {
        errorCode = restException->ErrorCode();
        if (const auto* httpException = dynamic_cast<const ERestHttpException*>(&exception)) {
            statusCode = httpException->StatusCode();
        }
    } else if (IsLockTimeout(exception)) {
        // Another transaction held what this request needed for longer than the lock
        // time-out: a conflict the client may retry, not a fault of the server. The
        // database's text names the lock.
        statusCode = 409;
        errorCode = "LockTimeout";
        errorMessage = "The database lock was not granted in time: " + TRestUtils::OneLine(errorMessage);
    }
    TModuleExceptionAction action = TModuleExceptionAction::SendError;
    // Listeners see the chosen status, code and message and may change them and the action; with
    // no listeners the error is sent as it stands.
    if (const auto& event = FModule.Events().OnModuleException; event.HasListeners()) {
        TModuleExceptionArgs args(*this, exception, statusCode, std::move(errorCode), std::move(errorMessage));
        event.Invoke(args);
        action = args.Action();
        statusCode = args.StatusCode();
        errorCode = args.ErrorCode();
        errorMessage = args.ErrorMessage();
    }
    switch (action) {
        case TModuleExceptionAction::SendError:
            // Once part of an answer is out an error body cannot follow it; the dispatcher
            // then cuts the exchange short instead.
            if (GetResponse().HeadersSent()) throw;
            SendErrorResponse(statusCode, errorCode, errorMessage);
            break;
        // RaiseException passes the same exception on; Ignore leaves the response exactly as it
        // was.
        case TModuleExceptionAction::RaiseException: throw;
        case TModuleExceptionAction::Ignore: break;
    }
}

void TRestRequestHandler::SendErrorResponse(int statusCode, const std::string& errorCode,
                                            const std::string& errorMessage) {
    // The body is written into a string first so its length is known before anything is sent.
    std::string body;
    Base::TStringSink stream(body);
    const auto writer = FModule.PayloadFactory().CreateErrorWriter(stream);
    Web::THttpServerResponse& response = GetResponse();
    response.SetContentType(writer->ContentType());
    writer->WriteError(errorCode, errorMessage);
    writer->Flush();
    // For example, an HTTP exception carrying status 0 is answered 500.
    SendContent(statusCode != 0 ? statusCode : 500, body);
}

void TRestRequestHandler::SendContent(int statusCode, std::string_view body) {
    Web::THttpServerResponse& response = GetResponse();
    response.SetStatusCode(statusCode);
    response.SetContentLength(static_cast<int64_t>(body.size()));
    response.Content().WriteBuffer(body);
}

// Copies in chunks of at most 64 KiB: a size of 100000 reads 65536 bytes, then 34464.
void TRestRequestHandler::SendContent(int statusCode, Base::TStream& body, int64_t size) {
    Web::THttpServerResponse& response = GetResponse();
    response.SetStatusCode(statusCode);
    response.SetContentLength(size);
    std::array<char, 65536> buffer;
    for (int64_t left = size; left > 0;) {
        const size_t read = body.Read(buffer.data(), static_cast<size_t>(std::min<int64_t>(left, buffer.size())));
        // The length was announced up front, so a stream that ends early cannot be sent as a
        // shorter body and raises instead.
        if (read == 0) throw Base::EStreamError("The stream ended before its announced size");
        response.Content().WriteBuffer(buffer.data(), read);
        left -= static_cast<int64_t>(read);
    }
}

// Every writer that renders entities gets the same expansion level and instance settings from the
// request.
void TRestRequestHandler::ConfigureWriter(IEntitySettings& writer) {
    writer.SetExpandLevel(GetExpandLevel());
    writer.SetSerializeInstanceRef(GetSerializeInstanceRef());
    writer.SetSerializeInstanceType(GetSerializeInstanceType());
}

void TRestRequestHandler::ListCriteria(const Orm::TCriteria& criteria) {
    std::string body;
    Base::TStringSink stream(body);
    const auto writer = FModule.PayloadFactory().CreateEntityCollectionWriter(stream);
    ConfigureWriter(*writer);
    GetResponse().SetContentType(writer->ContentType());
    // The content type is set and the Accept check made before the criteria is opened and its
    // cursor serialized.
    CheckAcceptJson(writer->ContentType());
    writer->SerializeCursor(*criteria.Open());
    writer->Finish();
    SendContent(200, body);
}

void TRestRequestHandler::InvokeService(const TRestActionInfo& action) { TRestServiceInvoker(*this, action).Invoke(); }

// The document is built once by the module and the same text is served to every request.
void TRestRequestHandler::WriteServiceDocument() { WriteDocument(FModule.ServiceDocument()); }

void TRestRequestHandler::WriteModelDocument() { WriteDocument(FModule.ModelDocument()); }

void TRestRequestHandler::WriteDocument(const TRestDocument& document) {
    Web::THttpServerResponse& response = GetResponse();
    response.SetContentType(document.ContentType);
    CheckAcceptJson(document.ContentType);
    SendContent(200, document.Body);
}

}  // namespace Rest
