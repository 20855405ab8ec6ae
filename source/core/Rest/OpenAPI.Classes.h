#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Base.Collections.h"
#include "OpenAPI.Json.Schema.h"

namespace OpenAPI {

// The objects of a Swagger 2.0 document: a plain data tree that the generic JSON writer
// writes member by member, camel-cased, leaving out what holds its default. Members that
// are made on first use are held by pointer, so that "none" (left out) differs from
// "empty" (written as [] or {}).

enum class TLocation { Body, Query, Path, Header, FormData };
enum class TSecuritySchemeType { Basic, ApiKey, Oauth2 };
enum class TSecurityFlow { None, Implicit, Password, App, AccessCode };
enum class TCollectionFormat { CSV, SSV, TSV, Pipes, Multi };

using TOpenAPIStrings = std::vector<std::string>;
using TMimeTypes = std::vector<std::string>;

class TExternalDoc : public Base::TObject {
public:
    std::string FDescription;
    std::string FUrl;
};

class TInfo : public Base::TObject {
public:
    class TContact : public Base::TObject {
    public:
        std::string FName;
        std::string FEmail;
        std::string FUrl;
    };
    class TLicense : public Base::TObject {
    public:
        std::string FName;
        std::string FUrl;
    };

    std::string FDescription;
    std::string FVersion;
    std::string FTitle;
    std::string FTermsOfService;
    std::unique_ptr<TContact> FContact;
    std::unique_ptr<TLicense> FLicense;
};

class TTag : public Base::TObject {
public:
    std::string FName;
    std::string FDescription;
    std::unique_ptr<TExternalDoc> FExternalDocs;
};
using TTags = std::vector<std::unique_ptr<TTag>>;

class TParameter : public Base::TObject {
public:
    TLocation FIn = TLocation::Query;
    std::string FName;
    std::string FDescription;
    bool FRequired = false;
    // Body parameters carry it whole; for the others its type, format and limits are
    // written as members of the parameter itself.
    std::unique_ptr<TJsonSchema> FSchema;
};
using TParameters = std::vector<std::unique_ptr<TParameter>>;

class TResponse : public Base::TObject {
public:
    std::string FDescription;
    std::unique_ptr<TJsonSchema> FSchema;
    std::unique_ptr<TJsonSchemaDefinitions> FHeaders;
};
using TResponses = Base::TOrderedDictionary<std::unique_ptr<TResponse>>;

// Scheme name to the scopes it requires.
using TSecurityRequirement = Base::TOrderedDictionary<TOpenAPIStrings>;
using TSecurityRequirements = std::vector<TSecurityRequirement>;

class TOperation : public Base::TObject {
public:
    // Appends a parameter, taking the schema.
    TParameter& AddParameter(std::string name, TLocation in, bool required, std::string description,
                             std::unique_ptr<TJsonSchema> schema);
    // The parameter "body", in the body, required.
    TParameter& BodyParameter(std::unique_ptr<TJsonSchema> schema, std::string description = {});
    // Made on first use.
    TOpenAPIStrings& Tags();
    TMimeTypes& Consumes();
    TMimeTypes& Produces();
    TResponses& Responses();
    TResponse& AddResponse(std::string_view statusCode, std::string description,
                           std::unique_ptr<TJsonSchema> schema = nullptr);

    std::unique_ptr<TOpenAPIStrings> FTags;
    std::string FSummary;
    std::string FDescription;
    std::string FOperationId;
    std::unique_ptr<TExternalDoc> FExternalDocs;
    std::unique_ptr<TMimeTypes> FConsumes;
    std::unique_ptr<TMimeTypes> FProduces;
    TParameters FParameters;
    std::unique_ptr<TOpenAPIStrings> FProtocols;
    std::unique_ptr<TResponses> FResponses;
    std::unique_ptr<TSecurityRequirements> FSecurity;
    bool FDeprecated = false;
};

class TPathItem : public Base::TObject {
public:
    // Each made on first use.
    TOperation& Get() { return Made(FGet); }
    TOperation& Post() { return Made(FPost); }
    TOperation& Put() { return Made(FPut); }
    TOperation& Delete() { return Made(FDelete); }
    TOperation& Options() { return Made(FOptions); }
    TOperation& Head() { return Made(FHead); }
    TOperation& Patch() { return Made(FPatch); }
    // The operation of an HTTP method ("GET", ...); none for a method a path item lacks.
    TOperation* Operation(std::string_view httpMethod);

    std::unique_ptr<TOperation> FGet;
    std::unique_ptr<TOperation> FPost;
    std::unique_ptr<TOperation> FPut;
    std::unique_ptr<TOperation> FDelete;
    std::unique_ptr<TOperation> FOptions;
    std::unique_ptr<TOperation> FHead;
    std::unique_ptr<TOperation> FPatch;
    std::unique_ptr<TParameters> FParameters;

private:
    static TOperation& Made(std::unique_ptr<TOperation>& operation);
};
using TPaths = Base::TOrderedDictionary<std::unique_ptr<TPathItem>>;

class TSecurityDefinition : public Base::TObject {
public:
    TSecuritySchemeType FType = TSecuritySchemeType::Basic;
    std::string FName;
    std::string FDescription;
    TLocation FIn = TLocation::Body;
    std::string FAuthorizationUrl;
    std::string FTokenUrl;
    TSecurityFlow FFlow = TSecurityFlow::None;
    std::unique_ptr<Base::TOrderedDictionary<std::string>> FScopes;
};
using TSecurityDefinitions = Base::TOrderedDictionary<std::unique_ptr<TSecurityDefinition>>;

class TDocument : public Base::TObject {
public:
    // The path item for that text, appended when absent.
    TPathItem& AddPath(std::string_view path);
    // Made on first use.
    TSecurityDefinitions& SecurityDefinitions();
    TSecurityRequirements& Security();
    TJsonSchemaDefinitions& Definitions();

    std::string FSwagger = "2.0";
    std::unique_ptr<TInfo> FInfo = std::make_unique<TInfo>();
    std::string FHost;
    std::string FBasePath;
    std::unique_ptr<TTags> FTags;
    std::unique_ptr<TOpenAPIStrings> FSchemes;
    std::unique_ptr<TMimeTypes> FConsumes;
    std::unique_ptr<TMimeTypes> FProduces;
    TPaths FPaths;
    std::unique_ptr<TSecurityDefinitions> FSecurityDefinitions;
    std::unique_ptr<TJsonSchemaDefinitions> FDefinitions;
    std::unique_ptr<Base::TOrderedDictionary<std::unique_ptr<TParameter>>> FParameters;
    std::unique_ptr<TResponses> FResponses;
    std::unique_ptr<TSecurityRequirements> FSecurity;
    std::unique_ptr<TExternalDoc> FExternalDocs;
};

// Registers the document classes with the type registry, once.
void DescribeDocumentClasses();

}  // namespace OpenAPI

namespace Base {
template <>
struct TTypeTraits<OpenAPI::TLocation> {
    static TRttiType Make();
};
template <>
struct TTypeTraits<OpenAPI::TSecuritySchemeType> {
    static TRttiType Make();
};
template <>
struct TTypeTraits<OpenAPI::TSecurityFlow> {
    static TRttiType Make();
};
template <>
struct TTypeTraits<OpenAPI::TCollectionFormat> {
    static TRttiType Make();
};
}  // namespace Base
