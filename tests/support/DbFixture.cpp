/*
 * Gives each parameterised test its own database file. In embedded mode the file goes in a new
 * /tmp folder; in TCP mode it goes in the data folder of the running test server, and is handed to
 * the firebird user so the server can open it. `SetUp` must run before `ParamsFor` and `Connect`,
 * which read the `FServer` and `FDatabase` it fills. Free helpers run the server script, read a
 * file's header attributes through fbstat, and execute plain SQL.
 */
#include "support/DbFixture.h"

#include <unistd.h>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// An unset variable and an empty one both give an empty string.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The first line of the file, or empty when the file cannot be opened.
std::string ReadLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

}  // namespace

void DbTest::SetUp() {
    const std::string source = Env("QM_SOURCE_DIR");
    // A fatal assertion returns from `SetUp` at once, and gtest then skips the test body.
    ASSERT_FALSE(source.empty()) << "QM_SOURCE_DIR is not set: run the suite through ctest";
    if (GetParam() == TDbMode::Tcp) {
        const std::string state = ServerState();
        FServer = ReadLine(state + "/server");
        ASSERT_FALSE(FServer.empty()) << "no test server runs from " << state << ": run the suite through ctest";
        // The server opens databases by the path it is given, which must not pass through
        // folders only this user may enter.
        FDataDir = std::filesystem::canonical(state + "/data").string();
    } else {
        // `mkdtemp` rewrites the XXXXXX in the array itself, so `dir` holds the folder it created.
        char dir[] = "/tmp/qm-db-test-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        FDataDir = dir;
    }
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test->name();
    // Parameterised test names such as "Opens/0" contain a slash, which would name a subfolder.
    // The file becomes ".../Opens_0-<pid>.fdb".
    std::replace(name.begin(), name.end(), '/', '_');
    FDatabase = FDataDir + "/" + name + "-" + std::to_string(getpid()) + ".fdb";
    // The path is single-quoted for the shell, and the script's standard output is discarded.
    const std::string create = source + "/scripts/db-create '" + FDatabase + "' > /dev/null";
    ASSERT_EQ(std::system(create.c_str()), 0) << create;
    if (GetParam() == TDbMode::Tcp) {
        // The server runs as firebird and opens the file by its absolute path.
        std::filesystem::permissions(FDatabase, std::filesystem::perms(0660));
        const std::string chown = "chown firebird:firebird '" + FDatabase + "'";
        ASSERT_EQ(std::system(chown.c_str()), 0);
    }
}

// Removes the file, and in embedded mode also the temporary folder, which is then empty. In TCP
// mode the server's data folder stays.
void DbTest::TearDown() {
    std::filesystem::remove(FDatabase);
    if (GetParam() == TDbMode::Embedded) std::filesystem::remove(FDataDir);
}

bool FbTestServer(const std::string& command, const std::string& state) {
    const std::string line =
        Env("QM_SOURCE_DIR") + "/scripts/fb-test-server " + command + " '" + state + "' > /dev/null";
    return std::system(line.c_str()) == 0;
}

// Sources fb-env in bash before running `fbstat -h`, with stderr merged into the output. The
// output is read in 4096-byte pieces. The first line containing "Attributes" gives the text after
// that word, past spaces and tabs; a line with nothing after it gives an empty string.
std::string HeaderAttributes(const std::string& database) {
    const std::string line =
        "bash -c \". '" + Env("QM_SOURCE_DIR") + "/scripts/fb-env' && fbstat -h '" + database + "'\" 2>&1";
    FILE* pipe = popen(line.c_str(), "r");
    if (pipe == nullptr) return "cannot run: " + line;
    std::string output;
    std::array<char, 4096> buffer;
    for (size_t read; (read = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) output.append(buffer.data(), read);
    pclose(pipe);
    std::istringstream lines(output);
    for (std::string text; std::getline(lines, text);) {
        const size_t at = text.find("Attributes");
        if (at != std::string::npos) {
            const size_t value = text.find_first_not_of(" \t", at + std::string("Attributes").size());
            return value == std::string::npos ? "" : text.substr(value);
        }
    }
    return output;
}

// `FServer` stays empty in embedded mode, so the Server entry is empty there.
Platform::TFbConnection::TParams DbTest::ParamsFor(const std::string& database) const {
    return {{"User_Name", "SYSDBA"},
            {"Password", "pinewharf"},
            {"Server", FServer},
            {"DriverID", "FB"},
            {"Database", database}};
}

std::shared_ptr<Orm::IDBConnection> DbTest::Connect() {
    auto connection = std::make_shared<Platform::TFbConnection>(ParamsFor(FDatabase));
    return std::make_shared<Orm::TFbClientConnectionAdapter>(std::move(connection), true);
}

void ExecuteSql(Orm::IDBConnection& connection, const std::string& sql) {
    const auto statement = connection.CreateStatement();
    statement->SetSQLCommand(sql);
    statement->Execute();
}

// Reads column 0 of each row as a 32-bit integer, in the order the rows come.
std::vector<int32_t> SelectedIds(Orm::IDBConnection& connection, const std::string& sql) {
    const auto statement = connection.CreateStatement();
    statement->SetSQLCommand(sql);
    const auto rows = statement->ExecuteQuery();
    std::vector<int32_t> ids;
    while (rows->Next()) ids.push_back(rows->GetFieldValue(0).As<int32_t>());
    return ids;
}
