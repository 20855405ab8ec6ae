// Invoking service operations: binding parameters from the path, the query string and the
// body, defaults and the errors for missing or malformed ones, and writing each kind of
// result. The contract here belongs to a model of its own, published by a module of its own.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "Base.Rtti.Builder.h"
#include "ReplicateServiceImplementation.h"
#include "Rest.Attributes.h"
#include "Rest.Model.Builder.h"
#include "Rest.Server.RequestHandler.h"
#include "unit/web/MemoryTransport.h"

using namespace Rest;

namespace {

// Counts its destruction, to see what the end of a request frees.
struct TNode : Base::TObject {
    // The destructor bumps a shared counter. A test zeroes Freed, makes one request and reads how
    // many nodes that request destroyed.
    ~TNode() override { ++Freed; }
    int32_t FValue = 0;
    std::unique_ptr<TNode> FOwned;  // goes with its parent
    TNode* FShared = nullptr;       // handed to the request like the parent
    // Every TNode shares this one counter. It is atomic because requests may free nodes off the
    // test thread, and tests reset it to 0 before each measured call.
    static inline std::atomic<int> Freed{0};
};

class IProbe {
public:
    virtual ~IProbe() = default;
    virtual std::string Echo(int32_t Id, std::string Text) = 0;
    virtual std::string Item(int32_t Id) = 0;
    virtual int64_t Add(int32_t A, int32_t B) = 0;
    virtual std::string Twice(std::string Text) = 0;
    virtual void Nothing() = 0;
    // Rest is a reference that the operation writes. The server reports it beside the result as
    // its own "Rest" member, and its declared default of 0 means the query need not give it.
    virtual int32_t Halve(int32_t Whole, int32_t& Rest) = 0;
    virtual std::unique_ptr<Base::TStream> Download(int32_t Size) = 0;
    virtual int64_t Upload(Base::TStream* Data) = 0;
    virtual std::unique_ptr<TNode> Find(int32_t Id) = 0;
    virtual std::vector<int32_t> Range(int32_t Count) = 0;
};

// The class registered in Describe as the implementation of IProbe. Every request to a probe route
// is served by one of these.
class TProbe : public Base::TObject, public IProbe {
public:
    // Only Echo and Nothing increment Calls. Tests zero it and read it afterwards to prove that a
    // refused request never reached the operation.
    static inline std::atomic<int> Calls{0};

    std::string Echo(int32_t Id, std::string Text) override {
        ++Calls;
        return std::to_string(Id) + "|" + Text;
    }
    std::string Item(int32_t Id) override { return "item " + std::to_string(Id); }
    // A is widened before the addition, so two int32 values cannot overflow. For example,
    // 2147483647 + 3 gives 2147483650, as the body test expects.
    int64_t Add(int32_t A, int32_t B) override { return int64_t{A} + B; }
    std::string Twice(std::string Text) override { return Text + Text; }
    void Nothing() override { ++Calls; }
    // Whole=7 sets Rest to 1 and returns 3, which is written as {"result": 3, "Rest": 1}. C++
    // division truncates toward zero, so a negative Whole gives a negative Rest.
    int32_t Halve(int32_t Whole, int32_t& Rest) override {
        Rest = Whole % 2;
        return Whole / 2;
    }
    // Returns a stream of Size bytes, all 'x'. Size 0 gives an empty stream, which the server
    // answers with 204 and no body.
    std::unique_ptr<Base::TStream> Download(int32_t Size) override {
        auto stream = std::make_unique<TBytes>();
        stream->Data.assign(static_cast<size_t>(Size), 'x');
        return stream;
    }
    // Reads 256 bytes at a time until Read returns 0. A 100000-byte body takes 390 full reads plus
    // one read of 160 bytes.
    int64_t Upload(Base::TStream* Data) override {
        char buffer[256];
        int64_t total = 0;
        while (const size_t read = Data->Read(buffer, sizeof buffer)) total += static_cast<int64_t>(read);
        return total;
    }
    // Id 0 returns null, which the server turns into 404 EntityNotFound. Any other Id gives a node
    // whose FOwned child dies with it. Only a positive Id also gets an FShared node, so Id 4
    // yields three nodes and Id -4 yields two.
    std::unique_ptr<TNode> Find(int32_t Id) override {
        if (Id == 0) return nullptr;
        auto node = std::make_unique<TNode>();
        node->FValue = Id;
        node->FOwned = std::make_unique<TNode>();
        // Only the request can free it once the operation has returned, and only after the
        // result was written.
        if (Id > 0) node->FShared = new TNode();
        return node;
    }
    // A Count of 0 or less leaves the vector empty, and the writer emits "[]".
    std::vector<int32_t> Range(int32_t Count) override {
        std::vector<int32_t> items;
        for (int32_t i = 1; i <= Count; ++i) items.push_back(i);
        return items;
    }

private:
    // A stream the operation fills and the request frees.
    struct TBytes : Base::TStream {
        std::string Data;
        size_t Position = 0;
        size_t Read(void* buffer, size_t count) override {
            // std::string::copy copies at most count bytes from Position and returns how many it
            // copied. Once Position reaches the end it returns 0, which ends the reading loop in
            // Upload.
            const size_t n = Data.copy(static_cast<char*>(buffer), count, Position);
            Position += n;
            return n;
        }
        // The stream only serves reads, so Write accepts nothing and reports 0 bytes.
        size_t Write(const void*, size_t) override { return 0; }
        int64_t Seek(int64_t offset, Base::TSeekOrigin origin) override {
            // Only Beginning is taken as an absolute offset; any other origin adds the offset to
            // the current Position.
            Position = static_cast<size_t>(origin == Base::TSeekOrigin::Beginning ? offset : Position + offset);
            return static_cast<int64_t>(Position);
        }
        // Reports the full length of Data whatever Position is.
        int64_t Size() override { return static_cast<int64_t>(Data.size()); }
    };
};

// No class implements it.
class IOrphan {
public:
    virtual ~IOrphan() = default;
    virtual void Ping() = 0;
};

// Registered as implementing IClaimed, which it does not.
class IClaimed {
public:
    virtual ~IClaimed() = default;
    virtual void Ping() = 0;
};
// Derives only from TObject. Describe registers it by hand as implementing IClaimed, which lets
// the server find a class for the contract and then fail to obtain the interface from it.
struct TImpostor : Base::TObject {};

// Carries the model name "Invocation", the same name given to the mapping explorer in Model().
// Every contract below is tagged with it.
const Base::TRttiAttribute kModel{"ModelAttribute", {"Invocation"}};

// call_once keeps the registrations to a single run, however many fixtures reach Model() first.
void Describe() {
    static std::once_flag once;
    std::call_once(once, [] {
        Base::TRttiRegistry& registry = Base::TRttiRegistry::Instance();
        // Registering the fields lets the writer serialize a found node. FValue appears in the
        // body as "Value", as the test on freed objects checks.
        registry.Register(Base::TClassBuilder<TNode>("Probe", "TNode")
                              .Field("FValue", &TNode::FValue)
                              .Field("FOwned", &TNode::FOwned)
                              .Field("FShared", &TNode::FShared)
                              .Build());
        // The "probe" segment gives routes such as probe/Echo. Text defaults to "none", so
        // Echo?Id=5 answers "5|none". Item takes Id from the items/{Id} segment. Add, Twice and
        // Upload have no HttpGet and are called with POST.
        registry.Register(
            Base::TInterfaceBuilder<IProbe>("Probe", "IProbe", "{0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9}")
                .Attribute(ServiceContract())
                .Attribute(URIPathSegment("probe"))
                .Attribute(kModel)
                .Method("Echo", &IProbe::Echo, {{"Id"}, {"Text", {Default("none")}}}, {HttpGet()})
                .Method("Item", &IProbe::Item, {{"Id"}}, {HttpGet(), URIPathSegment("items/{Id}")})
                .Method("Add", &IProbe::Add, {{"A"}, {"B"}})
                .Method("Twice", &IProbe::Twice, {{"Text"}})
                .Method("Nothing", &IProbe::Nothing, {}, {HttpGet()})
                .Method("Halve", &IProbe::Halve, {{"Whole"}, {"Rest", {Default(int32_t{0})}}}, {HttpGet()})
                .Method("Download", &IProbe::Download, {{"Size"}}, {HttpGet()})
                .Method("Upload", &IProbe::Upload, {{"Data"}})
                .Method("Find", &IProbe::Find, {{"Id"}}, {HttpGet()})
                .Method("Range", &IProbe::Range, {{"Count"}}, {HttpGet()})
                .Build());
        registry.Register(Base::TClassBuilder<TProbe>("Probe", "TProbe")
                              .Attribute(ServiceImplementation())
                              .Implements<IProbe>()
                              .Build());
        // No class is registered with Implements<IOrphan>, so a call to its route Orphan/Ping ends
        // in MissingServiceImplementation.
        registry.Register(Base::TInterfaceBuilder<IOrphan>("Probe", "IOrphan", "{1F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9}")
                              .Attribute(ServiceContract())
                              .Attribute(kModel)
                              .Method("Ping", &IOrphan::Ping, {}, {HttpGet()})
                              .Build());
        registry.Register(
            Base::TInterfaceBuilder<IClaimed>("Probe", "IClaimed", "{2F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9}")
                .Attribute(ServiceContract())
                .Attribute(kModel)
                .Method("Ping", &IClaimed::Ping, {}, {HttpGet()})
                .Build());
        // Built field by field so that Interfaces can name IClaimed although TImpostor does not
        // derive from it. Create returns a plain TImpostor, from which the server cannot get
        // IClaimed.
        Base::TRttiClass impostor;
        impostor.UnitName = "Probe";
        impostor.Name = "TImpostor";
        impostor.Type = typeid(TImpostor);
        impostor.Attributes = {ServiceImplementation()};
        impostor.Interfaces = {typeid(IClaimed)};
        impostor.Create = [] { return std::make_unique<TImpostor>(); };
        registry.Register(std::move(impostor));
    });
}

// Describe must run before BuildModel so the registry already holds the probe types. The model is
// built once and kept behind a static pointer for the rest of the process, so the module in every
// fixture can hold its address.
TRestOrmModel& Model() {
    static TRestOrmModel* model = [] {
        Describe();
        auto* built = new TRestOrmModel(std::make_unique<Orm::TMappingExplorer>("Invocation"));
        TRestModelBuilder::BuildModel(*built);
        return built;
    }();
    return *model;
}

struct TAnswer {
    int Status = 0;
    std::string Body;
    std::string ContentType;
};

class ServiceInvocationTest : public testing::Test {
protected:
    // Each test gets a new module over the shared model. Its base URL is the same prefix that Call
    // puts in front of each path.
    TRestServerModule FModule{"http://localhost/api/", &Model()};

    // Runs one whole request in memory: it sets the headers, always attaches the body as the
    // content stream, runs the handler, then splits the raw response after the first blank line so
    // Body holds only the payload.
    TAnswer Call(const std::string& method, const std::string& path, const std::string& body = {},
                 std::initializer_list<std::pair<const char*, const char*>> headers = {}) {
        WebTest::TMemoryContext context(method, "http://localhost/api/" + path);
        for (const auto& [name, value] : headers) context.Request().Headers().SetValue(name, value);
        context.Request().SetContentStream(
            std::make_unique<WebTest::TMemoryRequestStream>(body, static_cast<int64_t>(body.size())));
        TRestRequestHandler(FModule, context).ProcessRequest();
        // Closing finishes the response on the memory transport; the wire text is read only after
        // that.
        context.Response().Close();
        const std::string& wire = context.Memory().Wire;
        // "\r\n\r\n" ends the header block; adding 4 starts Body at the first payload byte.
        return {context.Response().StatusCode(), wire.substr(wire.find("\r\n\r\n") + 4),
                context.Response().ContentType()};
    }

    // Rebuilds the writer's layout, with CRLF line ends and four-space indents. For example,
    // Value("5") gives {\r\n    "value": 5\r\n}.
    static std::string Value(const std::string& json) { return "{\r\n    \"value\": " + json + "\r\n}"; }
    // The message is passed already JSON-escaped. The \\\" in the rows becomes \" inside the
    // expected body.
    static std::string Error(const std::string& code, const std::string& message) {
        return "{\r\n    \"error\": {\r\n        \"code\": \"" + code + "\",\r\n        \"message\": \"" + message +
               "\"\r\n    }\r\n}";
    }
};

}  // namespace

// The rows show how query parameters bind. Names match in any case, and a repeated name takes its
// last value. Unknown names, $ options, empty names and pairs without '=' are ignored. '+' stays a
// plus sign. Percent-escapes are decoded and surrounding quotes are removed. An empty Text binds
// "" rather than the default.
TEST_F(ServiceInvocationTest, QueryParametersBindByNameInAnyCase) {
    const std::vector<std::tuple<std::string, std::string>> rows = {
        {"Id=5", "5|none"},
        {"id=5", "5|none"},
        {"ID=5&TEXT=x", "5|x"},
        {"Id=5&Id=7", "7|none"},
        {"Id=5&$filter=ID%20eq%201&other=1&=&x", "5|none"},
        {"Id=5&Text=a+b", "5|a+b"},
        {"Id=5&Text=%27a%20b%27", "5|a b"},
        {"Id=-2147483648&Text=", "-2147483648|"},
    };
    for (const auto& [query, echoed] : rows) {
        const TAnswer answer = Call("GET", "probe/Echo?" + query);
        EXPECT_EQ(answer.Status, 200) << query;
        EXPECT_EQ(answer.ContentType, "application/json") << query;
        EXPECT_EQ(answer.Body, Value("\"" + echoed + "\"")) << query;
    }
}

// Missing values answer 400, while values that fail to convert answer 500. "Idd" does not count as
// Id, and 2147483648 is one past the int32 range. In "Id=abc&Id=5" the malformed first value still
// fails, although the later one would parse.
TEST_F(ServiceInvocationTest, MissingAndMalformedParameters) {
    const std::vector<std::tuple<std::string, int, std::string>> rows = {
        {"probe/Echo", 400, Error("MissingParameter", "Missing value for parameter \\\"Id\\\"")},
        {"probe/Echo?Text=x&Idd=5", 400, Error("MissingParameter", "Missing value for parameter \\\"Id\\\"")},
        {"probe/Echo?Id=abc", 500,
         Error("ConvertFromUrlError", "Cannot deserialize value \\\"abc\\\" from Url format")},
        {"probe/Echo?Id=2147483648", 500,
         Error("ConvertFromUrlError", "Cannot deserialize value \\\"2147483648\\\" from Url format")},
        {"probe/Echo?Id=5.5", 500,
         Error("ConvertFromUrlError", "Cannot deserialize value \\\"5.5\\\" from Url format")},
        {"probe/Echo?Id=abc&Id=5", 500,
         Error("ConvertFromUrlError", "Cannot deserialize value \\\"abc\\\" from Url format")},
        {"probe/items/x", 500, Error("ConvertFromUrlError", "Cannot deserialize value \\\"x\\\" from Url format")},
    };
    for (const auto& [path, status, body] : rows) {
        const TAnswer answer = Call("GET", path);
        EXPECT_EQ(answer.Status, status) << path;
        EXPECT_EQ(answer.Body, body) << path;
    }
}

// The route segment matches in any case. The Id in the route wins over the Id=9 in the query.
TEST_F(ServiceInvocationTest, PathParametersComeFromTheirRouteSegments) {
    EXPECT_EQ(Call("GET", "probe/items/7").Body, Value("\"item 7\""));
    EXPECT_EQ(Call("GET", "probe/ITEMS/-3?Id=9").Body, Value("\"item -3\"")) << "the route's text wins";
}

// Body members bind by name in any case and in any order, and unknown members are skipped. An
// empty body reports A, the first missing parameter. The string "1" is refused for an integer, and
// 2147483647 + 3 is carried as int64.
TEST_F(ServiceInvocationTest, BodyParametersAreMembersOfOneObject) {
    const std::vector<std::tuple<std::string, int, std::string>> rows = {
        {R"({"A": 2, "B": 3})", 200, Value("5")},
        {R"({"b": 3, "unknown": {"x": [1, 2]}, "a": 2147483647})", 200, Value("2147483650")},
        {R"({"A": 1})", 400, Error("MissingParameter", "Missing value for parameter \\\"B\\\"")},
        {"", 400, Error("MissingParameter", "Missing value for parameter \\\"A\\\"")},
        {R"({"A": "1", "B": 2})", 500,
         Error("ConvertFromJsonError", "Cannot read JSON property of type \\\"Integer\\\", invalid value.")},
    };
    for (const auto& [body, status, answer] : rows) {
        const TAnswer got = Call("POST", "probe/Add", body);
        EXPECT_EQ(got.Status, status) << body;
        EXPECT_EQ(got.Body, answer) << body;
    }
    EXPECT_EQ(Call("POST", "probe/Add", "[1, 2]").Status, 500) << "a body that is not an object";
    // A one-parameter operation also binds a body of the form {"value": ...}.
    EXPECT_EQ(Call("POST", "probe/Twice", R"({"value": "ab"})").Body, Value("\"abab\""));
    EXPECT_EQ(Call("POST", "probe/Twice", R"({"TEXT": "c"})").Body, Value("\"cc\""));
    // With a text/xml content type the body is refused with 415, although the JSON in it is valid.
    const TAnswer xml = Call("POST", "probe/Add", R"({"A": 2, "B": 3})", {{"content-type", "text/xml"}});
    EXPECT_EQ(xml.Status, 415);
    EXPECT_EQ(xml.Body, Error("UnsupportedMediaType", "Unsupported media type: text/xml"));
}

// A stream parameter receives the raw body whatever its content type; Upload counts all 100000
// bytes.
TEST_F(ServiceInvocationTest, AStreamParameterReceivesTheBody) {
    EXPECT_EQ(Call("POST", "probe/Upload", std::string(100000, 'z'), {{"content-type", "image/png"}}).Body,
              Value("100000"));
}

// The rows cover each kind of result. An out parameter is written as a member beside "result", and
// a list goes under "value". No result, or an empty stream, gives 204 with no body; a stream
// result is sent raw; a null object gives 404.
TEST_F(ServiceInvocationTest, ResultsOfEachKind) {
    EXPECT_EQ(Call("GET", "probe/Halve?Whole=7").Body, "{\r\n    \"result\": 3,\r\n    \"Rest\": 1\r\n}");
    EXPECT_EQ(Call("GET", "probe/Range?Count=3").Body, Value("[\r\n        1,\r\n        2,\r\n        3\r\n    ]"));
    EXPECT_EQ(Call("GET", "probe/Range?Count=0").Body, Value("[]"));

    const TAnswer nothing = Call("GET", "probe/Nothing");
    EXPECT_EQ(nothing.Status, 204);
    EXPECT_EQ(nothing.Body, "");

    const TAnswer download = Call("GET", "probe/Download?Size=70000");
    EXPECT_EQ(download.Status, 200);
    EXPECT_EQ(download.Body, std::string(70000, 'x'));
    EXPECT_EQ(Call("GET", "probe/Download?Size=0").Status, 204);

    const TAnswer missing = Call("GET", "probe/Find?Id=0");
    EXPECT_EQ(missing.Status, 404);
    EXPECT_EQ(missing.Body, Error("EntityNotFound", "Requested entity does not exist."));
}

TEST_F(ServiceInvocationTest, ReturnedObjectsAreFreedOnceWhenTheRequestEnds) {
    TNode::Freed = 0;
    const TAnswer found = Call("GET", "probe/Find?Id=4");
    EXPECT_EQ(found.Status, 200);
    EXPECT_NE(found.Body.find("\"Value\": 4"), std::string::npos) << found.Body;
    // The node, the one it owns and the one it only refers to, each once.
    EXPECT_EQ(TNode::Freed, 3);

    // A setting the result writer reads is refused before the call, so nothing is made.
    TNode::Freed = 0;
    // A negative Id would make a node without FShared, but the bad header stops the request first,
    // so Find never runs and nothing is freed.
    EXPECT_EQ(Call("GET", "probe/Find?Id=-4", {}, {{"rest-serialize-instance-ref", "never"}}).Status, 400);
    EXPECT_EQ(TNode::Freed, 0);
}

// An Accept that rules out JSON is refused with 415, and an invalid writer header with 400. In
// both cases Calls stays 0 because the operation is never called.
TEST_F(ServiceInvocationTest, AnAnswerTheClientRefusesIsRefusedBeforeTheCall) {
    TProbe::Calls = 0;
    const TAnswer refused = Call("GET", "probe/Echo?Id=1", {}, {{"accept", "text/html"}});
    EXPECT_EQ(refused.Status, 415);
    EXPECT_EQ(refused.Body, Error("UnsupportedMediaType", "Unsupported media type: text/html"));
    EXPECT_EQ(TProbe::Calls, 0);
    for (const char* header : {"rest-serialize-instance-ref", "rest-serialize-instance-type"}) {
        const TAnswer invalid = Call("GET", "probe/Echo?Id=1", {}, {{header, "never"}});
        EXPECT_EQ(invalid.Status, 400) << header;
        EXPECT_EQ(invalid.Body, Error("InvalidHeaderValue", "Invalid value \\\"never\\\" for request header \\\"" +
                                                                std::string(header) + "\\\""));
    }
    EXPECT_EQ(TProbe::Calls, 0) << "an invalid writer setting is refused before the call";
    // Nothing is written for an operation without result, so any client takes its answer.
    EXPECT_EQ(Call("GET", "probe/Nothing", {}, {{"accept", "text/html"}}).Status, 204);
    // The 1 is the Nothing call alone: none of the refused Echo calls reached the operation.
    EXPECT_EQ(TProbe::Calls, 1);
    // A JSON media type with a lowered q weight is still accepted.
    EXPECT_EQ(Call("GET", "probe/Echo?Id=1", {}, {{"accept", "application/json;q=0.5"}}).Status, 200);
}

TEST_F(ServiceInvocationTest, ContractsWithoutAWorkingImplementation) {
    EXPECT_EQ(Call("GET", "Orphan/Ping").Body,
              Error("MissingServiceImplementation", "Missing service implementation for controller \\\"Orphan\\\""));
    EXPECT_EQ(Call("GET", "Claimed/Ping").Body,
              Error("CannotRetrieveServiceInterface",
                    "Cannot retrieve service interface \\\"IClaimed\\\" from service class \\\"TImpostor\\\""));
    // Both failures, the missing implementation and the impostor, are server-side errors with
    // status 500.
    EXPECT_EQ(Call("GET", "Claimed/Ping").Status, 500);
}

// The correction's implementation is present for discovery and serves its contract; the
// correction itself runs against a real database in the integration tests.
TEST(ServiceImplementations, TheCorrectionIsImplementedForItsContract) {
    // Looks in the default registry, where the included ReplicateServiceImplementation unit
    // registers its classes.
    const Base::TRttiInterface* contract =
        Base::TRttiRegistry::Instance().FindInterface(typeid(App::IReplicateService));
    const Base::TRttiClass* implementation =
        Base::TRttiRegistry::Instance().FindClass("ReplicateServiceImplementation.TReplicateService");
    ASSERT_NE(contract, nullptr);
    ASSERT_NE(implementation, nullptr);
    EXPECT_NE(Base::FindAttribute(implementation->Attributes, "ServiceImplementationAttribute"), nullptr);
    // Create makes a fresh instance, and IsImplementedBy checks that the registered class really
    // provides the contract.
    EXPECT_TRUE(contract->IsImplementedBy(*implementation->Create()));
}
