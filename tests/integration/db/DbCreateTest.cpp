// scripts/db-create, which makes the gateway's database and every test's: what it leaves on
// the disk.

#include <gmock/gmock.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "support/DbFixture.h"

using ::testing::HasSubstr;

namespace {

int DbCreate(const std::string& path) {
    const std::string line = std::string(std::getenv("QM_SOURCE_DIR")) + "/scripts/db-create '" + path + "' 2>&1";
    return std::system(line.c_str());
}

}  // namespace

// Forced writes are what makes a committed correction survive a power cut: a database
// without them answers every test the same, so the flag is read back from its header.
TEST(DbCreate, MakesADatabaseWithForcedWritesAndNeverOverwritesOne) {
    ASSERT_NE(std::getenv("QM_SOURCE_DIR"), nullptr) << "QM_SOURCE_DIR is not set: run the suite through ctest";
    char directory[] = "/tmp/qm-db-create-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string database = std::string(directory) + "/db_.fdb";
    ASSERT_EQ(DbCreate(database), 0);
    EXPECT_THAT(HeaderAttributes(database), HasSubstr("force write"));

    const auto written = std::filesystem::last_write_time(database);
    EXPECT_NE(DbCreate(database), 0);
    EXPECT_EQ(std::filesystem::last_write_time(database), written);
    std::filesystem::remove_all(directory);
}
