// The descriptions of the model classes, through which the model document is written by
// the generic JSON writer: every class leaves out default values, and references to other
// model elements are written as their names.
#include <mutex>

#include "Base.Json.Attributes.h"
#include "Base.Json.Converters.h"
#include "Base.Rtti.Builder.h"
#include "Rest.Model.h"

namespace Rest {

using Base::JsonConverter;
using Base::TClassBuilder;
using Base::TRttiClass;

namespace {

// Every Describe below attaches this attribute to its own class, including the intermediate
// classes that add no fields.
const Base::TRttiAttribute kNonDefault = Base::JsonInclude(Base::TJsonInclude::NonDefault);

// Tries the element kinds one after another with dynamic_cast. A type, property or entity set
// gives its own name, and a converter gives the name of its REST type, or empty text when it has
// none. Null or any other object gives an empty string.
std::string NameOf(const Base::TObject* object) {
    if (const auto* type = dynamic_cast<const TRestType*>(object)) return type->Name();
    if (const auto* property = dynamic_cast<const TRestProperty*>(object)) return property->Name();
    if (const auto* set = dynamic_cast<const TRestEntitySet*>(object)) return set->Name();
    if (const auto* converter = dynamic_cast<const TRestTypeConverter*>(object)) {
        return converter->GetRestType() != nullptr ? converter->GetRestType()->Name() : std::string();
    }
    return {};
}

// A reference to a model element, written as the element's name.
class TRestNameConverter final : public Base::TJsonTypeConverter {
public:
    explicit TRestNameConverter(const Base::TRttiType& type) : FType(type) {}
    void WriteJson(Base::TJsonWriter& Writer, const void* Value) override {
        // Object turns the field's storage into the element it points at; a missing reference is
        // written as JSON null, not as an empty name.
        const Base::TObject* object = FType.Object(Value);
        object != nullptr ? (void)Writer.WriteString(NameOf(object)) : (void)Writer.WriteNull();
    }
    // There is no read path: every read goes to FailRead with the type's name.
    void ReadJson(Base::TJsonReader&, void*) override { FailRead(FType.Name); }

private:
    // A reference to the RTTI type the converter was made for, not a copy, so that type must
    // outlive the converter.
    const Base::TRttiType& FType;
};

// A list of references to model elements, written as an array of their names.
class TRestNameListConverter final : public Base::TJsonTypeConverter {
public:
    explicit TRestNameListConverter(const Base::TRttiType& type) : FType(type) {}
    void WriteJson(Base::TJsonWriter& Writer, const void* Value) override {
        Writer.WriteBeginArray();
        // Count and Item walk the list through its RTTI type, and ItemType->Object gets each
        // element, so a list of two elements writes a two-name array. A null element is written as
        // an empty string, because NameOf gives empty text for null, unlike the JSON null of the
        // single-reference converter.
        for (size_t i = 0, n = FType.Count(Value); i < n; ++i) {
            Writer.WriteString(NameOf(FType.ItemType->Object(FType.Item(Value, i))));
        }
        Writer.WriteEndArray();
    }
    void ReadJson(Base::TJsonReader&, void*) override { FailRead(FType.Name); }

private:
    const Base::TRttiType& FType;
};

// A class reference, written as its qualified name.
class TRestClassNameConverter final : public Base::TJsonTypeConverter {
public:
    explicit TRestClassNameConverter(const Base::TRttiType& type) : FType(type) {}
    void WriteJson(Base::TJsonWriter& Writer, const void* Value) override {
        // When the type comes from TTypeTraits<const TRttiClass*>, Read yields the qualified name,
        // or an empty string for a null class. The result is converted to std::string and written
        // as a JSON string.
        Writer.WriteString(Base::ValueTo<std::string>(FType.Read(Value)));
    }
    void ReadJson(Base::TJsonReader&, void*) override { FailRead(FType.Name); }

private:
    const Base::TRttiType& FType;
};

// Registers a factory under name; the JsonConverter attributes on fields below refer to converters
// by these same strings. The factory ignores the converter collection and binds a new converter to
// the field's RTTI type.
template <class TConverter>
void RegisterConverter(std::string name) {
    Base::TJsonConverterClasses::Register(
        std::move(name),
        [](Base::TJsonConverters&, const Base::TRttiType& type) -> std::unique_ptr<Base::IJsonTypeConverter> {
            return std::make_unique<TConverter>(type);
        });
}

}  // namespace

// Root of the model hierarchy: its FDescription field reaches every description that names it as
// parent, directly or through another class.
TRttiClass TRestModelObject::Describe() {
    return TClassBuilder<TRestModelObject>("Rest.Model", "TRestModelObject")
        .Attribute(kNonDefault)
        .Field("FDescription", &TRestModelObject::FDescription)
        .Build();
}

TRttiClass TRestType::Describe() {
    return TClassBuilder<TRestType>("Rest.Model", "TRestType")
        .Parent<TRestModelObject>()
        .Attribute(kNonDefault)
        .Field("FName", &TRestType::FName)
        .Build();
}

// Adds no fields. It is described so TRestEnumType can name it as parent and keep the chain down
// from TRestType unbroken.
TRttiClass TRestScalarType::Describe() {
    return TClassBuilder<TRestScalarType>("Rest.Model", "TRestScalarType")
        .Parent<TRestType>()
        .Attribute(kNonDefault)
        .Build();
}

TRttiClass TRestEnumMember::Describe() {
    return TClassBuilder<TRestEnumMember>("Rest.Model", "TRestEnumMember")
        .Parent<TRestModelObject>()
        .Attribute(kNonDefault)
        .Field("FName", &TRestEnumMember::FName)
        .Field("FValue", &TRestEnumMember::FValue)
        .Build();
}

TRttiClass TRestEnumType::Describe() {
    return TClassBuilder<TRestEnumType>("Rest.Model", "TRestEnumType")
        .Parent<TRestScalarType>()
        .Attribute(kNonDefault)
        .Field("FMembers", &TRestEnumType::FMembers)
        .Build();
}

TRttiClass TRestStructuredType::Describe() {
    return TClassBuilder<TRestStructuredType>("Rest.Model", "TRestStructuredType")
        .Parent<TRestType>()
        .Attribute(kNonDefault)
        .Build();
}

// Properties and navigation properties are written as nested objects, whereas the base type and
// the key, which point at elements held elsewhere, are written by name through the converters.
TRttiClass TRestEntityType::Describe() {
    return TClassBuilder<TRestEntityType>("Rest.Model", "TRestEntityType")
        .Parent<TRestStructuredType>()
        .Attribute(kNonDefault)
        .Field("FProperties", &TRestEntityType::FProperties)
        .Field("FNavigationProperties", &TRestEntityType::FNavigationProperties)
        .Field("FBaseType", &TRestEntityType::FBaseType, {JsonConverter("TRestNameConverter")})
        .Field("FKey", &TRestEntityType::FKey, {JsonConverter("TRestNameListConverter")})
        .Build();
}

TRttiClass TRestProperty::Describe() {
    return TClassBuilder<TRestProperty>("Rest.Model", "TRestProperty")
        .Parent<TRestModelObject>()
        .Attribute(kNonDefault)
        .Field("FName", &TRestProperty::FName)
        .Field("FRequired", &TRestProperty::FRequired)
        .Build();
}

// FLength, FPrecision and FScale are plain values; FType points to a type and is written as its
// name.
TRttiClass TRestSimpleProperty::Describe() {
    return TClassBuilder<TRestSimpleProperty>("Rest.Model", "TRestSimpleProperty")
        .Parent<TRestProperty>()
        .Attribute(kNonDefault)
        .Field("FLength", &TRestSimpleProperty::FLength)
        .Field("FPrecision", &TRestSimpleProperty::FPrecision)
        .Field("FScale", &TRestSimpleProperty::FScale)
        .Field("FType", &TRestSimpleProperty::FType, {JsonConverter("TRestNameConverter")})
        .Build();
}

// The target is written by name, so a navigation property does not repeat the whole target type.
TRttiClass TRestNavigationProperty::Describe() {
    return TClassBuilder<TRestNavigationProperty>("Rest.Model", "TRestNavigationProperty")
        .Parent<TRestProperty>()
        .Attribute(kNonDefault)
        .Field("FTarget", &TRestNavigationProperty::FTarget, {JsonConverter("TRestNameConverter")})
        .Build();
}

// The entity type is written by name rather than nested inside the set.
TRttiClass TRestEntitySet::Describe() {
    return TClassBuilder<TRestEntitySet>("Rest.Model", "TRestEntitySet")
        .Parent<TRestModelObject>()
        .Attribute(kNonDefault)
        .Field("FName", &TRestEntitySet::FName)
        .Field("FEntityType", &TRestEntitySet::FEntityType, {JsonConverter("TRestNameConverter")})
        .Build();
}

TRttiClass TRestEntityContainer::Describe() {
    return TClassBuilder<TRestEntityContainer>("Rest.Model", "TRestEntityContainer")
        .Parent<TRestModelObject>()
        .Attribute(kNonDefault)
        .Field("FName", &TRestEntityContainer::FName)
        .Field("FEntitySets", &TRestEntityContainer::FEntitySets)
        .Build();
}

// Controllers sit beside entity types, containers and enum types in each schema, so the service
// operations appear in the same document.
TRttiClass TRestSchema::Describe() {
    return TClassBuilder<TRestSchema>("Rest.Model", "TRestSchema")
        .Parent<TRestModelObject>()
        .Attribute(kNonDefault)
        .Field("FNamespace", &TRestSchema::FNamespace)
        .Field("FAlias", &TRestSchema::FAlias)
        .Field("FEntityTypes", &TRestSchema::FEntityTypes)
        .Field("FEntityContainers", &TRestSchema::FEntityContainers)
        .Field("FEnumTypes", &TRestSchema::FEnumTypes)
        .Field("FControllers", &TRestSchema::FControllers)
        .Build();
}

// No Parent call: TRestRouteSegment and TRestRouteInfo derive from Base::TObject rather than
// TRestModelObject, so they carry no FDescription.
TRttiClass TRestRouteSegment::Describe() {
    return TClassBuilder<TRestRouteSegment>("Rest.Model", "TRestRouteSegment")
        .Attribute(kNonDefault)
        .Field("FParamName", &TRestRouteSegment::FParamName)
        .Field("FValue", &TRestRouteSegment::FValue)
        .Field("FParamIndex", &TRestRouteSegment::FParamIndex)
        .Field("FIsParam", &TRestRouteSegment::FIsParam)
        .Build();
}

TRttiClass TRestRouteInfo::Describe() {
    return TClassBuilder<TRestRouteInfo>("Rest.Model", "TRestRouteInfo")
        .Attribute(kNonDefault)
        .Field("FSegments", &TRestRouteInfo::FSegments)
        .Field("FParamCount", &TRestRouteInfo::FParamCount)
        .Field("FPriority", &TRestRouteInfo::FPriority)
        .Build();
}

// FDefaultValue and FRttiType are not listed, so they are absent from the document; the URL
// converter and the type are written by name.
TRttiClass TRestParamDef::Describe() {
    return TClassBuilder<TRestParamDef>("Rest.Model", "TRestParamDef")
        .Parent<TRestModelObject>()
        .Attribute(kNonDefault)
        .Field("FName", &TRestParamDef::FName)
        .Field("FTypeRef", &TRestParamDef::FTypeRef)
        .Field("FUrlConverter", &TRestParamDef::FUrlConverter, {JsonConverter("TRestNameConverter")})
        .Field("FBindingMode", &TRestParamDef::FBindingMode)
        .Field("FOutput", &TRestParamDef::FOutput)
        .Field("FInput", &TRestParamDef::FInput)
        .Field("FType", &TRestParamDef::FType, {JsonConverter("TRestNameConverter")})
        .Build();
}

// FRouteInfo and FRttiMethod are not listed, so an action's route is left out of the document,
// unlike a controller's.
TRttiClass TRestAction::Describe() {
    return TClassBuilder<TRestAction>("Rest.Model", "TRestAction")
        .Parent<TRestModelObject>()
        .Attribute(kNonDefault)
        .Field("FName", &TRestAction::FName)
        .Field("FParameters", &TRestAction::FParameters)
        .Field("FHttpMethod", &TRestAction::FHttpMethod)
        .Field("FIsParamStream", &TRestAction::FIsParamStream)
        .Field("FIsResultStream", &TRestAction::FIsResultStream)
        .Field("FIsResultCriteria", &TRestAction::FIsResultCriteria)
        .Field("FIsResultSingleObject", &TRestAction::FIsResultSingleObject)
        .Field("FOperationId", &TRestAction::FOperationId)
        .Build();
}

// The service class goes through TRestClassNameConverter as a qualified name; FInterfaceType is
// not listed.
TRttiClass TRestController::Describe() {
    return TClassBuilder<TRestController>("Rest.Model", "TRestController")
        .Parent<TRestModelObject>()
        .Attribute(kNonDefault)
        .Field("FName", &TRestController::FName)
        .Field("FActions", &TRestController::FActions)
        .Field("FServiceClass", &TRestController::FServiceClass, {JsonConverter("TRestClassNameConverter")})
        .Field("FRouteInfo", &TRestController::FRouteInfo)
        .Build();
}

TRttiClass TRestBaseModel::Describe() {
    return TClassBuilder<TRestBaseModel>("Rest.Model", "TRestBaseModel")
        .Parent<TRestModelObject>()
        .Attribute(kNonDefault)
        .Field("FTitle", &TRestBaseModel::FTitle)
        .Field("FVersion", &TRestBaseModel::FVersion)
        .Field("FSchemas", &TRestBaseModel::FSchemas)
        .Build();
}

// TRestModel and TRestOrmModel add no fields. They are described so the concrete model classes
// resolve to TRestBaseModel's fields.
TRttiClass TRestModel::Describe() {
    return TClassBuilder<TRestModel>("Rest.Model", "TRestModel")
        .Parent<TRestBaseModel>()
        .Attribute(kNonDefault)
        .Build();
}

TRttiClass TRestOrmModel::Describe() {
    return TClassBuilder<TRestOrmModel>("Rest.Model", "TRestOrmModel")
        .Parent<TRestModel>()
        .Attribute(kNonDefault)
        .Build();
}

void DescribeModelClasses() {
    // call_once makes repeated or concurrent calls register the converters and classes a single
    // time.
    static std::once_flag once;
    std::call_once(once, [] {
        // Converters go in first, under the exact names used in the JsonConverter attributes
        // above.
        RegisterConverter<TRestNameConverter>("TRestNameConverter");
        RegisterConverter<TRestNameListConverter>("TRestNameListConverter");
        RegisterConverter<TRestClassNameConverter>("TRestClassNameConverter");
        // The list runs from base classes to derived ones. Elements of an initializer_list are
        // const, so each description is copied into the loop variable, and that copy is what gets
        // moved into the registry.
        for (TRttiClass description : {TRestModelObject::Describe(),    TRestType::Describe(),
                                       TRestScalarType::Describe(),     TRestEnumMember::Describe(),
                                       TRestEnumType::Describe(),       TRestStructuredType::Describe(),
                                       TRestEntityType::Describe(),     TRestProperty::Describe(),
                                       TRestSimpleProperty::Describe(), TRestNavigationProperty::Describe(),
                                       TRestEntitySet::Describe(),      TRestEntityContainer::Describe(),
                                       TRestSchema::Describe(),         TRestRouteSegment::Describe(),
                                       TRestRouteInfo::Describe(),      TRestParamDef::Describe(),
                                       TRestAction::Describe(),         TRestController::Describe(),
                                       TRestBaseModel::Describe(),      TRestModel::Describe(),
                                       TRestOrmModel::Describe()}) {
            Base::TRttiRegistry::Instance().Register(std::move(description));
        }
    });
}

}  // namespace Rest
