// How schemas and operation parameters are written: only what differs from the default,
// in a fixed member order.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "Base.Stream.h"
#include "OpenAPI.Serializer.h"

using namespace OpenAPI;

namespace {

// Close ends the writer before body is returned, so the result is the whole schema as written.
std::string Written(const TJsonSchema& schema) {
    std::string body;
    Base::TStringSink sink(body);
    Base::TJsonWriter writer(sink);
    TJSchemaWriter(writer).Write(schema);
    writer.Close();
    return body;
}

template <class S>
std::unique_ptr<S> Made(const std::function<void(S&)>& fill) {
    auto schema = std::make_unique<S>();
    fill(*schema);
    return schema;
}

}  // namespace

TEST(SchemaWriter, WritesEachKindWithItsOwnMembers) {
    struct Case {
        const char* Name;
        std::function<std::unique_ptr<TJsonSchema>()> Make;
        const char* Expected;
    };
    // Each expected string lists members in the order the writer emits them, whatever order the
    // fill set them in.
    const Case cases[] = {
        {"plain string", [] { return std::make_unique<TStringSchema>(); }, R"({"type":"string"})"},
        {"string limits",
         [] {
             return Made<TStringSchema>([](auto& s) {
                 // For strings the order is type, format, description, maxLength, pattern,
                 // default, enum.
                 s.FFormat = "byte";
                 s.FDescription = "d";
                 s.FMaxLength = 10;
                 s.FPattern = "a+";
                 s.FDefaultValue = std::string("x");
                 s.FEnum = {"a", "b"};
             });
         },
         R"({"type":"string","format":"byte","description":"d","maxLength":10,"pattern":"a+","default":"x","enum":["a","b"]})"},
        // An exclusive bound without the bound itself says nothing.
        {"integer bounds",
         [] {
             return Made<TIntegerSchema>([](auto& s) {
                 // FExclusiveMaximum is set with no maximum, so it is dropped. The exclusive
                 // minimum has FMinimum 1 and is kept, and the default 4.0 is written as 4, with
                 // multipleOf placed before minimum.
                 s.FExclusiveMaximum = true;
                 s.FMinimum = 1;
                 s.FExclusiveMinimum = true;
                 s.FMultipleOf = 2;
                 s.FDefaultValue = 4.0;
             });
         },
         R"({"type":"integer","multipleOf":2,"minimum":1,"exclusiveMinimum":true,"default":4})"},
        {"closed object",
         [] {
             return Made<TObjectSchema>([](auto& s) {
                 // Properties come out in insertion order, b before a, not sorted by name.
                 s.FProperties.AddOrSetValue("b", std::make_unique<TBooleanSchema>());
                 s.FProperties.AddOrSetValue("a", std::make_unique<TNumberSchema>());
                 // A false flag is written as false. A schema in FAdditionalPropertySchema is
                 // written as that schema instead, as the next case shows.
                 s.FAdditionalProperties = false;
                 s.FRequired = {"b"};
             });
         },
         R"({"type":"object","properties":{"b":{"type":"boolean"},"a":{"type":"number"}},"additionalProperties":false,"required":["b"]})"},
        {"map of files",
         [] {
             return Made<TObjectSchema>([](auto& s) { s.FAdditionalPropertySchema = std::make_unique<TFileSchema>(); });
         },
         R"({"type":"object","additionalProperties":{"type":"file"}})"},
        {"array by position",
         [] {
             return Made<TArraySchema>([](auto& s) {
                 s.FItemSchemas.push_back(std::make_unique<TStringSchema>());
                 s.FItemSchemas.push_back(std::make_unique<TIntegerSchema>());
                 // By position, the item schemas are written as an items array, followed by
                 // additionalItems, minItems and uniqueItems.
                 s.FValidateItemByPosition = true;
                 s.FAdditionalItems = false;
                 s.FMinItems = 2;
                 s.FUniqueItems = true;
             });
         },
         R"({"type":"array","items":[{"type":"string"},{"type":"integer"}],"additionalItems":false,"minItems":2,"uniqueItems":true})"},
        {"array of one kind",
         [] {
             // Without validation by position only the first item schema is written, as a single
             // object, and the integer schema is left out.
             return Made<TArraySchema>([](auto& s) {
                 s.FItemSchemas.push_back(std::make_unique<TStringSchema>());
                 s.FItemSchemas.push_back(std::make_unique<TIntegerSchema>());
             });
         },
         R"({"type":"array","items":{"type":"string"}})"},
        {"reference",
         [] {
             return Made<TNameReferenceSchema>([](auto& s) {
                 // A reference writes $ref as "#/definitions/" followed by the name, with no type
                 // member.
                 s.FName = "Unit.TThing";
                 s.FDescription = "the thing";
             });
         },
         R"({"$ref":"#/definitions/Unit.TThing","description":"the thing"})"},
        {"definitions and extensions last",
         [] {
             return Made<TStringSchema>([](auto& s) {
                 // Definitions follow the kind's own members, then come the custom entries in
                 // insertion order, x-z before x-a.
                 s.FDefinitions.AddOrSetValue("D", std::make_unique<TBooleanSchema>());
                 s.FCustomData.AddOrSetValue("x-z", 1);
                 s.FCustomData.AddOrSetValue("x-a", TJsonElement::TArray{"k", true});
             });
         },
         R"({"type":"string","definitions":{"D":{"type":"boolean"}},"x-z":1,"x-a":["k",true]})"},
    };
    for (const Case& c : cases) EXPECT_EQ(Written(*c.Make()), c.Expected) << c.Name;
}

TEST(SchemaWriter, ParametersCarryTheirSchemaOrItsMembers) {
    TDocument document;
    TOperation& operation = document.AddPath("/p").Get();
    // The body parameter is named body, marked required, and wraps its schema under "schema".
    operation.BodyParameter(std::make_unique<TObjectSchema>());
    // Other parameters write their schema's members inline, so q gets "type":"integer" directly.
    operation.AddParameter("q", TLocation::Query, true, {}, std::make_unique<TIntegerSchema>());
    // An optional parameter has no required member at all, and its description comes before type.
    operation.AddParameter("opt", TLocation::Query, false, "optional",
                           Made<TStringSchema>([](auto& s) { s.FDefaultValue = std::string("x"); }));
    // Inline array members include items and maxItems, here 3.
    operation.AddParameter("ids", TLocation::Path, true, {}, Made<TArraySchema>([](auto& s) {
                               s.FItemSchemas.push_back(std::make_unique<TIntegerSchema>());
                               s.FMaxItems = 3;
                           }));
    operation.AddParameter("kind", TLocation::Header, true, {}, Made<TStringSchema>([](auto& s) { s.FEnum = {"a"}; }));
    std::string body;
    Base::TStringSink sink(body);
    TSerializer().Write(document, sink);
    // An info object is written, empty, even though nothing set it.
    EXPECT_EQ(body,
              R"({"swagger":"2.0","info":{},"paths":{"/p":{"get":{"parameters":[)"
              R"({"in":"body","name":"body","required":true,"schema":{"type":"object"}},)"
              R"({"in":"query","name":"q","required":true,"type":"integer"},)"
              R"({"in":"query","name":"opt","description":"optional","type":"string","default":"x"},)"
              R"({"in":"path","name":"ids","required":true,"type":"array","items":{"type":"integer"},"maxItems":3},)"
              R"({"in":"header","name":"kind","required":true,"type":"string","enum":["a"]}]}}}})");
}
