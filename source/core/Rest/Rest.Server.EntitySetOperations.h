#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Orm.Criteria.Base.h"
#include "Rest.Module.QueryInfo.h"
#include "Rest.Payload.Writer.h"
#include "Rest.Server.Expander.h"

namespace Rest {

class TRestRequestHandler;

// The operations on an entity set that a request reaches once its permission check has
// passed. One object serves one operation of one request; what it parses and builds lives
// as long as it, and the entities it finds belong to the request's default manager.
class TRestEntitySetOperations {
public:
    explicit TRestEntitySetOperations(TRestRequestHandler& handler);
    ~TRestEntitySetOperations();
    TRestEntitySetOperations(const TRestEntitySetOperations&) = delete;
    TRestEntitySetOperations& operator=(const TRestEntitySetOperations&) = delete;

    // The set, filtered, ordered and paged as the query asks; or its size for "$count".
    void ListEntitySet();
    // One entity by key, following the navigation path when there is one.
    void GetEntity();
    // {"value": ...} with one simple property of the entity.
    void GetProperty();
    // The property's value as plain text; 204 when it has none.
    void GetPropertyValue();

    // Writing operations: each runs in one database transaction, from reading the body to
    // the last database step, and rolls back when anything fails.
    void CreateEntity();
    void ReplicateEntity();
    void UpdateEntity();
    void UpsertEntity();
    void MergeEntity();
    void DeleteEntity();

private:
    const TRestEntityType& SetEntityType() const;
    const Base::TRttiClass& SetEntityClass() const;
    // The request's query options for the set's entity type, parsed once; 400 for
    // options that do not parse.
    TRestQueryInfo& QueryInfo();
    // The expander for the writers, when the query expands anything.
    IRestJsonExpander* Expander();
    void ApplyQuery(Orm::TCriteria& criteria);
    int64_t CountRows(const Orm::TCriteria& criteria) const;

    // The identifier the key text of the path names; a key that does not read as one is
    // the client's mistake (400).
    Base::TValue KeyId() const;
    // The entity the path names, or ERestHttpEntityNotFound.
    Base::TObject& FindByKey();
    Base::TObject* FindById(const Base::TValue& id);

    // The request body as a new entity of the set's type; 400 for a body without one.
    std::unique_ptr<Base::TObject> ReadNewEntity();
    // The request body read into the entity the URL names as `id`: members it leaves out
    // keep their values; 400 when the body names another key, whose row would otherwise
    // be the one written.
    void ReadIntoEntity(Base::TObject& entity, const Base::TValue& id);
    template <class TRead>
    void ReadBody(TRead read);
    // Runs `operation` inside a transaction of the request's connection.
    // Everything that can refuse a write that reads a body and answers with the entity,
    // asked before its transaction begins: a refused request has written nothing.
    void CheckWrite();
    template <class TOperation>
    void InTransaction(TOperation operation);
    void Flush(Base::TObject& entity);
    void AnswerWritten(int statusCode, Base::TObject& entity);

    void Configure(IEntitySettings& writer);
    void WriteEntity(Base::TObject& entity);
    void WriteText(const std::string& text);
    void SendBody(const std::string& contentType, const std::string& body);
    void SetLocation(Base::TObject& entity);

    TRestRequestHandler& FHandler;
    std::unique_ptr<TRestQueryInfo> FQueryInfo;
    std::unique_ptr<TServerExpander> FExpander;
};

}  // namespace Rest
