#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Rest.Server.Module.h"
#include "Rest.Server.ResourceInfo.h"
#include "Web.HttpServer.Context.h"

namespace Rest {

// The front half of one request's handling: what the path names, the request's own
// settings and media types, the permission check and the dispatch to the operation that
// answers. The operations themselves are the derived handler's.
class TRestBaseRequestHandler {
public:
    TRestBaseRequestHandler(TRestBaseModule& module, Web::THttpServerContext& httpContext);
    virtual ~TRestBaseRequestHandler() = default;
    TRestBaseRequestHandler(const TRestBaseRequestHandler&) = delete;
    TRestBaseRequestHandler& operator=(const TRestBaseRequestHandler&) = delete;

    // Answers the request. The final step runs whatever happens; then a failure becomes an
    // error response, and anything that is not one of the system's exceptions propagates.
    void ProcessRequest();

    Web::THttpServerRequest& GetRequest() const { return FHttpContext.Request(); }
    Web::THttpServerResponse& GetResponse() const { return FHttpContext.Response(); }
    // Classified on first use.
    TRestResourceInfo& GetResourceInfo();
    TRestBaseModule& Module() const { return FModule; }

    // The request's settings: its "rest-*" header when present (ERestHttpInvalidHeaderValue
    // for a value that is not one of the header's), else the module's.
    TRestPutMode GetPutMode() const;
    TRestPostMode GetPostMode() const;
    TRestFlushMode GetFlushMode() const;
    Base::TInstanceRefSerialization GetSerializeInstanceRef() const;
    Base::TInstanceTypeSerialization GetSerializeInstanceType() const;
    int32_t GetProxyLoadDepth() const;
    int32_t GetProxyListLoadDepth() const;
    // An expansion level header that is not a number is passed over, never refused.
    int32_t GetExpandLevel() const;
    // Always the module's: a client does not choose how strictly its body is read.
    Base::TUnknownMemberHandling GetUnknownMemberHandling() const { return FModule.Settings().UnknownMemberHandling; }

    // What the "accept" header allows; a request without one accepts anything.
    bool GetAcceptAny();
    bool AcceptContains(std::string_view mediaType);
    // ERestHttpUnsupportedMediaType unless the client takes `contentType`: a JSON body
    // ("application/*" also does) or a plain-text one ("text/*").
    void CheckAcceptJson(std::string_view contentType) { CheckAccept(contentType, "application/*"); }
    void CheckAcceptText(std::string_view contentType) { CheckAccept(contentType, "text/*"); }
    // Every refusal a JSON answer of `contentType` can meet: the "accept" header and the
    // settings its writer reads. Asked before an operation with an effect runs, so that a
    // refused request has written nothing.
    void CheckJsonAnswer(std::string_view contentType);
    // ERestHttpUnsupportedMediaType when the request body says it is anything but
    // `readerContentType`.
    void CheckRequestContentType(std::string_view readerContentType) const;

protected:
    // The exception step: turns a failure into the response.
    virtual void HandleException(const Base::Exception& exception) = 0;
    // Frees what the request made, before the answer (or the error) goes out.
    virtual void FinalStep() = 0;

    // The operations the dispatch leads to once a permission check has passed.
    virtual void ListEntitySet() = 0;
    virtual void GetEntity() = 0;
    virtual void GetProperty() = 0;
    virtual void GetPropertyValue() = 0;
    virtual void GetStreamProperty() = 0;
    virtual void ListCollectionProperty() = 0;
    virtual void CreateEntity() = 0;
    virtual void ReplicateEntity() = 0;
    virtual void UpdateEntity() = 0;
    virtual void UpsertEntity() = 0;
    virtual void MergeEntity() = 0;
    virtual void DeleteEntity() = 0;
    virtual void ReplaceStreamProperty() = 0;
    virtual void ClearStreamProperty() = 0;
    virtual void CreateCollectionPropertyItem() = 0;
    virtual void InvokeService(const TRestActionInfo& action) = 0;
    virtual void WriteServiceDocument() = 0;
    virtual void WriteModelDocument() = 0;

private:
    using TOperation = void (TRestBaseRequestHandler::*)();

    void Dispatch();
    void ResolveMethod();
    void DispatchEntitySet(const TRestResourceInfo& info);
    void DispatchEntity(const TRestResourceInfo& info);
    void DispatchEntityProperty(const TRestResourceInfo& info);
    void DispatchStreamProperty(const TRestResourceInfo& info);
    void DispatchCollectionProperty(const TRestResourceInfo& info);
    void DispatchReadOnly(TOperation operation, bool permitted);
    // A resource the path names but the module does not publish: GET finds nothing there.
    void DispatchUnpublished(const std::string& allowedMethods);
    void DispatchAction(const TRestResourceInfo& info);
    // Runs the operation when permitted; otherwise 403 and nothing else.
    void Run(TOperation operation, bool permitted);
    bool Permitted(const TRestEntitySet* entitySet, TEntitySetPermission permission) const;
    bool PermittedOnDefaultSet(TRestEntityType* entityType, TEntitySetPermission permission) const;
    void AnswerOptions(const std::string& allowedMethods);
    void AnswerMethodNotAllowed();
    void LoadAccept();
    void CheckAccept(std::string_view contentType, std::string_view wildcard);

    TRestResourceInfo FResourceInfo;
    Web::THttpServerContext& FHttpContext;
    TRestBaseModule& FModule;
    Web::THttpMethod FMethodType = Web::THttpMethod::Other;
    std::string FMethod;
    bool FAcceptLoaded = false;
    std::vector<std::string> FAcceptList;
    bool FAcceptAny = false;
};

}  // namespace Rest
