// The converter registry: primitive value forms both ways, and the generic object
// converter's member collection, naming, inclusion and loop handling.
#include <gtest/gtest.h>

#include "Base.Json.Serializer.h"
#include "Base.Rtti.Builder.h"
#include "ErrorText.h"

using namespace Base;

namespace {

// Registered through TTypeTraits below, so the enum converter writes and reads it by value name.
enum class TColor { Red, Green };

}  // namespace

template <>
struct Base::TTypeTraits<TColor> {
    // Gives TColor run-time type info with its value names in declaration order, which the enum
    // converter uses in both directions.
    static TRttiType Make() { return EnumType<TColor>("TColor", {"Red", "Green"}); }
};

namespace {

// Writes one value through whatever converter the registry returns for T's type, so the text shows
// that converter's form. Close comes before body is returned because the writer buffers its
// output.
template <class T>
std::string Written(const T& value) {
    std::string body;
    TStringSink sink(body);
    TJsonWriter writer(sink);
    TJsonConverters converters;
    converters.Get(TypeOf<T>()).WriteJson(writer, &value);
    writer.Close();
    return body;
}

// Reads `json` (as the element of an array) into a T and writes it back, or gives the
// error raised.
template <class T>
std::string ReadBack(const std::string& json) {
    // The lambda puts reader setup, reading and rewriting under one try block, so any Exception,
    // including one raised by Written, comes back as "Class: message".
    return [&]() -> std::string {
        try {
            // Wrapping the value in an array gives it a root container; ReadBeginArray then leaves
            // the reader on the element itself.
            const std::string array = "[" + json + "]";
            TMemorySource source(array);
            TJsonReader reader(source);
            reader.ReadBeginArray();
            TJsonConverters converters;
            // Value-initialised, so the null row shows what a null token leaves behind: 0.
            T value{};
            converters.Get(TypeOf<T>()).ReadJson(reader, &value);
            return Written(value);
        } catch (const Exception& e) {
            return e.ClassName() + ": " + e.Message();
        }
    }();
}

TEST(JsonConverters, PrimitiveValuesAreWrittenInTheirDocumentedForms) {
    EXPECT_EQ(Written(int32_t{-5}), "-5");
    EXPECT_EQ(Written(int64_t{5000000000}), "5000000000");
    EXPECT_EQ(Written(uint8_t{200}), "200");
    // Large doubles use exponent form with a capital E, matching FormatJsonDouble in the writer
    // tests.
    EXPECT_EQ(Written(1e20), "1E20");
    EXPECT_EQ(Written(true), "true");
    EXPECT_EQ(Written(std::string("a\"b")), "\"a\\\"b\"");
    EXPECT_EQ(Written(TDateTime::FromParts({2020, 5, 14, 13, 45, 12, 345})), "\"2020-05-14T13:45:12.345\"");
    // TDate keeps only the date part and TTime only the time of day, and zero seconds are left out
    // of the time.
    EXPECT_EQ(Written(TDate(TDateTime::FromParts({2020, 5, 14, 13, 45, 0, 0}))), "\"2020-05-14\"");
    EXPECT_EQ(Written(TTime(TDateTime::FromParts({2020, 5, 14, 13, 45, 0, 0}))), "\"13:45\"");
    // Bytes become Base64 text, and GUIDs are written upper case without braces; the reading test
    // refuses the braced form.
    EXPECT_EQ(Written(TBytes{1, 2, 3, 4}), "\"AQIDBA==\"");
    EXPECT_EQ(Written(*TGuid::Parse("6a1e3c52-94b7-4f0d-8e2a-3b5c7d9f1a24")),
              "\"6A1E3C52-94B7-4F0D-8E2A-3B5C7D9F1A24\"");
    EXPECT_EQ(Written(TColor::Green), "\"Green\"");
    EXPECT_EQ(Written(TValue(2.5)), "2.5");
    EXPECT_EQ(Written(std::vector<int32_t>{1, 2}), "[1,2]");
}

TEST(JsonConverters, ReadingAcceptsTheDocumentedTokensOnly) {
    const std::string badInteger =
        "EConvertFromJsonError: Cannot read JSON property of type \"Integer\", invalid value.";
    const std::string badDate =
        "EConvertFromJsonError: Cannot read JSON property of type \"TDateTime\", invalid value.";
    EXPECT_EQ(ReadBack<int32_t>("5"), "5");
    // 5.0 is taken as an integer while the quoted "5" is refused, so this converter is stricter
    // than the reader's own ReadInteger, which converts quoted numbers.
    EXPECT_EQ(ReadBack<int32_t>("5.0"), "5");
    EXPECT_EQ(ReadBack<int32_t>("\"5\""), badInteger);
    EXPECT_EQ(ReadBack<int32_t>("null"), "0");
    // Range is checked for each type: 300 does not fit a Byte, so reading raises instead of
    // wrapping.
    EXPECT_EQ(ReadBack<uint8_t>("300"),
              "EConvertFromJsonError: Cannot read JSON property of type \"Byte\", invalid value.");
    EXPECT_EQ(ReadBack<int64_t>("-9223372036854775808"), "-9223372036854775808");
    EXPECT_EQ(ReadBack<double>("0.5"), "0.5");
    EXPECT_EQ(ReadBack<bool>("1"),
              "EConvertFromJsonError: Cannot read JSON property of type \"Boolean\", invalid value.");
    EXPECT_EQ(ReadBack<std::string>("12"),
              "EConvertFromJsonError: Cannot read JSON property of type \"string\", invalid value.");
    EXPECT_EQ(ReadBack<TDateTime>("\"2020-05-14T13:45:12\""), "\"2020-05-14T13:45:12\"");
    EXPECT_EQ(ReadBack<TDateTime>("\"13:45:12.500\""), "\"13:45:12.500\"");
    // An empty string is the zero date-time, which writes back as its date part alone.
    EXPECT_EQ(ReadBack<TDateTime>("\"\""), "\"1899-12-30\"");
    // Zone suffixes and a space separator are refused; only the local form with a T separator
    // reads.
    EXPECT_EQ(ReadBack<TDateTime>("\"2020-05-14T13:45:12Z\""), badDate);
    EXPECT_EQ(ReadBack<TDateTime>("\"2020-05-14T13:45:12+01:00\""), badDate);
    EXPECT_EQ(ReadBack<TDateTime>("\"2020-05-14 13:45\""), badDate);
    // A well-formed but impossible date passes the format check and fails in date encoding, with a
    // different exception class.
    EXPECT_EQ(ReadBack<TDateTime>("\"2020-02-30\""), "EConvertError: Invalid argument to date encode");
    EXPECT_EQ(ReadBack<TGuid>("\"{6A1E3C52-94B7-4F0D-8E2A-3B5C7D9F1A24}\""),
              "EConvertFromJsonError: Cannot read JSON property of type \"TGUID\", invalid value.");
    EXPECT_EQ(ReadBack<TBytes>("\"AQIDBA==\""), "\"AQIDBA==\"");
    EXPECT_EQ(ReadBack<TColor>("\"Green\""), "\"Green\"");
    EXPECT_EQ(ReadBack<TColor>("\"Blue\""),
              "EConvertFromJsonError: Cannot read JSON property of type \"TColor\", invalid value.");
}

TEST(JsonConverters, TypesWithoutConverterAreReported) {
    // A type given only a name has no converter, and Get raises instead of returning a fallback.
    TRttiType point;
    point.Name = "TPoint";
    TJsonConverters converters;
    EXPECT_EQ(ErrorOf([&] { converters.Get(point); }),
              "EJsonConverterNotFound: Could not find JSON converter for type \"TPoint\"");
}

// Classes written by the generic object converter.
class TNode : public TObject {
public:
    std::string FName;
    int32_t FCount = 0;
    // Marked JsonIgnore in DescribeNodes, so it never shows in the output.
    std::string FSecret;
    // Exposed through two properties, Caption (written as "caption") and Hidden; only caption
    // appears in the expected output.
    std::string FLabel;
    // Null is the default and is left out under NonDefault inclusion; pointing it back at an
    // object still being written makes a loop.
    TNode* FNext = nullptr;
    std::vector<TNode*> FChildren;
};

class TCamelNode : public TNode {
public:
    bool FIsLeaf = false;
};

void DescribeNodes() {
    // A function-local static registers both classes once per process, so every test can call
    // DescribeNodes first without registering them twice.
    static const bool described = [] {
        // Output drops the leading F from field names (FName becomes Name). Under NonDefault,
        // FCount 0 and a null FNext are left out, yet the empty FChildren is still written as [].
        TRttiRegistry::Instance().Register(TClassBuilder<TNode>("Tests", "TNode")
                                               .Attribute(JsonInclude(TJsonInclude::NonDefault))
                                               .Field("FName", &TNode::FName)
                                               .Field("FCount", &TNode::FCount)
                                               .Field("FSecret", &TNode::FSecret, {JsonIgnore()})
                                               .Field("FNext", &TNode::FNext)
                                               .Field("FChildren", &TNode::FChildren)
                                               .Property("Caption", &TNode::FLabel, {JsonProperty("caption")})
                                               .Property("Hidden", &TNode::FLabel)
                                               .Build());
        // TCamelNode adds camel-case naming and Always inclusion; only its own FIsLeaf comes from
        // this level.
        TRttiRegistry::Instance().Register(TClassBuilder<TCamelNode>("Tests", "TCamelNode")
                                               .Parent<TNode>()
                                               .Attribute(JsonNamingStrategy("TCamelCaseNamingStrategy"))
                                               .Attribute(JsonInclude(TJsonInclude::Always))
                                               .Field("FIsLeaf", &TCamelNode::FIsLeaf)
                                               .Build());
        return true;
    }();
    (void)described;
}

// Goes through TJsonSerializer::WriteObject instead of a single converter, so the object's
// registered class info decides its members and names.
std::string Serialized(TObject& object) {
    std::string body;
    TStringSink sink(body);
    TJsonSerializer serializer;
    TJsonWriter writer(sink);
    serializer.WriteObject(object, writer);
    writer.Close();
    return body;
}

TEST(JsonObjectConverter, MembersNamesAndInclusion) {
    DescribeNodes();
    TNode node;
    node.FName = "root";
    node.FSecret = "s";
    node.FLabel = "shown";
    // FSecret and Hidden are absent, and the property caption comes after the fields.
    EXPECT_EQ(Serialized(node), "{\"Name\":\"root\",\"Children\":[],\"caption\":\"shown\"}");

    // The derived class's naming reaches its ancestor's level; its inclusion does not, as
    // the ancestor declares its own.
    TCamelNode camel;
    camel.FName = "leaf";
    camel.FIsLeaf = false;
    EXPECT_EQ(Serialized(camel), "{\"name\":\"leaf\",\"children\":[],\"isLeaf\":false}");
    // Set before nesting, so the nested form shows a non-default value.
    camel.FIsLeaf = true;

    TNode child;
    child.FName = "child";
    // The element whose run-time class differs from the declared TNode gets a leading $type with
    // unit and class name; the plain TNode child gets none.
    node.FChildren = {&camel, &child};
    EXPECT_EQ(Serialized(node),
              "{\"Name\":\"root\",\"Children\":[{\"$type\":\"Tests.TCamelNode\",\"name\":\"leaf\",\"children\":[],"
              "\"isLeaf\":true},{\"Name\":\"child\",\"Children\":[]}],\"caption\":\"shown\"}");
}

TEST(JsonObjectConverter, LoopsRaiseButRepeatsDoNot) {
    DescribeNodes();
    TNode a, b;
    a.FName = "a", b.FName = "b";
    // The same object twice among siblings is written twice and is not a loop.
    a.FChildren = {&b, &b};
    EXPECT_EQ(Serialized(a),
              "{\"Name\":\"a\",\"Children\":[{\"Name\":\"b\",\"Children\":[]},{\"Name\":\"b\",\"Children\":[]}]}");
    // b now links back to a, which is still being written, so serialising raises instead of
    // recursing without end.
    b.FNext = &a;
    EXPECT_EQ(ErrorOf([&] { Serialized(a); }),
              "ECircularReferenceError: Circular reference detected when serializing object of type TNode");
}

}  // namespace
