#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Orm.Criteria.Expression.h"
#include "Orm.Criteria.Result.h"
#include "Orm.Mapping.Explorer.h"

namespace Orm {

// An ordering term: a property name (or a projection's user alias) or a projection.
class TOrder {
public:
    TOrder(std::string name, bool ascending) : FName(std::move(name)), FAscending(ascending) {}
    TOrder(std::unique_ptr<TSimpleProjection> projection, bool ascending)
        : FProjection(std::move(projection)), FAscending(ascending) {}
    static std::unique_ptr<TOrder> Asc(std::string name) { return std::make_unique<TOrder>(std::move(name), true); }
    static std::unique_ptr<TOrder> Desc(std::string name) { return std::make_unique<TOrder>(std::move(name), false); }

    std::string BuildSql(const TCriteria& criteria, TSqlContext& context) const;
    std::unique_ptr<TOrder> Clone() const;
    bool Ascending() const { return FAscending; }

private:
    std::string FName;
    std::unique_ptr<TSimpleProjection> FProjection;
    bool FAscending;
};

enum class TFetchMode { Default, Eager };

class TSubCriteria;
class TCriteria;

// A running query: Next moves to the next row, Fetch gives its object (owned by the
// manager) or, for a projected criteria, FetchValues its values. BaseClass is the class the
// criteria queries; ResultClass the class of the current object (a subclass of it, or the
// base class itself before the first row and for projected rows).
class ICriteriaCursor {
public:
    virtual ~ICriteriaCursor() = default;
    virtual bool Next() = 0;
    virtual Base::TObject* Fetch() = 0;
    virtual std::unique_ptr<TCriteriaResult> FetchValues() = 0;
    virtual const Base::TRttiClass& BaseClass() const = 0;
    virtual const Base::TRttiClass& ResultClass() const = 0;
};

// The typed form of a cursor: Get gives the current object as T, and a range-for visits
// every remaining row's object.
template <class T>
class TCriteriaCursor {
public:
    explicit TCriteriaCursor(std::unique_ptr<ICriteriaCursor> cursor) : FCursor(std::move(cursor)) {}

    bool Next() { return FCursor->Next(); }
    Base::TObject* Fetch() { return FCursor->Fetch(); }
    T* Get() {
        Base::TObject* object = FCursor->Fetch();
        return object != nullptr ? &dynamic_cast<T&>(*object) : nullptr;
    }
    const Base::TRttiClass& BaseClass() const { return FCursor->BaseClass(); }
    const Base::TRttiClass& ResultClass() const { return FCursor->ResultClass(); }
    ICriteriaCursor& Untyped() { return *FCursor; }

    class iterator {
    public:
        using value_type = T*;
        using difference_type = std::ptrdiff_t;
        explicit iterator(TCriteriaCursor* cursor) : FOwner(cursor) { Advance(); }
        iterator() = default;
        T* operator*() const { return FOwner->Get(); }
        iterator& operator++() {
            Advance();
            return *this;
        }
        void operator++(int) { Advance(); }
        bool operator==(const iterator& other) const { return FOwner == other.FOwner; }

    private:
        void Advance() {
            if (FOwner != nullptr && !FOwner->Next()) FOwner = nullptr;
        }
        TCriteriaCursor* FOwner = nullptr;
    };
    iterator begin() { return iterator(this); }
    iterator end() { return iterator(); }

private:
    std::unique_ptr<ICriteriaCursor> FCursor;
};

// Who keeps the objects a cursor reads. `Managed`: the manager, which finds them again by
// identity, flushes their changes and frees them with itself. `UntilNextRow`: the cursor,
// and only until it moves on, so that reading a large set once holds one object at a time;
// such an object is not managed and is only to be read. Either way an object the manager
// already held is handed out as it is.
enum class TCursorObjects { Managed, UntilNextRow };

// What runs a criteria: the object manager that created it.
class ICriteriaManager {
public:
    virtual ~ICriteriaManager() = default;
    // The cursor reads the criteria while it runs: the criteria must outlive it.
    virtual std::unique_ptr<ICriteriaCursor> OpenCursor(const TCriteria& criteria, TCursorObjects objects) = 0;
};

// A query over one entity class: conditions combined with AND, orderings, paging and an
// optional projection. Paging, projection and the flags always live on the root criteria.
// The object manager that created it runs it; the criteria stays the caller's and must not
// outlive that manager. A service operation may return one as an object for its caller to
// run and free.
class TCriteria : public Base::TObject {
public:
    TCriteria(const Base::TRttiClass& clazz, const TMappingExplorer& explorer, ICriteriaManager* manager = nullptr);
    TCriteria(const TCriteria&) = delete;
    TCriteria& operator=(const TCriteria&) = delete;
    virtual ~TCriteria();

    TCriteria& Add(TCriterion expression);
    TCriteria& Where(TCriterion expression) { return Add(std::move(expression)); }
    TCriteria& AddOrder(std::unique_ptr<TOrder> order);
    TCriteria& OrderBy(std::string propName, bool ascending = true);
    TCriteria& OrderBy(std::unique_ptr<TSimpleProjection> projection, bool ascending = true);
    // Drops every ordering term of this criteria (a count needs none).
    TCriteria& ClearOrders();
    // Stored as given: a negative Take means no limit, a Skip of 0 or less the first row.
    TCriteria& Take(int32_t maxRows);
    TCriteria& Skip(int32_t firstRow);
    TCriteria& SetProjections(std::unique_ptr<TProjection> projection);
    TCriteria& Select(std::unique_ptr<TProjection> projection) { return SetProjections(std::move(projection)); }
    TSubCriteria& SubCriteria(std::string associationPath, TFetchMode fetchMode = TFetchMode::Default);
    TCriteria& CreateAlias(std::string associationPath, std::string alias, TFetchMode fetchMode = TFetchMode::Default);
    TCriteria& Refreshing();
    TCriteria& RemovingDuplicatedEntities();
    TCriteria& SetAutoDestroy(bool value);

    // Searches this level first, then each sub-criteria depth-first (case-insensitive).
    const TCriteria* FindByAlias(std::string_view alias) const;
    const TCriteria* FindByPath(std::string_view path) const;
    // A deep copy of the root criteria.
    std::unique_ptr<TCriteria> Clone() const;

    // Running the query. Objects belong to the manager; lists and result rows to the caller.
    // An open cursor reads this criteria, which must outlive it.
    std::unique_ptr<ICriteriaCursor> Open(TCursorObjects objects = TCursorObjects::Managed) const;
    template <class T>
    TCriteriaCursor<T> Open() const {
        return TCriteriaCursor<T>(Open());
    }
    std::vector<Base::TObject*> ListObjects() const;
    template <class T>
    std::vector<T*> List() const {
        std::vector<T*> list;
        for (Base::TObject* object : ListObjects()) {
            list.push_back(&dynamic_cast<T&>(*object));
        }
        return list;
    }
    // None for no row; the object when every row is that object; else EResultsNotUnique.
    Base::TObject* UniqueObject() const;
    template <class T>
    T* UniqueResult() const {
        Base::TObject* object = UniqueObject();
        return object != nullptr ? &dynamic_cast<T&>(*object) : nullptr;
    }
    // Rows of a projected criteria; ECriteriaNotProjection without a projection.
    std::vector<std::unique_ptr<TCriteriaResult>> ListValues() const;
    std::unique_ptr<TCriteriaResult> UniqueValue() const;

    virtual TFetchMode FetchMode() const { return TFetchMode::Default; }
    virtual std::string GetPath() const { return {}; }
    virtual const std::string& Alias() const;
    const Base::TRttiClass* Clazz() const { return FClazz; }
    virtual TCriteria& Root() { return *this; }
    virtual const TCriteria& Root() const { return *this; }
    bool HasProjection() const { return Root().FProjection != nullptr; }
    const TProjection* Projection() const { return Root().FProjection.get(); }
    int32_t MaxRows() const { return Root().FMaxRows; }
    int32_t FirstRow() const { return Root().FFirstRow; }
    bool DoRefresh() const { return Root().FDoRefresh; }
    bool RemoveDuplicatedEntities() const { return Root().FRemoveDuplicatedEntities; }
    bool AutoDestroy() const { return Root().FAutoDestroy; }
    int32_t StartDepth() const { return FStartDepth; }
    const TMappingExplorer& Explorer() const { return *FExplorer; }
    const std::vector<TCriterion>& Criteria() const { return FCriteria; }
    const std::vector<std::unique_ptr<TOrder>>& OrderItems() const { return FOrderItems; }
    const std::vector<std::unique_ptr<TSubCriteria>>& SubCriteriaList() const { return FSubCriteriaList; }

    // The column behind a property name; "alias.name" is resolved through that alias.
    const TColumn& PropertyColumn(std::string_view propName) const;
    // The criteria a property name belongs to and the name without its alias prefix.
    std::pair<const TCriteria*, std::string_view> ResolveProperty(std::string_view propName) const;

    // The shape of a root criteria whose text depends on its shape alone: conditions of
    // kinds that have one (see TCustomCriterion::AppendShape) and its paging, with no
    // projection, ordering or sub-criteria. False for any other criteria.
    bool AppendShape(TSqlKey& key) const;
    // The parameters the WHERE text of such a criteria takes, in order, without the text.
    void AddParams(TSqlContext& context) const;
    // SQL fragments of the SELECT built for this criteria (root level).
    std::string GetWhereStatement(TSqlContext& context) const;
    std::string GetHavingStatement(TSqlContext& context) const;
    std::string GetOrderByStatement(TSqlContext& context) const;
    std::string GetSelectFromProjections(TSqlContext& context) const;
    std::string GetGroupByStatement(TSqlContext& context) const;

protected:
    TCriteria(const Base::TRttiClass* clazz, const TMappingExplorer& explorer, ICriteriaManager* manager);
    void CopyInto(TCriteria& copy) const;

private:
    // Appends the conditions that go (`grouped`) into HAVING or else into WHERE, joined by
    // AND; `count` counts those written so far.
    void CollectConditions(TSqlContext& context, bool grouped, size_t& count, std::string& sql) const;

    std::vector<TCriterion> FCriteria;
    std::vector<std::unique_ptr<TOrder>> FOrderItems;
    const Base::TRttiClass* FClazz;
    const TMappingExplorer* FExplorer;
    ICriteriaManager* FManager;
    std::vector<std::unique_ptr<TSubCriteria>> FSubCriteriaList;
    std::unique_ptr<TProjection> FProjection;
    int32_t FMaxRows = -1;
    int32_t FFirstRow = 0;
    bool FRemoveDuplicatedEntities = false;
    bool FAutoDestroy = true;
    int32_t FStartDepth = 1;
    bool FDoRefresh = false;
};

// The criteria of an association path below a parent criteria.
class TSubCriteria : public TCriteria {
public:
    TSubCriteria(TCriteria& parent, std::string path, std::string alias, TFetchMode fetchMode);

    TFetchMode FetchMode() const override { return FFetchMode; }
    void SetFetchMode(TFetchMode fetchMode) { FFetchMode = fetchMode; }
    std::string GetPath() const override { return FPath; }
    const std::string& Alias() const override { return FAlias; }
    TCriteria& Root() override { return FParent->Root(); }
    const TCriteria& Root() const override { return FParent->Root(); }
    const TCriteria& Parent() const { return *FParent; }

private:
    friend class TCriteria;
    TCriteria* FParent;
    std::string FPath;
    std::string FAlias;
    TFetchMode FFetchMode;
};

}  // namespace Orm

namespace Base {

// Service operations may return a criteria for the caller to run; the type registry knows
// it by this description.
template <>
struct TTypeTraits<Orm::TCriteria*> {
    static TRttiType Make() {
        TRttiType type = NamedType("TCriteria", "Orm.Criteria.Base.TCriteria", TTypeKind::Class);
        type.Read = [](const void* at) {
            return TValue(static_cast<TObject*>(*static_cast<Orm::TCriteria* const*>(at)));
        };
        type.Write = [](void* at, const TValue& v) {
            *static_cast<Orm::TCriteria**>(at) = ObjectAs<Orm::TCriteria>(v);
        };
        return type;
    }
};

}  // namespace Base
