/*
 * Builds and serves the mapping metadata of one ORM model, and moves entity member values to and
 * from database values. The constructor maps every registered class carrying an Entity attribute,
 * but only for the model named Default. It stores each built TMetaEntity in tables that are later
 * read without a lock; any other class is built on first request, under a shared mutex, into
 * FEntities, FMemberColumns and FStateMembers. A child's column lists start with its parent's, and
 * TColumnValues snapshots follow that DBColumns order for change detection.
 * TMappingExplorerManager keeps one explorer per lower-cased model name and publishes the Default
 * one through an atomic pointer.
 */
#include "Orm.Mapping.Explorer.h"

#include <algorithm>

#include "Base.Text.h"
#include "Orm.Mapping.Exceptions.h"
#include "Orm.Mapping.Values.h"

namespace Orm {

using Base::TObject;
using Base::TRttiClass;
using Base::TValue;

namespace {

// Returned by reference when a class has no metadata; being static, the reference stays valid for
// the caller.
const std::vector<const TColumn*> NoColumns;

// State columns hold values from the entity's own members. Foreign-key and discriminator columns
// are left out of snapshots, comparisons and namesake chains.
bool IsStateColumn(const TColumn& column) { return !column.IsForeign && !column.IsDiscriminator; }

// Base address handed to Member().Address so that a Nullable member's storage can be found inside
// the entity.
void* OwnerAddress(TObject& entity) { return static_cast<void*>(&entity); }

// For each state column, gives the index of the nearest earlier state column with exactly the same
// name, or NoNamesake. For example, names [A, B, A, A] give [No, No, 0, 2]. This forms the
// backward chain that NamesakeRemembered walks.
std::vector<size_t> EarlierNamesakes(const std::vector<const TColumn*>& columns) {
    std::vector<size_t> namesakes(columns.size(), TMetaEntity::NoNamesake);
    for (size_t i = 0; i < columns.size(); ++i) {
        // IsStateColumn is tested first, so a non-state column never searches. `j-- > 0` tests
        // before it decrements, so the body sees i-1 down to 0. The name match is case-sensitive,
        // unlike the SameText lookups below.
        for (size_t j = i; IsStateColumn(*columns[i]) && j-- > 0;) {
            if (IsStateColumn(*columns[j]) && columns[j]->Name == columns[i]->Name) {
                namesakes[i] = j;
                break;
            }
        }
    }
    return namesakes;
}

// Only a TBytes holding no elements qualifies; every other value passes through unchanged.
bool IsEmptyBytes(const TValue& value) { return value.Is<Base::TBytes>() && value.As<Base::TBytes>().empty(); }

// Single-valued id helpers need exactly one column; any other count throws EOrmInternalError.
const TColumn& OnlyColumn(const TMetaId& id) {
    if (id.Columns.size() != 1) {
        throw EOrmInternalError("composite identifiers are not supported");
    }
    return *id.Columns.front();
}

// Whether an earlier column of the same name already holds the state of column `i`.
bool NamesakeRemembered(const TMetaEntity& entity, const TColumnValues& values, size_t i) {
    // Walks the chain built by EarlierNamesakes and stops at the first earlier position that
    // already has a value. This relies on lower indices being settled first.
    for (size_t j = entity.EarlierNamesakes[i]; j != TMetaEntity::NoNamesake; j = entity.EarlierNamesakes[j]) {
        if (values[j]) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Only a null class is rejected here; nothing else is recorded.
void DeclareEntityClass(const TRttiClass* clazz) {
    if (clazz == nullptr) {
        throw Base::Exception("Ostrel Orm entity registration failed - class is nil");
    }
}

// Only a model named Default (compared without case) discovers classes. Any other name keeps an
// empty hierarchy, so IsMapped is false for every class there.
TMappingExplorer::TMappingExplorer(std::string modelName, const TGlobalConfigs& configs)
    : FModelName(std::move(modelName)), FStrategy(configs) {
    // No model declarations exist: every entity belongs to the model "Default" only.
    if (Base::SameText(FModelName, "Default")) {
        // Keeps registry order, which sets the order of FHierarchy and of the scanned tables.
        for (const TRttiClass* clazz : Base::TRttiRegistry::Instance().Classes()) {
            if (IsEntity(*clazz)) {
                FHierarchy.push_back(clazz);
            }
        }
    }
    // The exclusive lock covers the whole loop because BuildEntityLocked writes FEntities and
    // FMemberColumns. FReady and the scanned vectors are written only here, which is why GetEntity
    // and ClassOf read them without locking.
    std::unique_lock lock(FLock);
    for (const TRttiClass* clazz : FHierarchy) {
        FClassesByType.emplace(clazz->Type, clazz);
        // The scanned vectors are filled only when the whole hierarchy has at most
        // MaxScannedClasses (8) classes. With 9 classes none is added, and lookups use the hash
        // maps instead.
        if (FHierarchy.size() <= MaxScannedClasses) {
            FScannedClasses.emplace_back(clazz->Type, clazz);
        }
        // A class whose mapping throws stays out of FReady, and its partial FEntities entry is
        // erased, so GetEntity rebuilds it and raises the error on first use.
        try {
            const TMetaEntity* entity = BuildEntityLocked(*clazz);
            FReady.emplace(clazz, entity);
            if (FHierarchy.size() <= MaxScannedClasses) {
                FScannedEntities.emplace_back(clazz, entity);
            }
        } catch (const Base::Exception&) {
            // A mapping mistake is reported when the class is first used.
        }
    }
}

// Goes through the manager singleton, which creates the Default explorer on its first call.
TMappingExplorer& TMappingExplorer::Default() { return TMappingExplorerManager::Instance().Default(); }

bool TMappingExplorer::IsEntity(const TRttiClass& clazz) {
    return Base::FindAttribute(clazz.Attributes, "Entity") != nullptr;
}

// Linear search by pointer identity over FHierarchy.
bool TMappingExplorer::IsMapped(const TRttiClass& clazz) const {
    for (const TRttiClass* c : FHierarchy) {
        if (c == &clazz) {
            return true;
        }
    }
    return false;
}

// A null class is reported under the name "nil".
void TMappingExplorer::CheckValidEntity(const TRttiClass* clazz) const {
    if (clazz == nullptr || !IsMapped(*clazz)) {
        throw EInvalidEntity(clazz != nullptr ? clazz->Name : "nil");
    }
}

// Searched in three tiers: the small scanned vector, the hash map, then the global registry.
// typeid gives the object's dynamic type, so a subclass instance resolves to its own class; the
// registry fallback covers classes outside FHierarchy.
const TRttiClass& TMappingExplorer::ClassOf(const TObject& entity) const {
    const std::type_index type(typeid(entity));
    for (const auto& [scanned, clazz] : FScannedClasses) {
        if (scanned == type) {
            return *clazz;
        }
    }
    const auto known = FClassesByType.find(type);
    if (known != FClassesByType.end()) {
        return *known->second;
    }
    const TRttiClass* clazz = Base::TRttiRegistry::Instance().ClassOf(entity);
    if (clazz == nullptr) {
        throw EInvalidEntity(typeid(entity).name());
    }
    return *clazz;
}

// A class without a factory cannot be instantiated and raises EInvalidEntity.
std::unique_ptr<TObject> TMappingExplorer::CreateObject(const TRttiClass& clazz) const {
    if (!clazz.Create) {
        throw EInvalidEntity(clazz.Name);
    }
    return clazz.Create();
}

// Tries three tiers in turn: the constructor's lock-free tables, then FEntities under a shared
// lock, then a build under the exclusive lock. Returns nullptr for null or for a class without the
// Entity attribute; a failing build throws on every call.
const TMetaEntity* TMappingExplorer::GetEntity(const TRttiClass* clazz) const {
    for (const auto& [scanned, entity] : FScannedEntities) {
        if (scanned == clazz) {
            return entity;
        }
    }
    const auto ready = FReady.find(clazz);
    if (ready != FReady.end()) {
        return ready->second;
    }
    if (clazz == nullptr || !IsEntity(*clazz)) {
        return nullptr;
    }
    {
        std::shared_lock lock(FLock);
        const auto found = FEntities.find(clazz);
        if (found != FEntities.end()) {
            return found->second.get();
        }
    }
    // Another thread may build the same entity between the two locks; BuildEntityLocked checks
    // FEntities again, so the entity is built only once.
    std::unique_lock lock(FLock);
    return BuildEntityLocked(*clazz);
}

// The caller must hold FLock exclusively. Parent entities are built recursively from
// FillEntityLocked under the same lock.
const TMetaEntity* TMappingExplorer::BuildEntityLocked(const TRttiClass& clazz) const {
    const auto found = FEntities.find(&clazz);
    if (found != FEntities.end()) {
        return found->second.get();
    }
    // Stored before it is filled, so that a request for it while it is built finds it.
    auto& entity = FEntities[&clazz];
    entity = std::make_unique<TMetaEntity>();
    try {
        FillEntityLocked(clazz, *entity);
    } catch (...) {
        // Removes only this class's entry; parents built successfully while filling it stay
        // cached. The exception is rethrown to the caller.
        FEntities.erase(&clazz);
        throw;
    }
    return FEntities[&clazz].get();
}

// Fills the entity in this order: name, parent, table, id, sequence, columns, namesake chain. The
// parent comes early because its Id and AllColumns are copied further down.
void TMappingExplorer::FillEntityLocked(const TRttiClass& clazz, TMetaEntity& entity) const {
    entity.Name = clazz.QualifiedName();
    entity.Clazz = &clazz;
    const TRttiClass* parent = clazz.Parent();
    if (parent != nullptr && IsEntity(*parent)) {
        entity.Parent = BuildEntityLocked(*parent);
    }
    // The table is optional; HasTable and GetTable test whether it is present.
    entity.Table = FStrategy.LoadTable(clazz);

    const std::vector<TIdDeclaration> ids = FStrategy.LoadIdDeclarations(clazz);
    if (!ids.empty()) {
        entity.Id = std::make_unique<TMetaId>();
        // A second Id declaration makes the identifier composite and user-assigned.
        entity.Id->Generator = ids.size() == 1 ? ids.front().Generator : TIdGenerator::None;
        for (const TIdDeclaration& id : ids) {
            // A field is preferred over a property of the same name.
            const Base::TRttiField* member = clazz.FindField(id.MemberName);
            if (member == nullptr) {
                member = clazz.FindProperty(id.MemberName);
            }
            if (member == nullptr) {
                throw EOrmBaseException(
                    Base::Format("Member \"%s\" not found on class \"%s\".", {id.MemberName, clazz.Name}));
            }
            // These are the member's cached TColumn pointers, so the same objects appear in both
            // Id->Columns and DeclaredColumns.
            const auto& columns = MemberColumnsLocked(clazz, *member);
            if (columns.empty()) {
                // An id member that maps to no column cannot identify rows.
                throw EInvalidIdMemberName(id.MemberName, clazz.Name);
            }
            entity.Id->Columns.insert(entity.Id->Columns.end(), columns.begin(), columns.end());
            entity.Id->Members.push_back(std::make_unique<TRttiOptimization>(*member));
        }
    } else if (entity.Parent != nullptr && entity.Parent->Id != nullptr) {
        const TMetaId& inherited = *entity.Parent->Id;
        entity.Id = std::make_unique<TMetaId>();
        entity.Id->Columns = inherited.Columns;
        entity.Id->Generator = inherited.Generator;
        entity.Id->UnsavedValue = inherited.UnsavedValue;
        for (const auto& member : inherited.Members) {
            entity.Id->Members.push_back(std::make_unique<TRttiOptimization>(member->Member()));
        }
    }
    // The sequence is read per class, not inherited here; GetSequence walks parents when asked to.
    entity.Sequence = FStrategy.LoadSequence(clazz);

    // Both lists start from the parent's AllColumns. For example, parent [Id, Name] and child
    // declaring [Extra] give [Id, Name, Extra] for both.
    if (entity.Parent != nullptr) {
        entity.AllColumns = entity.Parent->AllColumns;
        entity.DBColumns = entity.Parent->AllColumns;
    }
    // Fields come before properties, each in RTTI order; members with no column mapping add
    // nothing.
    for (const auto* members : {&clazz.Fields, &clazz.Properties}) {
        for (const Base::TRttiField& member : *members) {
            const auto& columns = MemberColumnsLocked(clazz, member);
            entity.DeclaredColumns.insert(entity.DeclaredColumns.end(), columns.begin(), columns.end());
        }
    }
    entity.AllColumns.insert(entity.AllColumns.end(), entity.DeclaredColumns.begin(), entity.DeclaredColumns.end());
    entity.DBColumns.insert(entity.DBColumns.end(), entity.DeclaredColumns.begin(), entity.DeclaredColumns.end());
    // Computed over DBColumns, the order that TColumnValues snapshots follow.
    entity.EarlierNamesakes = EarlierNamesakes(entity.DBColumns);
}

// The strategy is asked once per RTTI member. Owned holds the TColumn objects and Columns the
// non-owning view handed out. Entries are never erased and std::map nodes do not move, so returned
// references last as long as the explorer. The caller must hold FLock exclusively.
const std::vector<const TColumn*>& TMappingExplorer::MemberColumnsLocked(const TRttiClass& clazz,
                                                                         const Base::TRttiField& member) const {
    const auto found = FMemberColumns.find(&member);
    if (found != FMemberColumns.end()) {
        return found->second.Columns;
    }
    TMemberColumns loaded;
    loaded.Owned = FStrategy.LoadColumnsFromMember(clazz, member);
    for (const auto& column : loaded.Owned) {
        loaded.Columns.push_back(column.get());
    }
    return FMemberColumns.emplace(&member, std::move(loaded)).first->second.Columns;
}

// When a member carries both attributes, the flags come from Association's arguments, while kind
// and target follow ManyValuedAssociation.
std::optional<TAssociation> TMappingExplorer::FindAssociationByMember(const TRttiClass& clazz,
                                                                      const Base::TRttiField& member) {
    const Base::TRttiAttribute* single = Base::FindAttribute(member.Attributes, "Association");
    const Base::TRttiAttribute* many = Base::FindAttribute(member.Attributes, "ManyValuedAssociation");
    const Base::TRttiAttribute* declared = single != nullptr ? single : many;
    // A member with no association attribute, or no type information, has no association; this is
    // not an error.
    if (declared == nullptr || member.Type == nullptr) {
        return std::nullopt;
    }
    // For a many-valued member the target is the element type of the list.
    const Base::TRttiType* target = many != nullptr ? member.Type->ItemType : member.Type;
    if (target == nullptr || !target->ClassType) {
        throw EInvalidAssociation(clazz.Name, member.Name);
    }
    TAssociation association;
    association.Kind = many != nullptr ? TAssociationKind::ManyValued : TAssociationKind::SingleValued;
    // The first argument is a bit set indexed by TAssociationProp. Without arguments, neither
    // Required nor Lazy is set.
    const int32_t bits = declared->Args.empty() ? 0 : Base::ValueTo<int32_t>(declared->Args[0]);
    association.Required = (bits & (1 << static_cast<int>(TAssociationProp::Required))) != 0;
    association.Lazy = (bits & (1 << static_cast<int>(TAssociationProp::Lazy))) != 0;
    association.Member = &member;
    // The target must be a registered RTTI class; otherwise EInvalidAssociation is raised.
    association.Target = Base::TRttiRegistry::Instance().FindClass(*target->ClassType);
    if (association.Target == nullptr) {
        throw EInvalidAssociation(clazz.Name, member.Name);
    }
    return association;
}

const std::vector<const TColumn*>& TMappingExplorer::GetColumnsFromMember(const TRttiClass& clazz,
                                                                          const Base::TRttiField& member) const {
    // Exclusive, not shared, because a cache miss inserts into FMemberColumns.
    std::unique_lock lock(FLock);
    return MemberColumnsLocked(clazz, member);
}

// Throws EMappingNotFound for null, for a non-entity class, or for an entity without a table.
const TMetaTable& TMappingExplorer::GetTable(const TRttiClass* clazz) const {
    const TMetaEntity* entity = GetEntity(clazz);
    if (entity == nullptr || !entity->Table) {
        throw EMappingNotFound("Table", clazz != nullptr ? clazz->Name : "\"nil\"");
    }
    return *entity->Table;
}

bool TMappingExplorer::HasTable(const TRttiClass* clazz) const {
    const TMetaEntity* entity = GetEntity(clazz);
    return entity != nullptr && entity->Table.has_value();
}

// Throws EMappingNotFound when the class has no own or inherited id.
const TMetaId& TMappingExplorer::GetId(const TRttiClass* clazz) const {
    const TMetaEntity* entity = GetEntity(clazz);
    if (entity == nullptr || entity->Id == nullptr) {
        throw EMappingNotFound("Id", clazz != nullptr ? clazz->Name : "\"nil\"");
    }
    return *entity->Id;
}

const std::vector<const TColumn*>& TMappingExplorer::GetIdColumns(const TRttiClass& clazz) const {
    return GetId(&clazz).Columns;
}

// With includeSuperClasses, only the root entity's sequence is used. For a chain C→B→A, that is
// A's sequence or none, even if C declares one. Without it, only the class's own sequence counts.
const TSequence* TMappingExplorer::GetSequence(const TRttiClass& clazz, bool includeSuperClasses) const {
    const TMetaEntity* entity = GetEntity(&clazz);
    while (includeSuperClasses && entity != nullptr && entity->Parent != nullptr) {
        entity = entity->Parent;
    }
    return entity != nullptr && entity->Sequence ? &*entity->Sequence : nullptr;
}

bool TMappingExplorer::HasSequence(const TRttiClass& clazz, bool includeSuperClasses) const {
    return GetSequence(clazz, includeSuperClasses) != nullptr;
}

// includeInheritance takes precedence and gives DBColumns, then includeParents gives AllColumns,
// else DeclaredColumns. As FillEntityLocked builds them, DBColumns and AllColumns hold the same
// columns.
const std::vector<const TColumn*>& TMappingExplorer::GetColumns(const TRttiClass& clazz, bool includeParents,
                                                                bool includeInheritance) const {
    const TMetaEntity* entity = GetEntity(&clazz);
    if (entity == nullptr) {
        return NoColumns;
    }
    return includeInheritance ? entity->DBColumns : includeParents ? entity->AllColumns : entity->DeclaredColumns;
}

// The first pass matches any member name without case. The second pass matches only fields named
// "F" plus the property name, so "Name" finds property Name, otherwise field FName.
const TColumn* TMappingExplorer::FindColumnByPropertyName(const TRttiClass& clazz, std::string_view propName) const {
    const auto& columns = GetColumns(clazz, true, false);
    for (const TColumn* column : columns) {
        if (Base::SameText(column->Optimization->MemberName(), propName)) {
            return column;
        }
    }
    std::string fieldName = "F";
    fieldName += propName;
    for (const TColumn* column : columns) {
        if (column->Optimization->MemberKind() == Base::TMemberKind::Field &&
            Base::SameText(column->Optimization->MemberName(), fieldName)) {
            return column;
        }
    }
    return nullptr;
}

const TColumn& TMappingExplorer::GetColumnByPropertyName(const TRttiClass& clazz, std::string_view propName) const {
    const TColumn* column = FindColumnByPropertyName(clazz, propName);
    if (column == nullptr) {
        throw EPropertyNotFound(std::string(propName), clazz.Name);
    }
    return *column;
}

// The first case-insensitive match in DBColumns order wins, so a parent's column is found before a
// child's namesake.
const TColumn* TMappingExplorer::FindColumnByName(const TRttiClass& clazz, std::string_view columnName) const {
    for (const TColumn* column : GetColumns(clazz, true, true)) {
        if (Base::SameText(column->Name, columnName)) {
            return column;
        }
    }
    return nullptr;
}

const TColumn& TMappingExplorer::GetColumnByName(const TRttiClass& clazz, std::string_view columnName) const {
    const TColumn* column = FindColumnByName(clazz, columnName);
    if (column == nullptr) {
        throw EColumnNotFound(std::string(columnName), clazz.Name);
    }
    return *column;
}

// Cached per (class, includeParents, includeInheritance). The list is built outside the lock, so
// two threads may both compute it; emplace keeps the first result and drops the second.
const std::vector<const TRttiOptimization*>& TMappingExplorer::GetClassStateMembers(const TRttiClass& clazz,
                                                                                    bool includeParents,
                                                                                    bool includeInheritance) const {
    const TStateKey key{&clazz, includeParents, includeInheritance};
    {
        std::shared_lock lock(FLock);
        const auto found = FStateMembers.find(key);
        if (found != FStateMembers.end()) {
            return found->second;
        }
    }
    std::vector<const TRttiOptimization*> members;
    for (const TColumn* column : GetColumns(clazz, includeParents, includeInheritance)) {
        // Discriminator columns carry no member state; foreign columns are kept.
        if (column->IsDiscriminator) {
            continue;
        }
        // Deduplicates by RTTI member identity, so a member mapped to several columns appears
        // once.
        bool known = false;
        for (const TRttiOptimization* m : members) {
            known = known || &m->Member() == &column->Optimization->Member();
        }
        if (!known) {
            members.push_back(column->Optimization.get());
        }
    }
    std::unique_lock lock(FLock);
    return FStateMembers.emplace(key, std::move(members)).first->second;
}

// A plain member is read through RTTI. For a Nullable, the HasValue flag is read first; false
// gives an empty TValue, otherwise the inner value.
TValue TMappingExplorer::GetMemberValue(TObject& entity, const TRttiOptimization& member) {
    if (!member.IsNullable()) {
        return member.Member().GetValue(entity);
    }
    void* nullable = member.Member().Address(OwnerAddress(entity));
    if (!member.NullableHasValueField()->GetValue(nullable).As<bool>()) {
        return {};
    }
    return member.NullableValueField()->GetValue(nullable);
}

// An empty value leaves the Nullable's inner value untouched and only clears its flag. Otherwise
// the inner value is written before the flag is set.
void TMappingExplorer::SetMemberValue(TObject& entity, const TRttiOptimization& member, const TValue& value) {
    if (!member.IsNullable()) {
        member.Member().SetValue(entity, value);
        return;
    }
    void* nullable = member.Member().Address(OwnerAddress(entity));
    if (!value.IsEmpty()) {
        member.NullableValueField()->SetValue(nullable, value);
    }
    member.NullableHasValueField()->SetValue(nullable, !value.IsEmpty());
}

// The only change made is turning empty bytes into an empty value; the member is not consulted.
TValue TMappingExplorer::ValueToVariant(TValue value, const TRttiOptimization&) {
    if (IsEmptyBytes(value)) {
        return {};
    }
    return value;
}

TValue TMappingExplorer::VariantToValue(TValue value, const TRttiOptimization& member) {
    std::optional<TValue> converted = MemberConversion(value, member);
    return converted ? std::move(*converted) : value;
}

// Applies only to members whose real type is Int64 or Cardinal, and only to non-empty values. A
// string is never converted here, even when ConvertLike could parse it, so "12" stays a string.
std::optional<TValue> TMappingExplorer::MemberConversion(const TValue& value, const TRttiOptimization& member) {
    const Base::TTypeKind kind = member.RealType().Kind;
    if ((kind == Base::TTypeKind::Int64 || kind == Base::TTypeKind::Cardinal) && !value.IsEmpty()) {
        // A whole number arriving as another numeric kind is taken as the 64-bit integer.
        auto number = ConvertLike(value, TValue(int64_t{0}));
        if (number && !value.Is<std::string>()) {
            return number;
        }
    }
    return std::nullopt;
}

// As ValueToVariant of the member's value: read for every column written and every
// snapshot taken, the value is looked at where it is rather than moved in and out.
TValue TMappingExplorer::GetColumnDbValue(TObject& entity, const TColumn& column) const {
    TValue value = GetMemberValue(entity, *column.Optimization);
    if (IsEmptyBytes(value)) {
        value = TValue();
    }
    return value;
}

// Any std::exception from the conversion or the RTTI write is rethrown as EDBToObjectConvertFail,
// naming the class, column, member and value; other exception types pass through.
void TMappingExplorer::SetColumnDbValue(TObject& entity, const TColumn& column, const TValue& value) const {
    try {
        // Every column of every row read comes through here: a value the member takes as it
        // is goes in without a copy.
        const std::optional<TValue> converted = MemberConversion(value, *column.Optimization);
        SetMemberValue(entity, *column.Optimization, converted ? *converted : value);
    } catch (const std::exception&) {
        throw EDBToObjectConvertFail(column.DeclaringClass->Name, column.Name, column.Optimization->MemberName(),
                                     value);
    }
}

void TMappingExplorer::GetColumnValues(TObject& entity, TColumnValues& values, std::string_view memberName) const {
    // Cleared first, so every position is read from the entity again.
    values.clear();
    FillColumnValues(entity, values, memberName);
}

void TMappingExplorer::CompleteColumnValues(TObject& entity, TColumnValues& values) const {
    FillColumnValues(entity, values, {});
}

// values is resized to the length of DBColumns. For columns [Id, Code, Code] and no member name,
// positions 0 and 1 are read and 2 is reset, because 1 already holds Code's value.
void TMappingExplorer::FillColumnValues(TObject& entity, TColumnValues& values, std::string_view memberName) const {
    const TMetaEntity* meta = GetEntity(&ClassOf(entity));
    const std::vector<const TColumn*>& columns = meta != nullptr ? meta->DBColumns : NoColumns;
    values.resize(columns.size());
    for (size_t i = 0; i < columns.size(); ++i) {
        const TColumn& column = *columns[i];
        // NamesakeRemembered looks only at lower indices, which this ascending loop has already
        // settled.
        if (!IsStateColumn(column) || NamesakeRemembered(*meta, values, i) ||
            (!memberName.empty() && !Base::SameText(column.Optimization->MemberName(), memberName))) {
            values[i].reset();
        } else if (!values[i]) {
            values[i] = GetColumnDbValue(entity, column);
        }
    }
}

// Compares exact type identity: an int32 value offered to an int64 member does not hold as is.
bool TMappingExplorer::HoldsAsIs(const TRttiOptimization& member, const TValue& value) {
    if (value.IsEmpty()) {
        return member.IsNullable();
    }
    // The scalar types store what they are given and read it back; empty bytes read as Null.
    const Base::TRttiType* stored = member.IsNullable() ? member.NullableValueField()->Type : &member.MemberType();
    return (value.Is<int32_t>() && stored == &Base::TypeOf<int32_t>()) ||
           (value.Is<int64_t>() && stored == &Base::TypeOf<int64_t>()) ||
           (value.Is<double>() && stored == &Base::TypeOf<double>()) ||
           (value.Is<bool>() && stored == &Base::TypeOf<bool>()) ||
           (value.Is<std::string>() && stored == &Base::TypeOf<std::string>()) ||
           (value.Is<Base::TDateTime>() && stored == &Base::TypeOf<Base::TDateTime>());
}

// Gives the first position holding a value whose column name matches exactly. The loop stops at
// the shorter of the two lists, so a short snapshot is read only within its own length.
const TValue* TMappingExplorer::RememberedUnder(const std::vector<const TColumn*>& columns, const TColumnValues& values,
                                                const std::string& name) {
    for (size_t i = 0; i < std::min(columns.size(), values.size()); ++i) {
        if (values[i] && columns[i]->Name == name) {
            return &*values[i];
        }
    }
    return nullptr;
}

TMemberValues TMappingExplorer::GetMemberValues(TObject& entity) const {
    TMemberValues values;
    // One pair per state member, in GetClassStateMembers order; Nullable members give their inner
    // value or empty.
    for (const TRttiOptimization* member : GetClassStateMembers(ClassOf(entity), true, true)) {
        values.emplace_back(member, GetMemberValue(entity, *member));
    }
    return values;
}

const TColumn& TMappingExplorer::SingleIdColumn(const TRttiClass& clazz) const { return OnlyColumn(GetId(&clazz)); }

// Read through the single id column, so empty bytes come back as an empty value.
TValue TMappingExplorer::GetIdValue(TObject& entity) const {
    return GetColumnDbValue(entity, SingleIdColumn(ClassOf(entity)));
}

void TMappingExplorer::SetIdValue(TObject& entity, const TValue& idValue) const {
    SetColumnDbValue(entity, SingleIdColumn(ClassOf(entity)), idValue);
}

bool TMappingExplorer::HasIdValue(TObject& entity) const {
    const TRttiClass& clazz = ClassOf(entity);
    return !IsIdNull(clazz, GetColumnDbValue(entity, SingleIdColumn(clazz)));
}

// An empty value is always null. For example, an integer key with no unsaved value is null at 0
// and set at 5, without any conversion.
bool TMappingExplorer::IsIdNull(const TRttiClass& clazz, const TValue& idValue) const {
    if (idValue.IsEmpty()) {
        return true;
    }
    const TMetaId& id = GetId(&clazz);
    const TColumn& column = OnlyColumn(id);
    const TValue& unsaved = id.UnsavedValue;
    // The usual case, a whole-number key with no declared unsaved value, needs no conversion.
    const std::optional<int64_t> whole = WholeNumber(idValue);
    if (unsaved.IsEmpty() && whole &&
        (column.FieldType == ftSmallint || column.FieldType == ftInteger || column.FieldType == ftWord ||
         column.FieldType == ftLargeint || column.FieldType == ftAutoInc)) {
        return *whole == 0;
    }
    // The exception is only built when a conversion actually fails.
    const auto convertFail = [&] {
        return EIdValueConvertFail(clazz.Name, column.Name, column.Optimization->MemberName(), idValue);
    };
    switch (column.FieldType) {
        case ftString:
        case ftWideString:
        case ftFixedChar:
        // Text columns compare the text forms of the id and of the unsaved value.
        case ftFixedWideChar: return ValueText(idValue) == ValueText(unsaved);
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftLargeint:
        case ftAutoInc:
        case ftFloat:
        case ftCurrency:
        case ftBCD:
        case ftFMTBcd: {
            // The id is converted as a double and the unsaved value as an int64, or 0.0 when none
            // is declared; either failure throws.
            const auto number = ConvertLike(idValue, TValue(0.0));
            const auto unsavedNumber = unsaved.IsEmpty() ? TValue(0.0) : ConvertLike(unsaved, TValue(int64_t{0}));
            if (!number || !unsavedNumber) {
                throw convertFail();
            }
            return SameValue(*number, *unsavedNumber);
        }
        case ftDate:
        case ftTime:
        case ftDateTime:
        case ftTimeStamp: {
            // Date and time ids accept date or numeric values only; they are null when equal to
            // 0.0, and the unsaved value is not consulted.
            if (!idValue.Is<Base::TDateTime>() && !idValue.Is<double>() && !idValue.Is<int32_t>() &&
                !idValue.Is<int64_t>()) {
                throw convertFail();
            }
            return SameValue(idValue, TValue(0.0));
        }
        case ftGuid: {
            // A value with no text form counts as set.
            const auto text = ValueText(idValue);
            return text && (text->empty() || *text == "{00000000-0000-0000-0000-000000000000}");
        }
        // Any other field type cannot hold an id and raises EInvalidIdType.
        default: throw EInvalidIdType(clazz.Name);
    }
}

// Reads both objects through the original's column metadata, so dirtyObj is expected to be of that
// class. Member values are compared directly, not database values.
bool TMappingExplorer::ObjectChanged(TObject& originalObj, TObject& dirtyObj) const {
    for (const TColumn* column : GetColumns(ClassOf(originalObj), true, true)) {
        if (IsStateColumn(*column) && !SameValue(GetMemberValue(originalObj, *column->Optimization),
                                                 GetMemberValue(dirtyObj, *column->Optimization))) {
            return true;
        }
    }
    return false;
}

// Lists names in DBColumns order. A position without its own remembered value borrows a
// namesake's. A column with no value remembered under its name, such as a foreign or discriminator
// column, is always listed.
void TMappingExplorer::UpdateChangedColumns(TObject& entity, const TColumnValues& oldValues,
                                            std::vector<std::string>& changedColumns) const {
    changedColumns.clear();
    const std::vector<const TColumn*>& columns = GetColumns(ClassOf(entity), true, true);
    for (size_t i = 0; i < columns.size(); ++i) {
        const TColumn& column = *columns[i];
        // A column sharing its name with another compares with the value kept for both.
        const TValue* old =
            i < oldValues.size() && oldValues[i] ? &*oldValues[i] : RememberedUnder(columns, oldValues, column.Name);
        if (old == nullptr || !SameValue(*old, GetColumnDbValue(entity, column))) {
            changedColumns.push_back(column.Name);
        }
    }
}

// Copies each state member once, including a Nullable's presence flag.
void TMappingExplorer::CopyFieldValues(TObject& fromObj, TObject& toObj) const {
    for (const TRttiOptimization* member : GetClassStateMembers(ClassOf(fromObj), true, true)) {
        SetMemberValue(toObj, *member, GetMemberValue(fromObj, *member));
    }
}

// Built once on first call, as C++ guarantees for function-local statics.
TMappingExplorerManager& TMappingExplorerManager::Instance() {
    static TMappingExplorerManager manager;
    return manager;
}

// The key is lower-cased, so "Default" and "DEFAULT" share one entry, and the explorer keeps the
// spelling of the first request. It is built under the manager lock, so the class scan runs once
// per model.
TMappingExplorer& TMappingExplorerManager::Get(std::string_view modelName) {
    const std::string key = Base::LowerCase(modelName);
    std::lock_guard lock(FLock);
    auto& explorer = FExplorers[key];
    if (explorer == nullptr) {
        explorer = std::make_unique<TMappingExplorer>(std::string(modelName));
        Entered(key, explorer.get());
    }
    return *explorer;
}

TMappingExplorer& TMappingExplorerManager::Default() {
    // The acquire load pairs with the release store in Entered, so a non-null pointer is seen
    // fully built; the first calls fall back to the locked Get.
    if (TMappingExplorer* explorer = FDefault.load(std::memory_order_acquire)) {
        return *explorer;
    }
    return Get("Default");
}

void TMappingExplorerManager::Entered(const std::string& key, TMappingExplorer* explorer) {
    // Only the lower-cased key is compared, so callers pass the normalised key.
    if (key == "default") {
        FDefault.store(explorer, std::memory_order_release);
    }
}

void TMappingExplorerManager::Replace(std::string_view modelName, std::unique_ptr<TMappingExplorer> explorer) {
    const std::string key = Base::LowerCase(modelName);
    std::lock_guard lock(FLock);
    // Called before the map changes, so removing "default" stores null and Default then takes the
    // locked path again.
    Entered(key, explorer.get());
    if (explorer == nullptr) {
        FExplorers.erase(key);
    } else {
        FExplorers[key] = std::move(explorer);
    }
}

}  // namespace Orm
