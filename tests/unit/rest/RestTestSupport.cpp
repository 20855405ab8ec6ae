/*
 * Helpers shared by the REST tests: comparing a body with a stored golden file, and building a
 * transaction with its id, price, date and email set.
 */
#include <gtest/gtest.h>

#include "RestTestSupport.h"

#include "support/Golden.h"

::testing::AssertionResult MatchesGolden(const std::string& body, const std::string& name) {
    return TestSupport::MatchesGoldenFile(body, "tests/unit/rest/golden", name);
}

std::unique_ptr<App::TTRX_DEP> Trx(int32_t id, double price, Base::TDateTime date, std::string email) {
    auto trx = std::make_unique<App::TTRX_DEP>();
    trx->SetID(id);
    trx->SetPRICE_VAL(price);
    trx->SetDATE_TRX(date);
    trx->SetEMAIL(email);
    return trx;
}
