#include "Rest.Server.RequestHandler.h"

#include "Rest.Exceptions.h"
#include "Rest.Server.EntitySetOperations.h"
#include "Rest.Utils.h"

namespace Rest {

TRestRequestHandler::TRestRequestHandler(TRestServerModule& module, Web::THttpServerContext& httpContext)
    : TRestBaseRequestHandler(module, httpContext),
      FModule(module),
      FContext(std::make_unique<TRestOperationContext>(module.ConnectionPool(), *this)) {}

TRestRequestHandler::~TRestRequestHandler() = default;

std::string TRestRequestHandler::AbsoluteUrl(std::string_view relativeUrl) const {
    const Web::TUri& base = FModule.BaseUri();
    std::string url = TRestUtils::CombineUrlFast(
        base.Scheme() + "://" + GetRequest().Uri().Authority() + base.OriginalPath(), relativeUrl);
    if (FModule.OnGetAbsoluteUrl()) FModule.OnGetAbsoluteUrl()(url);
    return url;
}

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

void TRestRequestHandler::FinalStep() {
    for (Base::TObject* object : FManagedObjects) {
        if (object != nullptr && !FContext->IsAttached(*object)) delete object;
    }
    FManagedObjects.clear();
}

void TRestRequestHandler::HandleException(const Base::Exception& exception) {
    int statusCode = 500;
    std::string errorCode = ErrorCodeFromClassName(exception.ClassName());
    std::string errorMessage = exception.Message();
    if (const auto* restException = dynamic_cast<const ERestException*>(&exception)) {
        errorCode = restException->ErrorCode();
        if (const auto* httpException = dynamic_cast<const ERestHttpException*>(&exception)) {
            statusCode = httpException->StatusCode();
        }
    }
    TModuleExceptionAction action = TModuleExceptionAction::SendError;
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
        case TModuleExceptionAction::RaiseException: throw;
        case TModuleExceptionAction::Ignore: break;
    }
}

void TRestRequestHandler::SendErrorResponse(int statusCode, const std::string& errorCode,
                                            const std::string& errorMessage) {
    std::string body;
    Base::TStringSink stream(body);
    const auto writer = FModule.PayloadFactory().CreateErrorWriter(stream);
    Web::THttpServerResponse& response = GetResponse();
    response.SetContentType(writer->ContentType());
    writer->WriteError(errorCode, errorMessage);
    writer->Flush();
    response.SetStatusCode(statusCode != 0 ? statusCode : 500);
    response.SetContentLength(static_cast<int64_t>(body.size()));
    response.Content().WriteBuffer(body);
}

void TRestRequestHandler::WriteServiceDocument() { WriteDocument(FModule.ServiceDocument()); }

void TRestRequestHandler::WriteModelDocument() { WriteDocument(FModule.ModelDocument()); }

void TRestRequestHandler::WriteDocument(const TRestDocument& document) {
    Web::THttpServerResponse& response = GetResponse();
    response.SetContentType(document.ContentType);
    CheckAcceptJson(document.ContentType);
    response.SetStatusCode(200);
    response.SetContentLength(static_cast<int64_t>(document.Body.size()));
    response.Content().WriteBuffer(document.Body);
}

}  // namespace Rest
