#include <gtest/gtest.h>

#include "RestTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

::testing::AssertionResult MatchesGolden(const std::string& body, const std::string& name) {
    const char* root = std::getenv("QM_SOURCE_DIR");
    const std::string path = std::string(root != nullptr ? root : ".") + "/tests/unit/rest/golden/" + name;
    const char* update = std::getenv("QM_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
        std::ofstream(path, std::ios::binary) << body;
        return ::testing::AssertionSuccess();
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) return ::testing::AssertionFailure() << "no golden file " << path;
    std::stringstream expected;
    expected << file.rdbuf();
    if (expected.str() == body) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "body differs from " << path << "\n--- body ---\n" << body;
}

std::unique_ptr<App::TTRX_DEP> Trx(int32_t id, double price, Base::TDateTime date, std::string email) {
    auto trx = std::make_unique<App::TTRX_DEP>();
    trx->SetID(id);
    trx->SetPRICE_VAL(price);
    trx->SetDATE_TRX(date);
    trx->SetEMAIL(email);
    return trx;
}
