/*
 * Builds an API description document from the REST model. GetDocument creates the document and a
 * schema generator that writes into its definitions, then runs Build. FDocument and FGenerators
 * therefore exist only during one GetDocument call, and every Describe and SchemaOf method depends
 * on them. Build adds optional JWT security, then walks each schema. It describes controller
 * actions unless operations are excluded, and the entity sets of the schema's first container
 * unless entities are excluded. An action gets a path from its route, a body, URI parameters and
 * responses. An entity set gets a collection path plus key-addressed paths in up to two URL
 * styles.
 */
#include "Rest.OpenAPI.Builder.h"

#include "Base.Text.h"

namespace Rest {

using namespace OpenAPI;

namespace {

const char* const kJson = "application/json";
const char* const kSuccessful = "Successful response";

// A default-constructed schema of kind S, for parts whose shape is fixed.
template <class S>
std::unique_ptr<TJsonSchema> Make() {
    return std::make_unique<S>();
}

std::unique_ptr<TJsonSchema> ObjectWith(std::string_view name, std::unique_ptr<TJsonSchema> property) {
    auto schema = std::make_unique<TObjectSchema>();
    schema->FProperties.AddOrSetValue(name, std::move(property));
    return schema;
}

std::unique_ptr<TJsonSchema> ArrayOf(std::unique_ptr<TJsonSchema> item) {
    auto schema = std::make_unique<TArraySchema>();
    schema->FItemSchemas.push_back(std::move(item));
    return schema;
}

// A parameter's default shows only where the schema can say it: as text for a string, as
// a number for a number.
void ShowDefault(TJsonSchema& schema, const Base::TValue& value) {
    try {
        // The schema kind is picked by dynamic_cast. Any other kind keeps no default.
        if (auto* text = dynamic_cast<TStringSchema*>(&schema)) {
            text->FDefaultValue = Base::ValueTo<std::string>(value);
        } else if (auto* numeric = dynamic_cast<TNumericSchema*>(&schema)) {
            numeric->FDefaultValue = Base::ValueTo<double>(value);
        }
    } catch (const Base::EInvalidCast&) {
        // A default of another kind is not shown.
    }
}

// The name a route segment gives its parameter, as the parameter itself spells it.
std::string RouteParamName(const TRestAction& action, const TRestRouteSegment& segment) {
    const int index = segment.ParamIndex();
    // A negative or out-of-range index falls back to the segment's own name.
    if (index >= 0 && index < static_cast<int>(action.Parameters().size())) return action.Parameters()[index]->Name();
    return segment.ParamName();
}

std::string ActionPath(const TRestAction& action) {
    std::string path;
    const auto& segments = action.RouteInfo().Segments();
    for (const auto& segment : segments) {
        // A literal segment "orders" followed by a parameter segment for "id" gives
        // "/orders/{id}".
        path += "/" + (segment->IsParam() ? "{" + RouteParamName(action, *segment) + "}" : segment->Value());
    }
    for (const auto& param : action.Parameters()) {
        // A path-bound parameter that no route segment names, compared by SameText, is appended in
        // declared order. A route "/items" with path parameter "id" becomes "/items/{id}".
        if (param->BindingMode() != TBindingMode::FromPath) continue;
        const bool inRoute = std::any_of(segments.begin(), segments.end(), [&param](const auto& segment) {
            return segment->IsParam() && Base::SameText(segment->ParamName(), param->Name());
        });
        if (!inRoute) path += "/{" + param->Name() + "}";
    }
    // No segments and no extra parameters give the root "/".
    return path.empty() ? "/" : path;
}

// The class whose entities a result holds: a list's element class, else the result's own.
const Base::TRttiClass* ResultClass(const Base::TRttiType& type) {
    // A list contributes its element type; a list without one gives no class.
    const Base::TRttiType* single = type.Kind == Base::TTypeKind::List ? type.ItemType : &type;
    return single != nullptr ? TJSchemaGenerators::ClassOf(Base::TTypeToken::Of(*single)) : nullptr;
}

}  // namespace

std::unique_ptr<TDocument> TOpenApiBuilder::GetDocument() {
    auto document = std::make_unique<TDocument>();
    // Raw pointer into the document still owned by the local unique_ptr. The generator writes
    // shared definitions into the same document.
    FDocument = document.get();
    FGenerators = std::make_unique<TRestJSchemaGenerators>(FModel, document->FDefinitions);
    try {
        Build();
    } catch (...) {
        FGenerators.reset();
        FDocument = nullptr;
        throw;
    }
    FGenerators.reset();
    FDocument = nullptr;
    return document;
}

void TOpenApiBuilder::Build() {
    if (FJwtSecurity) {
        auto jwt = std::make_unique<TSecurityDefinition>();
        jwt->FType = TSecuritySchemeType::ApiKey;
        jwt->FName = "Authorization";
        jwt->FIn = TLocation::Header;
        FDocument->SecurityDefinitions().AddOrSetValue("jwt", std::move(jwt));
        // Adds a document-wide requirement for "jwt" with an empty scope list.
        FDocument->Security().emplace_back().AddOrSetValue("jwt", {});
    }
    for (const auto& schema : FModel.Schemas()) {
        if (!FExcludeOperations) {
            for (const auto& controller : schema->Controllers()) {
                for (const auto& action : controller->Actions()) DescribeAction(*action);
            }
        }
        if (!FExcludeEntities && !schema->EntityContainers().empty()) {
            // Only the first container of each schema is described.
            for (const auto& set : schema->EntityContainers().front()->EntitySets()) DescribeEntitySet(*set);
        }
    }
}

std::unique_ptr<TJsonSchema> TOpenApiBuilder::SchemaOf(const Base::TRttiType& type) {
    return FGenerators->ProcessRef(type);
}

std::unique_ptr<TJsonSchema> TOpenApiBuilder::SchemaOf(const Base::TRttiClass& clazz) {
    return FGenerators->ProcessRef(clazz);
}

void TOpenApiBuilder::DescribeAction(const TRestAction& action) {
    TOperation* operation = FDocument->AddPath(ActionPath(action)).Operation(action.HttpMethod());
    // With no operation for the action's HTTP method, the action is left out of the document.
    if (operation == nullptr) return;
    operation->FOperationId = action.OperationId();
    if (const TRestController* controller = action.GetController()) {
        const auto& segments = controller->RouteInfo().Segments();
        // The tag is the value of the controller route's last segment.
        if (!segments.empty()) operation->Tags().push_back(segments.back()->Value());
    }
    DescribeBody(action, *operation);
    DescribeUriParameters(action, *operation);
    DescribeResponses(action, *operation);
}

void TOpenApiBuilder::DescribeBody(const TRestAction& action, TOperation& operation) {
    if (action.BodyParamCount() == 0) return;
    // A stream parameter turns the body into a multipart form with one optional file field,
    // "Input".
    if (action.IsParamStream()) {
        operation.Consumes().push_back("multipart/form-data");
        operation.AddParameter("Input", TLocation::FormData, false, {}, Make<TFileSchema>());
        return;
    }
    operation.Consumes().push_back(kJson);
    const Base::TRttiType* single = action.BodyParamCount() == 1 ? action.GetBodyParam(0).RttiType() : nullptr;
    // Exactly one body parameter of class kind becomes the body schema itself.
    if (single != nullptr && single->Kind == Base::TTypeKind::Class) {
        operation.BodyParameter(SchemaOf(*single));
        return;
    }
    // Otherwise the body is an object with one required property per body-bound input parameter.
    // Parameters a and b give {a, b}, both required.
    auto schema = std::make_unique<TObjectSchema>();
    for (const auto& param : action.Parameters()) {
        if (param->BindingMode() != TBindingMode::FromBody || !param->Input()) continue;
        schema->FProperties.AddOrSetValue(param->Name(), SchemaOf(*param->RttiType()));
        schema->FRequired.push_back(param->Name());
    }
    operation.BodyParameter(std::move(schema));
}

void TOpenApiBuilder::DescribeUriParameters(const TRestAction& action, TOperation& operation) {
    for (const auto& param : action.Parameters()) {
        if (param->BindingMode() == TBindingMode::FromURI) {
            auto schema = SchemaOf(*param->RttiType());
            // A query parameter is required only when it is an input and has no default.
            const bool byDefault = !param->DefaultValue().IsEmpty();
            if (byDefault) ShowDefault(*schema, param->DefaultValue());
            operation.AddParameter(param->Name(), TLocation::Query, param->Input() && !byDefault, {},
                                   std::move(schema));
        } else if (param->BindingMode() == TBindingMode::FromPath) {
            operation.AddParameter(param->Name(), TLocation::Path, param->Input(), {}, SchemaOf(*param->RttiType()));
        }
    }
}

void TOpenApiBuilder::DescribeResponses(const TRestAction& action, TOperation& operation) {
    const Base::TRttiType* result = action.ReturnType();
    // Checked in order: stream, then criteria, then a result or outputs, else 204.
    if (action.IsResultStream()) {
        operation.AddResponse("200", kSuccessful, Make<TFileSchema>());
    } else if (action.IsResultCriteria()) {
        operation.AddResponse("200", kSuccessful, ArrayOf(Make<TObjectSchema>()));
    } else if (result != nullptr || action.HasOutputParams()) {
        operation.Produces().push_back(kJson);
        std::unique_ptr<TJsonSchema> schema;
        if (action.IsResultSingleObject()) {
            schema = SchemaOf(*result);
        } else {
            auto object = std::make_unique<TObjectSchema>();
            if (result != nullptr) {
                // The result is named "result" when output parameters share the object, otherwise
                // "value". An int result with output parameter "count" gives {result, count}.
                object->FProperties.AddOrSetValue(action.HasOutputParams() ? "result" : "value", SchemaOf(*result));
            }
            for (const auto& param : action.Parameters()) {
                if (param->Output()) object->FProperties.AddOrSetValue(param->Name(), SchemaOf(*param->RttiType()));
            }
            schema = std::move(object);
        }
        operation.AddResponse("200", kSuccessful, std::move(schema));
        const Base::TRttiClass* resultClass = result != nullptr ? ResultClass(*result) : nullptr;
        // $expand is offered only when the result class, or its list element's class, maps to an
        // entity type.
        if (resultClass != nullptr && FModel.FindEntityTypeByClass(*resultClass) != nullptr) {
            operation.AddParameter("$expand", TLocation::Query, false, {}, Make<TStringSchema>());
        }
    } else {
        operation.AddResponse("204", kSuccessful);
    }
}

std::unique_ptr<TJsonSchema> TOpenApiBuilder::EntitySchema(const TRestEntitySet& entitySet) {
    // Built anew at each call, because each schema is a unique_ptr that can be placed only once.
    return SchemaOf(FModel.GetEntityTypeClass(*entitySet.EntityType()));
}

void TOpenApiBuilder::DescribeEntitySet(const TRestEntitySet& entitySet) {
    const std::string& name = entitySet.Name();
    TPathItem& set = FDocument->AddPath("/" + name);

    TOperation& list = set.Get();
    list.Tags().push_back(name);
    list.FOperationId = "List" + name;
    list.AddParameter("$filter", TLocation::Query, false, {}, Make<TStringSchema>());
    list.AddParameter("$orderby", TLocation::Query, false, {}, Make<TStringSchema>());
    list.AddParameter("$top", TLocation::Query, false, {}, Make<TIntegerSchema>());
    list.AddParameter("$skip", TLocation::Query, false, {}, Make<TIntegerSchema>());
    list.AddParameter("$expand", TLocation::Query, false, {}, Make<TStringSchema>());
    list.Produces().push_back(kJson);
    // The list response is an object {value: [entity]}.
    list.AddResponse("200", kSuccessful, ObjectWith("value", ArrayOf(EntitySchema(entitySet))));

    TOperation& create = set.Post();
    create.Tags().push_back(name);
    create.FOperationId = "Create" + name;
    create.Consumes().push_back(kJson);
    create.BodyParameter(EntitySchema(entitySet));
    create.Produces().push_back(kJson);
    create.AddResponse("201", kSuccessful, EntitySchema(entitySet));

    const TRestEntityType& entityType = *entitySet.EntityType();
    const std::vector<TRestSimpleProperty*> keys = entityType.KeyScalarProperties();
    std::vector<std::string> keyNames;
    for (const TRestSimpleProperty* key : keys) {
        const TRestEntityType* declaring = key->EntityType();
        // A key declared on another entity type is prefixed with that type's name. Key "Id"
        // declared on "Person", in a set of "Employee", becomes "Person_Id".
        keyNames.push_back(declaring != nullptr && declaring != &entityType ? declaring->Name() + "_" + key->Name()
                                                                            : key->Name());
    }
    if (FEnableKeyInParenthesis) {
        std::string path = "/" + name + "(";
        // Two keys give "/Orders({OrderId}, {LineNo})".
        for (size_t i = 0; i < keyNames.size(); ++i) path += (i > 0 ? ", {" : "{") + keyNames[i] + "}";
        DescribeKeyPath(path + ")", {}, entitySet, keys, keyNames);
    }
    if (FEnableKeyAsSegment) {
        std::string path = "/" + name;
        for (const std::string& keyName : keyNames) path += "/{" + keyName + "}";
        // Gives "/Orders/{OrderId}/{LineNo}". The "_Path" suffix keeps these operation ids apart
        // from the parenthesis form.
        DescribeKeyPath(path, "_Path", entitySet, keys, keyNames);
    }
}

void TOpenApiBuilder::DescribeKeyPath(const std::string& path, const std::string& suffix,
                                      const TRestEntitySet& entitySet, const std::vector<TRestSimpleProperty*>& keys,
                                      const std::vector<std::string>& keyNames) {
    const std::string& name = entitySet.Name();
    TPathItem& item = FDocument->AddPath(path);
    // Sets the tag and an id such as "RetrieveOrders_Path". Each key becomes a required path
    // parameter typed by its property's real type.
    const auto start = [&](TOperation& operation, const char* verb) -> TOperation& {
        operation.Tags().push_back(name);
        operation.FOperationId = verb + name + suffix;
        for (size_t i = 0; i < keys.size(); ++i) {
            operation.AddParameter(keyNames[i], TLocation::Path, true, {}, SchemaOf(keys[i]->MemberInfo()->RealType()));
        }
        return operation;
    };

    TOperation& retrieve = start(item.Get(), "Retrieve");
    retrieve.Produces().push_back(kJson);
    retrieve.AddResponse("200", kSuccessful, EntitySchema(entitySet));
    retrieve.AddResponse("404", "Entity not found");

    // PUT ("Update") and PATCH ("Merge") share one shape: the entity in and the entity out.
    for (auto [operation, verb] : {std::pair{&item.Put(), "Update"}, std::pair{&item.Patch(), "Merge"}}) {
        start(*operation, verb);
        operation->Consumes().push_back(kJson);
        operation->BodyParameter(EntitySchema(entitySet));
        operation->Produces().push_back(kJson);
        operation->AddResponse("200", kSuccessful, EntitySchema(entitySet));
    }

    // Delete returns 204 with no schema.
    start(item.Delete(), "Delete").AddResponse("204", kSuccessful);
}

}  // namespace Rest
