// What a request path names: this server's own routes, and a small model with what this
// server does not have (navigation, streams, composite keys, path parameters).

#include <gtest/gtest.h>

#include "Rest.Model.Manager.h"
#include "Rest.Server.ResourceInfo.h"
#include "Web.Uri.h"

using Rest::TRestResourceInfo;
using Kind = Rest::TRestResourceType;

namespace {

// The model of a small shop: Customer(Id) with Name, Photo (a stream), Country (single
// navigation) and Orders (list navigation); Order with the composite key (A, B); the route
// "a/x", "a/{id}" and "a/{id}/{part}" with an optional second parameter.
class TShopModel {
public:
    // Types and sets refer to each other by name, so their order does not matter here; Prepare is
    // called once everything is added.
    TShopModel() {
        auto& schema = FModel.AddSchema(std::make_unique<Rest::TRestSchema>("Shop"));
        auto& container = schema.AddContainer(std::make_unique<Rest::TRestEntityContainer>("Default"));

        auto& country = schema.AddEntityType(std::make_unique<Rest::TRestEntityType>("Country"));
        AddProperty(country, "Code", "String");
        country.AddKeyRef("Code");

        auto& order = schema.AddEntityType(std::make_unique<Rest::TRestEntityType>("Order"));
        AddProperty(order, "A", "Int32");
        AddProperty(order, "B", "Int32");
        // Two key references give a composite key (A, B) in that order, so with keys as segments
        // an Order takes two segments.
        order.AddKeyRef("A");
        order.AddKeyRef("B");

        auto& customer = schema.AddEntityType(std::make_unique<Rest::TRestEntityType>("Customer"));
        AddProperty(customer, "Id", "Int32");
        AddProperty(customer, "Name", "String");
        AddProperty(customer, "Photo", "Stream");
        customer.AddKeyRef("Id");
        AddNavigation(customer, "Country", "Country");
        AddNavigation(customer, "Orders", "Collection(Order)");

        // The set names become Customers, Orders and Countrys.
        for (const char* name : {"Customer", "Order", "Country"}) {
            auto& set = container.AddEntitySet(std::make_unique<Rest::TRestEntitySet>(std::string(name) + "s"));
            set.SetEntityTypeRef(name);
        }

        auto& a = schema.AddController(std::make_unique<Rest::TRestController>("a"));
        a.AddAction(std::make_unique<Rest::TRestAction>("x"));
        // The action's name is its route template, and "{id}" binds to the path parameter of the
        // same name.
        auto& byId = a.AddAction(std::make_unique<Rest::TRestAction>("{id}"));
        AddPathParam(byId, "id");
        auto& part = a.AddAction(std::make_unique<Rest::TRestAction>("{id}/part"));
        AddPathParam(part, "id");
        // "extra" has no place in the route "{id}/part", so it can only be filled by a segment
        // beyond the route; "a/12/part/more" gives {"12", "more"}, while "a/12/part" gives only
        // {"12"}.
        AddPathParam(part, "extra").SetDefaultValue(Base::TValue(std::string("none")));
        FModel.Prepare();
    }

    Rest::TRestBaseModel& Model() { return FModel; }

private:
    static void AddProperty(Rest::TRestEntityType& type, const char* name, const char* typeName) {
        type.AddProperty(std::make_unique<Rest::TRestSimpleProperty>(name)).SetTypeRef(typeName);
    }
    static void AddNavigation(Rest::TRestEntityType& type, const char* name, const char* target) {
        type.AddNavigationProperty(std::make_unique<Rest::TRestNavigationProperty>(name)).SetTargetRef(target);
    }
    // Path parameters are plain strings bound from the path; the returned reference lets a caller
    // add a default value.
    static Rest::TRestParamDef& AddPathParam(Rest::TRestAction& action, const char* name) {
        auto& param = action.AddParameter(std::make_unique<Rest::TRestParamDef>(name));
        param.SetTypeRef("String");
        param.SetBindingMode(Rest::TBindingMode::FromPath);
        return param;
    }

    Rest::TRestBaseModel FModel;
};

// The path is prefixed with a host so that TUri splits it into decoded segments, and an empty path
// gives no segments at all; Solve must run before anything is read from the result.
TRestResourceInfo Solved(const Rest::TRestBaseModel& model, const std::string& path, bool keyAsSegment = false) {
    TRestResourceInfo info(model, keyAsSegment, Web::TUri("http://localhost/" + path).Segments());
    info.Solve();
    return info;
}

struct TCase {
    std::string Path;
    Kind Expected;
    std::string Key = {};     // the entity's key text, or the error's status and message
    std::string Detail = {};  // final property, collection or action, or the error message
    int ErrorCode = 0;
    bool IsCount = false;
};

// The first match in this order wins: the error message, the final property, the final collection,
// the referenced navigation, the last navigation step, and then the first matching action's
// OperationId.
std::string DetailOf(const TRestResourceInfo& info) {
    if (info.ResourceType() == Kind::Error) return info.ErrorMessage();
    if (info.FinalProp() != nullptr) return info.FinalProp()->Name();
    if (info.FinalCollection() != nullptr) return info.FinalCollection()->Name();
    if (info.ReferenceNavProp() != nullptr) return info.ReferenceNavProp()->Name();
    if (!info.NavPath().empty()) return info.NavPath().back().FNavProp->Name();
    if (info.ResourceType() == Kind::Action) return info.Actions().front().FAction->OperationId();
    return {};
}

// Each field is checked separately, so one wrong classification reports every differing part under
// its path.
void ExpectSolved(const Rest::TRestBaseModel& model, const TCase& c, bool keyAsSegment = false) {
    const TRestResourceInfo info = Solved(model, c.Path, keyAsSegment);
    SCOPED_TRACE(c.Path);
    EXPECT_EQ(info.ResourceType(), c.Expected);
    EXPECT_EQ(info.Key(), c.Key);
    EXPECT_EQ(DetailOf(info), c.Detail);
    EXPECT_EQ(info.ErrorCode(), c.ErrorCode);
    EXPECT_EQ(info.IsCount(), c.IsCount);
}

}  // namespace

TEST(ResourceInfo, RoutesOfThisServer) {
    const Rest::TRestOrmModel& model = Rest::TRestOrmModel::Default();
    // Entity set names and $-segments match without regard to case ("trx_dep", "$VALUE",
    // "$Model"). Key text is kept as written ("abc"), without any check, and a name qualified by
    // its container ("Default.TRX_DEP") still resolves. Without keys as segments, "TRX_DEP/5" is
    // an unknown operation.
    const std::vector<TCase> cases = {
        {"", Kind::ServiceDocument},
        {"TRX_DEP", Kind::EntitySet},
        {"trx_dep/$count", Kind::EntitySet, "", "", 0, true},
        {"TRX_DEP(5)", Kind::Entity, "5"},
        {"TRX_DEP(abc)", Kind::Entity, "abc"},
        {"TRX_DEP(5)/EMAIL", Kind::SimpleProperty, "5", "EMAIL"},
        {"TRX_DEP(5)/email/$VALUE", Kind::PropertyValue, "5", "EMAIL"},
        {"TRX_DEP(5)/EMAIL/x", Kind::Error, "5", "Too many path segments after property resource", 400},
        {"TRX_DEP(5)/NAME", Kind::Error, "5", "Unknown path resource \"NAME\"", 404},
        {"TRX_DEP/5", Kind::Error, "", "Unknown entity set operation", 404},
        {"TRX_DEP/$schema", Kind::EntitySchema},
        {"correction", Kind::Action, "", "IReplicateService.correction"},
        {"CORRECTION", Kind::Action, "", "IReplicateService.correction"},
        {"correction/5", Kind::Error, "", "Unknown path \"correction/5\"", 404},
        {"ReplicateService/correction", Kind::Error, "", "Unknown path \"ReplicateService/correction\"", 404},
        {"$metadata", Kind::Metadata},
        {"$Model", Kind::Model},
        {"$metadata/x", Kind::Error, "", "Unknown path \"$metadata/x\"", 404},
        {"X(1)", Kind::Error, "", "Unknown entity set \"X\"", 404},
        {"TRX_DEP()", Kind::Error, "", "Unknown path \"TRX_DEP()\"", 404},
        {"Default.TRX_DEP(7)", Kind::Entity, "7"},
        // Percent escapes are decoded before the path is classified.
        {"TRX%5FDEP(%35)", Kind::Entity, "5"},
    };
    for (const TCase& c : cases) ExpectSolved(model, c);
}

TEST(ResourceInfo, NavigationStreamsAndReferences) {
    TShopModel shop;
    const std::vector<TCase> cases = {
        {"Customers(1)/Photo", Kind::StreamProperty, "1", "Photo"},
        {"Customers(1)/Photo/$value", Kind::Error, "1", "Too many path segments after property resource", 400},
        {"Customers(1)/Country", Kind::EntityProperty, "1", "Country"},
        {"Customers(1)/Country/Code", Kind::Error, "1", "Unknown path resource \"Code\"", 404},
        {"Customers(1)/Country/$ref", Kind::Reference, "1", "Country"},
        {"Customers(1)/Orders/$ref", Kind::Reference, "1", "Orders"},
        {"Customers(1)/Orders/$ref/x", Kind::Error, "1", "Too many path segments after $ref", 400},
        {"Customers(1)/Orders", Kind::CollectionProperty, "1", "Orders"},
        {"Customers(1)/Orders/$count", Kind::CollectionProperty, "1", "Orders", 0, true},
        {"Customers(1)/Orders/$count/x", Kind::Error, "1", "Too many path segments after property resource", 400},
        {"Customers(1)/Orders/x", Kind::Error, "1", "Too many path segments after property resource", 400},
        {"Orders(A=1,B=2)", Kind::Entity, "A=1,B=2"},
    };
    // A composite key in parentheses keeps its raw text, "A=1,B=2".
    for (const TCase& c : cases) ExpectSolved(shop.Model(), c);
}

TEST(ResourceInfo, KeysAsSegmentsOnePerKeyProperty) {
    TShopModel shop;
    // In segment mode the segments fill the key properties in order; a missing second segment
    // leaves that part empty ("1,"), and a key in parentheses still works.
    const std::vector<TCase> cases = {
        {"Orders/1/2", Kind::Entity, "1,2"},
        {"Orders/1", Kind::Entity, "1,"},
        {"Customers/7/Name", Kind::SimpleProperty, "7", "Name"},
        {"Customers/7/Orders/$count", Kind::CollectionProperty, "7", "Orders", 0, true},
        {"Customers/$count", Kind::EntitySet, "", "", 0, true},
        {"Customers(7)", Kind::Entity, "7"},
    };
    for (const TCase& c : cases) ExpectSolved(shop.Model(), c, true);
}

TEST(ResourceInfo, LiteralRouteSegmentsOutrankParameters) {
    TShopModel shop;
    // Collects, for each matching action, its name and the path parameter values taken from the
    // URL.
    auto actionsOf = [&](const std::string& path) {
        std::vector<std::pair<std::string, std::vector<std::string>>> found;
        const TRestResourceInfo info = Solved(shop.Model(), path);
        for (const auto& action : info.Actions()) {
            found.emplace_back(action.FAction->Name(), action.FPathParams);
        }
        return found;
    };
    using TFound = std::vector<std::pair<std::string, std::vector<std::string>>>;
    // The literal route "x" is chosen over "{id}" with id set to "x".
    EXPECT_EQ(actionsOf("a/x"), (TFound{{"x", {}}}));
    EXPECT_EQ(actionsOf("a/12"), (TFound{{"{id}", {"12"}}}));
    // Path parameters beyond the route fill the optional ones, and no more than there are.
    EXPECT_EQ(actionsOf("a/12/part"), (TFound{{"{id}/part", {"12"}}}));
    EXPECT_EQ(actionsOf("a/12/part/more"), (TFound{{"{id}/part", {"12", "more"}}}));
    // One segment past the optional parameter matches no route, and neither does the controller
    // name alone.
    EXPECT_EQ(Solved(shop.Model(), "a/12/part/more/most").ErrorMessage(), "Unknown path \"a/12/part/more/most\"");
    EXPECT_EQ(Solved(shop.Model(), "a").ErrorMessage(), "Unknown path \"a\"");
}

TEST(ResourceInfo, SolvesOnceOnly) {
    // Built straight from segments; the second Solve must leave the first result unchanged.
    TRestResourceInfo info(Rest::TRestOrmModel::Default(), false, {"TRX_DEP", "$count"});
    info.Solve();
    info.Solve();
    EXPECT_EQ(info.ResourceType(), Kind::EntitySet);
    EXPECT_TRUE(info.IsCount());
}
