/*
 * Builds the REST model from the ORM mapping and from run-time type information. Build walks every
 * class of the mapping hierarchy through GetEntityType, which creates each entity type once,
 * recursing into its mapped parent and its association targets, and adds the type's members and
 * key. Build then gives each type still without one a default entity set, and turns each
 * service-contract interface of this model into a controller with its actions and parameters. Each
 * change clears FPrepared, and Finish, called by Build or by the destructor, prepares the model
 * only while that flag is clear.
 */
#include "Rest.Model.Builder.h"

#include <iostream>

#include "Orm.Json.NullableConverter.h"
#include "Rest.Model.Exceptions.h"

namespace Rest {

using Base::Format;
using Base::TRttiAttribute;
using Base::TRttiClass;
using Base::TRttiField;
using Base::TTypeKind;

namespace {

// "TTRX_DEP" gives "TRX_DEP", "IReplicateService" "ReplicateService"; one letter stays.
std::string WithoutPrefix(const std::string& name, char prefix) {
    // Only the first letter is checked, so "Tax" also loses its T and becomes "ax".
    return name.size() > 1 && name[0] == prefix ? name.substr(1) : name;
}

std::string MemberName(const TRttiField& member, bool original) {
    // Only fields lose an F prefix: field "FName" gives "Name", while a property "FName" stays
    // "FName", and every name stays as it is when original names are asked for.
    return !original && member.Kind == Base::TMemberKind::Field ? WithoutPrefix(member.Name, 'F') : member.Name;
}

const std::string* AttributeText(const Base::TAttributes& attributes, std::string_view name) {
    const TRttiAttribute* attribute = Base::FindAttribute(attributes, name);
    // Null when the attribute is missing, has no arguments or its first argument is not a string;
    // otherwise the pointer refers into the attribute's own argument.
    if (attribute == nullptr || attribute->Args.empty() || !attribute->Args[0].Is<std::string>()) return nullptr;
    return &attribute->Args[0].As<std::string>();
}

bool IsObjectMember(const Base::TRttiType& type) {
    // A list counts only when its item type is known and is a class; any other member becomes a
    // simple property in AddMember.
    return type.Kind == TTypeKind::Class ||
           (type.Kind == TTypeKind::List && type.ItemType != nullptr && type.ItemType->Kind == TTypeKind::Class);
}

// The method a method attribute names, when there is one.
const char* HttpMethodOf(const Base::TAttributes& attributes) {
    // Checked in this order, so a method carrying several of these attributes gets the first one
    // listed, e.g. GET over POST.
    static constexpr std::pair<const char*, const char*> kMethods[] = {
        {"HttpGetAttribute", "GET"},       {"HttpPostAttribute", "POST"},   {"HttpPutAttribute", "PUT"},
        {"HttpDeleteAttribute", "DELETE"}, {"HttpPatchAttribute", "PATCH"},
    };
    for (const auto& [attribute, method] : kMethods) {
        if (Base::FindAttribute(attributes, attribute) != nullptr) return method;
    }
    // With none of these attributes, AddAction leaves the action's HTTP method as it was created.
    return nullptr;
}

// A default value in the parameter's own type, or none when it does not convert.
std::optional<Base::TValue> ConvertDefault(const Base::TValue& value, const Base::TRttiType& type) {
    // ValueTo raises EInvalidCast for a value that does not convert; that becomes no value, which
    // AddParameter reports as an invalid default.
    try {
        switch (type.Kind) {
            case TTypeKind::ShortInt:
            case TTypeKind::Byte:
            case TTypeKind::SmallInt:
            case TTypeKind::Word:
            // The smaller integer kinds are stored as 32-bit values as well.
            case TTypeKind::Integer: return Base::TValue(Base::ValueTo<int32_t>(value));
            case TTypeKind::Cardinal:
            case TTypeKind::Int64: return Base::TValue(Base::ValueTo<int64_t>(value));
            case TTypeKind::Boolean: return Base::TValue(Base::ValueTo<bool>(value));
            case TTypeKind::Single:
            case TTypeKind::Double:
            case TTypeKind::Extended:
            case TTypeKind::Currency: return Base::TValue(Base::ValueTo<double>(value));
            case TTypeKind::Char:
            case TTypeKind::WideChar:
            case TTypeKind::String:
            case TTypeKind::AnsiString:
            case TTypeKind::WideString: return Base::TValue(Base::ValueTo<std::string>(value));
            case TTypeKind::DateTime:
            case TTypeKind::Date:
            case TTypeKind::Time: return Base::TValue(Base::ValueTo<Base::TDateTime>(value));
            // An enumeration default is taken as its ordinal number.
            case TTypeKind::Enumeration: return Base::TValue(Base::ValueTo<int32_t>(value));
            // Other kinds, such as classes, streams, blobs or Guid, accept no default at all.
            default: return std::nullopt;
        }
    } catch (const Base::EInvalidCast&) {
        return std::nullopt;
    }
}

}  // namespace

TRestModelBuilder::TRestModelBuilder(TRestOrmModel& model) : FModel(model) {
    // Lets nullable values count as convertible when parameter and result types are checked in
    // HasJsonConverter.
    FConverters.Converters().AddFactory(std::make_shared<Orm::TNullableConverterFactory>());
    // The builder works on the model's first schema and on that schema's first container, creating
    // a default one of each only when none exists.
    if (FModel.Schemas().empty()) FModel.AddSchema(std::make_unique<TRestSchema>("Rest.Default"));
    FSchema = FModel.Schemas().front().get();
    FSchema->SetAlias({});
    if (FSchema->EntityContainers().empty()) FSchema->AddContainer(std::make_unique<TRestEntityContainer>("Default"));
    FContainer = FSchema->EntityContainers().front().get();
}

TRestModelBuilder::~TRestModelBuilder() {
    try {
        // FPrepared starts true, and the constructor's own schema and container additions do not
        // clear it, so a builder that made no other change prepares nothing here.
        Finish();
    } catch (const std::exception& e) {
        std::cerr << "Service model could not be prepared: " << e.what() << '\n';
    }
}

void TRestModelBuilder::BuildModel(TRestOrmModel& model) {
    TRestModelBuilder builder(model);
    // If Build throws, it has already set FPrepared, so this builder's destructor does not prepare
    // the half-built model while the exception leaves.
    builder.Build();
}

void TRestModelBuilder::Build() {
    // Cleared so that Finish below prepares the model even when no entity or contract was added.
    FPrepared = false;
    try {
        const Orm::TMappingExplorer& explorer = FModel.Explorer();
        // Each class is visited, but GetEntityType returns early for one already reached through a
        // parent or an association, so the order of the hierarchy creates no duplicates.
        for (const TRttiClass* clazz : explorer.Hierarchy()) GetEntityType(*clazz);
        for (const auto& type : FSchema->EntityTypes()) {
            // Runs only after all types exist, so types created by recursion also get a set; a
            // type with no entity class is skipped.
            if (type->DefaultEntitySet() == nullptr && type->EntityClass() != nullptr) {
                AddEntitySet(*type->EntityClass());
            }
        }
        // Every interface in the registry is considered; only those marked as service contracts
        // and belonging to this model become controllers.
        for (const Base::TRttiInterface* contract : Base::TRttiRegistry::Instance().Interfaces()) {
            if (Base::FindAttribute(contract->Attributes, "ServiceContractAttribute") != nullptr &&
                BelongsToModel(contract->Attributes)) {
                AddServiceContract(*contract);
            }
        }
    } catch (...) {
        // A model that failed to build is given up, not prepared half-way.
        FPrepared = true;
        throw;
    }
    Finish();
}

void TRestModelBuilder::Finish() {
    if (FPrepared) return;
    // Marked first: a failing preparation is reported once, not again by the destructor.
    FPrepared = true;
    FModel.Prepare();
}

bool TRestModelBuilder::BelongsToModel(const Base::TAttributes& attributes) const {
    // Set once any ModelAttribute with a string argument is seen, even one naming another model.
    bool declared = false;
    for (const TRttiAttribute& attribute : attributes) {
        if (attribute.Name != "ModelAttribute" || attribute.Args.empty() || !attribute.Args[0].Is<std::string>()) {
            continue;
        }
        declared = true;
        // Several ModelAttributes may be given, and matching any one of them is enough.
        if (Base::SameText(attribute.Args[0].As<std::string>(), FModel.Explorer().ModelName())) return true;
    }
    // With no model named, a contract belongs only to a model named Default, e.g. an unmarked
    // contract is left out of a model named Sales.
    return !declared && Base::SameText(FModel.Explorer().ModelName(), "Default");
}

TRestEntityType& TRestModelBuilder::GetEntityType(const TRttiClass& clazz) {
    const auto built = FClasses.find(&clazz);
    // A class already in FClasses returns its existing type, which both avoids duplicates and ends
    // recursion through cyclic associations.
    if (built != FClasses.end()) return *built->second;
    if (!FModel.Explorer().IsMapped(clazz)) {
        throw EEntityTypeFromClassNotMapped(
            Format("Cannot create entity type from class %s. Class is not mapped", {clazz.Name}));
    }
    FPrepared = false;
    auto created =
        std::make_unique<TRestEntityType>(FUseOriginalClassNames ? clazz.Name : WithoutPrefix(clazz.Name, 'T'));
    created->SetData(&clazz);
    TRestEntityType& type = FSchema->AddEntityType(std::move(created));
    // Known before its members are read, so members that lead back to it find it.
    FClasses.emplace(&clazz, &type);
    const TRttiClass* parent = clazz.Parent();
    // A mapped parent is built first and named as the base type; an unmapped parent is ignored,
    // and the type then has no base type.
    if (parent != nullptr && FModel.Explorer().IsMapped(*parent)) type.SetBaseTypeRef(GetEntityType(*parent).Name());
    AddMembers(type, clazz);
    // Only a type with no base type gets key properties here; derived types get none of their own.
    if (type.BaseTypeRef().empty()) AddKey(type, clazz);
    return type;
}

void TRestModelBuilder::AddMembers(TRestEntityType& entityType, const TRttiClass& clazz) {
    const Orm::TMappingExplorer& explorer = FModel.Explorer();
    // First pass: every field, then every property, that the mapping stores as columns or as an
    // association, unless it is marked RestExcludeProperty.
    for (const auto* members : {&clazz.Fields, &clazz.Properties}) {
        for (const TRttiField& member : *members) {
            if (Base::FindAttribute(member.Attributes, "RestExcludePropertyAttribute") != nullptr) continue;
            const bool persistent = !explorer.GetColumnsFromMember(clazz, member).empty() ||
                                    Orm::TMappingExplorer::FindAssociationByMember(clazz, member).has_value();
            if (persistent) AddMember(entityType, clazz, member);
        }
    }
    // Second pass: members marked RestProperty that are not yet on the type, looked up by their
    // model name, so a member both mapped and marked is added once.
    for (const auto* members : {&clazz.Fields, &clazz.Properties}) {
        for (const TRttiField& member : *members) {
            if (Base::FindAttribute(member.Attributes, "RestPropertyAttribute") != nullptr &&
                entityType.FindAnyProperty(MemberName(member, FUseOriginalFieldNames)) == nullptr) {
                AddMember(entityType, clazz, member);
            }
        }
    }
}

void TRestModelBuilder::AddMember(TRestEntityType& entityType, const TRttiClass& clazz, const TRttiField& member) {
    FPrepared = false;
    if (!IsObjectMember(*member.Type)) {
        AddSimpleProperty(entityType, clazz, member);
        return;
    }
    const auto association = Orm::TMappingExplorer::FindAssociationByMember(clazz, member);
    // A class-typed member must be mapped as an association, even one added only through
    // RestProperty, or the build stops.
    if (!association) {
        throw EAssociationNotFound(Format("Association not found for member \"%s.%s\"", {clazz.Name, member.Name}));
    }
    auto navigation = std::make_unique<TRestNavigationProperty>(MemberName(member, FUseOriginalFieldNames));
    navigation->SetRequired(association->Required);
    navigation->SetData(std::make_shared<const Orm::TRttiOptimization>(member));
    TRestNavigationProperty& added = entityType.AddNavigationProperty(std::move(navigation));
    TRestEntityType& target = GetEntityType(*association->Target);
    // A many-valued association points at the target's collection type, a single-valued one at the
    // entity type itself.
    added.SetTarget(association->Kind == Orm::TAssociationKind::ManyValued ? &target.GetCollection() : &target);
}

TRestSimpleProperty& TRestModelBuilder::AddSimpleProperty(TRestEntityType& entityType, const TRttiClass& clazz,
                                                          const TRttiField& member) {
    FPrepared = false;
    const auto& columns = FModel.Explorer().GetColumnsFromMember(clazz, member);
    // A member spread over several columns cannot be one scalar property; one with no columns,
    // added through RestProperty, gets no sizes and is not marked required.
    if (columns.size() > 1) {
        throw EMultipleColumnsMemberException(
            Format("Property \"%s.%s\" is mapped to more than one database columns.", {clazz.Name, member.Name}));
    }
    auto info = std::make_shared<const Orm::TRttiOptimization>(member);
    auto property = std::make_unique<TRestSimpleProperty>(MemberName(member, FUseOriginalFieldNames));
    if (!columns.empty()) {
        const Orm::TColumn& column = *columns.front();
        property->SetSizes(column.Length, column.Precision, column.Scale);
        property->SetRequired(column.Properties.Has(Orm::TColumnProp::Required));
    }
    // Typed through ScalarTypeOf from the member's real type; a type with no scalar type leaves
    // the property's type null.
    property->SetType(ScalarTypeOf(info->RealType()));
    property->SetData(std::move(info));
    return entityType.AddProperty(std::move(property));
}

void TRestModelBuilder::AddKey(TRestEntityType& entityType, const TRttiClass& clazz) {
    const Orm::TMetaEntity* entity = FModel.Explorer().GetEntity(&clazz);
    // An unknown class, or one with no id, adds no key and raises nothing.
    if (entity == nullptr || entity->Id == nullptr) return;
    for (const auto& member : entity->Id->Members) {
        // Id members are looked up under the same naming as properties, so an id member excluded
        // from the type stops the build.
        const std::string name = MemberName(member->Member(), FUseOriginalFieldNames);
        TRestProperty* key = entityType.FindAnyProperty(name);
        if (key == nullptr) {
            throw ECannotFindPropertyKey(
                Format("Property \"%s.%s\" could not be defined as key in entity type", {entityType.Name(), name}));
        }
        entityType.AddKey(key);
    }
}

TRestEntitySet& TRestModelBuilder::AddEntitySet(const TRttiClass& clazz) {
    FPrepared = false;
    TRestEntityType& type = GetEntityType(clazz);
    const std::string* segment = AttributeText(clazz.Attributes, "URIPathSegmentAttribute");
    // The set is named by the class's URIPathSegment text when given, else after the entity type,
    // e.g. Customer.
    auto set = std::make_unique<TRestEntitySet>(segment != nullptr ? *segment : type.Name());
    set->SetEntityType(&type);
    TRestEntitySet& added = FContainer->AddEntitySet(std::move(set));
    // Becomes the type's default set, so Build's second loop skips this type.
    type.SetDefaultEntitySet(&added);
    return added;
}

void TRestModelBuilder::RemoveEntitySet(const TRttiClass& clazz) {
    // count is checked first so that operator[] never inserts a null entry for an unknown class.
    TRestEntityType* type = FClasses.count(&clazz) != 0 ? FClasses[&clazz] : nullptr;
    // A class never built, or one without a default set, is left alone without marking the model
    // as changed.
    if (type == nullptr || type->DefaultEntitySet() == nullptr) return;
    FPrepared = false;
    const TRestEntitySet* set = type->DefaultEntitySet();
    // The type's link is cleared before the set is removed, so it never points at a removed set.
    type->SetDefaultEntitySet(nullptr);
    FContainer->RemoveEntitySet(*set);
}

TRestScalarType* TRestModelBuilder::ScalarTypeOf(const Base::TRttiType& type) {
    TRestPrimitiveTypes& p = TRestPrimitiveTypes::Instance();
    switch (type.Kind) {
        case TTypeKind::Integer:
        case TTypeKind::Word: return &p.FInt32Type;
        case TTypeKind::Cardinal:
        case TTypeKind::Int64: return &p.FInt64Type;
        case TTypeKind::ShortInt:
        case TTypeKind::Byte:
        case TTypeKind::SmallInt: return &p.FInt16Type;
        case TTypeKind::Boolean: return &p.FBooleanType;
        case TTypeKind::Single:
        case TTypeKind::Double:
        case TTypeKind::Extended: return &p.FDoubleType;
        case TTypeKind::Currency: return &p.FCurrencyType;
        case TTypeKind::DateTime: return &p.FDateTimeType;
        case TTypeKind::Date: return &p.FDateType;
        case TTypeKind::Time: return &p.FTimeType;
        case TTypeKind::Blob: return &p.FStreamType;
        case TTypeKind::Bytes: return &p.FBinaryType;
        case TTypeKind::Char:
        case TTypeKind::WideChar:
        case TTypeKind::String:
        case TTypeKind::AnsiString:
        case TTypeKind::WideString: return &p.FStringType;
        case TTypeKind::Guid: return &p.FGuidType;
        // Enumerations fall through to the cached lookup below; every kind not listed has no
        // scalar type.
        case TTypeKind::Enumeration: break;
        default: return nullptr;
    }
    const auto known = FTypeMap.find(&type);
    // Each run-time enumeration type becomes one schema enum type, shared by every property and
    // parameter that uses it.
    if (known != FTypeMap.end()) return known->second;
    auto enumeration = std::make_unique<TRestEnumType>(type.Name);
    enumeration->SetData(&type);
    for (size_t i = 0; i < type.EnumNames.size(); ++i) {
        // Members take consecutive values from EnumMin, e.g. EnumMin 1 with names A, B, C gives
        // A=1, B=2, C=3.
        enumeration->AddMember(type.EnumNames[i], type.EnumMin + static_cast<int32_t>(i));
    }
    TRestEnumType& added = FSchema->AddEnumType(std::move(enumeration));
    FTypeMap.emplace(&type, &added);
    return &added;
}

TRestController& TRestModelBuilder::AddServiceContract(const std::type_info& contract) {
    // The C++ type is looked up in the type registry by its type_index; a type with no registered
    // interface description is refused.
    const Base::TRttiInterface* described = Base::TRttiRegistry::Instance().FindInterface(std::type_index(contract));
    if (described == nullptr) {
        throw ERestInvalidServiceType(Format("Cannot retrieve service client. Type \"%s\" is not an interface type.",
                                             {Base::TypeName(contract)}));
    }
    return AddServiceContract(*described);
}

TRestController& TRestModelBuilder::AddServiceContract(const Base::TRttiInterface& contract) {
    // A contract already in the model returns its existing controller, so adding it twice, or
    // through both overloads, creates only one.
    if (TRestController* existing = FModel.FindControllerByInterface(contract)) return *existing;
    // A contract without a Guid is refused before anything in the model changes.
    if (contract.Guid.empty()) {
        throw ERestServiceInterfaceWithoutGuid(
            Format("Cannot retrieve service client. Interface type \"%s\" does not have a GUID.", {contract.Name}));
    }
    FPrepared = false;
    const std::string* segment = AttributeText(contract.Attributes, "URIPathSegmentAttribute");
    std::string name = segment != nullptr          ? *segment
                       : FUseOriginalContractNames ? contract.Name
                                                   : WithoutPrefix(contract.Name, 'I');
    auto controller = std::make_unique<TRestController>(std::move(name));
    controller->SetInterfaceType(&contract);
    controller->SetData(&contract);
    TRestController& added = FSchema->AddController(std::move(controller));
    for (const Base::TRttiMethod& method : contract.Methods) AddAction(added, contract, method);
    return added;
}

void TRestModelBuilder::AddAction(TRestController& controller, const Base::TRttiInterface& contract,
                                  const Base::TRttiMethod& method) {
    auto created = std::make_unique<TRestAction>(method.Name);
    // Sets the result flags that the checks below read, before any parameter is added.
    created->SetRttiMethod(method, contract);
    // The action keeps the method's name unless URIPathSegment gives another, which routes and
    // FindAction then use.
    if (const std::string* segment = AttributeText(method.Attributes, "URIPathSegmentAttribute")) {
        created->SetName(*segment);
    }
    if (const char* httpMethod = HttpMethodOf(method.Attributes)) created->SetHttpMethod(httpMethod);
    TRestAction& action = controller.AddAction(std::move(created));
    // Void methods, stream results and criteria results pass; any other result type needs a JSON
    // converter.
    if (method.ResultType != nullptr && !action.IsResultStream() && !action.IsResultCriteria() &&
        !HasJsonConverter(*method.ResultType)) {
        throw EUnsupportedActionResultType(Format("Cannot define action: Invalid result type \"%s\" in method \"%s\"",
                                                  {method.ResultType->Name, method.Name}));
    }
    for (const Base::TRttiParameter& parameter : method.Parameters) AddParameter(controller, action, parameter);
    // Checked after all parameters are added: with a stream parameter, there must be exactly one
    // body parameter.
    if (action.IsParamStream() && action.BodyParamCount() != 1) {
        throw EInvalidStreamParam(
            Format("Cannot define action \"%s\": TStream param must be the only one set as FromBody", {action.Name()}));
    }
}

void TRestModelBuilder::AddParameter(TRestController& controller, TRestAction& action,
                                     const Base::TRttiParameter& parameter) {
    auto created = std::make_unique<TRestParamDef>(parameter.Name);
    // Var and Out parameters are outputs; every flag but Out is also an input, so Var is both.
    const bool output = parameter.Flag == Base::TParamFlag::Var || parameter.Flag == Base::TParamFlag::Out;
    created->SetDirection(parameter.Flag != Base::TParamFlag::Out, output);
    created->SetRttiType(parameter.Type);
    TRestParamDef& param = action.AddParameter(std::move(created));
    if (parameter.Type == nullptr) {
        throw EParamTypeNotSpecified(
            Format("Cannot define action \"%s\": Param \"%s\" does not have a type", {action.Name(), parameter.Name}));
    }
    const Base::TRttiType& type = *parameter.Type;
    // Outputs are refused on actions whose result is a stream or a criteria, and for class-typed
    // parameters.
    if (output && (action.IsResultStream() || action.IsResultCriteria() || type.Kind == TTypeKind::Class)) {
        throw EParamByRefNotSupported(Format("Cannot define action \"%s\": Param \"%s\" cannot be passed as reference",
                                             {action.Name(), parameter.Name}));
    }
    // GET actions take parameters from the URI and all others from the body, unless the route
    // below names the parameter.
    param.SetBindingMode(action.HttpMethod() == "GET" ? TBindingMode::FromURI : TBindingMode::FromBody);
    TRestRouteInfo route;
    // The route is the controller name, then the action name, so a parameter binds from the path
    // when its name appears in braces there, e.g. URIPathSegment "Find/{id}" on controller
    // Customer gives "Customer/Find/{id}", and parameter id binds from the path.
    route.Process(controller.Name() + "/" + action.Name());
    for (const auto& segment : route.Segments()) {
        if (segment->IsParam() && Base::SameText(segment->ParamName(), parameter.Name)) {
            param.SetBindingMode(TBindingMode::FromPath);
        }
    }
    // A stream parameter is typed raw and must stay bound to the body, so a stream parameter on a
    // GET action, or one named in the route, is refused.
    if (type.Kind == TTypeKind::Stream) {
        action.SetIsParamStream(true);
        param.SetType(&TRestPrimitiveTypes::Instance().FRawType);
        if (param.BindingMode() != TBindingMode::FromBody) {
            throw EInvalidParamBinding(Format("Cannot define action \"%s\": Invalind binding in param \"%s\" ",
                                              {action.Name(), parameter.Name}));
        }
        return;
    }
    if (!HasJsonConverter(type)) {
        throw EUnsupportedActionParamType(Format("Cannot define action \"%s\": Invalid type \"%s\" for param \"%s\"",
                                                 {action.Name(), type.Name, parameter.Name}));
    }
    const TRttiAttribute* byDefault = Base::FindAttribute(parameter.Attributes, "DefaultAttribute");
    // DefaultAttribute wins when both attributes are present.
    if (byDefault == nullptr) byDefault = Base::FindAttribute(parameter.Attributes, "XDefaultAttribute");
    if (byDefault != nullptr) {
        // An attribute with no argument counts as an invalid default.
        const auto value = byDefault->Args.empty() ? std::nullopt : ConvertDefault(byDefault->Args[0], type);
        if (!value) {
            throw EInvalidDefaultvalue(Format("Cannot define action \"%s\": Invalid default value for param \"%s\"",
                                              {action.Name(), parameter.Name}));
        }
        param.SetDefaultValue(*value);
    }
    // Body parameters get no scalar type; URI and path parameters get one from ScalarTypeOf, which
    // may be null.
    if (param.BindingMode() != TBindingMode::FromBody) param.SetType(ScalarTypeOf(type));
}

bool TRestModelBuilder::HasJsonConverter(const Base::TRttiType& type) {
    try {
        // Either a null from Find or an EJsonConverterNotFound means the type cannot be carried.
        return FConverters.Converters().Find(Base::TTypeToken::Of(type)) != nullptr;
    } catch (const Base::EJsonConverterNotFound&) {
        return false;
    }
}

}  // namespace Rest
