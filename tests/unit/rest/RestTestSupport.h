#pragma once

#include <string>

#include "EntitiesUnit.h"

// Compares a body with tests/unit/rest/golden/<name> byte for byte. With QM_UPDATE_GOLDEN=1
// in the environment the file is rewritten from the body instead (and the test passes).
::testing::AssertionResult MatchesGolden(const std::string& body, const std::string& name);

inline Base::TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return Base::TDateTime::FromParts({y, mo, d, h, mi, s, ms});
}

// A transaction with the given members; the nullable ones are left null unless given.
std::unique_ptr<App::TTRX_DEP> Trx(int32_t id, double price, Base::TDateTime date, std::string email);
