#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Orm.Commands.Selecter.h"
#include "Orm.Engine.ObjectMap.h"

namespace Orm {

// The unit of work: finds entities by identifier or criteria, keeps each one it loads or
// saves in the identity map with a snapshot of its column values, writes changes through
// the command performers and owns every managed entity. One manager serves one thread.
class TObjectManager : public ICriteriaManager, public IEntityCache {
public:
    explicit TObjectManager(std::shared_ptr<IDBConnection> connection,
                            const TMappingExplorer& explorer = TMappingExplorer::Default());
    TObjectManager(const TObjectManager&) = delete;
    TObjectManager& operator=(const TObjectManager&) = delete;
    ~TObjectManager() override;

    const TMappingExplorer& Explorer() const { return FExplorer; }
    IDBConnection& Connection() const { return *FConnection; }
    const ISQLGenerator& SQLGenerator();
    void AddExecutionListener(ICommandExecutionListener& listener) { FListeners.push_back(&listener); }

    // A new criteria over the class whose results this manager holds.
    std::unique_ptr<TCriteria> CreateCriteria(const Base::TRttiClass& clazz);
    template <class T>
    std::unique_ptr<TCriteria> Find() {
        return CreateCriteria(ClassOf<T>());
    }
    // The managed object with that identifier, loading it when the map lacks it; none when
    // the database has no such row.
    Base::TObject* Find(const Base::TRttiClass& clazz, const Base::TValue& idValue);
    template <class T>
    T* Find(const Base::TValue& idValue) {
        Base::TObject* object = Find(ClassOf<T>(), idValue);
        return object != nullptr ? &dynamic_cast<T&>(*object) : nullptr;
    }
    Base::TObject* FindCached(const Base::TRttiClass& clazz, const Base::TValue& idValue) override;
    bool IsCached(const Base::TRttiClass& clazz, const Base::TValue& idValue);
    bool IsAttached(const Base::TObject& entity);

    // Inserts a new entity now (drawing its identifier) and takes it over.
    Base::TObject& Save(std::unique_ptr<Base::TObject> entity);
    template <class T>
    T& Save(std::unique_ptr<T> entity) {
        return dynamic_cast<T&>(Save(std::unique_ptr<Base::TObject>(std::move(entity))));
    }
    // Takes over a detached entity that has an identifier, without SQL and without a
    // snapshot: the next Flush writes all its columns.
    Base::TObject& Update(std::unique_ptr<Base::TObject> entity);
    Base::TObject& SaveOrUpdate(std::unique_ptr<Base::TObject> entity);
    // The managed object carrying the given object's state; the given object stays the
    // caller's. Merge raises for an identifier the database lacks, Replicate inserts it.
    Base::TObject& Merge(Base::TObject& entity);
    Base::TObject& Replicate(Base::TObject& entity);
    // Deletes now; the entity is destroyed unless destruction is deferred.
    void Remove(Base::TObject& entity);
    void Flush();
    void Flush(Base::TObject& entity);
    bool HasChanges();
    bool HasChanges(Base::TObject& entity);
    void Refresh(Base::TObject& entity);
    // Detaches the entity and hands it to the caller.
    std::unique_ptr<Base::TObject> Evict(Base::TObject& entity);
    void Clear();

    std::unique_ptr<ICriteriaCursor> OpenCursor(const TCriteria& criteria, TCursorObjects objects) override;
    TPerformerContext Context();
    // Makes a fetched object managed; a refreshed row updates the object already held.
    Base::TObject* RegisterFetched(TFetchedObject fetched);
    // The object already held for a fetched row (a refreshed row updates it), else none: the
    // fetched object then stays the caller's and out of the map.
    Base::TObject* FindFetched(TFetchedObject& fetched);

    bool UseTransactions;
    bool DeferDestruction = false;
    // How deep lazy references and lazy lists are loaded when an entity is handed out; the
    // REST module sets them per request. Mapped associations here are loaded as declared,
    // so they are kept for the module and have no effect on loading yet.
    int32_t ProxyLoadDepth = 0;
    int32_t ProxyListLoadDepth = 0;

private:
    template <class T>
    const Base::TRttiClass& ClassOf() const {
        const Base::TRttiClass* clazz = Base::TRttiRegistry::Instance().FindClass(typeid(T));
        FExplorer.CheckValidEntity(clazz);
        return *clazz;
    }
    std::string KeyOf(Base::TObject& entity) const;
    TMapEntry* EntryOf(const Base::TObject& entity);
    TMapEntry& Attach(std::unique_ptr<Base::TObject> entity);
    // As Attach(entity), for an entity whose class, identifier and key the caller has read.
    TMapEntry& Attach(std::unique_ptr<Base::TObject> entity, const Base::TRttiClass& clazz, const Base::TValue& id,
                      const std::string& key);
    // The held object of a refreshing query's row, given the row's key, with the row's
    // values copied in; null when none is held.
    Base::TObject* Refreshed(Base::TObject& row, const std::string& key);
    std::unique_ptr<Base::TObject> Detach(Base::TObject& entity);
    // Remembers the entity's column values; `known` may hold some of them already, as
    // TMappingExplorer::CompleteColumnValues takes them.
    void TakeSnapshot(TMapEntry& entry, TColumnValues known = {});
    // Writes the entry's changed columns (all of them without a snapshot); false when
    // nothing changed.
    bool FlushEntry(TMapEntry& entry);
    Base::TObject& MergeOrReplicate(Base::TObject& entity, bool replicate);
    // Inserts the entity now and takes it over with a snapshot of what was written; `clazz`
    // and `hasId` are the entity's class and whether it holds an identifier yet.
    Base::TObject& InsertAndAttach(std::unique_ptr<Base::TObject> entity, const Base::TRttiClass& clazz, bool hasId);
    template <class Action>
    void InTransaction(Action action);

    std::shared_ptr<IDBConnection> FConnection;
    const TMappingExplorer& FExplorer;
    std::shared_ptr<ISQLGenerator> FSQLGenerator;
    TExecutionListeners FListeners;
    TObjectMap FObjects;
    struct TOwned {
        std::unique_ptr<Base::TObject> Entity;
        std::string Key;  // its identity-map key when it was attached
    };
    std::map<const Base::TObject*, TOwned> FGarbage;
    std::vector<std::unique_ptr<Base::TObject>> FTrash;
};

}  // namespace Orm
