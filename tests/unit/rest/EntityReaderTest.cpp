// The entity reader: request bodies into transactions, with the annotations the writer
// produces, member names in any letter case and values only in the writer's strict forms.
// Every body it cannot read is refused as the client's mistake (400).

#include <gtest/gtest.h>

#include "Rest.Exceptions.h"
#include "Rest.Payload.Json.Reader.h"
#include "RestTestSupport.h"

namespace {

// Looks up the entity type behind the "TRX_DEP" set of the default model; every body in these
// tests is read against this one type.
const Rest::TRestEntityType& TrxType() { return *Rest::TRestOrmModel::Default().GetEntitySet("TRX_DEP").EntityType(); }

// Reads a body into a new transaction through a fresh JSON reader over an in-memory stream, and
// gives an empty pointer when the reader creates nothing, as it does for "null" and "{}".
std::unique_ptr<App::TTRX_DEP> Create(const std::string& body,
                                      Base::TUnknownMemberHandling unknown = Base::TUnknownMemberHandling::Error) {
    Base::TMemorySource stream(body);
    Rest::TJsonEntityReader reader(stream, Rest::TRestOrmModel::Default());
    // Unknown members are refused by default; the Ignore mode is passed only where a test asks for
    // it.
    reader.SetUnknownMemberHandling(unknown);
    std::unique_ptr<Base::TObject> entity = reader.CreateEntity(TrxType());
    return std::unique_ptr<App::TTRX_DEP>(dynamic_cast<App::TTRX_DEP*>(entity.release()));
}

// "status code: message" of the refusal.
std::string Refusal(const std::string& body,
                    Base::TUnknownMemberHandling unknown = Base::TUnknownMemberHandling::Error) {
    try {
        Create(body, unknown);
    } catch (const Rest::ERestHttpException& e) {
        // Gives, for example, "400 InvalidJsonProperty: Property ...". Only the REST HTTP
        // exception is caught here, so any other exception escapes and fails the calling test.
        return std::to_string(e.StatusCode()) + " " + e.ErrorCode() + ": " + e.Message();
    }
    // Reached whenever Create returns without throwing, even when it returns no entity.
    return "accepted";
}

}  // namespace

TEST(EntityReaderTest, ReadsEveryMemberInAnyCaseAndOrder) {
    // Member names differ in case from the model ("id", "Price_Val"), the $id, @rest.type and
    // member@annotation entries are passed over, and 7.0 is read into an integer member because it
    // has no fraction, unlike 7.5 in the refusals below.
    const auto trx = Create(
        "{\"$id\": 1, \"@rest.type\": \"Rest.Default.TRX_DEP\", \"id\": 7, \"Price_Val\": -10.5, "
        "\"DATE_TRX\": \"2020-05-14T13:45:12.345\", \"EMAIL@any.annotation\": \"a@b.c\", "
        "\"DESCRIPTION\": \"caf\\u00e9\", \"CHANNEL\": null, \"ID_TRX_CORRECTION\": 7.0}");
    ASSERT_NE(trx, nullptr);
    EXPECT_EQ(trx->ID(), 7);
    EXPECT_EQ(trx->PRICE_VAL(), -10.5);
    EXPECT_EQ(trx->DATE_TRX(), At(2020, 5, 14, 13, 45, 12, 345));
    EXPECT_EQ(trx->EMAIL(), "a@b.c");
    EXPECT_EQ(trx->DESCRIPTION().Value(), "caf\xC3\xA9");
    // A JSON null leaves the nullable member without a value.
    EXPECT_FALSE(trx->CHANNEL().HasValue());
    EXPECT_EQ(trx->ID_TRX_CORRECTION().Value(), 7);

    // A date with no time part reads as midnight of that day, and an empty string reads as the
    // default TDateTime.
    EXPECT_EQ(Create("{\"DATE_TRX\": \"2020-05-14\"}")->DATE_TRX(), At(2020, 5, 14));
    EXPECT_EQ(Create("{\"DATE_TRX\": \"\"}")->DATE_TRX(), Base::TDateTime());
    // The type may follow the members when it names the object's own class.
    EXPECT_EQ(Create("{\"ID\": 3, \"@rest.type\": \"Rest.Default.TRX_DEP\"}")->ID(), 3);
    // Under Ignore, the unknown member is skipped together with its whole nested value, array and
    // object included, and reading goes on to "ID".
    EXPECT_EQ(Create("{\"nope\": [1, {\"x\": 2}], \"ID\": 4}", Base::TUnknownMemberHandling::Ignore)->ID(), 4);
    // A null body and an empty object both yield no entity at all.
    EXPECT_EQ(Create("null"), nullptr);
    EXPECT_EQ(Create(" {} "), nullptr);
}

TEST(EntityReaderTest, ReadingIntoAnEntityKeepsWhatTheBodyLeavesOut) {
    auto trx = Trx(5, 1.5, At(2021, 1, 2), "old@x.y");
    trx->SetCHANNEL(std::string("web"));
    Base::TMemorySource stream("{\"EMAIL\": \"new@x.y\", \"CHANNEL\": null}");
    Rest::TJsonEntityReader reader(stream, Rest::TRestOrmModel::Default());
    // ReadEntity fills the given object in place: members the body leaves out (ID, PRICE_VAL) keep
    // their values, while an explicit null clears CHANNEL.
    reader.ReadEntity(*trx);
    EXPECT_EQ(trx->ID(), 5);
    EXPECT_EQ(trx->PRICE_VAL(), 1.5);
    EXPECT_EQ(trx->EMAIL(), "new@x.y");
    EXPECT_FALSE(trx->CHANNEL().HasValue());
}

TEST(EntityReaderTest, RefusesWhatItCannotReadWith400) {
    struct TCase {
        std::string Body;
        std::string Refusal;
    };
    // Each expected text is a prefix of the refusal, so entries of only "400" check nothing but
    // the status. The time-zone suffix "Z" is refused, a $ref needs an earlier object with that
    // $id and cannot stand beside members, and 4294967296 (2^32) does not fit an Int32 key.
    const std::vector<TCase> cases = {
        {"{\"EMAIL\": \"a\", \"Nope\": 1}",
         "400 InvalidJsonProperty: Property \"Nope\" does not refer to a known property in type "
         "\"Rest.Default.TRX_DEP\""},
        {"{\"PRICE_VAL\": \"10\"}",
         "400 ConvertFromJsonError: Cannot read JSON property of type \"Double\", invalid value."},
        {"{\"DATE_TRX\": 5}",
         "400 ConvertFromJsonError: Cannot read JSON property of type \"TDateTime\", invalid value."},
        {"{\"DATE_TRX\": \"2020-05-14T13:45:00Z\"}",
         "400 ConvertFromJsonError: Cannot read JSON property of type \"TDateTime\", invalid value."},
        {"{\"$ref\": 1}",
         "400 ReferencedObjectNotFound: Referenced object not found. JSON object with $id = 1 does not exist."},
        {"{\"ID\": 1, \"$ref\": 1}", "400 ObjectReferenceNotAllowed: Object reference ($ref) invalid or not allowed"},
        {"{\"@rest.type\": \"Rest.Default.NOPE\"}",
         "400 JsonTypeNotFound: Could not deserialize JSON object. Type \"Rest.Default.NOPE\" not found."},
        {"{\"ID\": 1} {\"ID\": 2}", "400 MultipleRootNotAllowed"},
        {"{\"ID\": 1", "400"},
        {"", "400"},
        {"[1]", "400"},
        {"{\"ID_TRX_CORRECTION\": 7.5}", "400"},
        {"{\"ID\": 4294967296}", "400"},
    };
    for (const TCase& c : cases) {
        // Compares only the first c.Refusal.size() characters; a shorter actual text, such as
        // "accepted", comes back whole from substr and fails the comparison.
        EXPECT_EQ(Refusal(c.Body).substr(0, c.Refusal.size()), c.Refusal) << c.Body;
    }
    // The very member that is refused under Error is accepted once unknown members are ignored.
    EXPECT_EQ(Refusal("{\"Nope\": 1}", Base::TUnknownMemberHandling::Ignore), "accepted");
}
