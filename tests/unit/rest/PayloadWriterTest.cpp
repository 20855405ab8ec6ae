// The JSON bodies of this server: service document, model document, transactions alone and
// in collections, the correction's result and error bodies, against golden files.
#include <gtest/gtest.h>

#include <optional>

#include "Base.Json.Serializer.h"
#include "ErrorText.h"
#include "Rest.Model.Manager.h"
#include "Rest.Payload.Json.Factory.h"
#include "Rest.Payload.Json.Writer.h"
#include "RestTestSupport.h"

using App::TTRX_DEP;
using Base::TDateTime;
using Base::TInstanceRefSerialization;
using Base::TInstanceTypeSerialization;

namespace {

// Fixture whose helpers build writers from the one factory FFactory and return the text written
// into a string sink. The factory is given the model and the service root the bodies refer to.
class PayloadTest : public ::testing::Test {
protected:
    Rest::TRestOrmModel& Model() { return Rest::TRestOrmModel::Default(); }
    // This is the runtime class of TTRX_DEP. Writers take it next to the object, and the model
    // maps it to the entity type.
    const Base::TRttiClass& TrxClass() { return *Base::TRttiRegistry::Instance().FindClass(typeid(TTRX_DEP)); }

    // As the request handler configures a writer under this server's settings.
    template <class W>
    static void ServerSettings(W& writer) {
        writer.SetSerializeInstanceRef(TInstanceRefSerialization::IfRecursive);
        writer.SetSerializeInstanceType(TInstanceTypeSerialization::IfNeeded);
        writer.SetExpandLevel(0);
    }

    // Writes one transaction as a single entity. The instance-type mode is set after
    // ServerSettings, so the argument replaces the IfNeeded that ServerSettings applied.
    std::string Entity(TTRX_DEP& trx, TInstanceTypeSerialization type = TInstanceTypeSerialization::IfNeeded) {
        std::string body;
        Base::TStringSink sink(body);
        auto writer = FFactory.CreateEntityWriter(sink);
        ServerSettings(*writer);
        writer->SetSerializeInstanceType(type);
        writer->WriteEntity(&trx, TrxClass());
        return body;
    }

    // Writes a collection in the order the writer requires: Start, then one SerializeItem per item
    // in the given order, then Finish. The reference mode is set after ServerSettings, so it
    // overrides IfRecursive.
    std::string Collection(const std::vector<TTRX_DEP*>& items, std::optional<int> inlineCount = std::nullopt,
                           TInstanceRefSerialization ref = TInstanceRefSerialization::IfRecursive) {
        std::string body;
        Base::TStringSink sink(body);
        auto writer = FFactory.CreateEntityCollectionWriter(sink);
        ServerSettings(*writer);
        writer->SetSerializeInstanceRef(ref);
        // The inline count is set only when the caller passes one, and it is written as given. The
        // test passes 57 for three items, so the writer does not count the items itself.
        if (inlineCount) writer->SetInlineCount(*inlineCount);
        writer->Start(TrxClass());
        for (TTRX_DEP* item : items) writer->SerializeItem(item);
        writer->Finish();
        return body;
    }

    Rest::TRestPayloadJsonFactory FFactory{Model(), "http://localhost:2001/replicate/"};
};

// Builds a transaction with every nullable member set. The correction id is always one less than
// the id, so Full(1) refers to 0.
std::unique_ptr<TTRX_DEP> Full(int32_t id) {
    auto trx = Trx(id, -1234.5, At(2020, 5, 14, 13, 45, 12, 345), "ana.souza@example.com");
    trx->SetDESCRIPTION(std::string("Refund of café purchase"));
    trx->SetCHANNEL(std::string("mobile"));
    trx->SetID_TRX_CORRECTION(id - 1);
    return trx;
}

TEST_F(PayloadTest, ServiceDocumentListsTheEntitySet) {
    std::string body;
    Base::TStringSink sink(body);
    FFactory.CreateServiceDocumentWriter(sink)->WriteDocument();
    EXPECT_TRUE(MatchesGolden(body, "service_document.json"));
}

TEST_F(PayloadTest, ModelDocumentOfThisServer) {
    std::string body;
    Base::TStringSink sink(body);
    Base::TJsonSerializer().Serialize(Model(), sink);
    EXPECT_TRUE(MatchesGolden(body, "model.json"));
}

TEST_F(PayloadTest, TransactionWithEveryMemberSet) {
    auto trx = Full(42);
    EXPECT_TRUE(MatchesGolden(Entity(*trx), "trx_dep_full.json"));
}

TEST_F(PayloadTest, TransactionWithNullableMembersNullWritesThemAsNull) {
    auto trx = Trx(43, 150000, At(2020, 5, 14), "abc");
    EXPECT_TRUE(MatchesGolden(Entity(*trx), "trx_dep_nulls.json"));
}

TEST_F(PayloadTest, DocumentedTransactionAloneAndInACollection) {
    auto trx = Trx(7, -150000, At(2020, 5, 14, 13, 45, 12), "abc");
    trx->SetCHANNEL(std::string("xyz"));
    trx->SetID_TRX_CORRECTION(3);
    // These members are shared by both expected bodies, and only their indentation differs. It is
    // 4 spaces at the top level and 12 inside the value array, with CRLF line breaks. "$id" is 1
    // because this is the first object each writer writes. DATE_TRX has seconds but no
    // milliseconds, so no fraction is written.
    const std::string members[] = {"\"$id\": 1,",
                                   "\"ID\": 7,",
                                   "\"PRICE_VAL\": -150000,",
                                   "\"DATE_TRX\": \"2020-05-14T13:45:12\",",
                                   "\"EMAIL\": \"abc\",",
                                   "\"DESCRIPTION\": null,",
                                   "\"CHANNEL\": \"xyz\",",
                                   "\"ID_TRX_CORRECTION\": 3"};
    std::string entity = "{";
    // The collection wraps its items in a "value" array. Each item is indented one level deeper
    // than the array itself.
    std::string collection = "{\r\n    \"value\": [\r\n        {";
    for (const std::string& member : members) {
        entity += "\r\n    " + member;
        collection += "\r\n            " + member;
    }
    entity += "\r\n}";
    collection += "\r\n        }\r\n    ]\r\n}";
    EXPECT_EQ(Entity(*trx), entity);
    EXPECT_EQ(Collection({trx.get()}), collection);
}

TEST_F(PayloadTest, CollectionOfThreeWithAndWithoutInlineCount) {
    // b sets no optional members and has a fractional price, so it is written with nulls, unlike a
    // and c.
    auto a = Full(1), b = Trx(2, 0.5, At(2021, 1, 2, 0, 0, 5), "b@example.com"), c = Full(3);
    EXPECT_TRUE(MatchesGolden(Collection({a.get(), b.get(), c.get()}), "trx_dep_collection.json"));
    EXPECT_TRUE(MatchesGolden(Collection({a.get(), b.get(), c.get()}, 57), "trx_dep_collection_count.json"));
}

TEST_F(PayloadTest, EmptyCollectionAndFinishWithoutStart) {
    // With no items the array is still written, and it is empty: "value": [].
    EXPECT_EQ(Collection({}), "{\r\n    \"value\": []\r\n}");
    std::string body;
    Base::TStringSink sink(body);
    auto writer = FFactory.CreateEntityCollectionWriter(sink);
    auto trx = Trx(1, 1, At(2020, 1, 1), "a");
    // SerializeItem before Start throws ECollectionNotStarted. The expected text pairs the
    // exception class with its message.
    EXPECT_EQ(ErrorOf([&] { writer->SerializeItem(trx.get()); }),
              "ECollectionNotStarted: Collection writer not started: call Start before SerializeItem");
    // Finish without Start writes nothing, so the body stays empty.
    writer->Finish();
    EXPECT_EQ(body, "");
}

TEST_F(PayloadTest, CorrectionResultIsAnObjectWithValueOnly) {
    const Rest::TRestAction* correction = Model().FindActionByOperationId("IReplicateService.correction");
    ASSERT_NE(correction, nullptr);
    std::string body;
    Base::TStringSink sink(body);
    auto writer = FFactory.CreateResultWriter(sink);
    ServerSettings(*writer);
    // The result is written from a string-typed value and the single argument 5. Afterwards the
    // writer reports no written objects.
    writer->WriteResult({&Base::TypeOf<std::string>(), std::string(), nullptr}, {int32_t{5}}, *correction);
    EXPECT_TRUE(MatchesGolden(body, "correction_result.json"));
    EXPECT_TRUE(writer->WrittenObjects().empty());
}

TEST_F(PayloadTest, ErrorBody) {
    std::string body;
    Base::TStringSink sink(body);
    FFactory.CreateErrorWriter(sink)->WriteError("EntityNotFound", "Requested entity \"5\" does not exist.");
    EXPECT_TRUE(MatchesGolden(body, "error.json"));
}

// One member's text for the values that have a documented form.
TEST_F(PayloadTest, MemberValueForms) {
    struct TCase {
        double price;
        TDateTime date;
        std::string email;
        std::string expected;
    } cases[] = {
        {1, At(2020, 5, 14), "a", "\"DATE_TRX\": \"2020-05-14\","},
        {1, At(2020, 5, 14, 13, 45), "a", "\"DATE_TRX\": \"2020-05-14T13:45\","},
        {1, At(2020, 5, 14, 13, 45, 12), "a", "\"DATE_TRX\": \"2020-05-14T13:45:12\","},
        {1, At(2020, 5, 14, 13, 45, 12, 345), "a", "\"DATE_TRX\": \"2020-05-14T13:45:12.345\","},
        {1, At(2020, 5, 14, 13, 45, 0, 7), "a", "\"DATE_TRX\": \"2020-05-14T13:45:00.007\","},
        {1, At(1899, 12, 30, 8, 30), "a", "\"DATE_TRX\": \"08:30\","},
        {-150000, At(2020, 5, 14), "a", "\"PRICE_VAL\": -150000,"},
        {0.5, At(2020, 5, 14), "a", "\"PRICE_VAL\": 0.5,"},
        {1e20, At(2020, 5, 14), "a", "\"PRICE_VAL\": 1E20,"},
        {-0.0, At(2020, 5, 14), "a", "\"PRICE_VAL\": 0,"},
        {0.1 + 0.2, At(2020, 5, 14), "a", "\"PRICE_VAL\": 0.3,"},
        {1, At(2020, 5, 14), "say \"hi\"\\\x01", "\"EMAIL\": \"say \\\"hi\\\"\\\\\\u0001\","},
        {1, At(2020, 5, 14), "zoë@exämple.com", "\"EMAIL\": \"zoë@exämple.com\","},
    };
    for (const TCase& c : cases) {
        auto trx = Trx(1, c.price, c.date, c.email);
        // Only the expected member line is searched for. On failure the whole body is written
        // again for the message.
        EXPECT_NE(Entity(*trx).find(c.expected), std::string::npos) << c.expected << "\n" << Entity(*trx);
    }
}

// With Always, "@rest.type" is placed between "$id" and the first member, and it carries the
// namespaced entity type name.
TEST_F(PayloadTest, InstanceTypeAlwaysAddsTheTypeAfterTheId) {
    auto trx = Trx(7, 1, At(2020, 5, 14), "abc");
    EXPECT_NE(Entity(*trx, TInstanceTypeSerialization::Always)
                  .find("{\r\n    \"$id\": 1,\r\n    \"@rest.type\": \"Rest.Default.TRX_DEP\",\r\n    \"ID\": 7,"),
              std::string::npos);
}

TEST_F(PayloadTest, SameObjectTwiceIsAReferenceOnlyWhenReferencesAreKept) {
    auto trx = Trx(7, 1, At(2020, 5, 14), "abc");
    // With Always, the second occurrence of the same object is written as {"$ref": 1}, which
    // points at the first object's "$id".
    const std::string kept = Collection({trx.get(), trx.get()}, std::nullopt, TInstanceRefSerialization::Always);
    EXPECT_NE(kept.find("        {\r\n            \"$ref\": 1\r\n        }\r\n    ]"), std::string::npos) << kept;
    // With the server's IfRecursive, the same object is written in full a second time and gets a
    // new "$id" of 2.
    const std::string again = Collection({trx.get(), trx.get()});
    EXPECT_NE(again.find("\"$id\": 2,\r\n            \"ID\": 7,"), std::string::npos) << again;
}

// Each property body is an object holding a single "value" member. An unset DESCRIPTION gives
// null, and a midnight DATE_TRX gives the date only.
TEST_F(PayloadTest, PropertyWriterWritesTheValueMember) {
    auto trx = Trx(7, 1, At(2020, 5, 14), "abc");
    const Rest::TRestEntityType& type = Model().GetEntityTypeByClass(TrxClass());
    for (const auto& [name, expected] :
         std::vector<std::pair<std::string, std::string>>{{"EMAIL", "{\r\n    \"value\": \"abc\"\r\n}"},
                                                          {"DESCRIPTION", "{\r\n    \"value\": null\r\n}"},
                                                          {"DATE_TRX", "{\r\n    \"value\": \"2020-05-14\"\r\n}"}}) {
        std::string body;
        {
            Base::TStringSink sink(body);
            auto writer = FFactory.CreatePropertyWriter(sink);
            writer->WriteProperty(*trx, *type.FindProperty(name));
        }
        EXPECT_EQ(body, expected);
    }
}

// Counts what reaches the stream, to see that bodies are not collected whole first.
class TCountingStream final : public Base::TStream {
public:
    size_t Read(void*, size_t) override { return 0; }
    size_t Write(const void*, size_t count) override {
        ++Writes;
        Bytes += count;
        return count;
    }
    int64_t Seek(int64_t, Base::TSeekOrigin) override { return static_cast<int64_t>(Bytes); }
    int64_t Size() override { return static_cast<int64_t>(Bytes); }
    size_t Writes = 0;
    size_t Bytes = 0;
};

TEST_F(PayloadTest, CollectionBodyReachesTheStreamWhileItIsWritten) {
    TCountingStream stream;
    auto writer = FFactory.CreateEntityCollectionWriter(stream);
    ServerSettings(*writer);
    writer->Start(TrxClass());
    std::vector<std::unique_ptr<TTRX_DEP>> items;
    // 200 full transactions are serialized. More than 10 writes must reach the stream before
    // Finish, and Finish must add fewer than 4096 bytes, so the body is not held back until the
    // end.
    for (int i = 0; i < 200; ++i) {
        items.push_back(Full(i + 1));
        writer->SerializeItem(items.back().get());
    }
    EXPECT_GT(stream.Writes, 10u);
    const size_t before = stream.Bytes;
    writer->Finish();
    EXPECT_LT(stream.Bytes - before, 4096u);
}

}  // namespace
