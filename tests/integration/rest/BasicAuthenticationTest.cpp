// HTTP basic authentication of the REST module, as a client meets it over loopback: with a
// user name and a password set on the server component, a request without exactly those
// credentials is answered 401 before anything else runs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base.Base64.h"
#include "RestServerFixture.h"

using RestTest::THeaders;
using TestSupport::RawResponse;

namespace {

// Builds an Authorization value: "Basic " followed by the Base64 of the raw bytes of
// `userAndPassword`, which has the form "user:password".
std::string Basic(const std::string& userAndPassword) {
    return "Basic " + Base::Base64Encode(Base::TBytes(userAndPassword.begin(), userAndPassword.end()));
}

class BasicAuthenticationTest : public testing::Test, protected RestTest::RestServerFixture {
protected:
    // The server asks for credentials only when both values are non-empty, as the last test shows.
    void Configure(const std::string& user, const std::string& password) {
        Server.SetUserName(user);
        Server.SetPassword(password);
    }
};

TEST_F(BasicAuthenticationTest, OnlyTheConfiguredCredentialsGetPast) {
    // The password itself holds a colon, so only the first colon may split user from password.
    // That makes "operator:s3cret" a wrong password rather than a prefix that matches.
    Configure("operator", "s3cret:pass");
    struct Case {
        const char* What;
        THeaders Headers;
        int Status;
    };
    const std::vector<Case> cases = {
        {"no credentials", {}, 401},
        {"right credentials", {{"Authorization", Basic("operator:s3cret:pass")}}, 200},
        {"scheme in another letter case", {{"Authorization", "bASIC " + Basic("operator:s3cret:pass").substr(6)}}, 200},
        {"wrong password", {{"Authorization", Basic("operator:s3cret")}}, 401},
        {"password with more behind it", {{"Authorization", Basic("operator:s3cret:passX")}}, 401},
        {"wrong user", {{"Authorization", Basic("Operator:s3cret:pass")}}, 401},
        {"no password", {{"Authorization", Basic("operator")}}, 401},
        {"empty credentials", {{"Authorization", Basic(":")}}, 401},
        {"scheme alone", {{"Authorization", "Basic"}}, 401},
        {"not Base64", {{"Authorization", "Basic operator:s3cret:pass"}}, 401},
        {"another scheme with the same token",
         {{"Authorization", "Bearer " + Basic("operator:s3cret:pass").substr(6)}},
         401},
        {"credentials in another header", {{"Proxy-Authorization", Basic("operator:s3cret:pass")}}, 401},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const RawResponse response = Send("GET", "", c.Headers);
        EXPECT_EQ(response.Status(), c.Status);
        // Every answer carries the version header, refused ones included.
        EXPECT_TRUE(response.Has("rest-version: 2\r\n"));
        if (c.Status == 401) {
            // A refusal carries the challenge header and no body.
            EXPECT_TRUE(response.Has("www-authenticate: basic\r\n")) << response.headers;
            EXPECT_EQ(response.body, "");
        } else {
            EXPECT_FALSE(response.Has("www-authenticate:")) << response.headers;
        }
    }
}

// A refused request goes no further: the operation never reaches for the database.
TEST_F(BasicAuthenticationTest, ARefusedOperationDoesNotRun) {
    Configure("operator", "secret");
    EXPECT_EQ(Send("GET", "correction?Id=5").Status(), 401);
    EXPECT_EQ(Send("GET", "correction?Id=5", {{"Authorization", Basic("operator:wrong")}}).Status(), 401);
    // Pool->Asked counts calls on the failing pool, and the correction operation makes such a
    // call. The two refusals leave it at zero, and the one accepted request raises it to one.
    EXPECT_EQ(Pool->Asked, 0);
    Send("GET", "correction?Id=5", {{"Authorization", Basic("operator:secret")}});
    EXPECT_EQ(Pool->Asked, 1);
}

// Authentication needs both halves; with one missing the module stays open, as designed.
TEST_F(BasicAuthenticationTest, WithoutBothUserAndPasswordNothingIsAsked) {
    for (const auto& [user, password] : {std::pair{"", ""}, {"operator", ""}, {"", "secret"}}) {
        SCOPED_TRACE(std::string(user) + "/" + password);
        // Send starts the dispatcher again when it is not active, so each pair of settings is
        // served by a freshly started dispatcher.
        Dispatcher.Stop();
        Configure(user, password);
        const RawResponse response = Send("GET", "");
        EXPECT_EQ(response.Status(), 200);
        EXPECT_FALSE(response.Has("www-authenticate:"));
    }
}

}  // namespace
