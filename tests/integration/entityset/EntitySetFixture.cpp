/*
 * Prepares each entity-set test: one connection for plain SQL, a pool of four connections that the
 * server is handed whenever it asks for one, and every entity-set permission granted. Teardown
 * releases them in reverse order. The free helpers read identifiers out of payloads and build the
 * expected error bodies.
 */
#include "EntitySetFixture.h"

#include <regex>

void EntitySetTest::SetUp() {
    DbTest::SetUp();
    if (HasFatalFailure()) return;
    FConnection = Connect();
    // The factory captures this, so TearDown resets the pool before the fixture goes away.
    FPool = std::make_shared<Rest::TDBConnectionPool>(4, [this] { return Connect(); });
    Server.SetOnGetPoolInterface(
        [this](Rest::TRestServer&, std::shared_ptr<Orm::IDBConnectionPool>& pool) { pool = FPool; });
    Server.SetDefaultEntitySetPermissions(Rest::TEntitySetPermissions::All());
}

void EntitySetTest::TearDown() {
    Dispatcher.Stop();
    FPool.reset();
    FConnection.reset();
    DbTest::TearDown();
}

std::string EntitySetTest::TableText() {
    const auto statement = FConnection->CreateStatement();
    // COALESCE writes '-' for NULL, because a NULL operand would turn the whole concatenated row
    // NULL.
    statement->SetSQLCommand(
        "SELECT ID || '|' || PRICE_VAL || '|' || DATE_TRX || '|' || EMAIL || '|' || COALESCE(DESCRIPTION, '-') || "
        "'|' || COALESCE(CHANNEL, '-') || '|' || COALESCE(ID_TRX_CORRECTION, '-') FROM TRX_DEP ORDER BY ID");
    const auto rows = statement->ExecuteQuery();
    std::string text;
    while (rows->Next()) text += rows->GetFieldValue(0).As<std::string>() + "\n";
    return text;
}

TIds IdsIn(const std::string& body) {
    // Matches only the exact member "ID" with one space after the colon, so "$id": 1 and
    // "ID_TRX_CORRECTION": 1 are never taken.
    static const std::regex id("\"ID\": (-?[0-9]+)");
    TIds ids;
    for (auto it = std::sregex_iterator(body.begin(), body.end(), id); it != std::sregex_iterator(); ++it) {
        ids.push_back(std::stoi((*it)[1].str()));
    }
    return ids;
}

std::string ErrorBody(const std::string& code, const std::string& jsonMessage) {
    return "{\r\n    \"error\": {\r\n        \"code\": \"" + code + "\",\r\n        \"message\": \"" + jsonMessage +
           "\"\r\n    }\r\n}";
}
