/*
 * Builds the objects of an OpenAPI document in memory and describes their classes to the type
 * registry so they can be written as JSON. Optional members are held as null pointers and made on
 * first access, so a member appears in the output once code has asked for it, even if left empty.
 * Operations gather parameters and responses, path items hold one operation per HTTP method, and
 * the document maps paths to path items. DescribeDocumentClasses must have run before the registry
 * is asked about these classes; the enum traits give each enumeration its JSON names.
 */
#include "OpenAPI.Classes.h"

#include <mutex>

#include "Base.Json.Attributes.h"
#include "Base.Rtti.Builder.h"

namespace OpenAPI {

namespace {

// Creates the object on the first call and returns the same one after. Because the class
// descriptions write any list or map that exists, calling an accessor such as Tags() puts the
// member in the output even when nothing is added to it.
template <class T>
T& MadeOnFirstUse(std::unique_ptr<T>& held) {
    if (held == nullptr) held = std::make_unique<T>();
    return *held;
}

}  // namespace

TParameter& TOperation::AddParameter(std::string name, TLocation in, bool required, std::string description,
                                     std::unique_ptr<TJsonSchema> schema) {
    // Each parameter is held by its own pointer, so the returned reference stays good as the list
    // grows; parameters keep the order they were added in.
    auto& parameter = *FParameters.emplace_back(std::make_unique<TParameter>());
    parameter.FIn = in;
    parameter.FName = std::move(name);
    parameter.FRequired = required;
    parameter.FDescription = std::move(description);
    parameter.FSchema = std::move(schema);
    return parameter;
}

TParameter& TOperation::BodyParameter(std::unique_ptr<TJsonSchema> schema, std::string description) {
    // A body parameter is always named body and always required.
    return AddParameter("body", TLocation::Body, true, std::move(description), std::move(schema));
}

TOpenAPIStrings& TOperation::Tags() { return MadeOnFirstUse(FTags); }
TMimeTypes& TOperation::Consumes() { return MadeOnFirstUse(FConsumes); }
TMimeTypes& TOperation::Produces() { return MadeOnFirstUse(FProduces); }
TResponses& TOperation::Responses() { return MadeOnFirstUse(FResponses); }

TResponse& TOperation::AddResponse(std::string_view statusCode, std::string description,
                                   std::unique_ptr<TJsonSchema> schema) {
    auto response = std::make_unique<TResponse>();
    response->FDescription = std::move(description);
    response->FSchema = std::move(schema);
    // Goes through Responses() so that the map exists before the first response is stored under
    // its status code.
    return *Responses().AddOrSetValue(statusCode, std::move(response));
}

TOperation& TPathItem::Made(std::unique_ptr<TOperation>& operation) { return MadeOnFirstUse(operation); }

// Only upper-case method names match: get or Get gives nullptr, as does any method not listed.
TOperation* TPathItem::Operation(std::string_view httpMethod) {
    if (httpMethod == "GET") return &Get();
    if (httpMethod == "POST") return &Post();
    if (httpMethod == "PUT") return &Put();
    if (httpMethod == "DELETE") return &Delete();
    if (httpMethod == "OPTIONS") return &Options();
    if (httpMethod == "HEAD") return &Head();
    if (httpMethod == "PATCH") return &Patch();
    return nullptr;
}

TPathItem& TDocument::AddPath(std::string_view path) {
    // GetOrAdd yields the slot for the path, new or existing, and MadeOnFirstUse fills it only
    // when empty, so adding one path twice returns one item.
    std::unique_ptr<TPathItem>& item = FPaths.GetOrAdd(path);
    return MadeOnFirstUse(item);
}

TSecurityDefinitions& TDocument::SecurityDefinitions() { return MadeOnFirstUse(FSecurityDefinitions); }
TSecurityRequirements& TDocument::Security() { return MadeOnFirstUse(FSecurity); }
TJsonSchemaDefinitions& TDocument::Definitions() { return MadeOnFirstUse(FDefinitions); }

namespace {

using Base::TClassBuilder;

// Every document class writes camel-cased member names and leaves out what holds its
// default; a list or map that exists is written even when empty.
template <class C>
TClassBuilder<C> DocumentClass(std::string name) {
    TClassBuilder<C> builder("OpenAPI.Classes", std::move(name));
    builder.Attribute(Base::JsonNamingStrategy("TCamelCaseNamingStrategy"));
    // NonDefault leaves out members that hold their default, which is why the lazily made lists
    // stay out of the output until something asks for them.
    builder.Attribute(Base::JsonInclude(Base::TJsonInclude::NonDefault));
    return builder;
}

// Builds each class's description from its member pointers. Only the fields named in a builder
// chain are described, so a new member of a document class must be named here to be known to the
// registry.
std::vector<Base::TRttiClass> DocumentClasses() {
    std::vector<Base::TRttiClass> classes;
    classes.push_back(DocumentClass<TExternalDoc>("TExternalDoc")
                          .Field("FDescription", &TExternalDoc::FDescription)
                          .Field("FUrl", &TExternalDoc::FUrl)
                          .Build());
    // Nested types take their outer type's name with a dot.
    classes.push_back(DocumentClass<TInfo::TContact>("TInfo.TContact")
                          .Field("FName", &TInfo::TContact::FName)
                          .Field("FEmail", &TInfo::TContact::FEmail)
                          .Field("FUrl", &TInfo::TContact::FUrl)
                          .Build());
    classes.push_back(DocumentClass<TInfo::TLicense>("TInfo.TLicense")
                          .Field("FName", &TInfo::TLicense::FName)
                          .Field("FUrl", &TInfo::TLicense::FUrl)
                          .Build());
    classes.push_back(DocumentClass<TInfo>("TInfo")
                          .Field("FDescription", &TInfo::FDescription)
                          .Field("FVersion", &TInfo::FVersion)
                          .Field("FTitle", &TInfo::FTitle)
                          .Field("FTermsOfService", &TInfo::FTermsOfService)
                          .Field("FContact", &TInfo::FContact)
                          .Field("FLicense", &TInfo::FLicense)
                          .Build());
    classes.push_back(DocumentClass<TTag>("TTag")
                          .Field("FName", &TTag::FName)
                          .Field("FDescription", &TTag::FDescription)
                          .Field("FExternalDocs", &TTag::FExternalDocs)
                          .Build());
    // Written by its own converter, which adds the members taken from its schema.
    classes.push_back(DocumentClass<TParameter>("TParameter")
                          .Field("FIn", &TParameter::FIn, {Base::JsonInclude(Base::TJsonInclude::Always)})
                          .Field("FName", &TParameter::FName)
                          .Field("FDescription", &TParameter::FDescription)
                          .Field("FRequired", &TParameter::FRequired)
                          .Build());
    classes.push_back(DocumentClass<TResponse>("TResponse")
                          .Field("FDescription", &TResponse::FDescription)
                          .Field("FSchema", &TResponse::FSchema)
                          .Field("FHeaders", &TResponse::FHeaders)
                          .Build());
    classes.push_back(DocumentClass<TOperation>("TOperation")
                          .Field("FTags", &TOperation::FTags)
                          .Field("FSummary", &TOperation::FSummary)
                          .Field("FDescription", &TOperation::FDescription)
                          .Field("FOperationId", &TOperation::FOperationId)
                          .Field("FExternalDocs", &TOperation::FExternalDocs)
                          .Field("FConsumes", &TOperation::FConsumes)
                          .Field("FProduces", &TOperation::FProduces)
                          .Field("FParameters", &TOperation::FParameters)
                          .Field("FProtocols", &TOperation::FProtocols)
                          .Field("FResponses", &TOperation::FResponses)
                          .Field("FSecurity", &TOperation::FSecurity)
                          .Field("FDeprecated", &TOperation::FDeprecated)
                          .Build());
    // One member for each HTTP method that Operation() recognises.
    classes.push_back(DocumentClass<TPathItem>("TPathItem")
                          .Field("FGet", &TPathItem::FGet)
                          .Field("FPost", &TPathItem::FPost)
                          .Field("FPut", &TPathItem::FPut)
                          .Field("FDelete", &TPathItem::FDelete)
                          .Field("FOptions", &TPathItem::FOptions)
                          .Field("FHead", &TPathItem::FHead)
                          .Field("FPatch", &TPathItem::FPatch)
                          .Field("FParameters", &TPathItem::FParameters)
                          .Build());
    classes.push_back(DocumentClass<TSecurityDefinition>("TSecurityDefinition")
                          .Field("FType", &TSecurityDefinition::FType)
                          .Field("FName", &TSecurityDefinition::FName)
                          .Field("FDescription", &TSecurityDefinition::FDescription)
                          .Field("FIn", &TSecurityDefinition::FIn)
                          .Field("FAuthorizationUrl", &TSecurityDefinition::FAuthorizationUrl)
                          .Field("FTokenUrl", &TSecurityDefinition::FTokenUrl)
                          .Field("FFlow", &TSecurityDefinition::FFlow)
                          .Field("FScopes", &TSecurityDefinition::FScopes)
                          .Build());
    // The top object of the document; the members that SecurityDefinitions(), Security() and
    // Definitions() make on first use are among those listed.
    classes.push_back(DocumentClass<TDocument>("TDocument")
                          .Field("FSwagger", &TDocument::FSwagger)
                          .Field("FInfo", &TDocument::FInfo)
                          .Field("FHost", &TDocument::FHost)
                          .Field("FBasePath", &TDocument::FBasePath)
                          .Field("FTags", &TDocument::FTags)
                          .Field("FSchemes", &TDocument::FSchemes)
                          .Field("FConsumes", &TDocument::FConsumes)
                          .Field("FProduces", &TDocument::FProduces)
                          .Field("FPaths", &TDocument::FPaths)
                          .Field("FSecurityDefinitions", &TDocument::FSecurityDefinitions)
                          .Field("FDefinitions", &TDocument::FDefinitions)
                          .Field("FParameters", &TDocument::FParameters)
                          .Field("FResponses", &TDocument::FResponses)
                          .Field("FSecurity", &TDocument::FSecurity)
                          .Field("FExternalDocs", &TDocument::FExternalDocs)
                          .Build());
    // Schemas are written by the schema writer; the class is known so that members refer
    // to it.
    classes.push_back(TClassBuilder<TJsonSchema>("OpenAPI.Json.Schema", "TJsonSchema").Build());
    // Returned by value and consumed once, by DescribeDocumentClasses.
    return classes;
}

}  // namespace

void DescribeDocumentClasses() {
    static std::once_flag once;
    // call_once makes repeated or concurrent calls register the classes only once.
    std::call_once(once, [] {
        for (Base::TRttiClass& description : DocumentClasses()) {
            Base::TRttiRegistry::Instance().Register(std::move(description));
        }
    });
}

}  // namespace OpenAPI

namespace Base {

namespace {

template <class E>
TRttiType JsonNamedEnum(std::string name, std::vector<std::string> names, std::string jsonNames) {
    // jsonNames is one comma-separated text with a JSON name for each C++ name, in the same order.
    TRttiType type = EnumType<E>(std::move(name), std::move(names));
    type.Attributes.push_back(JsonEnumValues(std::move(jsonNames)));
    return type;
}

}  // namespace

TRttiType TTypeTraits<OpenAPI::TLocation>::Make() {
    // FormData is written formData, the OpenAPI spelling; the others are lower-cased.
    return JsonNamedEnum<OpenAPI::TLocation>("TLocation", {"Body", "Query", "Path", "Header", "FormData"},
                                             "body,query,path,header,formData");
}

TRttiType TTypeTraits<OpenAPI::TSecuritySchemeType>::Make() {
    return JsonNamedEnum<OpenAPI::TSecuritySchemeType>("TSecuritySchemeType", {"Basic", "ApiKey", "Oauth2"},
                                                       "basic,apiKey,oauth2");
}

TRttiType TTypeTraits<OpenAPI::TSecurityFlow>::Make() {
    // App is written application; the other flows are camel-cased.
    return JsonNamedEnum<OpenAPI::TSecurityFlow>("TSecurityFlow", {"None", "Implicit", "Password", "App", "AccessCode"},
                                                 "none,implicit,password,application,accessCode");
}

TRttiType TTypeTraits<OpenAPI::TCollectionFormat>::Make() {
    // Collection formats are written in lower case, so CSV becomes csv.
    return JsonNamedEnum<OpenAPI::TCollectionFormat>("TCollectionFormat", {"CSV", "SSV", "TSV", "Pipes", "Multi"},
                                                     "csv,ssv,tsv,pipes,multi");
}

}  // namespace Base
