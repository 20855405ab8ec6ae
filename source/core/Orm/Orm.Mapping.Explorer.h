#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Base.Rtti.h"
#include "Orm.Mapping.AttributeStrategy.h"
#include "Orm.Mapping.Entities.h"
#include "Orm.Sql.TextCache.h"

namespace Orm {

// An entity's state as remembered for change detection: the database value of each
// column, in the order of the class's columns (GetColumns with parents and inheritance).
// A column that is not part of the state, or repeats the name of an earlier one, has none.
using TColumnValues = std::vector<std::optional<Base::TValue>>;
using TMemberValues = std::vector<std::pair<const TRttiOptimization*, Base::TValue>>;

// Makes sure an entity class is present for discovery; its unit calls this at start-up.
void DeclareEntityClass(const Base::TRttiClass* clazz);

// The mapping metadata of one model, kept for the explorer's life. The model's entity
// classes are mapped when the explorer is created, so request threads read their metadata
// without taking a lock; anything else is built on first request under a lock, so
// concurrent first use is safe, and completed entries are never changed.
class TMappingExplorer {
public:
    explicit TMappingExplorer(std::string modelName, const TGlobalConfigs& configs = TGlobalConfigs::GetInstance());
    TMappingExplorer(const TMappingExplorer&) = delete;
    TMappingExplorer& operator=(const TMappingExplorer&) = delete;

    // The explorer of the model "Default".
    static TMappingExplorer& Default();
    static TMappingExplorer& DefaultInstance() { return Default(); }

    const std::string& ModelName() const { return FModelName; }
    const std::vector<const Base::TRttiClass*>& Hierarchy() const { return FHierarchy; }
    static bool IsEntity(const Base::TRttiClass& clazz);
    bool IsMapped(const Base::TRttiClass& clazz) const;
    void CheckValidEntity(const Base::TRttiClass* clazz) const;
    // The described class of an object; raises EInvalidEntity for an undescribed one.
    const Base::TRttiClass& ClassOf(const Base::TObject& entity) const;
    std::unique_ptr<Base::TObject> CreateObject(const Base::TRttiClass& clazz) const;

    const TMetaEntity* GetEntity(const Base::TRttiClass* clazz) const;
    const TMetaTable& GetTable(const Base::TRttiClass* clazz) const;
    bool HasTable(const Base::TRttiClass* clazz) const;
    const TMetaId& GetId(const Base::TRttiClass* clazz) const;
    const std::vector<const TColumn*>& GetIdColumns(const Base::TRttiClass& clazz) const;
    const TSequence* GetSequence(const Base::TRttiClass& clazz, bool includeSuperClasses) const;
    bool HasSequence(const Base::TRttiClass& clazz, bool includeSuperClasses) const;
    const std::vector<const TColumn*>& GetColumns(const Base::TRttiClass& clazz, bool includeParents,
                                                  bool includeInheritance) const;
    const std::vector<const TColumn*>& GetColumnsFromMember(const Base::TRttiClass& clazz,
                                                            const Base::TRttiField& member) const;
    const TColumn* FindColumnByPropertyName(const Base::TRttiClass& clazz, std::string_view propName) const;
    const TColumn& GetColumnByPropertyName(const Base::TRttiClass& clazz, std::string_view propName) const;
    const TColumn* FindColumnByName(const Base::TRttiClass& clazz, std::string_view columnName) const;
    const TColumn& GetColumnByName(const Base::TRttiClass& clazz, std::string_view columnName) const;
    const std::vector<const TRttiOptimization*>& GetClassStateMembers(const Base::TRttiClass& clazz,
                                                                      bool includeParents,
                                                                      bool includeInheritance) const;
    // The association declared on a member, or none. The target is the member's declared
    // class, or the element class of a list member.
    static std::optional<TAssociation> FindAssociationByMember(const Base::TRttiClass& clazz,
                                                               const Base::TRttiField& member);
    Orm::TFieldType ResolveFieldType(const Base::TRttiType& type, int32_t length) const {
        return FStrategy.ResolveFieldType(type, length);
    }

    // Member values: a Nullable<T> member reads as its inner value or empty.
    static Base::TValue GetMemberValue(Base::TObject& entity, const TRttiOptimization& member);
    static void SetMemberValue(Base::TObject& entity, const TRttiOptimization& member, const Base::TValue& value);
    // Taken by value: a member's value read for the database is passed on without a copy.
    static Base::TValue ValueToVariant(Base::TValue value, const TRttiOptimization& member);
    static Base::TValue VariantToValue(Base::TValue value, const TRttiOptimization& member);

    Base::TValue GetColumnDbValue(Base::TObject& entity, const TColumn& column) const;
    void SetColumnDbValue(Base::TObject& entity, const TColumn& column, const Base::TValue& value) const;
    void GetColumnValues(Base::TObject& entity, TColumnValues& values, std::string_view memberName = {}) const;
    // As GetColumnValues, where `values` may already hold, at a column's position, the value
    // the entity holds there (see HoldsAsIs): those are kept rather than read again.
    void CompleteColumnValues(Base::TObject& entity, TColumnValues& values) const;
    // Whether a member set to `value` holds it as it is, so that reading the member gives the
    // same value back: a value of the very type the member stores, or Null for a Nullable.
    static bool HoldsAsIs(const TRttiOptimization& member, const Base::TValue& value);
    TMemberValues GetMemberValues(Base::TObject& entity) const;
    Base::TValue GetIdValue(Base::TObject& entity) const;
    void SetIdValue(Base::TObject& entity, const Base::TValue& idValue) const;
    bool HasIdValue(Base::TObject& entity) const;
    bool IsIdNull(const Base::TRttiClass& clazz, const Base::TValue& idValue) const;
    bool ObjectChanged(Base::TObject& originalObj, Base::TObject& dirtyObj) const;
    void UpdateChangedColumns(Base::TObject& entity, const TColumnValues& oldValues,
                              std::vector<std::string>& changedColumns) const;
    void CopyFieldValues(Base::TObject& fromObj, Base::TObject& toObj) const;

    // The SQL text written for this model's classes, shared by every manager on it.
    TSqlTextCache& SqlCache() const { return FSqlCache; }

private:
    struct TMemberColumns {
        std::vector<std::unique_ptr<TColumn>> Owned;
        std::vector<const TColumn*> Columns;
    };
    using TStateKey = std::tuple<const Base::TRttiClass*, bool, bool>;

    const TMetaEntity* BuildEntityLocked(const Base::TRttiClass& clazz) const;
    void FillEntityLocked(const Base::TRttiClass& clazz, TMetaEntity& entity) const;
    const std::vector<const TColumn*>& MemberColumnsLocked(const Base::TRttiClass& clazz,
                                                           const Base::TRttiField& member) const;
    const TMetaEntity& EntityOf(const Base::TObject& entity) const;
    const TColumn& SingleIdColumn(const Base::TRttiClass& clazz) const;
    // The value VariantToValue gives when it differs from `value`, else none.
    static std::optional<Base::TValue> MemberConversion(const Base::TValue& value, const TRttiOptimization& member);
    // The value remembered under a column name: one column of each name has it.
    // Gives each state column of `values` lacking a value the entity's, and takes the value
    // away from every other column (of another member than `memberName`, when one is named).
    void FillColumnValues(Base::TObject& entity, TColumnValues& values, std::string_view memberName) const;
    static const Base::TValue* RememberedUnder(const std::vector<const TColumn*>& columns, const TColumnValues& values,
                                               const std::string& name);

    std::string FModelName;
    TMappingAttributeStrategy FStrategy;
    std::vector<const Base::TRttiClass*> FHierarchy;
    // Filled by the constructor and only read afterwards.
    std::unordered_map<const Base::TRttiClass*, const TMetaEntity*> FReady;
    std::unordered_map<std::type_index, const Base::TRttiClass*> FClassesByType;
    // The same, for a model of a few classes: comparing a handful of type identities costs
    // less than hashing a type's name, and ClassOf runs many times for every entity written.
    static constexpr size_t MaxScannedClasses = 8;
    std::vector<std::pair<std::type_index, const Base::TRttiClass*>> FScannedClasses;
    // FReady likewise, for GetEntity, which every command asks many times.
    std::vector<std::pair<const Base::TRttiClass*, const TMetaEntity*>> FScannedEntities;

    mutable std::shared_mutex FLock;
    mutable std::map<const Base::TRttiClass*, std::unique_ptr<TMetaEntity>> FEntities;
    mutable std::map<const Base::TRttiField*, TMemberColumns> FMemberColumns;
    mutable std::map<TStateKey, std::vector<const TRttiOptimization*>> FStateMembers;
    mutable TSqlTextCache FSqlCache;
};

// The explorers of the process by case-insensitive model name, created on first request.
class TMappingExplorerManager {
public:
    static TMappingExplorerManager& Instance();

    TMappingExplorer& Get(std::string_view modelName);
    // Get("Default"), which every object manager asks for: once it exists, without a lock.
    TMappingExplorer& Default();
    // Sets the explorer of a model, or removes the entry when none is given.
    void Replace(std::string_view modelName, std::unique_ptr<TMappingExplorer> explorer);

private:
    // Keeps FDefault the entry of "default"; called under FLock.
    void Entered(const std::string& key, TMappingExplorer* explorer);

    std::mutex FLock;
    std::map<std::string, std::unique_ptr<TMappingExplorer>> FExplorers;
    std::atomic<TMappingExplorer*> FDefault = nullptr;
};

}  // namespace Orm
