// The model and the payload writer on the kinds the transaction does not have: navigation
// properties, inheritance, composite keys and enumerations.
#include <gtest/gtest.h>

#include "ErrorText.h"
#include "Kinds.h"
#include "Rest.Model.Manager.h"
#include "Rest.Payload.Json.Factory.h"
#include "Rest.Payload.Json.Writer.h"

using namespace Rest;
using namespace Kinds;

namespace {

// Each test looks up entity types through the default model after the Kinds classes have been
// registered.
class KindsTest : public ::testing::Test {
protected:
    // Runs before any test in this suite, so the registry holds the Kinds classes before Model()
    // is first used here.
    static void SetUpTestSuite() { Describe(); }

    static TRestOrmModel& Model() { return TRestOrmModel::Default(); }
    // Dereferences the lookup without a check, so the type must already be registered.
    static const Base::TRttiClass& ClassOf(const std::type_info& type) {
        return *Base::TRttiRegistry::Instance().FindClass(std::type_index(type));
    }
    static TRestEntityType& TypeOf(const std::type_info& type) { return Model().GetEntityTypeByClass(ClassOf(type)); }

    // One entity written under this server's settings, with the given expansion.
    std::string Write(Base::TObject& object, const std::type_info& declared, int expandLevel = 0,
                      IRestJsonExpander* expander = nullptr) {
        std::string body;
        Base::TStringSink sink(body);
        TRestPayloadJsonFactory factory(Model(), "http://h/svc/");
        auto writer = factory.CreateEntityWriter(sink);
        writer->SetSerializeInstanceRef(Base::TInstanceRefSerialization::IfRecursive);
        writer->SetSerializeInstanceType(Base::TInstanceTypeSerialization::IfNeeded);
        writer->SetExpandLevel(expandLevel);
        writer->SetExpander(expander);
        // The declared class is passed separately, so that an object of a derived class gets its
        // @rest.type annotation.
        writer->WriteEntity(&object, ClassOf(declared));
        return body;
    }

    static bool Has(const std::string& body, const std::string& text) { return body.find(text) != std::string::npos; }
};

// Field names lose their F prefix and class names their T prefix, but the class "T" stays "T". The
// property FCode keeps its full name.
TEST_F(KindsTest, NamesOfTypesAndMembers) {
    EXPECT_EQ(TypeOf(typeid(T)).Name(), "T");
    const TRestEntityType& customer = TypeOf(typeid(TCustomer));
    EXPECT_EQ(customer.Name(), "Customer");
    EXPECT_NE(customer.FindProperty("Name"), nullptr);
    EXPECT_NE(customer.FindProperty("FCode"), nullptr);
    EXPECT_EQ(customer.FindProperty("Code"), nullptr);
    // The entity set takes its name from the URIPathSegment "Specials" given to TSpecialOrder.
    EXPECT_EQ(Model().GetEntitySet("Specials").EntityType(), &TypeOf(typeid(TSpecialOrder)));
}

TEST_F(KindsTest, NavigationPropertiesInBothDirections) {
    const TRestEntityType& customer = TypeOf(typeid(TCustomer));
    const TRestEntityType& order = TypeOf(typeid(TOrder));
    const TRestNavigationProperty& orders = *customer.FindNavigationProperty("Orders");
    EXPECT_TRUE(orders.IsList());
    EXPECT_EQ(orders.Target()->Name(), "Collection(Order)");
    EXPECT_EQ(orders.TargetEntityType(), &order);
    EXPECT_FALSE(orders.Required());
    const TRestNavigationProperty& back = *order.FindNavigationProperty("Customer");
    EXPECT_FALSE(back.IsList());
    EXPECT_EQ(back.Target(), &customer);
    EXPECT_TRUE(back.Required());
    EXPECT_EQ(order.FindAnyProperty("Customer"), &back);

    TCustomer ann;
    TOrder first, second;
    ann.FOrders = {&first, &second};
    // Reading Orders returns the pointers in the vector as they are, in the same order.
    EXPECT_EQ(Model().GetNavigationPropertyAsList(ann, orders), (std::vector<Base::TObject*>{&first, &second}));
    Model().SetNavigationPropertyValue(first, back, &ann);
    EXPECT_EQ(Model().GetNavigationPropertyValue(first, back), &ann);
    // Customer is single-valued, so reading it as a list throws.
    EXPECT_EQ(ErrorOf([&] { Model().GetNavigationPropertyAsList(first, back); }),
              "EPropertyIsNotList: Property \"Customer\" cannot be read as a list");
}

// Key() is empty because TSpecialOrder declares no Id. KeyScalarProperties still yields ID, taken
// from its root type, TOrder.
TEST_F(KindsTest, InheritedTypeUsesItsBaseTypesKeyAndProperties) {
    const TRestEntityType& special = TypeOf(typeid(TSpecialOrder));
    const TRestEntityType& order = TypeOf(typeid(TOrder));
    EXPECT_EQ(special.BaseType(), &order);
    EXPECT_EQ(&special.RootType(), &order);
    EXPECT_TRUE(special.IsInheritedFrom(order));
    EXPECT_FALSE(order.IsInheritedFrom(special));
    EXPECT_NE(special.FindProperty("Total"), nullptr);
    EXPECT_TRUE(special.Key().empty());
    ASSERT_EQ(special.KeyScalarProperties().size(), 1u);
    EXPECT_EQ(special.KeyScalarProperties()[0]->Name(), "ID");
}

// Enum values follow declaration order, so Cancelled is 2. Member names are read with or without
// quotes but case-sensitively, and the value 9 matches no member.
TEST_F(KindsTest, EnumerationTypeAndItsUrlLiterals) {
    const TRestSimpleProperty& status = *TypeOf(typeid(TOrder)).FindProperty("Status");
    ASSERT_EQ(status.GetTypeKind(), TXTypeKind::xtEnum);
    EXPECT_EQ(Model().Schemas()[0]->FindEnumType("TOrderStatus"), status.Type());
    EXPECT_EQ(Model().Schemas()[0]->FindEnumMember("Cancelled")->Value(), 2);
    const TRestTypeConverter& converter = *status.UrlConverter();
    EXPECT_EQ(converter.UrlToValue("'Shipped'"), Base::TValue(int32_t{1}));
    EXPECT_EQ(converter.UrlToValue("Open"), Base::TValue(int32_t{0}));
    EXPECT_EQ(converter.ValueToUrl(int32_t{2}), "'Cancelled'");
    EXPECT_EQ(ErrorOf([&] { converter.UrlToValue("'shipped'"); }),
              "EConvertFromUrlError: Cannot deserialize value \"'shipped'\" from Url format");
    EXPECT_EQ(ErrorOf([&] { converter.ValueToUrl(int32_t{9}); }),
              "EConvertToUrlError: Cannot serialize value \"9\" to Url format");
}

// Named parts may come in any order, and positional parts follow key order. An unknown name such
// as C, or a third value, gives an empty id.
TEST_F(KindsTest, CompositeKeyPredicates) {
    const TRestEntityType& line = TypeOf(typeid(TOrderLine));
    const TRestKeyId named = Model().KeyPredicateToId("OrderId=1,LineNo=2", line);
    const TRestKeyId positional = Model().KeyPredicateToId("1,2", line);
    const TRestKeyId reversed = Model().KeyPredicateToId("LineNo=2,OrderId=1", line);
    EXPECT_TRUE(named.Composite);
    EXPECT_EQ(named.Values, (std::vector<Base::TValue>{int32_t{1}, int32_t{2}}));
    EXPECT_EQ(positional.Values, named.Values);
    EXPECT_EQ(reversed.Values, named.Values);
    EXPECT_TRUE(Model().KeyPredicateToId("C=1,2", line).IsEmpty());
    EXPECT_TRUE(Model().KeyPredicateToId("1,2,3", line).IsEmpty());
    TOrderLine entity;
    // The comma operator sets both key fields in one statement.
    entity.FOrderId = 4, entity.FLineNo = 9;
    EXPECT_EQ(Model().CanonicalUrl(entity), "OrderLine(4,9)");
    EXPECT_EQ(Model().CanonicalUrlFromId(line, named), "OrderLine(1,2)");
}

TEST_F(KindsTest, ReferencesBeyondTheExpansionLevelAreUrls) {
    TCustomer ann;
    ann.FID = 1, ann.FName = "Ann";
    TOrder order;
    order.FID = 10, order.FCustomer = &ann;
    ann.FOrders = {&order};

    // Order 10's customer becomes a Customer(1) link, and the customer's order list becomes a
    // proxy URL.
    const std::string refs = Write(order, typeid(TOrder));
    EXPECT_TRUE(Has(refs, "\"Customer@rest.ref\": \"http://h/svc/Customer(1)\"")) << refs;
    const std::string proxy = Write(ann, typeid(TCustomer));
    EXPECT_TRUE(Has(proxy, "\"Orders@rest.proxy\": \"http://h/svc/Customer(1)/Orders\"")) << proxy;

    // Within the level the reference is written in full; the customer's own list then
    // leads back to an object being written, which becomes a reference.
    const std::string expanded = Write(order, typeid(TOrder), 1);
    // The order is $id 1, so the expanded customer is $id 2.
    EXPECT_TRUE(Has(expanded, "\"Customer\": {\r\n        \"$id\": 2,\r\n        \"ID\": 1,")) << expanded;
    EXPECT_TRUE(Has(expanded, "\"Orders@rest.proxy\"")) << expanded;
    // At level 5 the customer's Orders list reaches order 10 again; it is written as {"$ref": 1}
    // rather than expanded a second time.
    const std::string deep = Write(order, typeid(TOrder), 5);
    EXPECT_TRUE(
        Has(deep, "\"Orders\": [\r\n            {\r\n                \"$ref\": 1\r\n            }\r\n        ]"))
        << deep;
}

// A null reference is written as null, and an empty list as []. An unsaved customer with ID 0 has
// no URL, so it is written in full even at level 0.
TEST_F(KindsTest, EmptyReferencesAndUnsavedEntitiesAreWrittenInFull) {
    TOrder alone;
    alone.FID = 3;
    EXPECT_TRUE(Has(Write(alone, typeid(TOrder)), "\"Customer\": null"));
    TCustomer unsaved;
    unsaved.FName = "New";
    alone.FCustomer = &unsaved;
    EXPECT_TRUE(Has(Write(alone, typeid(TOrder)), "\"Customer\": {\r\n        \"$id\": 2,\r\n        \"ID\": 0,"));
    TCustomer empty;
    empty.FID = 2;
    EXPECT_TRUE(Has(Write(empty, typeid(TCustomer)), "\"Orders\": []"));
}

// The expander returns true only for Customer, which forces that property to be written in full at
// level 0, so no @rest.ref appears.
TEST_F(KindsTest, ExpanderChoosesPropertiesToWriteInFull) {
    struct TExpandCustomer : IRestJsonExpander {
        bool Expand(const Base::TObject&, const TRestNavigationProperty& prop) override {
            return prop.Name() == "Customer";
        }
    } expander;
    TCustomer ann;
    ann.FID = 1;
    TOrder order;
    order.FID = 10, order.FCustomer = &ann;
    const std::string body = Write(order, typeid(TOrder), 0, &expander);
    EXPECT_TRUE(Has(body, "\"Customer\": {")) << body;
    EXPECT_FALSE(Has(body, "@rest.ref")) << body;
}

// The object is declared as TOrder, so @rest.type names SpecialOrder. Base scalars come first,
// then Priority, and the navigation Customer comes last.
TEST_F(KindsTest, DerivedEntityCarriesItsTypeAndBaseMembersFirst) {
    TSpecialOrder special;
    special.FID = 5, special.FTotal = 2.5, special.FPriority = 9, special.FStatus = TOrderStatus::Shipped;
    const std::string body = Write(special, typeid(TOrder));
    EXPECT_TRUE(Has(body,
                    "{\r\n    \"$id\": 1,\r\n    \"@rest.type\": \"Rest.Default.SpecialOrder\",\r\n    \"ID\": 5,\r\n"
                    "    \"Total\": 2.5,\r\n    \"Status\": \"Shipped\",\r\n    \"Priority\": 9,\r\n"
                    "    \"Customer\": null\r\n}"))
        << body;
}

TEST_F(KindsTest, ResultWriterForOutputParametersAndSingleObjects) {
    TRestOrmModel& model = Model();
    TRestAction action("count");
    auto total = std::make_unique<TRestParamDef>("Total");
    // Makes Total an output parameter, as the written body shows; Filter keeps the defaults and is
    // left out of the body.
    total->SetDirection(false, true);
    total->SetRttiType(&Base::TypeOf<int32_t>());
    action.AddParameter(std::make_unique<TRestParamDef>("Filter"));
    action.AddParameter(std::move(total));
    TRestPayloadJsonFactory factory(model, "");
    std::string body;
    {
        Base::TStringSink sink(body);
        // The parameter values line up with the action's parameters by position: "x" for Filter
        // and 3 for Total.
        factory.CreateResultWriter(sink)->WriteResult({&Base::TypeOf<int64_t>(), int64_t{5}, nullptr},
                                                      {std::string("x"), int32_t{3}}, action);
    }
    EXPECT_EQ(body, "{\r\n    \"result\": 5,\r\n    \"Total\": 3\r\n}");

    body.clear();
    TRestAction procedure("run");
    {
        Base::TStringSink sink(body);
        factory.CreateResultWriter(sink)->WriteResult({}, {}, procedure);
    }
    // A procedure with no result and no output parameters writes an empty object.
    EXPECT_EQ(body, "{}");

    TCustomer ann;
    ann.FID = 1;
    TCustomer* result = &ann;
    const Base::TRttiMethod method{"find", &Base::TypeOf<TCustomer*>(), {}, {}, {}};
    const Base::TRttiInterface contract{};
    TRestAction find("find");
    find.SetRttiMethod(method, contract);
    body.clear();
    Base::TStringSink sink(body);
    auto writer = factory.CreateResultWriter(sink);
    writer->SetSerializeInstanceType(Base::TInstanceTypeSerialization::IfNeeded);
    // An object result is passed as the address of the variable holding the pointer.
    // WrittenObjects then lists each object the writer wrote.
    writer->WriteResult({&Base::TypeOf<TCustomer*>(), {}, &result}, {}, find);
    EXPECT_TRUE(Has(body, "{\r\n    \"$id\": 1,\r\n    \"ID\": 1,")) << body;
    EXPECT_EQ(writer->WrittenObjects(), (std::vector<Base::TObject*>{&ann}));
}

}  // namespace
