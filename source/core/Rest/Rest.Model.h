#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Orm.Mapping.Explorer.h"
#include "Rest.Model.Controllers.h"
#include "Rest.Model.Types.h"
#include "Rest.Model.UrlConverters.h"

namespace Rest {

class TRestSchema : public TRestModelObject {
public:
    explicit TRestSchema(std::string nameSpace = {}) : FNamespace(std::move(nameSpace)) {}

    const std::string& Namespace() const { return FNamespace; }
    const std::string& Alias() const { return FAlias; }
    void SetAlias(std::string alias) { FAlias = std::move(alias); }
    const std::vector<std::unique_ptr<TRestEntityType>>& EntityTypes() const { return FEntityTypes; }
    const std::vector<std::unique_ptr<TRestEntityContainer>>& EntityContainers() const { return FEntityContainers; }
    const std::vector<std::unique_ptr<TRestEnumType>>& EnumTypes() const { return FEnumTypes; }
    const std::vector<std::unique_ptr<TRestController>>& Controllers() const { return FControllers; }

    TRestEntityType& AddEntityType(std::unique_ptr<TRestEntityType> type) {
        return Adopt(*this, FEntityTypes, std::move(type));
    }
    TRestEntityContainer& AddContainer(std::unique_ptr<TRestEntityContainer> container) {
        return Adopt(*this, FEntityContainers, std::move(container));
    }
    TRestEnumType& AddEnumType(std::unique_ptr<TRestEnumType> type) {
        return Adopt(*this, FEnumTypes, std::move(type));
    }
    TRestController& AddController(std::unique_ptr<TRestController> controller) {
        return Adopt(*this, FControllers, std::move(controller));
    }

    // Names compare in any letter case.
    TRestController* FindController(std::string_view name) const;
    TRestEntityContainer* FindContainer(std::string_view name) const;
    // "Collection(Name)" finds the collection type of the entity type Name.
    TRestEntityType* FindEntityType(std::string_view name) const;
    TRestEnumType* FindEnumType(std::string_view name) const;
    const TRestEnumMember* FindEnumMember(std::string_view name) const;

    static Base::TRttiClass Describe();

private:
    std::string FNamespace;
    std::string FAlias;
    std::vector<std::unique_ptr<TRestEntityType>> FEntityTypes;
    std::vector<std::unique_ptr<TRestEntityContainer>> FEntityContainers;
    std::vector<std::unique_ptr<TRestEnumType>> FEnumTypes;
    std::vector<std::unique_ptr<TRestController>> FControllers;
};

// The published model: schemas with their types, entity sets and controllers, and the URL
// converters of its types. Built and prepared once, then only read.
class TRestBaseModel : public TRestModelObject {
public:
    TRestBaseModel();
    ~TRestBaseModel() override;

    const std::string& Title() const { return FTitle; }
    void SetTitle(std::string title) { FTitle = std::move(title); }
    const std::string& Version() const { return FVersion; }
    void SetVersion(std::string version) { FVersion = std::move(version); }
    const std::vector<std::unique_ptr<TRestSchema>>& Schemas() const { return FSchemas; }
    TRestSchema& AddSchema(std::unique_ptr<TRestSchema> schema) { return Adopt(*this, FSchemas, std::move(schema)); }
    TRestUrlConverters& UrlConverters() const { return *FUrlConverters; }

    // "Container.Set" in the container of that name in any schema; "Set" in the default
    // container (the first of the first schema).
    TRestEntitySet* FindEntitySet(std::string_view qualifiedName) const;
    TRestEntitySet& GetEntitySet(std::string_view qualifiedName) const;
    // "Namespace.Type" or "Alias.Type".
    TRestEntityType* FindEntityType(std::string_view qualifiedName) const;
    TRestEntityType& GetEntityType(std::string_view qualifiedName) const;
    // The type's default set, else the first set of that type (remembered as default).
    TRestEntitySet* DefaultEntitySet(TRestEntityType& entityType) const;
    TRestController* FindController(std::string_view name) const;
    TRestAction* FindActionByOperationId(std::string_view operationId) const;

    // Resolves every reference by name, attaches the URL converters and computes the routes.
    virtual void Prepare();

    static Base::TRttiClass Describe();

private:
    void PrepareEntityType(TRestEntityType& type, std::vector<const TRestEntityType*>& done);
    TRestTypeConverter* UrlConverterFor(TRestType& type);
    void PrepareController(TRestController& controller);

    std::string FTitle = "Server API";
    std::string FVersion = "2.0";
    std::vector<std::unique_ptr<TRestSchema>> FSchemas;
    std::unique_ptr<TRestUrlConverters> FUrlConverters;
};

// An entity identifier read from a key predicate: one value for a simple key, one per key
// property for a composite key; nothing for a key that names no key property.
struct TRestKeyId {
    std::vector<Base::TValue> Values;
    bool Composite = false;

    bool IsEmpty() const { return Values.empty(); }
    const Base::TValue& Value() const { return Values.at(0); }
};

// A model whose entities can be reached by canonical URL ("Set(key)").
class TRestModel : public TRestBaseModel {
public:
    // The value of a simple property of an entity.
    virtual Base::TValue GetPropertyValue(Base::TObject& entity, const TRestSimpleProperty& prop) const = 0;

    std::string CanonicalUrlFromEntity(const TRestEntityType& entityType, Base::TObject& entity) const;
    std::string CanonicalUrlFromId(const TRestEntityType& entityType, const TRestKeyId& id) const;
    std::string CanonicalUrlFromId(const TRestEntityType& entityType, const Base::TValue& id) const;
    static std::string EntitySetUrl(const TRestEntitySet& entitySet) { return entitySet.Name(); }
    // The text between the parentheses of a key predicate as an identifier.
    TRestKeyId KeyPredicateToId(std::string_view literal, const TRestEntityType& entityType) const;
    // The key predicate text of an identifier.
    std::string KeyPredicateFromId(const TRestEntityType& entityType, const TRestKeyId& id) const;

    static Base::TRttiClass Describe();
};

// The model built from the object-relational mapping: entity types stand for entity
// classes, and entity members are read and written through the mapping.
class TRestOrmModel : public TRestModel {
public:
    explicit TRestOrmModel(Orm::TMappingExplorer& explorer);
    explicit TRestOrmModel(std::unique_ptr<Orm::TMappingExplorer> explorer);
    ~TRestOrmModel() override;

    // The model of that name from the model registry, built on first request.
    static TRestOrmModel& Default();
    static TRestOrmModel& Get(std::string_view modelName);

    Orm::TMappingExplorer& Explorer() const { return *FExplorer; }
    void Prepare() override;

    TRestEntityType* FindEntityTypeByClass(const Base::TRttiClass& clazz) const;
    TRestEntityType& GetEntityTypeByClass(const Base::TRttiClass& clazz) const;
    const Base::TRttiClass& GetEntityTypeClass(const TRestEntityType& entityType) const;
    // First schema only.
    TRestController* FindControllerByInterface(const Base::TRttiInterface& contract) const;
    // The collection type of the entity type of a list's element class.
    TRestEntityCollectionType* GetCollectionType(const Base::TRttiType& listType) const;

    Base::TValue GetPropertyValue(Base::TObject& entity, const TRestSimpleProperty& prop) const override;
    void SetPropertyValue(Base::TObject& entity, const TRestSimpleProperty& prop, const Base::TValue& value) const;
    Base::TObject* GetNavigationPropertyValue(Base::TObject& entity, const TRestNavigationProperty& prop,
                                              bool forceProxyLoad = false) const;
    void SetNavigationPropertyValue(Base::TObject& entity, const TRestNavigationProperty& prop,
                                    Base::TObject* value) const;
    std::vector<Base::TObject*> GetNavigationPropertyAsList(Base::TObject& entity,
                                                            const TRestNavigationProperty& prop) const;
    Base::TBytes GetPropertyBlobValue(Base::TObject& entity, const TRestSimpleProperty& prop) const;
    void SetPropertyBlobValue(Base::TObject& entity, const TRestSimpleProperty& prop, const Base::TBytes& value) const;

    std::string CanonicalUrl(Base::TObject& object) const;
    // "Set(key)" into the entity class and its identifier.
    void ParseCanonicalUrl(std::string_view ref, const Base::TRttiClass*& clazz, TRestKeyId& id) const;

    static Base::TRttiClass Describe();

private:
    Orm::TMappingExplorer* FExplorer;
    std::unique_ptr<Orm::TMappingExplorer> FOwnedExplorer;
    // Filled by Prepare, then only read.
    std::unordered_map<const Base::TRttiClass*, TRestEntityType*> FClassMap;
};

// Registers the descriptions of the model classes with the type registry, once, so that
// the generic JSON writer can write a model.
void DescribeModelClasses();

}  // namespace Rest
