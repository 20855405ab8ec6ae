/*
 * Checks that the pool takes its user and password from environment variables, over TCP. SetUp
 * creates a database user of the test's own with a known password. The test then sets the
 * variables and builds a fresh container so the settings are read again, and PoolTest's TearDown
 * clears them afterwards. The wrong-password test expects a clear error on every use, a single
 * line on standard error that leaves the password out, and success once the database password is
 * changed to match, with no restart.
 */
#include <gmock/gmock.h>

#include "PoolFixture.h"

using Platform::EFbError;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Over TCP, where the server checks user and password. Each test has a user of its own:
// the tests run side by side against one server, and one of them changes its password.
class CredentialsTest : public PoolTest {
protected:
    void SetUp() override {
        PoolTest::SetUp();
        if (HasFatalFailure()) return;
        FUser = std::string("QM_") + testing::UnitTest::GetInstance()->current_test_info()->name();
        // The name is cut at the first '/' of the parameterised test name and to at most 31
        // characters.
        FUser = FUser.substr(0, FUser.find('/')).substr(0, 31);
        // CREATE OR ALTER resets the password on every run, so a password changed by an earlier
        // run does not carry over.
        Execute(*Connect(), "CREATE OR ALTER USER " + FUser + " PASSWORD 'ferncliff'");
    }

    std::string FUser;
};

TEST_P(CredentialsTest, EnvironmentReplacesUserAndPassword) {
    // The fixture's own pool was built before these variables were set, so it still connects as
    // SYSDBA.
    EXPECT_EQ(Scalar(*Pool()->GetConnection(), "SELECT CURRENT_USER FROM RDB$DATABASE"), Base::TValue("SYSDBA"));
    setenv("QUELLMARK_DB_USER", FUser.c_str(), 1);
    setenv("QUELLMARK_DB_PASSWORD", "ferncliff", 1);
    const auto container = NewContainer();
    const auto connection = container->RestPoolApi().GetPoolInterface()->GetConnection();
    // The expected name is FUser in upper case, as built by Base::UpperCase.
    EXPECT_EQ(Scalar(*connection, "SELECT CURRENT_USER FROM RDB$DATABASE"), Base::TValue(Base::UpperCase(FUser)));
}

TEST_P(CredentialsTest, WrongPasswordFailsEachUseClearlyAndSaysSoOnceOnStandardError) {
    setenv("QUELLMARK_DB_USER", FUser.c_str(), 1);
    setenv("QUELLMARK_DB_PASSWORD", "wharfpine", 1);
    const auto container = NewContainer();
    const auto pool = container->RestPoolApi().GetPoolInterface();
    for (int use = 0; use < 3; ++use) {
        testing::internal::CaptureStderr();
        try {
            ConnectionId(*pool->GetConnection());
            FAIL() << "connected with a wrong password";
        } catch (const EFbError& e) {
            EXPECT_THAT(e.Message(), HasSubstr("Your user name and password are not defined"));
        }
        const std::string reported = testing::internal::GetCapturedStderr();
        // Only the first failed use may write to standard error, one line long; later uses must
        // print nothing.
        if (use == 0) {
            EXPECT_THAT(reported, StartsWith("Firebird: cannot connect to " + FServer + ":" + FDatabase + " as " +
                                             FUser + ": Your user name and password are not defined"));
            EXPECT_EQ(std::count(reported.begin(), reported.end(), '\n'), 1) << reported;
            EXPECT_THAT(reported, ::testing::Not(HasSubstr("wharfpine")));
        } else {
            EXPECT_EQ(reported, "") << "said once, not on every request";
        }
    }
    // The right password, set in the database meanwhile, works without restarting anything.
    Execute(*Connect(), "ALTER USER " + FUser + " PASSWORD 'wharfpine'");
    EXPECT_EQ(Scalar(*pool->GetConnection(), "SELECT CURRENT_USER FROM RDB$DATABASE"),
              Base::TValue(Base::UpperCase(FUser)));
}

INSTANTIATE_TEST_SUITE_P(Tcp, CredentialsTest, ::testing::Values(TDbMode::Tcp),
                         [](const auto&) { return std::string("Tcp"); });
