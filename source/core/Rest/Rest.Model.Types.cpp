/*
 * Implements the lookups and name resolution of the service model's types. These cover names of
 * collection types, qualified names, property search along the base-type chain, key flattening and
 * collection types made on demand. Entity types reach their base types and keys through raw
 * pointers, set either directly or by the Resolve methods from names stored earlier.
 * ResolveBaseTypeRef has to run before ResolveKeyRefs when a key names an inherited property,
 * because key lookup walks the base chain.
 */
#include "Rest.Model.Types.h"

#include <algorithm>

#include "Base.Text.h"
#include "Rest.Model.Exceptions.h"
#include "Rest.Model.h"

namespace Rest {

using Base::SameText;

namespace {

// A null item gives "Collection()", and an item named Int32 gives "Collection(Int32)"; with
// qualified set, the item's qualified name goes inside instead, e.g. "Collection(M.Order)".
std::string CollectionName(const TRestType* item, bool qualified) {
    if (item == nullptr) return "Collection()";
    return "Collection(" + (qualified ? item->QualifiedName() : item->Name()) + ")";
}

}  // namespace

TRestSchema* TRestType::Schema() const { return dynamic_cast<TRestSchema*>(FParent); }

TRestScalarType::~TRestScalarType() = default;

// Made once and then reused, so every call returns the same object, owned by this item type. It
// takes the item's parent, so its Schema() is the item's schema.
TRestScalarCollectionType& TRestScalarType::GetCollection() {
    if (FCollection == nullptr) {
        FCollection = std::make_unique<TRestScalarCollectionType>(this);
        FCollection->SetParent(FParent);
    }
    return *FCollection;
}

std::string TRestScalarCollectionType::GetName() const { return CollectionName(FItemType, false); }
std::string TRestScalarCollectionType::QualifiedName() const { return CollectionName(FItemType, true); }

void TRestEnumType::AddMember(std::string name, int32_t value) {
    // Duplicate names or values are not rejected; both FindMember overloads return the first
    // matching member added.
    Adopt(*this, FMembers, std::make_unique<TRestEnumMember>(std::move(name), value));
}

const TRestEnumMember* TRestEnumType::FindMember(std::string_view name) const {
    for (const auto& member : FMembers) {
        if (member->Name() == name) return member.get();
    }
    return nullptr;
}

const TRestEnumMember* TRestEnumType::FindMember(int32_t value) const {
    for (const auto& member : FMembers) {
        if (member->Value() == value) return member.get();
    }
    return nullptr;
}

TRestEntityType::~TRestEntityType() = default;

std::string TRestEntityType::QualifiedName() const {
    const TRestSchema* schema = Schema();
    // The alias wins over the namespace: with alias M and namespace Shop.Data, an entity Order
    // gives "M.Order"; with only the namespace it gives "Shop.Data.Order".
    if (schema != nullptr && !schema->Alias().empty()) return schema->Alias() + "." + GetName();
    if (schema != nullptr && !schema->Namespace().empty()) return schema->Namespace() + "." + GetName();
    return GetName();
}

const Base::TRttiClass* TRestEntityType::EntityClass() const {
    // The pointer form of any_cast yields null instead of throwing, so the result is null unless
    // FData holds exactly a const Base::TRttiClass*.
    const auto* clazz = std::any_cast<const Base::TRttiClass*>(&FData);
    return clazz != nullptr ? *clazz : nullptr;
}

TRestSimpleProperty& TRestEntityType::AddProperty(std::unique_ptr<TRestSimpleProperty> property) {
    return Adopt(*this, FProperties, std::move(property));
}

TRestNavigationProperty& TRestEntityType::AddNavigationProperty(std::unique_ptr<TRestNavigationProperty> property) {
    return Adopt(*this, FNavigationProperties, std::move(property));
}

TRestSimpleProperty* TRestEntityType::FindProperty(std::string_view name) const {
    // Own properties are searched first, so a derived type's property hides a base property of the
    // same name.
    if (TRestSimpleProperty* own = FindByName(FProperties, name)) return own;
    return FBaseType != nullptr ? FBaseType->FindProperty(name) : nullptr;
}

TRestNavigationProperty* TRestEntityType::FindNavigationProperty(std::string_view name) const {
    if (TRestNavigationProperty* own = FindByName(FNavigationProperties, name)) return own;
    return FBaseType != nullptr ? FBaseType->FindNavigationProperty(name) : nullptr;
}

TRestProperty* TRestEntityType::FindAnyProperty(std::string_view name) const {
    // The simple search covers the whole base chain before navigation properties are tried, so a
    // base type's simple property is returned over this type's navigation property of the same
    // name.
    if (TRestProperty* simple = FindProperty(name)) return simple;
    return FindNavigationProperty(name);
}

const TRestEntityType& TRestEntityType::RootType() const {
    const TRestEntityType* type = this;
    while (type->FBaseType != nullptr) type = type->FBaseType;
    return *type;
}

bool TRestEntityType::IsInheritedFrom(const TRestEntityType& base) const {
    // Starts at this type, so a type counts as inherited from itself; the match is by identity,
    // not by name.
    for (const TRestEntityType* type = this; type != nullptr; type = type->FBaseType) {
        if (type == &base) return true;
    }
    return false;
}

std::vector<TRestSimpleProperty*> TRestEntityType::KeyScalarProperties() const {
    std::vector<TRestSimpleProperty*> scalars;
    // Keys are read from the root only, so every type in one hierarchy yields the root's key.
    for (TRestProperty* key : RootType().FKey) {
        if (auto* simple = dynamic_cast<TRestSimpleProperty*>(key)) {
            scalars.push_back(simple);
        } else if (auto* navigation = dynamic_cast<TRestNavigationProperty*>(key)) {
            // A navigation key with no target adds nothing. Otherwise it is replaced in place by
            // its target's key scalars: key [Id, Customer], with Customer keyed by [Code], gives
            // [Id, Code].
            if (TRestEntityType* target = navigation->TargetEntityType()) {
                const auto inner = target->KeyScalarProperties();
                scalars.insert(scalars.end(), inner.begin(), inner.end());
            }
        }
    }
    return scalars;
}

TRestEntityCollectionType& TRestEntityType::GetCollection() {
    if (FCollection == nullptr) {
        FCollection = std::make_unique<TRestEntityCollectionType>(this);
        FCollection->SetParent(FParent);
    }
    return *FCollection;
}

void TRestEntityType::ResolveBaseTypeRef() {
    TRestSchema* schema = Schema();
    // An empty reference leaves FBaseType as it is; clearing the name after success makes a second
    // call a no-op.
    if (!FBaseTypeRef.empty()) {
        FBaseType = schema != nullptr ? schema->FindEntityType(FBaseTypeRef) : nullptr;
        if (FBaseType == nullptr) {
            throw EModelReferenceNotFound(
                Base::Format("BaseType %s not found for entity type %s", {FBaseTypeRef, GetName()}));
        }
        FBaseTypeRef.clear();
    }
}

void TRestEntityType::ResolveKeyRefs() {
    // Appends after any keys given through AddKey. If a name is missing, keys found before it stay
    // appended and FKeyRef is kept.
    for (const std::string& name : FKeyRef) {
        TRestProperty* key = FindAnyProperty(name);
        if (key == nullptr) {
            throw EModelReferenceNotFound(
                Base::Format("Key property %s not found on entity type %s", {name, GetName()}));
        }
        FKey.push_back(key);
    }
    FKeyRef.clear();
}

std::string TRestEntityCollectionType::GetName() const { return CollectionName(FItemType, false); }
std::string TRestEntityCollectionType::QualifiedName() const { return CollectionName(FItemType, true); }

std::string TRestProperty::QualifiedName() const {
    const TRestEntityType* type = EntityType();
    // Gives e.g. "M.Order.Id"; a property whose parent is not an entity type gives only its own
    // name.
    return type != nullptr ? type->QualifiedName() + "." + FName : FName;
}

const Orm::TRttiOptimization* TRestProperty::MemberInfo() const {
    // Null unless FData holds exactly a shared_ptr<const Orm::TRttiOptimization>; ownership stays
    // with FData.
    const auto* member = std::any_cast<std::shared_ptr<const Orm::TRttiOptimization>>(&FData);
    return member != nullptr ? member->get() : nullptr;
}

TRestEntityType* TRestNavigationProperty::TargetEntityType() const {
    // Among the shown types, only TRestEntityCollectionType is an entity type that reports
    // IsCollection, which the static_cast relies on.
    if (FTarget != nullptr && FTarget->IsCollection())
        return static_cast<TRestEntityCollectionType*>(FTarget)->ItemType();
    return FTarget;
}

void TRestEntityContainer::RemoveEntitySet(const TRestEntitySet& set) {
    // Matched by identity; a set that is not in the list removes nothing. The erased set is
    // destroyed, and pointers to it held elsewhere, such as an entity type's default entity set,
    // are left as they are.
    std::erase_if(FEntitySets, [&](const auto& item) { return item.get() == &set; });
}

TRestEntitySet* TRestEntityContainer::FindEntitySet(std::string_view name) const {
    return FindByName(FEntitySets, name);
}

}  // namespace Rest
