#pragma once

#include <string>

#include "EntitiesUnit.h"

// Compares a body with tests/unit/rest/golden/<name> byte for byte. With QM_UPDATE_GOLDEN=1
// in the environment the file is rewritten from the body instead (and the test passes).
::testing::AssertionResult MatchesGolden(const std::string& body, const std::string& name);

// A transaction with the given members; the nullable ones are left null unless given.
std::unique_ptr<App::TTRX_DEP> Trx(int32_t id, double price, Base::TDateTime date, std::string email);
