/*
 * Declares the object model of a REST service description: scalar, enumeration and entity types,
 * their collection types, simple and navigation properties, entity sets and containers. Owners
 * hold their children in unique_ptr lists, and each child points back through a non-owning parent
 * link set by Adopt. Cross references such as base types, keys, property types and navigation
 * targets are raw pointers to objects owned elsewhere. Several can first be recorded as names in
 * the Ref members and bound later. Callers read type facts through non-virtual wrappers such as
 * Name and TypeKind, while subclasses override the virtual Get methods behind them.
 */
#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Base.Rtti.h"
#include "Base.Text.h"
#include "Orm.Mapping.Optimization.h"

namespace Rest {

// The kind a type reports through TypeKind. The shown types report xtScalarCollection, xtEnum,
// xtEntity and xtEntityCollection, and a simple property without a type reports xtUndefined.
enum class TXTypeKind {
    xtUndefined,
    xtText,
    xtInt32,
    xtInt64,
    xtDouble,
    xtBoolean,
    xtDateTime,
    xtDate,
    xtTime,
    xtCurrency,
    xtGuid,
    xtVariant,
    xtBinary,
    xtStream,
    xtInt16,
    xtByte,
    xtSByte,
    xtEntity,
    xtEntityCollection,
    xtEnum,
    xtScalarCollection,
    xtRaw,
};

class TRestTypeConverter;
class TRestEntitySet;
class TRestSchema;

// Base of every element of the service model: what it was built from, its description and
// the element that owns it.
class TRestModelObject : public Base::TObject {
public:
    // The source object: the entity class for an entity type, the member's mapping
    // information for a property, the type of an enumeration.
    const std::any& Data() const { return FData; }
    // The value is held by the element and goes with it.
    void SetData(std::any data) { FData = std::move(data); }
    const std::string& Description() const { return FDescription; }
    void SetDescription(std::string value) { FDescription = std::move(value); }
    TRestModelObject* Parent() const { return FParent; }
    void SetParent(TRestModelObject* parent) { FParent = parent; }

    static Base::TRttiClass Describe();

protected:
    std::any FData;
    std::string FDescription;
    // Non-owning; the owner keeps the child alive through its own list, and Adopt and
    // GetCollection set this link.
    TRestModelObject* FParent = nullptr;
};

// The first element of an owned list with that name, in any letter case; none without one.
template <class List>
auto FindByName(const List& list, std::string_view name) -> decltype(list.front().get()) {
    // The result is a non-owning pointer that stays valid while the list keeps the item; its type
    // follows the list's element pointer type.
    for (const auto& item : list) {
        if (Base::SameText(item->Name(), name)) return item.get();
    }
    return nullptr;
}

// Appends a child to an owned list and makes `owner` its parent.
template <class T, class U>
U& Adopt(TRestModelObject& owner, std::vector<std::unique_ptr<T>>& list, std::unique_ptr<U> child) {
    // The reference is taken before the move, because child is empty once it has been pushed into
    // the list. T may be a base of U, so the caller gets the derived type back.
    U& added = *child;
    child->SetParent(&owner);
    list.push_back(std::move(child));
    return added;
}

class TRestType : public TRestModelObject {
public:
    explicit TRestType(std::string name = {}) : FName(std::move(name)) {}

    // Collection types override GetName, so their Name() is "Collection(...)" and their FName
    // stays empty.
    virtual std::string GetName() const { return FName; }
    std::string Name() const { return GetName(); }
    virtual bool GetIsCollection() const { return false; }
    bool IsCollection() const { return GetIsCollection(); }
    virtual TRestType* GetWrappedType() const { return nullptr; }
    TRestType* WrappedType() const { return GetWrappedType(); }
    // Pure virtual, so only a subclass that reports a kind can be created.
    virtual TXTypeKind GetTypeKind() const = 0;
    TXTypeKind TypeKind() const { return GetTypeKind(); }
    virtual std::string QualifiedName() const { return GetName(); }
    TRestSchema* Schema() const;

    static Base::TRttiClass Describe();

protected:
    std::string FName;
};

class TRestScalarCollectionType;

class TRestScalarType : public TRestType {
public:
    using TRestType::TRestType;
    // Defined out of line because TRestScalarCollectionType is still incomplete here, and the
    // unique_ptr member needs the complete type where it is destroyed.
    ~TRestScalarType() override;
    // The collection type of this item type, made on first request and owned.
    TRestScalarCollectionType& GetCollection();

    static Base::TRttiClass Describe();

private:
    std::unique_ptr<TRestScalarCollectionType> FCollection;
};

// Derives from TRestScalarType, so it has its own GetCollection and a collection of a collection
// can be made.
class TRestScalarCollectionType : public TRestScalarType {
public:
    // The item type is not owned; when this object is made through GetCollection, the item owns it
    // instead.
    explicit TRestScalarCollectionType(TRestScalarType* itemType) : FItemType(itemType) {}
    std::string GetName() const override;
    std::string QualifiedName() const override;
    TXTypeKind GetTypeKind() const override { return TXTypeKind::xtScalarCollection; }
    bool GetIsCollection() const override { return true; }
    TRestType* GetWrappedType() const override { return FItemType; }
    TRestScalarType* ItemType() const { return FItemType; }

private:
    TRestScalarType* FItemType;
};

class TRestEnumMember : public TRestModelObject {
public:
    TRestEnumMember(std::string name, int32_t value) : FName(std::move(name)), FValue(value) {}
    const std::string& Name() const { return FName; }
    int32_t Value() const { return FValue; }

    static Base::TRttiClass Describe();

private:
    std::string FName;
    int32_t FValue;
};

class TRestEnumType : public TRestScalarType {
public:
    using TRestScalarType::TRestScalarType;
    TXTypeKind GetTypeKind() const override { return TXTypeKind::xtEnum; }
    void AddMember(std::string name, int32_t value);
    const std::vector<std::unique_ptr<TRestEnumMember>>& Members() const { return FMembers; }
    const TRestEnumMember* FindMember(std::string_view name) const;  // case-sensitive
    const TRestEnumMember* FindMember(int32_t value) const;

    static Base::TRttiClass Describe();

private:
    // Kept in the order added; the enumeration owns them and is their parent.
    std::vector<std::unique_ptr<TRestEnumMember>> FMembers;
};

class TRestStructuredType : public TRestType {
public:
    using TRestType::TRestType;
    static Base::TRttiClass Describe();
};

class TRestProperty;
class TRestSimpleProperty;
class TRestNavigationProperty;
class TRestEntityCollectionType;

class TRestEntityType : public TRestStructuredType {
public:
    using TRestStructuredType::TRestStructuredType;
    // Out of line for the same reason as TRestScalarType: the unique_ptr members point to classes
    // only declared ahead of this one.
    ~TRestEntityType() override;

    TXTypeKind GetTypeKind() const override { return TXTypeKind::xtEntity; }
    // The schema's alias, else its namespace, a dot and the name; the bare name without both.
    std::string QualifiedName() const override;

    // Null unless Data() holds a const Base::TRttiClass*.
    const Base::TRttiClass* EntityClass() const;
    // Non-owning pointers to simple or navigation properties of this type or a base type, in the
    // order they were added or resolved.
    const std::vector<TRestProperty*>& Key() const { return FKey; }
    TRestEntityType* BaseType() const { return FBaseType; }
    const std::vector<std::unique_ptr<TRestSimpleProperty>>& Properties() const { return FProperties; }
    const std::vector<std::unique_ptr<TRestNavigationProperty>>& NavigationProperties() const {
        return FNavigationProperties;
    }
    TRestEntitySet* DefaultEntitySet() const { return FDefaultEntitySet; }
    void SetDefaultEntitySet(TRestEntitySet* set) { FDefaultEntitySet = set; }

    TRestSimpleProperty& AddProperty(std::unique_ptr<TRestSimpleProperty> property);
    TRestNavigationProperty& AddNavigationProperty(std::unique_ptr<TRestNavigationProperty> property);
    // Stores a name for ResolveBaseTypeRef; FBaseType stays as it is until that runs.
    void SetBaseTypeRef(std::string name) { FBaseTypeRef = std::move(name); }
    const std::string& BaseTypeRef() const { return FBaseTypeRef; }
    // AddKey binds a property at once, while AddKeyRef stores a name that ResolveKeyRefs turns
    // into a key later.
    void AddKey(TRestProperty* key) { FKey.push_back(key); }
    void AddKeyRef(std::string name) { FKeyRef.push_back(std::move(name)); }
    const std::vector<std::string>& KeyRef() const { return FKeyRef; }
    // Resolve the references by name; raise EModelReferenceNotFound.
    void ResolveBaseTypeRef();
    // A key naming an inherited property is found only once the base type has been resolved.
    void ResolveKeyRefs();

    // Simple properties, then those of the base type.
    TRestSimpleProperty* FindProperty(std::string_view name) const;
    // Same order as FindProperty, own list first, then the base chain; names match in any letter
    // case.
    TRestNavigationProperty* FindNavigationProperty(std::string_view name) const;
    TRestProperty* FindAnyProperty(std::string_view name) const;
    const TRestEntityType& RootType() const;
    bool IsInheritedFrom(const TRestEntityType& base) const;
    // The simple key properties of the root type; a navigation key member contributes the
    // key properties of its target.
    std::vector<TRestSimpleProperty*> KeyScalarProperties() const;
    // Made on first call and reused; this type owns it.
    TRestEntityCollectionType& GetCollection();

    static Base::TRttiClass Describe();

protected:
    std::vector<TRestProperty*> FKey;
    // Non-owning; null for a root type and until a base reference is resolved.
    TRestEntityType* FBaseType = nullptr;
    std::vector<std::unique_ptr<TRestSimpleProperty>> FProperties;
    std::vector<std::unique_ptr<TRestNavigationProperty>> FNavigationProperties;
    std::unique_ptr<TRestEntityCollectionType> FCollection;
    // Non-owning; it is not cleared when the set is removed from its container.
    TRestEntitySet* FDefaultEntitySet = nullptr;
    std::string FBaseTypeRef;
    std::vector<std::string> FKeyRef;
};

// Derives from TRestEntityType but shares none of the item's members: its own property and key
// lists start empty and it has no base type, so FindProperty and KeyScalarProperties on it find
// nothing from the item.
class TRestEntityCollectionType : public TRestEntityType {
public:
    explicit TRestEntityCollectionType(TRestEntityType* itemType) : FItemType(itemType) {}
    std::string GetName() const override;
    std::string QualifiedName() const override;
    TXTypeKind GetTypeKind() const override { return TXTypeKind::xtEntityCollection; }
    bool GetIsCollection() const override { return true; }
    TRestType* GetWrappedType() const override { return FItemType; }
    TRestEntityType* ItemType() const { return FItemType; }

private:
    TRestEntityType* FItemType;
};

class TRestProperty : public TRestModelObject {
public:
    explicit TRestProperty(std::string name = {}) : FName(std::move(name)) {}
    const std::string& Name() const { return FName; }
    bool Required() const { return FRequired; }
    void SetRequired(bool value) { FRequired = value; }
    virtual bool IsSimple() const = 0;
    // The entity type's qualified name, a dot and the property name.
    std::string QualifiedName() const;
    // Null when the parent is not an entity type, for example before the property has been added
    // to one.
    TRestEntityType* EntityType() const { return dynamic_cast<TRestEntityType*>(FParent); }
    // The mapped member behind the property, when it was built from one.
    const Orm::TRttiOptimization* MemberInfo() const;

    static Base::TRttiClass Describe();

protected:
    std::string FName;
    bool FRequired = false;
};

class TRestSimpleProperty : public TRestProperty {
public:
    using TRestProperty::TRestProperty;
    bool IsSimple() const override { return true; }
    // The kind comes from the assigned scalar type; with none set it is xtUndefined.
    TXTypeKind GetTypeKind() const { return FType != nullptr ? FType->TypeKind() : TXTypeKind::xtUndefined; }

    TRestScalarType* Type() const { return FType; }
    void SetType(TRestScalarType* type) { FType = type; }
    int32_t Length() const { return FLength; }
    int32_t Precision() const { return FPrecision; }
    int32_t Scale() const { return FScale; }
    // The comma operator assigns all three; each defaults to 0.
    void SetSizes(int32_t length, int32_t precision, int32_t scale) {
        FLength = length, FPrecision = precision, FScale = scale;
    }
    // Non-owning.
    TRestTypeConverter* UrlConverter() const { return FUrlConverter; }
    void SetUrlConverter(TRestTypeConverter* converter) { FUrlConverter = converter; }
    const std::string& TypeRef() const { return FTypeRef; }
    void SetTypeRef(std::string name) { FTypeRef = std::move(name); }

    static Base::TRttiClass Describe();

private:
    friend class TRestEntityType;
    TRestScalarType* FType = nullptr;
    int32_t FLength = 0;
    int32_t FPrecision = 0;
    int32_t FScale = 0;
    TRestTypeConverter* FUrlConverter = nullptr;
    std::string FTypeRef;
};

class TRestNavigationProperty : public TRestProperty {
public:
    using TRestProperty::TRestProperty;
    bool IsSimple() const override { return false; }

    // The target entity type, or the entity collection type of the target for a list.
    TRestEntityType* Target() const { return FTarget; }
    void SetTarget(TRestEntityType* target) { FTarget = target; }
    // A list is marked by pointing the target at an entity collection type, not by a separate
    // flag.
    bool IsList() const { return FTarget != nullptr && FTarget->IsCollection(); }
    // The entity type of the referenced entities (the item type of a list).
    TRestEntityType* TargetEntityType() const;
    // Name of the target, kept apart from the pointer, which SetTarget binds.
    const std::string& TargetRef() const { return FTargetRef; }
    void SetTargetRef(std::string name) { FTargetRef = std::move(name); }

    static Base::TRttiClass Describe();

private:
    friend class TRestEntityType;
    TRestEntityType* FTarget = nullptr;
    std::string FTargetRef;
};

class TRestEntitySet : public TRestModelObject {
public:
    explicit TRestEntitySet(std::string name = {}) : FName(std::move(name)) {}
    const std::string& Name() const { return FName; }
    // Non-owning.
    TRestEntityType* EntityType() const { return FEntityType; }
    void SetEntityType(TRestEntityType* type) { FEntityType = type; }
    const std::string& EntityTypeRef() const { return FEntityTypeRef; }
    void SetEntityTypeRef(std::string name) { FEntityTypeRef = std::move(name); }

    static Base::TRttiClass Describe();

private:
    friend class TRestBaseModel;
    std::string FName;
    TRestEntityType* FEntityType = nullptr;
    std::string FEntityTypeRef;
};

class TRestEntityContainer : public TRestModelObject {
public:
    explicit TRestEntityContainer(std::string name = {}) : FName(std::move(name)) {}
    const std::string& Name() const { return FName; }
    const std::vector<std::unique_ptr<TRestEntitySet>>& EntitySets() const { return FEntitySets; }
    // The container becomes the set's parent; the returned reference holds until RemoveEntitySet
    // or the container is destroyed.
    TRestEntitySet& AddEntitySet(std::unique_ptr<TRestEntitySet> set) {
        return Adopt(*this, FEntitySets, std::move(set));
    }
    void RemoveEntitySet(const TRestEntitySet& set);
    TRestEntitySet* FindEntitySet(std::string_view name) const;

    static Base::TRttiClass Describe();

private:
    std::string FName;
    std::vector<std::unique_ptr<TRestEntitySet>> FEntitySets;
};

}  // namespace Rest
