/*
 * Implements the criteria query model. A root TCriteria holds conditions, orderings and
 * sub-criteria for association paths, plus the paging, projection and flags that every
 * sub-criteria reaches through Root(). Builder methods append to the criteria and return it for
 * chaining, and Clone deep-copies the whole tree starting from the root. Running a query goes
 * through the manager the root was created with, which opens a cursor that the list and unique
 * methods drain. The Get*Statement methods walk the tree to produce SQL fragments, while
 * AppendShape and AddParams let a caller cache the text by shape and then supply only the
 * parameters.
 */
#include "Orm.Criteria.Base.h"

#include "Base.Text.h"
#include "Orm.Criteria.Exceptions.h"
#include "Orm.Mapping.Exceptions.h"

namespace Orm {

namespace {

std::string Join(const std::vector<std::string>& texts, const std::string& separator) {
    std::string joined;
    for (size_t i = 0; i < texts.size(); ++i) {
        joined += (i > 0 ? separator : "") + texts[i];
    }
    return joined;
}

// Static storage, because Alias returns a reference that outlives the call.
const std::string NoAlias;

}  // namespace

std::string TOrder::BuildSql(const TCriteria& criteria, TSqlContext& context) const {
    std::string sql;
    if (FProjection != nullptr) {
        sql = FProjection->Sql(criteria, context);
    } else {
        // A name is first tried as a user alias of the projection, so an ordering can name a
        // projected column; if that fails it falls back to the property's SQL from the solver.
        int index = 0;
        const auto aliasSql =
            criteria.HasProjection() ? criteria.Projection()->FindAliasSql(FName, index) : std::nullopt;
        sql = aliasSql ? *aliasSql : context.Solver.GetPropertySql(criteria, FName);
    }
    return sql + (FAscending ? " Asc" : " Desc");
}

std::unique_ptr<TOrder> TOrder::Clone() const {
    if (FProjection != nullptr) {
        // CloneSimple keeps the copied projection a simple projection, as the constructor
        // requires.
        return std::make_unique<TOrder>(FProjection->CloneSimple(), FAscending);
    }
    return std::make_unique<TOrder>(FName, FAscending);
}

TCriteria::TCriteria(const Base::TRttiClass& clazz, const TMappingExplorer& explorer, ICriteriaManager* manager)
    : TCriteria(&clazz, explorer, manager) {}

// Sub-criteria pass a null class and no manager; only the root is created with a manager.
TCriteria::TCriteria(const Base::TRttiClass* clazz, const TMappingExplorer& explorer, ICriteriaManager* manager)
    : FClazz(clazz), FExplorer(&explorer), FManager(manager) {}

TCriteria::~TCriteria() = default;

TCriteria& TCriteria::Add(TCriterion expression) {
    FCriteria.push_back(std::move(expression));
    return *this;
}

TCriteria& TCriteria::AddOrder(std::unique_ptr<TOrder> order) {
    FOrderItems.push_back(std::move(order));
    return *this;
}

TCriteria& TCriteria::OrderBy(std::string propName, bool ascending) {
    return AddOrder(std::make_unique<TOrder>(std::move(propName), ascending));
}

TCriteria& TCriteria::OrderBy(std::unique_ptr<TSimpleProjection> projection, bool ascending) {
    return AddOrder(std::make_unique<TOrder>(std::move(projection), ascending));
}

TCriteria& TCriteria::ClearOrders() {
    FOrderItems.clear();
    return *this;
}

TCriteria& TCriteria::Take(int32_t maxRows) {
    // Paging and the flags below are written on the root, so setting them on a sub-criteria
    // changes the whole query.
    Root().FMaxRows = maxRows;
    return *this;
}

TCriteria& TCriteria::Skip(int32_t firstRow) {
    Root().FFirstRow = firstRow;
    return *this;
}

TCriteria& TCriteria::SetProjections(std::unique_ptr<TProjection> projection) {
    Root().FProjection = std::move(projection);
    return *this;
}

TSubCriteria& TCriteria::SubCriteria(std::string associationPath, TFetchMode fetchMode) {
    // The unique_ptr keeps the returned reference valid when later additions grow the list.
    FSubCriteriaList.push_back(std::make_unique<TSubCriteria>(*this, std::move(associationPath), "", fetchMode));
    return *FSubCriteriaList.back();
}

TCriteria& TCriteria::CreateAlias(std::string associationPath, std::string alias, TFetchMode fetchMode) {
    FSubCriteriaList.push_back(
        std::make_unique<TSubCriteria>(*this, std::move(associationPath), std::move(alias), fetchMode));
    // Unlike SubCriteria, this returns the parent rather than the new child.
    return *this;
}

TCriteria& TCriteria::Refreshing() {
    Root().FDoRefresh = true;
    return *this;
}

TCriteria& TCriteria::RemovingDuplicatedEntities() {
    Root().FRemoveDuplicatedEntities = true;
    return *this;
}

TCriteria& TCriteria::SetAutoDestroy(bool value) {
    Root().FAutoDestroy = value;
    return *this;
}

const std::string& TCriteria::Alias() const { return NoAlias; }

const TCriteria* TCriteria::FindByAlias(std::string_view alias) const {
    // Direct children are searched before any grandchild, so a match one level down wins over a
    // deeper one with the same alias.
    for (const auto& sub : FSubCriteriaList) {
        if (Base::SameText(sub->Alias(), alias)) {
            return sub.get();
        }
    }
    for (const auto& sub : FSubCriteriaList) {
        if (const TCriteria* found = sub->FindByAlias(alias)) {
            return found;
        }
    }
    return nullptr;
}

const TCriteria* TCriteria::FindByPath(std::string_view path) const {
    // Matches only direct children, by the path as given or with "F" in front:
    // FindByPath("Customer") also finds a child whose path is "FCustomer".
    std::string fieldPath = "F";
    fieldPath += path;
    for (const auto& sub : FSubCriteriaList) {
        if (Base::SameText(sub->GetPath(), path) || Base::SameText(sub->GetPath(), fieldPath)) {
            return sub.get();
        }
    }
    return nullptr;
}

void TCriteria::CopyInto(TCriteria& copy) const {
    for (const auto& c : FCriteria) {
        copy.FCriteria.push_back(c->Clone());
    }
    for (const auto& o : FOrderItems) {
        copy.FOrderItems.push_back(o->Clone());
    }
    for (const auto& sub : FSubCriteriaList) {
        // Each copied child is parented to the copy, so its Root() resolves within the new tree
        // rather than the old one.
        auto subCopy = std::make_unique<TSubCriteria>(copy, sub->FPath, sub->FAlias, sub->FFetchMode);
        sub->CopyInto(*subCopy);
        copy.FSubCriteriaList.push_back(std::move(subCopy));
    }
}

std::unique_ptr<TCriteria> TCriteria::Clone() const {
    const TCriteria& root = Root();
    // Built with new because this constructor is protected and std::make_unique cannot reach it.
    auto copy = std::unique_ptr<TCriteria>(new TCriteria(root.FClazz, *root.FExplorer, root.FManager));
    root.CopyInto(*copy);
    // Projection, paging and flags are copied from the root only, since CopyInto copies
    // conditions, orderings and children and leaves these out.
    copy->FProjection = root.FProjection != nullptr ? root.FProjection->Clone() : nullptr;
    copy->FMaxRows = root.FMaxRows;
    copy->FFirstRow = root.FFirstRow;
    copy->FRemoveDuplicatedEntities = root.FRemoveDuplicatedEntities;
    copy->FAutoDestroy = root.FAutoDestroy;
    copy->FStartDepth = root.FStartDepth;
    copy->FDoRefresh = root.FDoRefresh;
    return copy;
}

std::unique_ptr<ICriteriaCursor> TCriteria::Open(TCursorObjects objects) const {
    const TCriteria& root = Root();
    // Sub-criteria never have a manager, so the query always runs through the root's manager.
    if (root.FManager == nullptr) {
        throw EOrmInternalError("the criteria was not created by an object manager");
    }
    return root.FManager->OpenCursor(root, objects);
}

std::vector<Base::TObject*> TCriteria::ListObjects() const {
    // The default Managed cursor is used, so the fetched objects stay valid after the cursor is
    // destroyed.
    const auto cursor = Open();
    std::vector<Base::TObject*> list;
    while (cursor->Next()) {
        list.push_back(cursor->Fetch());
    }
    return list;
}

Base::TObject* TCriteria::UniqueObject() const {
    const std::vector<Base::TObject*> list = ListObjects();
    for (Base::TObject* object : list) {
        // Rows are compared by object identity: rows A, A give A, while rows A, B throw
        // EResultsNotUnique(2).
        if (object != list.front()) {
            throw EResultsNotUnique(static_cast<int64_t>(list.size()));
        }
    }
    return list.empty() ? nullptr : list.front();
}

std::vector<std::unique_ptr<TCriteriaResult>> TCriteria::ListValues() const {
    if (!HasProjection()) {
        throw ECriteriaNotProjection();
    }
    const auto cursor = Open();
    std::vector<std::unique_ptr<TCriteriaResult>> rows;
    while (cursor->Next()) {
        rows.push_back(cursor->FetchValues());
    }
    return rows;
}

std::unique_ptr<TCriteriaResult> TCriteria::UniqueValue() const {
    auto rows = ListValues();
    // Unlike UniqueObject, repeated identical rows are not folded together; any second row throws.
    if (rows.size() > 1) {
        throw EResultsNotUnique(static_cast<int64_t>(rows.size()));
    }
    return rows.empty() ? nullptr : std::move(rows.front());
}

std::pair<const TCriteria*, std::string_view> TCriteria::ResolveProperty(std::string_view propName) const {
    // Splits at the first dot only: "a.b.c" gives alias "a" and name "b.c". The alias is looked up
    // in this subtree first, then across the whole tree from the root.
    const size_t dot = propName.find('.');
    if (dot == std::string_view::npos) {
        return {this, propName};
    }
    const std::string_view alias = propName.substr(0, dot);
    const TCriteria* owner = FindByAlias(alias);
    if (owner == nullptr) {
        owner = Root().FindByAlias(alias);
    }
    if (owner == nullptr) {
        throw EAliasNotFound(std::string(alias));
    }
    return {owner, propName.substr(dot + 1)};
}

const TColumn& TCriteria::PropertyColumn(std::string_view propName) const {
    const auto [owner, name] = ResolveProperty(propName);
    if (owner->Clazz() == nullptr) {
        // Only association paths have sub-criteria, and no mapped class has associations.
        throw EPropertyNotFound(std::string(propName), Root().Clazz()->Name);
    }
    return Explorer().GetColumnByPropertyName(*owner->Clazz(), name);
}

void TCriteria::CollectConditions(TSqlContext& context, bool grouped, size_t& count, std::string& sql) const {
    for (const auto& condition : FCriteria) {
        if (condition->InvolvesGroupOrAggregate() == grouped) {
            // The counter is shared across the recursion, so " AND " separates any two conditions
            // wherever they sit in the tree.
            if (count++ > 0) {
                sql += " AND \r\n";
            }
            condition->AppendSql(*this, context, sql);
        }
    }
    for (const auto& sub : FSubCriteriaList) {
        sub->CollectConditions(context, grouped, count, sql);
    }
}

bool TCriteria::AppendShape(TSqlKey& key) const {
    // Only a flat root criteria has a shape; anything else yields false so the caller builds the
    // text in full.
    if (&Root() != this || HasProjection() || !FOrderItems.empty() || !FSubCriteriaList.empty()) {
        return false;
    }
    for (const auto& condition : FCriteria) {
        if (!condition->AppendShape(key)) {
            return false;
        }
    }
    key += ';';
    // The raw bytes of both paging values are appended after the ';', so criteria with the same
    // conditions but different paging get different keys.
    key += std::string_view(reinterpret_cast<const char*>(&FFirstRow), sizeof FFirstRow);
    key += std::string_view(reinterpret_cast<const char*>(&FMaxRows), sizeof FMaxRows);
    return true;
}

void TCriteria::AddParams(TSqlContext& context) const {
    // Only this level's conditions are visited, which is enough because AppendShape accepts only
    // criteria without sub-criteria.
    for (const auto& condition : FCriteria) {
        condition->AddParams(*this, context);
    }
}

std::string TCriteria::GetWhereStatement(TSqlContext& context) const {
    std::string sql;
    size_t count = 0;
    // WHERE receives the conditions that involve no grouping or aggregate; HAVING below receives
    // the rest.
    CollectConditions(context, false, count, sql);
    return sql;
}

std::string TCriteria::GetHavingStatement(TSqlContext& context) const {
    std::string sql;
    size_t count = 0;
    CollectConditions(context, true, count, sql);
    return sql;
}

std::string TCriteria::GetOrderByStatement(TSqlContext& context) const {
    std::vector<std::string> texts;
    for (const auto& order : FOrderItems) {
        texts.push_back(order->BuildSql(*this, context));
    }
    return Join(texts, ", \r\n");
}

std::string TCriteria::GetSelectFromProjections(TSqlContext& context) const {
    // Without a projection the select list is empty.
    int index = 0;
    return HasProjection() ? Projection()->BuildSql(*this, context, index, true) : std::string();
}

std::string TCriteria::GetGroupByStatement(TSqlContext& context) const {
    // GROUP BY text is produced only when a projection exists and reports itself as grouped.
    return HasProjection() && Projection()->IsGrouped() ? Projection()->GetGroupBySql(*this, context) : std::string();
}

// The explorer is the parent's; the class stays null and the manager absent.
TSubCriteria::TSubCriteria(TCriteria& parent, std::string path, std::string alias, TFetchMode fetchMode)
    : TCriteria(nullptr, parent.Explorer(), nullptr),
      FParent(&parent),
      FPath(std::move(path)),
      FAlias(std::move(alias)),
      FFetchMode(fetchMode) {}

}  // namespace Orm
