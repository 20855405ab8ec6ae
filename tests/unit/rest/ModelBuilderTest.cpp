// Building controllers from service contracts: bindings, routes and the errors raised for
// malformed contracts. Each contract here belongs to a model of its own, so none of them
// reaches this server's model.
#include <gtest/gtest.h>

#include <mutex>
#include <set>

#include "ErrorText.h"
#include "Orm.Criteria.Base.h"
#include "Rest.Attributes.h"
#include "Rest.Model.Builder.h"

using namespace Rest;
using Base::TParamFlag;
using Base::TRttiAttribute;
using Base::TRttiInterface;
using Base::TRttiMethod;
using Base::TRttiParameter;
using Base::TRttiType;
using Base::TypeOf;

namespace {

// A record type built once on first use; records are refused both as an action result and as a
// parameter, as the cases below show.
const TRttiType& PointType() {
    static const TRttiType type = [] {
        TRttiType t;
        t.Name = "TPoint";
        t.Kind = Base::TTypeKind::Record;
        return t;
    }();
    return type;
}

// The aggregate fields are filled in the order name, type, flag, attributes.
TRttiParameter Param(std::string name, const TRttiType* type, TParamFlag flag = TParamFlag::None,
                     Base::TAttributes attributes = {}) {
    return {std::move(name), type, flag, std::move(attributes)};
}

TRttiMethod Method(std::string name, const TRttiType* result, std::vector<TRttiParameter> params,
                   Base::TAttributes attributes = {}) {
    TRttiMethod method;
    method.Name = std::move(name);
    method.ResultType = result;
    method.Parameters = std::move(params);
    method.Attributes = std::move(attributes);
    return method;
}

// Registers a contract of the model `model` once and builds that model.
std::string BuildError(const std::string& model, std::vector<TRttiMethod> methods, std::string guid = "{G}") {
    // The registry and this set are process-wide, so the mutex keeps concurrent registration of
    // the same model from happening twice. A model name already seen reuses its first contract,
    // and the methods and guid passed later are ignored.
    static std::mutex lock;
    static std::set<std::string> registered;
    {
        std::lock_guard guard(lock);
        // insert(...).second is true only on first insertion of the model name.
        if (registered.insert(model).second) {
            TRttiInterface contract;
            contract.UnitName = "Tests";
            contract.Name = "I" + model;
            contract.Guid = guid;
            // The model attribute ties the contract to the model it names, so building any other
            // model, this server's included, does not pick it up.
            contract.Attributes = {ServiceContract(), {"ModelAttribute", {model}}};
            contract.Methods = std::move(methods);
            Base::TRttiRegistry::Instance().Register(std::move(contract));
        }
    }
    // Builds a fresh model over that model's mapping and returns the text of whatever the builder
    // throws.
    return ErrorOf([&] {
        TRestOrmModel built(std::make_unique<Orm::TMappingExplorer>(model));
        TRestModelBuilder::BuildModel(built);
    });
}

TEST(ModelBuilder, MalformedContractsAreRefusedWithTheirMessages) {
    const TRttiType* integer = &TypeOf<int32_t>();
    const TRttiType* text = &TypeOf<std::string>();
    const TRttiType* stream = &TypeOf<Base::TStream*>();
    // An empty guid is the only thing wrong here, and it is refused before any method is looked
    // at.
    EXPECT_EQ(BuildError("NoGuid", {Method("ping", nullptr, {})}, ""),
              "ERestServiceInterfaceWithoutGuid: Cannot retrieve service client. Interface type \"INoGuid\" does not "
              "have a GUID.");
    // HttpGet makes the stream parameter bind from the URI, which a stream cannot. The message
    // text is compared verbatim, spelling and trailing space included.
    EXPECT_EQ(BuildError("StreamFromUri", {Method("upload", nullptr, {Param("Data", stream)}, {HttpGet()})}),
              "EInvalidParamBinding: Cannot define action \"upload\": Invalind binding in param \"Data\" ");
    // With no HTTP attribute the action is a POST (shown in the bindings test below), so both
    // parameters bind from the body, while a stream must be the only body parameter.
    EXPECT_EQ(BuildError("StreamWithOthers", {Method("upload", nullptr, {Param("Data", stream), Param("Name", text)})}),
              "EInvalidStreamParam: Cannot define action \"upload\": TStream param must be the only one set as "
              "FromBody");
    EXPECT_EQ(BuildError("BadResult", {Method("locate", &PointType(), {})}),
              "EUnsupportedActionResultType: Cannot define action: Invalid result type \"TPoint\" in method "
              "\"locate\"");
    EXPECT_EQ(BuildError("BadParam", {Method("move", nullptr, {Param("To", &PointType())})}),
              "EUnsupportedActionParamType: Cannot define action \"move\": Invalid type \"TPoint\" for param \"To\"");
    EXPECT_EQ(BuildError("Untyped", {Method("move", nullptr, {Param("To", nullptr)})}),
              "EParamTypeNotSpecified: Cannot define action \"move\": Param \"To\" does not have a type");
    // The Var flag asks for a by-reference parameter, which actions refuse.
    EXPECT_EQ(BuildError("ByRef", {Method("read", stream, {Param("Size", integer, TParamFlag::Var)})}),
              "EParamByRefNotSupported: Cannot define action \"read\": Param \"Size\" cannot be passed as reference");
    // "ten" cannot become the int32 the parameter needs.
    EXPECT_EQ(BuildError("BadDefault",
                         {Method("page", nullptr, {Param("Size", integer, TParamFlag::None, {Default("ten")})})}),
              "EInvalidDefaultvalue: Cannot define action \"page\": Invalid default value for param \"Size\"");
    // An object parameter on a GET would need URI binding; the refusal reports its type as
    // "(undefined)".
    EXPECT_EQ(
        BuildError("ObjectFromUri", {Method("find", nullptr, {Param("Filter", &TypeOf<TRestSchema*>())}, {HttpGet()})}),
        "EFromURIBindingNotSupported: Cannot define action \"find\": Type \"(undefined)\" for param \"Filter\" "
        "cannot be bound from URI");
    // The route names a parameter "key" that the method does not have, since it takes none.
    EXPECT_EQ(BuildError("RouteParam", {Method("items", nullptr, {}, {URIPathSegment("items/{key}")})}),
              "ERestInvalidRouteParam: Invalid param \"key\" in route of action \"items/{key}\"");
}

TEST(ModelBuilder, OnlyInterfacesCanBeAddedAsContracts) {
    TRestOrmModel model(std::make_unique<Orm::TMappingExplorer>("Empty"));
    TRestModelBuilder builder(model);
    // Only an interface can be a contract; typeid(int) is refused with the type's name in the
    // message.
    EXPECT_EQ(ErrorOf([&] { builder.AddServiceContract(typeid(int)); }),
              "ERestInvalidServiceType: Cannot retrieve service client. Type \"int\" is not an interface type.");
}

// A contract built into a model of its own, for the checks of one model.
TRestController& Built(TRestOrmModel& model, std::vector<TRttiMethod> methods, Base::TAttributes attributes = {}) {
    // The contracts are kept in a static vector so they outlive every model that refers to them.
    // Each call adds one more "IOrders" contract without touching the registry, and the returned
    // controller belongs to the given model.
    static std::vector<std::unique_ptr<TRttiInterface>> contracts;
    auto contract = std::make_unique<TRttiInterface>();
    contract->Name = "IOrders";
    contract->Guid = "{G}";
    contract->Attributes = std::move(attributes);
    contract->Methods = std::move(methods);
    contracts.push_back(std::move(contract));
    TRestModelBuilder builder(model);
    return builder.AddServiceContract(*contracts.back());
}

TEST(ModelBuilder, BindingsFollowTheHttpMethodAndTheRoute) {
    const TRttiType* integer = &TypeOf<int32_t>();
    TRestOrmModel model(std::make_unique<Orm::TMappingExplorer>("Bindings"));
    TRestController& controller =
        Built(model, {Method("get", integer, {Param("Id", integer)}, {HttpGet()}),
                      Method("post", integer, {Param("Id", integer)}),
                      Method("line", integer,
                             {Param("Order", integer), Param("Line", integer, TParamFlag::None, {Default(int64_t{1})})},
                             {HttpGet(), URIPathSegment("lines/{Order}")}),
                      Method("count", nullptr, {Param("Total", integer, TParamFlag::Out)})});
    // With no route attribute the controller is named after the interface minus its leading "I".
    EXPECT_EQ(controller.Name(), "Orders");
    const TRestAction& get = *controller.FindAction("get");
    EXPECT_EQ(get.HttpMethod(), "GET");
    // A GET binds the simple parameter from the URI and maps its type to "Int32".
    EXPECT_EQ(get.Parameters()[0]->BindingMode(), TBindingMode::FromURI);
    EXPECT_EQ(get.Parameters()[0]->Type()->Name(), "Int32");
    const TRestAction& post = *controller.FindAction("post");
    EXPECT_EQ(post.HttpMethod(), "POST");
    // A POST binds it from the body, and there the parameter carries no type of its own.
    EXPECT_EQ(post.Parameters()[0]->BindingMode(), TBindingMode::FromBody);
    EXPECT_EQ(post.Parameters()[0]->Type(), nullptr);

    // Looked up by method name, because the action's own name is now its route "lines/{Order}".
    const TRestAction& line = *controller.FindActionFromRttiMethod("line");
    EXPECT_EQ(line.Name(), "lines/{Order}");
    EXPECT_EQ(line.PathParamCount(), 1);
    // "Order" appears in the route and becomes the one path parameter; "Line" becomes a query
    // parameter, and its int64 default is stored as int32 1.
    EXPECT_EQ(line.RequiredPathParamCount(), 1);
    EXPECT_EQ(line.GetPathParam(0).Name(), "Order");
    EXPECT_EQ(line.GetQueryParam(0).DefaultValue(), Base::TValue(int32_t{1}));
    // Three segments with the parameter last; the two literal segments before it give priority
    // bits 16 and 15.
    ASSERT_EQ(line.RouteInfo().Segments().size(), 3u);
    EXPECT_EQ(line.RouteInfo().Segments()[2]->ParamIndex(), 0);
    EXPECT_EQ(line.RouteInfo().Priority(), (1 << 16) | (1 << 15));

    const TRestAction& count = *controller.FindAction("count");
    // An Out parameter marks the action as having output and is output-only itself.
    EXPECT_TRUE(count.HasOutputParams());
    EXPECT_TRUE(count.Parameters()[0]->Output());
    EXPECT_FALSE(count.Parameters()[0]->Input());
}

TEST(ModelBuilder, ResultKindsAndStreamParameters) {
    TRestOrmModel model(std::make_unique<Orm::TMappingExplorer>("Results"));
    TRestController& controller =
        Built(model,
              {Method("download", &TypeOf<Base::TStream*>(), {}), Method("query", &TypeOf<Orm::TCriteria*>(), {}),
               Method("schema", &TypeOf<TRestSchema*>(), {}),
               Method("upload", nullptr, {Param("Body", &TypeOf<Base::TStream*>())})},
              {URIPathSegment("files")});
    // A URIPathSegment on the contract replaces the name derived from the interface.
    EXPECT_EQ(controller.Name(), "files");
    EXPECT_TRUE(controller.FindAction("download")->IsResultStream());
    EXPECT_TRUE(controller.FindAction("query")->IsResultCriteria());
    // A criteria result does not count as a single object, while a schema object does.
    EXPECT_FALSE(controller.FindAction("query")->IsResultSingleObject());
    EXPECT_TRUE(controller.FindAction("schema")->IsResultSingleObject());
    const TRestAction& upload = *controller.FindAction("upload");
    EXPECT_TRUE(upload.IsParamStream());
    EXPECT_EQ(upload.ParamStreamIndex(), 0);
    // The lone stream parameter is the action's stream parameter, at index 0, and its type is
    // "Raw".
    EXPECT_EQ(upload.Parameters()[0]->Type()->Name(), "Raw");
}

}  // namespace
