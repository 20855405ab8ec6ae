/*
 * Checks that the ORM connection component names each configuration gap in its error, and that
 * every connection made by the component or its factory wraps its own copy of the configured
 * Firebird client connection. The component is set up through setters for the adapter name, the
 * SQL dialect and the adapted connection before anything is created. The helpers turn a failed
 * CreateConnection into its message and pull the wrapped client connection out of an adapter, so
 * the tests compare text and pointers instead of catching exceptions inline.
 */
#include <gtest/gtest.h>

#include "Orm.Comp.Connection.h"
#include "Orm.Drivers.FbClient.h"

using Orm::EOrmConnectionException;
using Orm::TFbClientConnectionAdapter;
using Orm::TOrmConnection;
using Platform::TFbConnection;

namespace {

// A TObject descendant of no connection type the adapter knows, so the adapter rejects it and its
// class name shows in the message.
struct TOtherConnection : Base::TObject {};

// Gives the message of the EOrmConnectionException that CreateConnection raises, or "no error"
// when it succeeds; any other exception type passes through and fails the test.
std::string CreateError(const TOrmConnection& component) {
    try {
        component.CreateConnection();
    } catch (const EOrmConnectionException& e) {
        return e.Message();
    }
    return "no error";
}

std::shared_ptr<TFbConnection> AdaptedOf(const std::shared_ptr<Orm::IDBConnection>& connection) {
    // A null connection and a connection from some other adapter both give null here, so callers
    // can ASSERT_NE on the result.
    const auto adapter = std::dynamic_pointer_cast<TFbClientConnectionAdapter>(connection);
    return adapter ? adapter->AdaptedConnection() : nullptr;
}

}  // namespace

TEST(OrmConnection, ConfigurationErrorsNameWhatIsMissing) {
    const auto fbApi = std::make_shared<TFbConnection>();
    const auto other = std::make_shared<TOtherConnection>();
    // Each row leaves exactly one thing wrong, so the expected message names just that gap.
    const struct {
        const char* AdapterName;
        std::shared_ptr<Base::TObject> Adapted;
        const char* Error;
    } cases[] = {
        {"", fbApi, "AdapterName not specified"},
        {"Nope", fbApi, "Adapter \"Nope\" not found"},
        {"FbClient", nullptr, "AdaptedConnection not specified"},
        {"FbClient", other, "Adapted connection TOtherConnection is not supported for adapter FbClient"},
    };
    for (const auto& c : cases) {
        TOrmConnection component;
        component.SetAdapterName(c.AdapterName);
        component.SetAdaptedConnection(c.Adapted);
        EXPECT_EQ(CreateError(component), c.Error) << c.AdapterName;
    }

    // The link to the adapted connection clears when it is freed.
    TOrmConnection component;
    component.SetAdapterName("fbclient");
    auto gone = std::make_shared<TFbConnection>();
    component.SetAdaptedConnection(gone);
    // This drops the only strong reference and frees the connection; the expected message shows
    // the component did not keep it alive.
    gone.reset();
    EXPECT_EQ(CreateError(component), "AdaptedConnection not specified");
}

TEST(OrmConnection, EachConnectionWorksOnItsOwnExactCopyOfTheAdaptedConnection) {
    // The password mixes a real newline with literal backslash sequences and an equals sign, and
    // Server is empty, so the exact Params() comparison shows the copy carries every value
    // unchanged.
    const TFbConnection::TParams params = {{"User_Name", "sysdba"},
                                           {"Password", "two\nlines \\n and a \\ backslash="},
                                           {"Server", ""},
                                           {"DriverID", "FB"},
                                           {"Database", "/srv/db/a.fdb"}};
    const auto fbApi = std::make_shared<TFbConnection>(params);
    auto component = std::make_shared<TOrmConnection>();
    component->SetAdapterName("FbClient");
    component->SetSQLDialect("Firebird");
    component->SetAdaptedConnection(fbApi);

    // One connection comes from the factory and one straight from the component; each must hold
    // its own TFbConnection, distinct from the configured one and from each other.
    const auto factory = component->CreateConnectionFactory();
    const auto first = factory->CreateConnection();
    const auto second = component->CreateConnection();
    const auto firstCopy = AdaptedOf(first);
    ASSERT_NE(firstCopy, nullptr);
    EXPECT_NE(firstCopy, fbApi);
    EXPECT_NE(firstCopy, AdaptedOf(second));
    EXPECT_EQ(firstCopy->Params(), params);
    EXPECT_FALSE(first->IsConnected()) << "made, not connected";
    EXPECT_EQ(first->SqlDialect(), "Firebird");

    fbApi->SetParam("Database", "/srv/db/b.fdb");
    EXPECT_EQ(firstCopy->Param("Database"), "/srv/db/a.fdb") << "connections made before keep their settings";
    // With the test's reference gone, the factory still makes connections and copies the current
    // settings (b.fdb), so it must hold the component itself.
    component.reset();
    EXPECT_EQ(AdaptedOf(factory->CreateConnection())->Param("Database"), "/srv/db/b.fdb")
        << "the factory keeps its component";
}
