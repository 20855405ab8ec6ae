#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

#include "Orm.Criteria.Base.h"
#include "Rest.Payload.Writer.h"
#include "Rest.Server.BaseRequestHandler.h"
#include "Rest.Server.Context.h"

namespace Rest {

// One request of the REST module over the object-relational mapping: its operation
// context, the objects it has to free, the fixed documents and the error responses.
class TRestRequestHandler : public TRestBaseRequestHandler {
public:
    TRestRequestHandler(TRestServerModule& module, Web::THttpServerContext& httpContext);
    ~TRestRequestHandler() override;

    TRestServerModule& GetXModule() const { return FModule; }
    TRestOrmModel& GetXModel() const { return FModule.GetXModel(); }
    const std::shared_ptr<Orm::IDBConnectionPool>& GetConnectionPool() const { return FModule.ConnectionPool(); }
    TRestOperationContext& Context() const { return *FContext; }

    // Objects handed to the request by its code: each is deleted when the request ends,
    // unless a manager of the request holds it by then. Adding one twice frees it once.
    std::unordered_set<Base::TObject*>& ManagedObjects() { return FManagedObjects; }
    // Hands an object to the request's managed objects and gives it back.
    template <class T>
    T& Manage(std::unique_ptr<T> object) {
        T& managed = *object;
        FManagedObjects.insert(object.release());
        return managed;
    }
    TActionResultDestruction ActionResultDestruction() const { return FActionResultDestruction; }
    void SetActionResultDestruction(TActionResultDestruction value) { FActionResultDestruction = value; }

    // The URL clients reach `relativeUrl` under: the module's scheme and path with the host
    // and port the request came to.
    std::string AbsoluteUrl(std::string_view relativeUrl) const;

    // Answers with the error body; a status of 0 is sent as 500.
    virtual void SendErrorResponse(int statusCode, const std::string& errorCode, const std::string& errorMessage);

    // Answers with a whole body, its length announced.
    void SendContent(int statusCode, std::string_view body);
    void SendContent(int statusCode, Base::TStream& body, int64_t size);
    // Gives a payload writer the request's expansion level and instance settings.
    void ConfigureWriter(IEntitySettings& writer);
    // Answers with the entities the criteria finds, as a collection.
    void ListCriteria(const Orm::TCriteria& criteria);

protected:
    void HandleException(const Base::Exception& exception) override;
    void FinalStep() override;

    void WriteServiceDocument() override;
    void WriteModelDocument() override;

    void ListEntitySet() override;
    void GetEntity() override;
    void GetProperty() override;
    void GetPropertyValue() override;
    void CreateEntity() override;
    void ReplicateEntity() override;
    void UpdateEntity() override;
    void UpsertEntity() override;
    void MergeEntity() override;
    void DeleteEntity() override;

    // Operations this system's entities give no occasion for, and those not built yet:
    // each leaves the response as the dispatch preset it (404, no body).
    void GetStreamProperty() override {}
    void ListCollectionProperty() override {}
    void ReplaceStreamProperty() override {}
    void ClearStreamProperty() override {}
    void CreateCollectionPropertyItem() override {}
    void InvokeService(const TRestActionInfo& action) override;

private:
    void WriteDocument(const TRestDocument& document);

    TRestServerModule& FModule;
    std::unique_ptr<TRestOperationContext> FContext;
    std::unordered_set<Base::TObject*> FManagedObjects;
    TActionResultDestruction FActionResultDestruction = TActionResultDestruction::AllButLists;
};

}  // namespace Rest
