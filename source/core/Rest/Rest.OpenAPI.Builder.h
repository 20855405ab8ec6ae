#pragma once

#include <memory>
#include <string>
#include <vector>

#include "OpenAPI.Classes.h"
#include "Rest.Model.h"
#include "Rest.OpenAPI.Generators.h"

namespace Rest {

// Describes a service model as a Swagger 2.0 document: every service operation and every
// entity set with its operations, and a schema definition for every entity class they use.
// One builder per document.
class TOpenApiBuilder {
public:
    explicit TOpenApiBuilder(const TRestOrmModel& model) : FModel(model) {}

    bool ExcludeOperations() const { return FExcludeOperations; }
    void SetExcludeOperations(bool value) { FExcludeOperations = value; }
    bool ExcludeEntities() const { return FExcludeEntities; }
    void SetExcludeEntities(bool value) { FExcludeEntities = value; }
    // Token authorization through the "Authorization" request header.
    bool JwtSecurity() const { return FJwtSecurity; }
    void SetJwtSecurity(bool value) { FJwtSecurity = value; }
    // Entity keys as path segments after the set name ("/Set/{Key}").
    bool EnableKeyAsSegment() const { return FEnableKeyAsSegment; }
    void SetEnableKeyAsSegment(bool value) { FEnableKeyAsSegment = value; }
    // Entity keys in parentheses after the set name ("/Set({Key})").
    bool EnableKeyInParenthesis() const { return FEnableKeyInParenthesis; }
    void SetEnableKeyInParenthesis(bool value) { FEnableKeyInParenthesis = value; }

    // A new document, built; the caller owns it.
    std::unique_ptr<OpenAPI::TDocument> GetDocument();

private:
    void Build();
    void DescribeAction(const TRestAction& action);
    void DescribeBody(const TRestAction& action, OpenAPI::TOperation& operation);
    void DescribeUriParameters(const TRestAction& action, OpenAPI::TOperation& operation);
    void DescribeResponses(const TRestAction& action, OpenAPI::TOperation& operation);
    void DescribeEntitySet(const TRestEntitySet& entitySet);
    void DescribeKeyPath(const std::string& path, const std::string& suffix, const TRestEntitySet& entitySet,
                         const std::vector<TRestSimpleProperty*>& keys, const std::vector<std::string>& keyNames);
    // The schema of a run-time type: a reference for a class, made into a definition.
    std::unique_ptr<OpenAPI::TJsonSchema> SchemaOf(const Base::TRttiType& type);
    std::unique_ptr<OpenAPI::TJsonSchema> SchemaOf(const Base::TRttiClass& clazz);
    std::unique_ptr<OpenAPI::TJsonSchema> EntitySchema(const TRestEntitySet& entitySet);

    const TRestOrmModel& FModel;
    OpenAPI::TDocument* FDocument = nullptr;
    std::unique_ptr<TRestJSchemaGenerators> FGenerators;
    bool FExcludeOperations = false;
    bool FExcludeEntities = false;
    bool FJwtSecurity = false;
    bool FEnableKeyAsSegment = false;
    bool FEnableKeyInParenthesis = true;
};

}  // namespace Rest
