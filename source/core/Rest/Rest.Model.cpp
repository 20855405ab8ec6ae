/*
 * Resolves the names that a built model holds into pointers, finds model items by name, and
 * converts between entities, key predicates and canonical URLs. Prepare must run before the
 * lookups that rely on pointers: entity sets, type-by-class lookups and key conversions. For each
 * schema it resolves the entity-type references of entity sets, then prepares entity types, base
 * types first. Next come the controllers, whose parameters get types, URL converters and route
 * indexes. Canonical URLs take the form "Set(predicate)", where each key value is written or read
 * by its key property's URL converter. TRestOrmModel adds member access through the mapping
 * explorer and a class-to-type map that its own Prepare rebuilds.
 */
#include "Rest.Model.h"

#include <algorithm>

#include "Base.Text.h"
#include "Rest.Model.Exceptions.h"
#include "Rest.Model.Manager.h"
#include "Rest.Utils.h"

namespace Rest {

using Base::Format;
using Base::SameText;
using Base::TObject;
using Base::TValue;

// ---------------------------------------------------------------------------------------
// TRestSchema

TRestController* TRestSchema::FindController(std::string_view name) const { return FindByName(FControllers, name); }

TRestEntityContainer* TRestSchema::FindContainer(std::string_view name) const {
    return FindByName(FEntityContainers, name);
}

TRestEntityType* TRestSchema::FindEntityType(std::string_view name) const {
    // "Collection(" has 11 characters, so the size test needs at least one character of name. For
    // example, "Collection(Order)" (17 characters) looks up substr(11, 5) = "Order" and returns
    // that type's collection type. Nested forms recurse.
    if (name.size() > 12 && name.substr(0, 11) == "Collection(" && name.back() == ')') {
        TRestEntityType* item = FindEntityType(name.substr(11, name.size() - 12));
        return item != nullptr ? &item->GetCollection() : nullptr;
    }
    return FindByName(FEntityTypes, name);
}

TRestEnumType* TRestSchema::FindEnumType(std::string_view name) const { return FindByName(FEnumTypes, name); }

// Enum types are searched in the order they were added, so a member name shared by two enum types
// resolves to the earlier type's member.
const TRestEnumMember* TRestSchema::FindEnumMember(std::string_view name) const {
    for (const auto& type : FEnumTypes) {
        if (const TRestEnumMember* member = type->FindMember(name)) return member;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// TRestBaseModel

TRestBaseModel::TRestBaseModel() : FUrlConverters(std::make_unique<TRestUrlConverters>()) { DescribeModelClasses(); }

TRestBaseModel::~TRestBaseModel() = default;

// With no prefix, the default container is the first container of the first schema; with no
// schemas or no containers the result is null. With a prefix, the prefix is matched as a container
// name in each schema and the first set found wins.
TRestEntitySet* TRestBaseModel::FindEntitySet(std::string_view qualifiedName) const {
    std::string prefix, name;
    TRestUtils::GetQualifiedName(qualifiedName, prefix, name);
    if (prefix.empty()) {
        if (FSchemas.empty() || FSchemas.front()->EntityContainers().empty()) return nullptr;
        return FSchemas.front()->EntityContainers().front()->FindEntitySet(name);
    }
    for (const auto& schema : FSchemas) {
        if (const TRestEntityContainer* container = schema->FindContainer(prefix)) {
            if (TRestEntitySet* set = container->FindEntitySet(name)) return set;
        }
    }
    return nullptr;
}

TRestEntitySet& TRestBaseModel::GetEntitySet(std::string_view qualifiedName) const {
    TRestEntitySet* set = FindEntitySet(qualifiedName);
    if (set == nullptr) throw ERestEntitySetNotFound(Format("Entity set \"%s\" not found", {qualifiedName}));
    return *set;
}

// The prefix must equal the schema's namespace or its alias. An empty alias is never compared, so
// an empty prefix cannot match through a missing alias. The first matching schema that holds the
// type wins.
TRestEntityType* TRestBaseModel::FindEntityType(std::string_view qualifiedName) const {
    std::string prefix, name;
    TRestUtils::GetQualifiedName(qualifiedName, prefix, name);
    for (const auto& schema : FSchemas) {
        if (SameText(schema->Namespace(), prefix) || (!schema->Alias().empty() && SameText(schema->Alias(), prefix))) {
            if (TRestEntityType* type = schema->FindEntityType(name)) return type;
        }
    }
    return nullptr;
}

TRestEntityType& TRestBaseModel::GetEntityType(std::string_view qualifiedName) const {
    TRestEntityType* type = FindEntityType(qualifiedName);
    if (type == nullptr) {
        throw ERestEntityTypeNotFound(Format("Entity type not found for type \"%s\"", {qualifiedName}));
    }
    return *type;
}

// Although the method is const, it caches the first match on the type through SetDefaultEntitySet,
// so later calls return at once. Sets are compared by pointer identity with the type, in schema,
// container and set order.
TRestEntitySet* TRestBaseModel::DefaultEntitySet(TRestEntityType& entityType) const {
    if (entityType.DefaultEntitySet() != nullptr) return entityType.DefaultEntitySet();
    for (const auto& schema : FSchemas) {
        for (const auto& container : schema->EntityContainers()) {
            for (const auto& set : container->EntitySets()) {
                if (set->EntityType() == &entityType) {
                    entityType.SetDefaultEntitySet(set.get());
                    return set.get();
                }
            }
        }
    }
    return nullptr;
}

TRestController* TRestBaseModel::FindController(std::string_view name) const {
    for (const auto& schema : FSchemas) {
        if (TRestController* controller = schema->FindController(name)) return controller;
    }
    return nullptr;
}

// Operation ids compare in any letter case; the first action in schema, controller and action
// order wins.
TRestAction* TRestBaseModel::FindActionByOperationId(std::string_view operationId) const {
    for (const auto& schema : FSchemas) {
        for (const auto& controller : schema->Controllers()) {
            for (const auto& action : controller->Actions()) {
                if (SameText(action->OperationId(), operationId)) return action.get();
            }
        }
    }
    return nullptr;
}

// Each reference is cleared once resolved, so a second call skips it. Schemas are handled one at a
// time: sets, then entity types, then controllers.
void TRestBaseModel::Prepare() {
    for (const auto& schema : FSchemas) {
        for (const auto& container : schema->EntityContainers()) {
            for (const auto& set : container->EntitySets()) {
                if (set->FEntityTypeRef.empty()) continue;
                // Tries the reference as a qualified name over all schemas first, then as a plain
                // name in the set's own schema.
                TRestEntityType* type = FindEntityType(set->FEntityTypeRef);
                if (type == nullptr) type = schema->FindEntityType(set->FEntityTypeRef);
                if (type == nullptr) {
                    throw EModelReferenceNotFound(Format("EntityType not found: %s", {set->FEntityTypeRef}));
                }
                set->FEntityType = type;
                set->FEntityTypeRef.clear();
            }
        }
        // The done list spans one schema's types, so each type is prepared once even when it is
        // reached as the base of another type.
        std::vector<const TRestEntityType*> done;
        for (const auto& type : schema->EntityTypes()) PrepareEntityType(*type, done);
        for (const auto& controller : schema->Controllers()) PrepareController(*controller);
    }
}

void TRestBaseModel::PrepareEntityType(TRestEntityType& type, std::vector<const TRestEntityType*>& done) {
    // The type is marked before the recursion, so a cycle in the base chain (A based on B, B based
    // on A) stops instead of recursing forever.
    if (std::find(done.begin(), done.end(), &type) != done.end()) return;
    done.push_back(&type);
    // The base is prepared before this type's key references are resolved.
    type.ResolveBaseTypeRef();
    if (type.BaseType() != nullptr) PrepareEntityType(*type.BaseType(), done);
    type.ResolveKeyRefs();
    TRestSchema* schema = type.Schema();
    for (const auto& property : type.Properties()) {
        if (!property->TypeRef().empty()) {
            // An enum type of the entity type's own schema takes precedence over a primitive type
            // of the same name.
            TRestScalarType* scalar = schema != nullptr ? schema->FindEnumType(property->TypeRef()) : nullptr;
            if (scalar == nullptr) scalar = TRestPrimitiveTypes::Instance().Find(property->TypeRef());
            if (scalar == nullptr) {
                throw EModelReferenceNotFound(Format("Property type %s not found for property %s.%s",
                                                     {property->TypeRef(), type.Name(), property->Name()}));
            }
            property->SetType(scalar);
            property->SetTypeRef({});
        }
        // Every typed property needs a URL converter, even when it is not a key; a missing one
        // fails the whole preparation.
        if (property->Type() != nullptr) {
            TRestTypeConverter* converter = UrlConverterFor(*property->Type());
            if (converter == nullptr) {
                throw EUrlConverterNotFound(
                    Format("Could not find URL converter for type \"%s\"", {property->Type()->Name()}));
            }
            property->SetUrlConverter(converter);
        }
    }
    for (const auto& navigation : type.NavigationProperties()) {
        if (navigation->TargetRef().empty()) continue;
        // Navigation targets resolve only as plain names in the entity type's own schema; a type
        // with no schema always throws here.
        TRestEntityType* target = schema != nullptr ? schema->FindEntityType(navigation->TargetRef()) : nullptr;
        if (target == nullptr) {
            throw EModelReferenceNotFound(Format("Target %s not found for navigation property %s.%s",
                                                 {navigation->TargetRef(), type.Name(), navigation->Name()}));
        }
        navigation->SetTarget(target);
        navigation->SetTargetRef({});
    }
}

// Converters are looked up by type name. An enum type with no converter gets one registered under
// its name on first use. Because of this, two enum types of the same name in different schemas
// share the converter made for the first one. Any other unregistered type yields null.
TRestTypeConverter* TRestBaseModel::UrlConverterFor(TRestType& type) {
    const std::string name = type.Name();
    if (TRestTypeConverter* converter = FUrlConverters->Find(name)) return converter;
    if (auto* enumeration = dynamic_cast<TRestEnumType*>(&type)) {
        return &FUrlConverters->Register(name, std::make_unique<TRestEnumConverter>(*enumeration));
    }
    return nullptr;
}

void TRestBaseModel::PrepareController(TRestController& controller) {
    controller.RouteInfo().Process(controller.Name());
    // The schema is null when the controller's parent is not a schema; then only primitive
    // parameter types resolve.
    TRestSchema* schema = dynamic_cast<TRestSchema*>(controller.Parent());
    for (const auto& action : controller.Actions()) {
        for (const auto& param : action->Parameters()) {
            if (!param->TypeRef().empty()) {
                // The order is enum type, then primitive type, then entity type. Unlike
                // properties, parameters may be typed by an entity type.
                TRestType* type = schema != nullptr ? schema->FindEnumType(param->TypeRef()) : nullptr;
                if (type == nullptr) type = TRestPrimitiveTypes::Instance().Find(param->TypeRef());
                if (type == nullptr && schema != nullptr) type = schema->FindEntityType(param->TypeRef());
                if (type == nullptr) {
                    throw EModelReferenceNotFound(Format("Param type %s not found for property %s.%s",
                                                         {param->TypeRef(), action->Name(), param->Name()}));
                }
                param->SetType(type);
                param->SetTypeRef({});
            }
            // Only parameters not read from the body need a URL converter. An entity-typed
            // parameter bound any other way fails here unless a converter is registered under its
            // type name.
            if (param->BindingMode() == TBindingMode::FromBody) continue;
            TRestTypeConverter* converter = param->Type() != nullptr ? UrlConverterFor(*param->Type()) : nullptr;
            if (converter == nullptr) {
                throw EFromURIBindingNotSupported(Format(
                    "Cannot define action \"%s\": Type \"%s\" for param \"%s\" cannot be bound from URI",
                    {action->Name(), param->Type() != nullptr ? param->Type()->Name() : "(undefined)", param->Name()}));
            }
            param->SetUrlConverter(converter);
        }
        // The default route text is "Controller/Action", for example "Orders/Ship" for action Ship
        // of controller Orders.
        action->RouteInfo().Process(controller.Name() + "/" + action->Name());
        for (const auto& segment : action->RouteInfo().Segments()) {
            if (!segment->IsParam()) continue;
            const int index = action->IndexOfParameter(segment->ParamName());
            // A route parameter must name an action parameter bound FromPath. The parameter's
            // index is stored on the segment.
            if (index < 0 ||
                action->Parameters()[static_cast<size_t>(index)]->BindingMode() != TBindingMode::FromPath) {
                throw ERestInvalidRouteParam(
                    Format("Invalid param \"%s\" in route of action \"%s\"", {segment->ParamName(), action->Name()}));
            }
            segment->SetParamIndex(index);
        }
    }
}

// ---------------------------------------------------------------------------------------
// TRestModel

std::string TRestModel::KeyPredicateFromId(const TRestEntityType& entityType, const TRestKeyId& id) const {
    // Values are written in key-property order, joined by commas and without key names. For
    // example, values whose literals are 5 and 2 give "5,2".
    const std::vector<TRestSimpleProperty*> keys = entityType.KeyScalarProperties();
    if (keys.size() != id.Values.size()) {
        throw ECannotBuildKeyPredicateWrongValueLength(
            Format("Cannot create id predicate for type \"%s\". The length of id value does not match number of "
                   "elements in composite key",
                   {entityType.Name()}));
    }
    std::string text;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i > 0) text += ',';
        text += keys[i]->UrlConverter()->ValueToUrl(id.Values[i], keys[i]);
    }
    return text;
}

std::string TRestModel::CanonicalUrlFromId(const TRestEntityType& entityType, const TRestKeyId& id) const {
    // The const_cast is needed because DefaultEntitySet caches the found set on the type.
    const TRestEntitySet* set = DefaultEntitySet(const_cast<TRestEntityType&>(entityType));
    if (set == nullptr) {
        throw ECannotBuildCanonicalUrl(Format("Cannot create canonical url for type \"%s\"", {entityType.Name()}));
    }
    return set->Name() + "(" + KeyPredicateFromId(entityType, id) + ")";
}

std::string TRestModel::CanonicalUrlFromId(const TRestEntityType& entityType, const TValue& id) const {
    // A single value is wrapped as a non-composite identifier.
    return CanonicalUrlFromId(entityType, TRestKeyId{{id}, false});
}

std::string TRestModel::CanonicalUrlFromEntity(const TRestEntityType& entityType, TObject& entity) const {
    TRestKeyId id;
    // Key values are read in key order through the virtual GetPropertyValue. The identifier is
    // composite only for more than one key.
    for (const TRestSimpleProperty* key : entityType.KeyScalarProperties()) {
        id.Values.push_back(GetPropertyValue(entity, *key));
    }
    id.Composite = id.Values.size() > 1;
    return CanonicalUrlFromId(entityType, id);
}

TRestKeyId TRestModel::KeyPredicateToId(std::string_view literal, const TRestEntityType& entityType) const {
    TRestKeyId id;
    // An empty literal yields an identifier for which IsEmpty is true.
    if (literal.empty()) return id;
    const std::vector<TRestSimpleProperty*> keys = entityType.KeyScalarProperties();
    // With a single key, the whole literal goes to the converter, so a "Name=value" form is not
    // split here.
    if (keys.size() == 1) {
        id.Values.push_back(keys[0]->UrlConverter()->UrlToValue(literal, keys[0]));
        return id;
    }
    id.Composite = true;
    id.Values.resize(keys.size());
    size_t position = 0;
    size_t start = 0;
    // Pieces without a name fill slots by position. A "Name=value" piece goes to the key of that
    // name (any letter case), yet it still advances the position. With keys (OrderId, Line): "5,2"
    // fills slots 0 and 1; "Line=2,OrderId=5" fills slot 1, then slot 0; "5,2,9" reaches index 2
    // and returns an empty identifier. Slots that no piece fills keep a default TValue.
    while (start <= literal.size()) {
        // On the last piece, find returns npos, which is clamped to the size. The piece then runs
        // to the end and start becomes size + 1, ending the loop. A trailing comma yields one
        // final empty piece.
        const size_t comma = std::min(literal.find(',', start), literal.size());
        const std::string_view piece = literal.substr(start, comma - start);
        start = comma + 1;
        size_t index = position++;
        std::string_view value = piece;
        if (const size_t equals = piece.find('='); equals != std::string_view::npos) {
            const std::string_view name = piece.substr(0, equals);
            const auto named =
                std::find_if(keys.begin(), keys.end(), [&](auto* k) { return SameText(k->Name(), name); });
            // An unknown key name makes the whole identifier empty instead of throwing.
            if (named == keys.end()) return TRestKeyId{};
            index = static_cast<size_t>(named - keys.begin());
            value = piece.substr(equals + 1);
        }
        if (index >= keys.size()) return TRestKeyId{};
        id.Values[index] = keys[index]->UrlConverter()->UrlToValue(value, keys[index]);
    }
    return id;
}

// ---------------------------------------------------------------------------------------
// TRestOrmModel

TRestOrmModel::TRestOrmModel(Orm::TMappingExplorer& explorer) : FExplorer(&explorer) {}

// This constructor owns the explorer. The reference constructor leaves FOwnedExplorer empty, so
// its caller must keep the explorer alive for the model's lifetime.
TRestOrmModel::TRestOrmModel(std::unique_ptr<Orm::TMappingExplorer> explorer)
    : FExplorer(explorer.get()), FOwnedExplorer(std::move(explorer)) {}

TRestOrmModel::~TRestOrmModel() = default;

TRestOrmModel& TRestOrmModel::Default() { return TRestModelManager::Instance().Get("Default"); }

TRestOrmModel& TRestOrmModel::Get(std::string_view modelName) { return TRestModelManager::Instance().Get(modelName); }

// The base preparation runs first so that types are resolved. The map is rebuilt from scratch, and
// entity types without a class are left out. emplace keeps the first type when two types name the
// same class.
void TRestOrmModel::Prepare() {
    TRestModel::Prepare();
    FClassMap.clear();
    for (const auto& schema : Schemas()) {
        for (const auto& type : schema->EntityTypes()) {
            if (const Base::TRttiClass* clazz = type->EntityClass()) FClassMap.emplace(clazz, type.get());
        }
    }
}

// Finds only classes recorded by the last Prepare; before it, every lookup returns null.
TRestEntityType* TRestOrmModel::FindEntityTypeByClass(const Base::TRttiClass& clazz) const {
    const auto found = FClassMap.find(&clazz);
    return found != FClassMap.end() ? found->second : nullptr;
}

TRestEntityType& TRestOrmModel::GetEntityTypeByClass(const Base::TRttiClass& clazz) const {
    TRestEntityType* type = FindEntityTypeByClass(clazz);
    if (type == nullptr) {
        throw ERestEntityTypeFromClassNotFound(Format("Entity type not found for class \"%s\"", {clazz.Name}));
    }
    return *type;
}

const Base::TRttiClass& TRestOrmModel::GetEntityTypeClass(const TRestEntityType& entityType) const {
    const Base::TRttiClass* clazz = entityType.EntityClass();
    if (clazz == nullptr) {
        throw ERestEntityTypeNotFound(Format("Entity type not found for type \"%s\"", {entityType.QualifiedName()}));
    }
    return *clazz;
}

TRestController* TRestOrmModel::FindControllerByInterface(const Base::TRttiInterface& contract) const {
    if (Schemas().empty()) return nullptr;
    // Interfaces are compared by pointer identity.
    for (const auto& controller : Schemas().front()->Controllers()) {
        if (controller->InterfaceType() == &contract) return controller.get();
    }
    return nullptr;
}

TRestEntityCollectionType* TRestOrmModel::GetCollectionType(const Base::TRttiType& listType) const {
    // Returns null unless the type is a list of class items whose class is registered and mapped
    // to an entity type.
    if (listType.Kind != Base::TTypeKind::List || listType.ItemType == nullptr || !listType.ItemType->ClassType) {
        return nullptr;
    }
    const Base::TRttiClass* item = Base::TRttiRegistry::Instance().FindClass(*listType.ItemType->ClassType);
    TRestEntityType* type = item != nullptr ? FindEntityTypeByClass(*item) : nullptr;
    return type != nullptr ? &type->GetCollection() : nullptr;
}

TValue TRestOrmModel::GetPropertyValue(TObject& entity, const TRestSimpleProperty& prop) const {
    return Orm::TMappingExplorer::GetMemberValue(entity, *prop.MemberInfo());
}

void TRestOrmModel::SetPropertyValue(TObject& entity, const TRestSimpleProperty& prop, const TValue& value) const {
    Orm::TMappingExplorer::SetMemberValue(entity, *prop.MemberInfo(), value);
}

// The forceProxyLoad flag is not used. Members that are not of class kind read as null.
TObject* TRestOrmModel::GetNavigationPropertyValue(TObject& entity, const TRestNavigationProperty& prop, bool) const {
    const Base::TRttiField& member = prop.MemberInfo()->Member();
    if (member.Type->Kind != Base::TTypeKind::Class) return nullptr;
    return member.Type->Object(member.Address(&entity));
}

void TRestOrmModel::SetNavigationPropertyValue(TObject& entity, const TRestNavigationProperty& prop,
                                               TObject* value) const {
    const Base::TRttiField& member = prop.MemberInfo()->Member();
    // Throws EInvalidCast when the member's type provides no object setter.
    if (!member.Type->SetObject) throw Base::EInvalidCast("Invalid class typecast");
    member.Type->SetObject(member.Address(&entity), value);
}

std::vector<TObject*> TRestOrmModel::GetNavigationPropertyAsList(TObject& entity,
                                                                 const TRestNavigationProperty& prop) const {
    const Base::TRttiField& member = prop.MemberInfo()->Member();
    const Base::TRttiType& type = *member.Type;
    if (type.Kind != Base::TTypeKind::List) {
        throw EPropertyIsNotList(Format("Property \"%s\" cannot be read as a list", {prop.Name()}));
    }
    if (type.ItemType == nullptr || type.ItemType->Kind != Base::TTypeKind::Class) {
        throw EListNotAccessible(Format("List not accessible in property \"%s\"", {prop.Name()}));
    }
    const void* list = member.Address(&entity);
    std::vector<TObject*> items;
    // Items are read by index, in list order, through the item type's object accessor.
    for (size_t i = 0, n = type.Count(list); i < n; ++i) items.push_back(type.ItemType->Object(type.Item(list, i)));
    return items;
}

Base::TBytes TRestOrmModel::GetPropertyBlobValue(TObject& entity, const TRestSimpleProperty& prop) const {
    // Only stream-kind properties are read. A value that does not hold bytes comes back as empty
    // bytes.
    if (prop.GetTypeKind() != TXTypeKind::xtStream) {
        throw ECannotReadNonBlobProperty(
            Format("Cannot retrieve blob value. Property %s is not a blob", {prop.Name()}));
    }
    const TValue value = GetPropertyValue(entity, prop);
    return value.Is<Base::TBytes>() ? value.As<Base::TBytes>() : Base::TBytes{};
}

void TRestOrmModel::SetPropertyBlobValue(TObject& entity, const TRestSimpleProperty& prop,
                                         const Base::TBytes& value) const {
    if (prop.GetTypeKind() != TXTypeKind::xtStream) {
        throw ECannotWriteNonBlobProperty(Format("Cannot write blob value. Property %s is not a blob", {prop.Name()}));
    }
    SetPropertyValue(entity, prop, value);
}

std::string TRestOrmModel::CanonicalUrl(TObject& object) const {
    // Throws ERestEntityTypeFromClassNotFound when the object's class maps to no entity type.
    return CanonicalUrlFromEntity(GetEntityTypeByClass(FExplorer->ClassOf(object)), object);
}

// The set name may be qualified by a container, as in FindEntitySet. The class comes from the
// set's entity type and throws when that type has no class. An unreadable composite key yields an
// empty identifier, while a simple key's converter throws EConvertFromUrlError.
void TRestOrmModel::ParseCanonicalUrl(std::string_view ref, const Base::TRttiClass*& clazz, TRestKeyId& id) const {
    std::string name, key;
    if (!TRestUtils::GetNameAndKey(ref, name, key)) {
        throw EReferenceInvalidFormat(Format("Invalid format for reference \"%s\"", {ref}));
    }
    const TRestEntitySet* set = FindEntitySet(name);
    if (set == nullptr) {
        throw EReferenceEntitySetNotFound(
            Format("Could not find entity set \"%s\" from reference \"%s\"", {name, ref}));
    }
    clazz = &GetEntityTypeClass(*set->EntityType());
    id = KeyPredicateToId(key, *set->EntityType());
}

}  // namespace Rest
