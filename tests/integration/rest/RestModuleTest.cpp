// The REST module as a client meets it: real HTTP over loopback to the server component with
// this system's settings (no entity-set permission granted), or with permissions a test
// grants.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Base.Text.h"
#include "Rest.Exceptions.h"
#include "RestServerFixture.h"

using RestTest::THeaders;
using TestSupport::RawResponse;

namespace {

// A body kept next to the tests that check it ("unit/rest/golden/service_document.json").
std::string Golden(const std::string& path) {
    const char* root = std::getenv("QM_SOURCE_DIR");
    // Without QM_SOURCE_DIR the path is taken from the working directory. The file is read in
    // binary mode so line endings are compared byte for byte, and a file that cannot be opened
    // gives an empty string, which fails the comparison.
    std::ifstream file(std::string(root != nullptr ? root : ".") + "/tests/" + path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Rebuilds the server's error body exactly, with CRLF line breaks and four-space indents.
// `jsonMessage` goes in unchanged, so callers pass quotes already escaped as \". For example,
// ErrorBody("X", "m") puts "code": "X" and "message": "m" inside an "error" object.
std::string ErrorBody(const std::string& code, const std::string& jsonMessage) {
    return "{\r\n    \"error\": {\r\n        \"code\": \"" + code + "\",\r\n        \"message\": \"" + jsonMessage +
           "\"\r\n    }\r\n}";
}

class RestModuleTest : public testing::Test, protected RestTest::RestServerFixture {
protected:
    // A response without body, as refusals, OPTIONS answers and 405s are.
    void ExpectEmpty(const RawResponse& response, int status, const std::string& what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(response.Status(), status);
        EXPECT_EQ(response.body, "");
        // An explicit zero content-length is part of every empty answer.
        EXPECT_TRUE(response.Has("content-length: 0\r\n"));
        EXPECT_TRUE(response.Has("rest-version: 2\r\n"));
    }

    // Error answers are JSON with the version header, and the body must match the expected text
    // byte for byte.
    void ExpectError(const RawResponse& response, int status, const std::string& body, const std::string& what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(response.Status(), status);
        EXPECT_TRUE(response.Has("content-type: application/json\r\n"));
        EXPECT_TRUE(response.Has("rest-version: 2\r\n"));
        EXPECT_EQ(response.body, body);
    }
};

// One request to try and the status it must get; Headers defaults to none.
struct TRow {
    std::string Method;
    std::string Path;
    int Status;
    THeaders Headers = {};
};

}  // namespace

TEST_F(RestModuleTest, EveryEntitySetRequestIsRefusedBeforeTheDatabaseIsAsked) {
    // Sent as the body of every request except GET and DELETE. An operation that parsed it would
    // fail with some other status, so 403 and 405 show the body was never read.
    const std::string garbage = "{ this is not JSON";
    std::vector<TRow> rows;
    // Different spellings of the one entity set: lower case, a percent-encoded underscore, the
    // namespace-qualified name and its $count. All of them are refused alike.
    for (const char* set : {"TRX_DEP", "trx_dep", "TRX%5FDEP", "Default.TRX_DEP", "TRX_DEP/$count"}) {
        rows.push_back({"GET", set, 403});
        rows.push_back({"POST", set, 403});
        rows.push_back({"POST", set, 403, {{"rest-post-mode", "save"}}});
        // Methods that an entity set does not take get 405 rather than 403.
        for (const char* other : {"PUT", "PATCH", "DELETE", "PROPFIND"}) rows.push_back({other, set, 405});
    }
    // Keys are not looked at before the check: an invalid one is refused like any other.
    for (const char* entity : {"TRX_DEP(1)", "TRX_DEP(abc)", "TRX_DEP(ID=5)", "TRX_DEP('x')", "TRX_DEP(1%2C2)"}) {
        for (const char* method : {"GET", "PUT", "PATCH", "DELETE"}) rows.push_back({method, entity, 403});
        rows.push_back({"PUT", entity, 403, {{"rest-put-mode", "update"}}});
        for (const char* method : {"PATCH", "PUT", "DELETE"}) {
            // Tunnelled methods are refused the same way as those methods sent directly.
            rows.push_back({"POST", entity, 403, {{"x-http-method-override", method}}});
        }
        // POST is not a method a single entity takes, so the answer is 405.
        rows.push_back({"POST", entity, 405});
    }
    for (const char* property : {"TRX_DEP(1)/EMAIL", "TRX_DEP(abc)/DESCRIPTION", "TRX_DEP(1)/EMAIL/$value"}) {
        rows.push_back({"GET", property, 403});
        for (const char* other : {"POST", "PUT", "PATCH", "DELETE"}) rows.push_back({other, property, 405});
    }
    for (const TRow& row : rows) {
        const std::string body = row.Method == "GET" || row.Method == "DELETE" ? "" : garbage;
        ExpectEmpty(Send(row.Method, row.Path, row.Headers, body), row.Status, row.Method + " " + row.Path);
    }
    // Every row above must be answered without touching the pool.
    EXPECT_EQ(Pool->Asked, 0) << "a refused request asked for a database connection";
}

TEST_F(RestModuleTest, ServiceAndModelDocuments) {
    const RawResponse service = Send("GET", "");
    EXPECT_EQ(service.Status(), 200);
    EXPECT_TRUE(service.Has("content-type: application/json\r\n"));
    EXPECT_TRUE(service.Has("rest-version: 2\r\n"));
    EXPECT_EQ(service.body, Golden("unit/rest/golden/service_document.json"));

    // $model is matched regardless of letter case.
    for (const char* path : {"$model", "$MODEL"}) {
        const RawResponse model = Send("GET", path);
        EXPECT_EQ(model.Status(), 200);
        EXPECT_TRUE(model.Has("content-type: application/json\r\n"));
        EXPECT_TRUE(model.Has("rest-version: 2\r\n"));
        // The model with the implementation the module registered for the correction contract.
        EXPECT_EQ(model.body, Golden("integration/rest/golden/model.json"));
    }

    ExpectEmpty(Send("GET", "$metadata"), 404, "$metadata is not published");
    ExpectEmpty(Send("GET", "TRX_DEP/$schema"), 404, "nor is the schema of a set");
    // The documents are built without a database: none of these requests asks the pool.
    EXPECT_EQ(Pool->Asked, 0);
}

TEST_F(RestModuleTest, OptionsListTheMethodsOfEachResource) {
    // The expected allow list for each path. $schema is the only path without OPTIONS, and the
    // correction operation lists OPTIONS first.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"", "GET,OPTIONS"},
        {"$model", "GET,OPTIONS"},
        {"$metadata", "GET,OPTIONS"},
        {"TRX_DEP", "GET,POST,OPTIONS"},
        {"TRX_DEP/$count", "GET,POST,OPTIONS"},
        {"TRX_DEP(1)", "GET,PUT,PATCH,DELETE,OPTIONS"},
        {"TRX_DEP(abc)", "GET,PUT,PATCH,DELETE,OPTIONS"},
        {"TRX_DEP(1)/EMAIL", "GET,OPTIONS"},
        {"TRX_DEP(1)/EMAIL/$value", "GET,OPTIONS"},
        {"TRX_DEP/$schema", "GET"},
        {"correction", "OPTIONS,GET"},
    };
    for (const auto& [path, methods] : rows) {
        const RawResponse response = Send("OPTIONS", path);
        ExpectEmpty(response, 200, "OPTIONS " + path);
        // Checked as an exact substring, so the order of methods matters. The lists are lowercased
        // because the response carries them in lower case.
        EXPECT_TRUE(response.Has("access-control-allow-methods: " + Base::LowerCase(methods) + "\r\n"))
            << path << "\n"
            << response.headers;
    }
}

TEST_F(RestModuleTest, MethodsAResourceDoesNotTakeAre405) {
    // Lower-case "get" is 405 on the service document, so method names are matched
    // case-sensitively.
    const std::vector<TRow> rows = {
        {"POST", "", 405},
        {"DELETE", "", 405},
        {"PUT", "$model", 405},
        {"HEAD", "$model", 405},
        {"PATCH", "$metadata", 405},
        {"POST", "TRX_DEP/$schema", 405},
        {"POST", "correction", 405},
        {"PUT", "correction", 405},
        {"DELETE", "correction", 405},
        {"get", "", 405},
    };
    for (const TRow& row : rows) {
        // HEAD is sent through its own client and read with Read(true), and only its status is
        // checked.
        if (row.Method == "HEAD") {
            TestSupport::RawHttpClient client(Dispatcher.Port());
            client.Send("HEAD /replicate/" + row.Path + " HTTP/1.1\r\nHost: localhost\r\n\r\n");
            const auto head = client.Read(true);
            ASSERT_TRUE(head);
            EXPECT_EQ(head->Status(), 405);
            continue;
        }
        ExpectEmpty(Send(row.Method, row.Path), row.Status, row.Method + " " + row.Path);
    }
}

// The operation itself is tested against a real database elsewhere; here it shows that an
// operation the path names is invoked (and asks the pool) while a longer path is refused first.
TEST_F(RestModuleTest, ServiceOperationIsInvokedOnlyWhereThePathNamesIt) {
    // A 500 from the failing pool shows that the operation ran and asked for a connection.
    ExpectError(Send("GET", "correction?Id=5"), 500, ErrorBody("NoDatabaseHere", "this test has no database"),
                "GET correction");
    ExpectError(Send("GET", "correction/5"), 404, ErrorBody("UrlInfoError", "Unknown path \\\"correction/5\\\""),
                "a trailing segment names no operation");
}

TEST_F(RestModuleTest, AcceptHeaderMustAllowJson) {
    // An Accept value that admits application/json passes, whether through a wildcard, a q-value
    // or a list in any letter case. A value that admits only text types gets 415.
    const std::vector<std::pair<std::string, int>> rows = {
        {"application/json;q=0.9", 200},      {"*/*", 200},       {"application/*", 200},
        {"text/html, APPLICATION/JSON", 200}, {"text/html", 415}, {"text/*", 415},
    };
    for (const char* path : {"", "$model"}) {
        for (const auto& [accept, status] : rows) {
            const RawResponse response = Send("GET", path, {{"Accept", accept}});
            SCOPED_TRACE(std::string(path) + " accept " + accept);
            if (status == 415) {
                // The error message repeats the Accept value exactly as it was sent.
                ExpectError(response, 415, ErrorBody("UnsupportedMediaType", "Unsupported media type: " + accept),
                            "refused");
            } else {
                EXPECT_EQ(response.Status(), 200);
            }
        }
    }
}

TEST_F(RestModuleTest, TunnellingThroughPostAcceptsOnlyThreeMethods) {
    // The override value is compared case-sensitively: "patch" and "Delete" are refused, while the
    // upper-case forms pass in the rows of the first test. GET, POST, OPTIONS and the empty value
    // are refused too, and each message names the value.
    for (const char* method : {"patch", "GET", "POST", "OPTIONS", "Delete", ""}) {
        ExpectError(Send("POST", "TRX_DEP(1)", {{"X-HTTP-Method-Override", method}}), 400,
                    ErrorBody("UnsupportedTunneledMethod", "Invalid HTTP method \\\"" + std::string(method) +
                                                               "\\\" tunneled with x-http-method-override header"),
                    method);
    }
    // Only POST tunnels: the header means nothing on another method.
    EXPECT_EQ(Send("GET", "", {{"x-http-method-override", "DELETE"}}).Status(), 200);
    // A tunnelled method is the method: DELETE is not one the service document takes.
    ExpectEmpty(Send("POST", "", {{"x-http-method-override", "DELETE"}}), 405, "tunnelled DELETE");
}

TEST_F(RestModuleTest, InvalidRestHeadersAre400) {
    // An unknown value in either mode header gets 400, and the pool stays untouched.
    ExpectError(
        Send("PUT", "TRX_DEP(1)", {{"rest-put-mode", "upsert"}}, "{}"), 400,
        ErrorBody("InvalidHeaderValue", "Invalid value \\\"upsert\\\" for request header \\\"rest-put-mode\\\""),
        "put mode");
    ExpectError(
        Send("POST", "TRX_DEP", {{"rest-post-mode", "insert"}}, "{}"), 400,
        ErrorBody("InvalidHeaderValue", "Invalid value \\\"insert\\\" for request header \\\"rest-post-mode\\\""),
        "post mode");
    EXPECT_EQ(Pool->Asked, 0);
}

TEST_F(RestModuleTest, PathsThatNameNothingAnswerWithTheReason) {
    // Each path gets the same answer for GET and DELETE. Only a segment after a property's path
    // gets 400; the others get 404.
    const std::vector<std::tuple<std::string, int, std::string>> rows = {
        {"nothing/here", 404, "Unknown path \\\"nothing/here\\\""},
        {"X(1)", 404, "Unknown entity set \\\"X\\\""},
        {"TRX_DEP()", 404, "Unknown path \\\"TRX_DEP()\\\""},
        {"TRX_DEP/5", 404, "Unknown entity set operation"},
        {"TRX_DEP(5)/NAME", 404, "Unknown path resource \\\"NAME\\\""},
        {"TRX_DEP(5)/EMAIL/x", 400, "Too many path segments after property resource"},
        {"$metadata/x", 404, "Unknown path \\\"$metadata/x\\\""},
    };
    for (const auto& [path, status, message] : rows) {
        for (const char* method : {"GET", "DELETE"}) {
            ExpectError(Send(method, path), status, ErrorBody("UrlInfoError", message), method + (" " + path));
        }
    }
}

// A permitted request goes on to its operation, which reaches for the database: this
// fixture's pool has none to give. What matters here is which requests get past the check.
TEST_F(RestModuleTest, GrantedPermissionsLetTheirRequestsPast) {
    // This error marks a request that passed the permission check and reached the pool.
    const std::string noDatabase = ErrorBody("NoDatabaseHere", "this test has no database");
    // The permission names the set in lower case yet governs TRX_DEP, and List alone covers both
    // listing and $count.
    Server.EntitySetPermissions().push_back({"trx_dep", {Rest::TEntitySetPermission::List}});
    ExpectError(Send("GET", "TRX_DEP"), 500, noDatabase, "list permitted");
    ExpectError(Send("GET", "TRX_DEP/$count"), 500, noDatabase, "count permitted");
    ExpectEmpty(Send("GET", "TRX_DEP(1)"), 403, "get not permitted");
    ExpectEmpty(Send("POST", "TRX_DEP", {}, "{}"), 403, "insert not permitted");

    // Stopped so that the next Send restarts the dispatcher with the new permissions.
    Dispatcher.Stop();
    Server.EntitySetPermissions().clear();
    Server.SetDefaultEntitySetPermissions({Rest::TEntitySetPermission::Insert, Rest::TEntitySetPermission::Get});
    // A POST without rest-post-mode replicates and needs Modify as well as Insert. With "save",
    // Insert is enough.
    ExpectEmpty(Send("POST", "TRX_DEP", {}, "{}"), 403, "replicating also needs Modify");
    ExpectError(Send("POST", "TRX_DEP", {{"rest-post-mode", "save"}}, "{}"), 500, noDatabase, "saving needs Insert");
    ExpectError(Send("GET", "TRX_DEP(1)/EMAIL"), 500, noDatabase, "property read permitted");
    // An invalid key fails on conversion with 400 before the pool is asked, so it does not raise
    // Asked.
    ExpectError(Send("GET", "TRX_DEP(abc)"), 400,
                ErrorBody("ConvertFromUrlError", "Cannot deserialize value \\\"abc\\\" from Url format"),
                "the key is read before the database is asked");

    Dispatcher.Stop();
    Server.SetDefaultEntitySetPermissions({Rest::TEntitySetPermission::Modify});
    ExpectEmpty(Send("PUT", "TRX_DEP(1)", {}, "{}"), 403, "merging PUT also needs Insert");
    ExpectError(Send("PUT", "TRX_DEP(1)", {{"rest-put-mode", "update"}}, "{}"), 500, noDatabase, "updating PUT");
    ExpectError(Send("PATCH", "TRX_DEP(1)", {}, "{}"), 500, noDatabase, "PATCH needs Modify");
    ExpectEmpty(Send("DELETE", "TRX_DEP(1)"), 403, "DELETE needs Delete");
    // Two requests from each part reached the pool, 2 + 2 + 2 = 6. Refusals and the bad key add
    // nothing.
    EXPECT_EQ(Pool->Asked, 6);
}

TEST_F(RestModuleTest, ExceptionListenersDecideTheAnswer) {
    Rest::TModuleExceptionAction action = Rest::TModuleExceptionAction::SendError;
    // The listener sees the status and code the module chose for an unknown path, then replaces
    // the action, status, code and message.
    Server.Events().OnModuleException.Subscribe([&](Rest::TModuleExceptionArgs& args) {
        EXPECT_EQ(args.StatusCode(), 404);
        EXPECT_EQ(args.ErrorCode(), "UrlInfoError");
        EXPECT_NE(dynamic_cast<const Rest::ERestHttpUrlInfoError*>(&args.Exception()), nullptr);
        args.SetAction(action);
        args.SetStatusCode(0);
        args.SetErrorCode("Gone");
        args.SetErrorMessage("moved \"elsewhere\"");
    });
    ExpectError(Send("GET", "nope"), 500, ErrorBody("Gone", "moved \\\"elsewhere\\\""), "a status of 0 is sent as 500");

    action = Rest::TModuleExceptionAction::Ignore;
    // With Ignore, the status of 0 and the error text set by the listener go unused.
    ExpectEmpty(Send("GET", "nope"), 404, "ignored: the preset status stays, without a body");

    action = Rest::TModuleExceptionAction::RaiseException;
    // With RaiseException the answer is a plain-text 500 that names the exception class and its
    // message.
    const RawResponse raised = Send("GET", "nope");
    EXPECT_EQ(raised.Status(), 500);
    EXPECT_TRUE(raised.Has("content-type: text/plain"));
    EXPECT_EQ(raised.body, "Exception Class: ERestHttpUrlInfoError \r\nMessage: Unknown path \"nope\"");

    EXPECT_EQ(Send("GET", "").Status(), 200) << "the server keeps serving";
}
