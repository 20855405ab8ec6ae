// The service model of this server as the REST module navigates it: entity set and type,
// properties and key, the correction controller with its route, lookups and key predicates.
#include <gtest/gtest.h>

#include "EntitiesUnit.h"
#include "ErrorText.h"
#include "ReplicateService.h"
#include "Rest.Model.Manager.h"
#include "Rest.Utils.h"

using namespace Rest;

namespace {

// Finds the registered class of the transaction by its C++ type and dereferences the result
// unchecked, so the class must be registered.
const Base::TRttiClass& TrxClass() { return *Base::TRttiRegistry::Instance().FindClass(typeid(App::TTRX_DEP)); }

TEST(ServiceModel, TransactionEntitySetTypeAndProperties) {
    TRestOrmModel& model = TRestOrmModel::Default();
    // "default" names the same instance that Default() returns.
    EXPECT_EQ(&model, &TRestOrmModel::Get("default"));
    TRestEntitySet& set = model.GetEntitySet("TRX_DEP");
    // FindEntitySet accepts a container-qualified name and matches it regardless of case
    // ("trx_dep").
    EXPECT_EQ(&set, model.FindEntitySet("Default.trx_dep"));
    TRestEntityType& type = *set.EntityType();
    EXPECT_EQ(type.QualifiedName(), "Rest.Default.TRX_DEP");
    EXPECT_EQ(&type, &model.GetEntityType("Rest.Default.TRX_DEP"));
    EXPECT_EQ(&type, &model.GetEntityTypeByClass(TrxClass()));
    EXPECT_EQ(&model.GetEntityTypeClass(type), &TrxClass());
    EXPECT_EQ(model.DefaultEntitySet(type), &set);

    std::vector<std::string> names, types;
    // Properties come in the order listed below, each with a URL converter and an empty type
    // reference.
    for (const auto& p : type.Properties()) {
        names.push_back(p->Name());
        types.push_back(p->Type()->Name());
        EXPECT_TRUE(p->TypeRef().empty());
        EXPECT_NE(p->UrlConverter(), nullptr);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"ID", "PRICE_VAL", "DATE_TRX", "EMAIL", "DESCRIPTION", "CHANNEL",
                                               "ID_TRX_CORRECTION"}));
    // The key ID and the nullable ID_TRX_CORRECTION both map to Int32.
    EXPECT_EQ(types, (std::vector<std::string>{"Int32", "Double", "DateTime", "String", "String", "String", "Int32"}));
    ASSERT_EQ(type.Key().size(), 1u);
    EXPECT_EQ(type.Key()[0]->Name(), "ID");
    // FindProperty matches "email" to EMAIL regardless of case.
    EXPECT_EQ(type.FindProperty("email")->Length(), 60);
    EXPECT_TRUE(type.FindProperty("EMAIL")->Required());
    EXPECT_FALSE(type.FindProperty("CHANNEL")->Required());
    EXPECT_EQ(type.FindProperty("ID")->QualifiedName(), "Rest.Default.TRX_DEP.ID");
    EXPECT_EQ(type.FindAnyProperty("Nope"), nullptr);
    // The collection type wraps the plain name, its qualified name wraps the qualified one, and
    // the first schema finds it by the plain form.
    EXPECT_EQ(type.GetCollection().Name(), "Collection(TRX_DEP)");
    EXPECT_EQ(type.GetCollection().QualifiedName(), "Collection(Rest.Default.TRX_DEP)");
    EXPECT_EQ(model.Schemas()[0]->FindEntityType("Collection(TRX_DEP)"), &type.GetCollection());
}

TEST(ServiceModel, CorrectionControllerActionAndRoutes) {
    TRestOrmModel& model = TRestOrmModel::Default();
    const auto* contract = Base::TRttiRegistry::Instance().FindInterface(typeid(App::IReplicateService));
    TRestController* controller = model.FindControllerByInterface(*contract);
    ASSERT_NE(controller, nullptr);
    // The service controller has an empty name and no route segments, and so priority 0;
    // FindController("") reaches it.
    EXPECT_EQ(controller->Name(), "");
    EXPECT_EQ(controller, model.FindController(""));
    EXPECT_EQ(controller->InterfaceTypeName(), "IReplicateService");
    EXPECT_EQ(controller->RouteInfo().Segments().size(), 0u);
    EXPECT_EQ(controller->RouteInfo().Priority(), 0);

    TRestAction& action = *controller->FindActionFromRttiMethod("correction");
    // Operation ids take the form "Interface.method".
    EXPECT_EQ(&action, model.FindActionByOperationId("IReplicateService.correction"));
    EXPECT_EQ(action.HttpMethod(), "GET");
    EXPECT_EQ(action.GetController(), controller);
    ASSERT_EQ(action.RouteInfo().Segments().size(), 1u);
    EXPECT_EQ(action.RouteInfo().Segments()[0]->Value(), "correction");
    // 65536 is 1 << 16, the weight of a literal segment in first place.
    EXPECT_EQ(action.RouteInfo().Priority(), 65536);
    EXPECT_EQ(action.QueryParamCount(), 1);
    // The single parameter Id is a query parameter bound from the URI, so there are no body or
    // path parameters, and -1 below means there is no stream parameter.
    EXPECT_EQ(action.BodyParamCount() + action.PathParamCount(), 0);
    EXPECT_EQ(action.ParamStreamIndex(), -1);
    EXPECT_FALSE(action.HasOutputParams() || action.IsResultSingleObject() || action.IsResultStream());
    TRestParamDef& id = action.GetQueryParam(0);
    EXPECT_EQ(&id, action.FindParameter("id"));
    EXPECT_EQ(id.Name(), "Id");
    EXPECT_EQ(id.Type()->Name(), "Int32");
    EXPECT_EQ(id.BindingMode(), TBindingMode::FromURI);
    // The parameter's converter turns the URL text "5" into an Int32.
    EXPECT_EQ(id.UrlConverter()->UrlToValue("5"), Base::TValue(int32_t{5}));
    // An index past the (empty) body parameters throws instead of returning nothing.
    EXPECT_EQ(ErrorOf([&] { action.GetBodyParam(0); }), "EIndexOutOfRange: Index out of range");
    EXPECT_EQ(action.IndexOfParameter("Other"), -1);
}

TEST(ServiceModel, LookupErrors) {
    TRestOrmModel& model = TRestOrmModel::Default();
    EXPECT_EQ(model.FindEntitySet("Other.TRX_DEP"), nullptr);
    EXPECT_EQ(ErrorOf([&] { model.GetEntitySet("TRX"); }), "ERestEntitySetNotFound: Entity set \"TRX\" not found");
    EXPECT_EQ(ErrorOf([&] { model.GetEntityType("Other.TRX_DEP"); }),
              "ERestEntityTypeNotFound: Entity type not found for type \"Other.TRX_DEP\"");
    // TRestSchema is a registered class with no entity type, so the lookup by class fails.
    const Base::TRttiClass& notEntity = *Base::TRttiRegistry::Instance().FindClass("Rest.Model.TRestSchema");
    EXPECT_EQ(ErrorOf([&] { model.GetEntityTypeByClass(notEntity); }),
              "ERestEntityTypeFromClassNotFound: Entity type not found for class \"TRestSchema\"");
}

TEST(ServiceModel, KeyPredicatesAndCanonicalUrls) {
    TRestOrmModel& model = TRestOrmModel::Default();
    const TRestEntityType& type = *model.GetEntitySet("TRX_DEP").EntityType();
    // A bare key value is accepted, an empty predicate yields an empty id, and the named form
    // "ID=5" is refused.
    const TRestKeyId id = model.KeyPredicateToId("5", type);
    ASSERT_FALSE(id.IsEmpty());
    EXPECT_EQ(id.Value(), Base::TValue(int32_t{5}));
    EXPECT_TRUE(model.KeyPredicateToId("", type).IsEmpty());
    EXPECT_EQ(ErrorOf([&] { model.KeyPredicateToId("ID=5", type); }),
              "EConvertFromUrlError: Cannot deserialize value \"ID=5\" from Url format");

    App::TTRX_DEP trx;
    trx.SetID(5);
    EXPECT_EQ(model.CanonicalUrl(trx), "TRX_DEP(5)");
    EXPECT_EQ(model.CanonicalUrlFromId(type, Base::TValue(int32_t{12})), "TRX_DEP(12)");
    EXPECT_EQ(ErrorOf([&] {
                  // A composite id of two values cannot match the one-member key of TRX_DEP.
                  model.CanonicalUrlFromId(type, TRestKeyId{{1, 2}, true});
              }),
              "ECannotBuildKeyPredicateWrongValueLength: Cannot create id predicate for type \"TRX_DEP\". The "
              "length of id value does not match number of elements in composite key");

    const Base::TRttiClass* clazz = nullptr;
    TRestKeyId parsed;
    // Fills both out-parameters from "Set(key)"; text without parentheses, or with an unknown set,
    // throws.
    model.ParseCanonicalUrl("TRX_DEP(7)", clazz, parsed);
    EXPECT_EQ(clazz, &TrxClass());
    EXPECT_EQ(parsed.Value(), Base::TValue(int32_t{7}));
    EXPECT_EQ(ErrorOf([&] { model.ParseCanonicalUrl("TRX_DEP", clazz, parsed); }),
              "EReferenceInvalidFormat: Invalid format for reference \"TRX_DEP\"");
    EXPECT_EQ(ErrorOf([&] { model.ParseCanonicalUrl("Other(1)", clazz, parsed); }),
              "EReferenceEntitySetNotFound: Could not find entity set \"Other\" from reference \"Other(1)\"");
}

TEST(ServiceModel, MemberAccessThroughTheMapping) {
    TRestOrmModel& model = TRestOrmModel::Default();
    const TRestEntityType& type = model.GetEntityTypeByClass(TrxClass());
    App::TTRX_DEP trx;
    // Writes go through the mapping; an empty TValue makes the nullable integer null.
    model.SetPropertyValue(trx, *type.FindProperty("CHANNEL"), std::string("web"));
    model.SetPropertyValue(trx, *type.FindProperty("ID_TRX_CORRECTION"), Base::TValue());
    EXPECT_EQ(trx.CHANNEL().Value(), "web");
    EXPECT_TRUE(trx.ID_TRX_CORRECTION().IsNull());
    EXPECT_EQ(model.GetPropertyValue(trx, *type.FindProperty("CHANNEL")), Base::TValue("web"));
    // The blob getter refuses a property that is not a blob.
    EXPECT_EQ(ErrorOf([&] { model.GetPropertyBlobValue(trx, *type.FindProperty("EMAIL")); }),
              "ECannotReadNonBlobProperty: Cannot retrieve blob value. Property EMAIL is not a blob");
}

TEST(RouteInfo, SegmentsParametersAndPriority) {
    struct TCase {
        std::string route;
        std::vector<std::string> segments;
        int params;
        int priority;
    } cases[] = {
        {"/correction", {"correction"}, 0, 1 << 16},
        {"", {}, 0, 0},
        {"orders//{id}/lines", {"orders", "{id}", "lines"}, 1, (1 << 16) | (1 << 14)},
        {"{a}/{b}", {"{a}", "{b}"}, 2, 0},
        {"{}/x", {"{}", "x"}, 0, (1 << 16) | (1 << 15)},
    };
    for (const TCase& c : cases) {
        TRestRouteInfo info;
        info.Process(c.route);
        std::vector<std::string> segments;
        for (const auto& s : info.Segments()) segments.push_back(s->Value());
        EXPECT_EQ(segments, c.segments) << c.route;
        EXPECT_EQ(info.ParamCount(), c.params) << c.route;
        EXPECT_EQ(info.Priority(), c.priority) << c.route;
    }
    TRestRouteInfo info;
    info.Process("items/{id}");
    // The parameter name comes without its braces.
    EXPECT_EQ(info.Segments()[1]->ParamName(), "id");
}

TEST(RestUtils, NamesKeysUrlsAndBooleans) {
    std::string name, key;
    EXPECT_TRUE(TRestUtils::GetNameAndKey("TRX_DEP(5)", name, key));
    EXPECT_EQ(name + "|" + key, "TRX_DEP|5");
    // Each of these lacks a name, a key or the closing parenthesis.
    for (const char* invalid : {"(5)", "TRX_DEP()", "TRX_DEP", "A()", "TRX_DEP(5"}) {
        EXPECT_FALSE(TRestUtils::GetNameAndKey(invalid, name, key)) << invalid;
    }
    // Exactly one slash joins the parts, whether or not the base already ends with one.
    EXPECT_EQ(TRestUtils::CombineUrlFast("http://h/replicate", "TRX_DEP(1)"), "http://h/replicate/TRX_DEP(1)");
    EXPECT_EQ(TRestUtils::CombineUrlFast("http://h/replicate/", "x"), "http://h/replicate/x");
    std::string prefix;
    TRestUtils::GetQualifiedName("Rest.Default.TRX_DEP", prefix, name);
    // The qualified name splits at its last dot.
    EXPECT_EQ(prefix + "|" + name, "Rest.Default|TRX_DEP");
    // An empty value yields the default, and "yes" reads as true, while "TRUE" in capitals reads
    // as false even with a true default.
    EXPECT_TRUE(TRestUtils::XSBoolean("", true));
    EXPECT_TRUE(TRestUtils::XSBoolean("yes", false));
    EXPECT_FALSE(TRestUtils::XSBoolean("TRUE", true));
}

}  // namespace
