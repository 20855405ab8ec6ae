/*
 * Keeps entities in two structures. FObjects, the identity map, leads from a class-and-identifier
 * key to an entry holding the entity and its snapshot. FGarbage owns each managed entity by
 * address and remembers the key it was attached under. Inserts, updates and deletes run through
 * TInserter, TUpdater and TDeleter with the manager's context, inside a transaction when
 * UseTransactions is set. Queries go through TEngineCursor, which hands each fetched row to
 * RegisterFetched or FindFetched so that a row whose object is already held reuses or refreshes
 * it. Removed entities go to FTrash, which Remove empties at once unless DeferDestruction is set.
 */
#include "Orm.Engine.ObjectManager.h"

#include <set>

#include "Orm.Commands.Writers.h"
#include "Orm.Criteria.Exceptions.h"
#include "Orm.Engine.Exceptions.h"
#include "Orm.Mapping.Values.h"
#include "Orm.Sql.Register.h"

namespace Orm {

using Base::TObject;
using Base::TValue;

namespace {

// The cursor behind a criteria's Open, List and UniqueResult: every fetched row becomes a
// managed object of the manager, or, for a cursor that keeps its rows itself, an object it
// holds until the next row.
class TEngineCursor : public ICriteriaCursor {
public:
    // FSelecter is built from FContext and is declared after it, so that member order must stay;
    // the query itself starts in the constructor.
    TEngineCursor(TObjectManager& manager, const TCriteria& criteria, TCursorObjects objects)
        : FManager(manager),
          FContext(manager.Context()),
          FCriteria(criteria),
          FObjects(objects),
          FSelecter(FContext, *criteria.Clazz(), manager) {
        FSelecter.SelectBegin(FCriteria);
    }

    bool Next() override {
        // Frees the previous row's own object, so on a cursor that keeps its rows itself, a
        // pointer from Fetch is valid only until the next call.
        FLastFetched = nullptr;
        FRow.reset();
        while (FSelecter.SelectNext()) {
            // A projection row is read through FetchValues: no object is made, and FLastFetched
            // stays null.
            if (FCriteria.HasProjection()) {
                return true;
            }
            FLastFetched = Take(FSelecter.SelectFetch(FObjects == TCursorObjects::Managed));
            // Duplicates are judged by the text of the identifier; an identifier without text
            // counts as "", so every such row after the first is skipped.
            if (FCriteria.RemoveDuplicatedEntities() &&
                !FIds.insert(ValueText(FManager.Explorer().GetIdValue(*FLastFetched)).value_or("")).second) {
                continue;
            }
            return true;
        }
        return false;
    }

    TObject* Fetch() override { return FLastFetched; }

    const Base::TRttiClass& BaseClass() const override { return *FCriteria.Clazz(); }
    const Base::TRttiClass& ResultClass() const override {
        // Before any row, or for projections, this is the criteria's own class.
        return FLastFetched != nullptr ? FManager.Explorer().ClassOf(*FLastFetched) : BaseClass();
    }

    std::unique_ptr<TCriteriaResult> FetchValues() override {
        if (!FCriteria.HasProjection()) {
            throw ECriteriaNotProjection();
        }
        return FSelecter.SelectFetchValues();
    }

private:
    TObject* Take(TFetchedObject fetched) {
        // A managed cursor hands every row to the manager. Otherwise an object already held
        // (refreshed when the query refreshes) is returned, and only a row with no such object
        // stays in FRow, outside the map.
        if (FObjects == TCursorObjects::Managed) {
            return FManager.RegisterFetched(std::move(fetched));
        }
        if (TObject* held = FManager.FindFetched(fetched)) {
            return held;
        }
        FRow = std::move(fetched.Created);
        return FRow.get();
    }

    TObjectManager& FManager;
    TPerformerContext FContext;
    const TCriteria& FCriteria;
    const TCursorObjects FObjects;
    TSelecter FSelecter;
    TObject* FLastFetched = nullptr;
    std::unique_ptr<TObject> FRow;
    std::set<std::string> FIds;
};

}  // namespace

TObjectManager::TObjectManager(std::shared_ptr<IDBConnection> connection, const TMappingExplorer& explorer)
    : UseTransactions(TGlobalConfigs::GetInstance().UseTransactionsInManager),
      FConnection(std::move(connection)),
      FExplorer(explorer) {
    if (FConnection == nullptr) {
        throw ENoManagerConnection();
    }
}

TObjectManager::~TObjectManager() = default;

const ISQLGenerator& TObjectManager::SQLGenerator() {
    if (FSQLGenerator == nullptr) {
        // Looked up by the connection's dialect on first use, then reused for the manager's life.
        FSQLGenerator = TSQLGeneratorRegister::GetInstance().GetGenerator(FConnection->SqlDialect());
    }
    return *FSQLGenerator;
}

// Each call makes a new context that refers to the manager's connection, generator, explorer and
// listener list.
TPerformerContext TObjectManager::Context() { return {*FConnection, SQLGenerator(), FExplorer, FListeners}; }

template <class Action>
void TObjectManager::InTransaction(Action action) {
    if (UseTransactions) {
        RunInTransaction(*FConnection, action);
    } else {
        action();
    }
}

// Reads the entity's current identifier, so after the identifier changes, this key differs from
// the one it was attached under.
std::string TObjectManager::KeyOf(TObject& entity) const {
    return TObjectMap::KeyOf(FExplorer.ClassOf(entity), FExplorer.GetIdValue(entity));
}

TMapEntry* TObjectManager::EntryOf(const TObject& entity) {
    // FGarbage tells whether the manager owns this address; the entry counts only if the map entry
    // under the stored key still holds this very object.
    const auto owned = FGarbage.find(&entity);
    if (owned == FGarbage.end()) {
        return nullptr;
    }
    TMapEntry* entry = FObjects.Find(owned->second.Key);
    return entry != nullptr && entry->Entity == &entity ? entry : nullptr;
}

TMapEntry& TObjectManager::Attach(std::unique_ptr<TObject> entity) {
    const Base::TRttiClass& clazz = FExplorer.ClassOf(*entity);
    const TValue id = FExplorer.GetIdValue(*entity);
    return Attach(std::move(entity), clazz, id, TObjectMap::KeyOf(clazz, id));
}

TMapEntry& TObjectManager::Attach(std::unique_ptr<TObject> entity, const Base::TRttiClass& clazz, const TValue& id,
                                  const std::string& key) {
    // Every attached entity has an identifier: a null one raises before anything is stored.
    if (FExplorer.IsIdNull(clazz, id)) {
        throw EIdNotSetException(clazz.Name);
    }
    TMapEntry& entry = FObjects.Add(key, *entity);
    const TObject* address = entity.get();
    // Ownership moves into FGarbage, keyed by address, while the map entry refers to the same
    // object.
    FGarbage.insert_or_assign(address, TOwned{std::move(entity), key});
    return entry;
}

std::unique_ptr<TObject> TObjectManager::Detach(TObject& entity) {
    // The entity must be owned here, so callers check EntryOf first; the map entry is removed by
    // the key stored at attach time, not by the current one.
    auto owned = FGarbage.extract(&entity);
    FObjects.Remove(owned.mapped().Key);
    return std::move(owned.mapped().Entity);
}

void TObjectManager::TakeSnapshot(TMapEntry& entry, TColumnValues known) {
    // Columns missing from `known` are read from the entity, so an empty `known` takes the whole
    // snapshot from it.
    FExplorer.CompleteColumnValues(*entry.Entity, known);
    entry.OldState = std::move(known);
}

std::unique_ptr<TCriteria> TObjectManager::CreateCriteria(const Base::TRttiClass& clazz) {
    FExplorer.CheckValidEntity(&clazz);
    return std::make_unique<TCriteria>(clazz, FExplorer, this);
}

TObject* TObjectManager::Find(const Base::TRttiClass& clazz, const TValue& idValue) {
    // The map is checked first; only a miss runs a query, whose row RegisterFetched then attaches.
    if (TObject* cached = FindCached(clazz, idValue)) {
        return cached;
    }
    auto criteria = CreateCriteria(clazz);
    criteria->Add(TExpression::IdEq(idValue));
    return criteria->UniqueObject();
}

TObject* TObjectManager::FindCached(const Base::TRttiClass& clazz, const TValue& idValue) {
    TMapEntry* entry = FObjects.Find(TObjectMap::KeyOf(clazz, idValue));
    return entry != nullptr ? entry->Entity : nullptr;
}

bool TObjectManager::IsCached(const Base::TRttiClass& clazz, const TValue& idValue) {
    return FindCached(clazz, idValue) != nullptr;
}

bool TObjectManager::IsAttached(const TObject& entity) { return EntryOf(entity) != nullptr; }

TObject& TObjectManager::Save(std::unique_ptr<TObject> entity) {
    const Base::TRttiClass& clazz = FExplorer.ClassOf(*entity);
    const bool hasId = FExplorer.HasIdValue(*entity);
    // An entity with an identifier can be saved only when no object with its key is held and its
    // class's identifier is user-assigned; without an identifier, the insert draws one.
    if (hasId) {
        if (FObjects.Find(KeyOf(*entity)) != nullptr) {
            throw EObjectAlreadyPersistent(clazz.Name, ValueText(FExplorer.GetIdValue(*entity)).value_or(""));
        }
        if (!FExplorer.GetId(&clazz).IsUserAssignedId()) {
            throw ECannotSaveWithId(clazz.Name);
        }
    }
    return InsertAndAttach(std::move(entity), clazz, hasId);
}

TObject& TObjectManager::InsertAndAttach(std::unique_ptr<TObject> entity, const Base::TRttiClass& clazz, bool hasId) {
    // The values written are the entity's: its snapshot starts from them.
    TColumnValues written;
    // If the insert throws, nothing is attached, and the entity dies with its unique_ptr.
    InTransaction([&] { TInserter(Context(), clazz).Insert(*entity, hasId, &written); });
    // Read after the insert, which may have set the identifier.
    const TValue id = FExplorer.GetIdValue(*entity);
    TMapEntry& entry = Attach(std::move(entity), clazz, id, TObjectMap::KeyOf(clazz, id));
    TakeSnapshot(entry, std::move(written));
    return *entry.Entity;
}

TObject& TObjectManager::Update(std::unique_ptr<TObject> entity) {
    const Base::TRttiClass& clazz = FExplorer.ClassOf(*entity);
    if (!FExplorer.HasIdValue(*entity)) {
        throw ECannotUpdateWithoutId(clazz.Name);
    }
    if (FObjects.Find(KeyOf(*entity)) != nullptr) {
        throw EObjectAlreadyPersistent(clazz.Name, ValueText(FExplorer.GetIdValue(*entity)).value_or(""));
    }
    // No snapshot is taken, so HasChanges reports the entity as changed and FlushEntry writes all
    // its columns.
    return *Attach(std::move(entity)).Entity;
}

TObject& TObjectManager::SaveOrUpdate(std::unique_ptr<TObject> entity) {
    return FExplorer.HasIdValue(*entity) ? Update(std::move(entity)) : Save(std::move(entity));
}

TObject& TObjectManager::Merge(TObject& entity) { return MergeOrReplicate(entity, false); }

TObject& TObjectManager::Replicate(TObject& entity) { return MergeOrReplicate(entity, true); }

TObject& TObjectManager::MergeOrReplicate(TObject& entity, bool replicate) {
    // An attached entity already is the managed one and is returned as it is.
    if (IsAttached(entity)) {
        return entity;
    }
    const Base::TRttiClass& clazz = FExplorer.ClassOf(entity);
    // Past this point the caller's object is only read: the result is a new copy or an object
    // already held.
    std::unique_ptr<TObject> copy = FExplorer.CreateObject(clazz);
    FExplorer.CopyFieldValues(entity, *copy);
    if (!FExplorer.HasIdValue(entity)) {
        return Save(std::move(copy));
    }
    const TValue id = FExplorer.GetIdValue(entity);
    // Find may load the row from the database; either way the caller's values are copied into the
    // held object, and the next Flush writes them.
    if (TObject* target = Find(clazz, id)) {
        FExplorer.CopyFieldValues(entity, *target);
        return *target;
    }
    if (!replicate) {
        throw EIdNotFoundInMerge(clazz.Name, ValueText(id).value_or(""));
    }
    // The identifier is the caller's (the copy holds it, as checked above): insert it as it is.
    return InsertAndAttach(std::move(copy), clazz, true);
}

void TObjectManager::Remove(TObject& entity) {
    const Base::TRttiClass& clazz = FExplorer.ClassOf(entity);
    if (EntryOf(entity) == nullptr) {
        throw EObjectAlreadyDetached(clazz.Name);
    }
    if (!FExplorer.HasIdValue(entity)) {
        throw ECannotRemoveWithoutId(clazz.Name);
    }
    // The delete runs before detaching, so if it throws, the entity stays managed.
    InTransaction([&] { TDeleter(Context(), clazz).Delete(entity); });
    FTrash.push_back(Detach(entity));
    if (!DeferDestruction) {
        FTrash.clear();
    }
}

bool TObjectManager::FlushEntry(TMapEntry& entry) {
    TUpdater updater(Context(), FExplorer.ClassOf(*entry.Entity));
    // Without a snapshot every column is written; with one, only the columns UpdateChangedColumns
    // reports are written, and none at all means no SQL.
    if (entry.OldState) {
        std::vector<std::string> changed;
        FExplorer.UpdateChangedColumns(*entry.Entity, *entry.OldState, changed);
        if (changed.empty()) {
            return false;
        }
        updater.Update(*entry.Entity, &changed);
    } else {
        updater.Update(*entry.Entity, nullptr);
    }
    return true;
}

// Snapshots are retaken only once the writes are committed: after a rollback the entities
// must still show as changed, or a retried flush would skip what was rolled back.
void TObjectManager::Flush() {
    std::vector<TMapEntry*> written;
    InTransaction([&] {
        // Cleared at the start so the list holds only the entries written by the last run of the
        // action.
        written.clear();
        for (auto& [key, entry] : FObjects.Entries()) {
            if (FlushEntry(entry)) {
                written.push_back(&entry);
            }
        }
    });
    for (TMapEntry* entry : written) {
        TakeSnapshot(*entry);
    }
}

void TObjectManager::Flush(TObject& entity) {
    TMapEntry* entry = EntryOf(entity);
    if (entry == nullptr) {
        throw EObjectAlreadyDetached(FExplorer.ClassOf(entity).Name);
    }
    bool written = false;
    // The snapshot is retaken only when a write happened and the transaction returned.
    InTransaction([&] { written = FlushEntry(*entry); });
    if (written) {
        TakeSnapshot(*entry);
    }
}

bool TObjectManager::HasChanges(TObject& entity) {
    TMapEntry* entry = EntryOf(entity);
    // No entry gives false; an entry without a snapshot, as Update leaves it, counts as changed.
    if (entry == nullptr || !entry->OldState) {
        return entry != nullptr;
    }
    std::vector<std::string> changed;
    FExplorer.UpdateChangedColumns(entity, *entry->OldState, changed);
    return !changed.empty();
}

bool TObjectManager::HasChanges() {
    // Stops at the first changed entity.
    for (auto& [key, entry] : FObjects.Entries()) {
        if (HasChanges(*entry.Entity)) {
            return true;
        }
    }
    return false;
}

void TObjectManager::Refresh(TObject& entity) {
    const Base::TRttiClass& clazz = FExplorer.ClassOf(entity);
    if (EntryOf(entity) == nullptr) {
        throw EObjectNotPersistent(clazz.Name);
    }
    auto criteria = CreateCriteria(clazz);
    // The refreshing query's row goes through Refreshed, which copies the row's values into this
    // entity and retakes its snapshot.
    criteria->Add(TExpression::IdEq(FExplorer.GetIdValue(entity))).Refreshing();
    criteria->ListObjects();
}

std::unique_ptr<TObject> TObjectManager::Evict(TObject& entity) {
    if (EntryOf(entity) == nullptr) {
        throw EObjectAlreadyDetached(FExplorer.ClassOf(entity).Name);
    }
    return Detach(entity);
}

void TObjectManager::Clear() {
    // Destroys every managed, removed and deferred entity; pointers handed out earlier no longer
    // refer to live objects.
    FObjects.Clear();
    FGarbage.clear();
    FTrash.clear();
}

std::unique_ptr<ICriteriaCursor> TObjectManager::OpenCursor(const TCriteria& criteria, TCursorObjects objects) {
    return std::make_unique<TEngineCursor>(*this, criteria, objects);
}

TObject* TObjectManager::FindFetched(TFetchedObject& fetched) {
    // Cached is set when the row's object was already found held; otherwise the row is matched by
    // its key.
    if (fetched.Cached != nullptr) {
        return fetched.Cached;
    }
    return Refreshed(*fetched.Created, KeyOf(*fetched.Created));
}

// Only a refreshing query loads a row whose object is already held: the row's values go
// into that object and the new one is dropped.
TObject* TObjectManager::Refreshed(TObject& row, const std::string& key) {
    TMapEntry* entry = FObjects.Find(key);
    if (entry == nullptr) {
        return nullptr;
    }
    FExplorer.CopyFieldValues(row, *entry->Entity);
    // The snapshot is retaken from the copied values, so the refreshed object shows no changes.
    TakeSnapshot(*entry);
    return entry->Entity;
}

TObject* TObjectManager::RegisterFetched(TFetchedObject fetched) {
    if (fetched.Cached != nullptr) {
        return fetched.Cached;
    }
    const Base::TRttiClass& clazz = FExplorer.ClassOf(*fetched.Created);
    const TValue id = FExplorer.GetIdValue(*fetched.Created);
    const std::string key = TObjectMap::KeyOf(clazz, id);
    // A held object wins: the fetched one is dropped with `fetched` once its values are copied.
    if (TObject* held = Refreshed(*fetched.Created, key)) {
        return held;
    }
    TMapEntry& entry = Attach(std::move(fetched.Created), clazz, id, key);
    // The snapshot starts from the fetched column values.
    TakeSnapshot(entry, std::move(fetched.Values));
    return entry.Entity;
}

}  // namespace Orm
