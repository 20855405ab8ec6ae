#pragma once

// Golden files: a body compared byte for byte with a file kept next to its tests. With
// QM_UPDATE_GOLDEN=1 in the environment the file is rewritten from the body instead (and the
// comparison passes), so that an intended change is one run and a diff to review.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "support/TextFiles.h"

namespace TestSupport {

// `folder` is relative to the source tree, such as "tests/unit/rest/golden".
inline ::testing::AssertionResult MatchesGoldenFile(const std::string& body, const std::string& folder,
                                                    const std::string& name) {
    const char* root = std::getenv("QM_SOURCE_DIR");
    const std::string path = std::string(root != nullptr ? root : ".") + "/" + folder + "/" + name;
    const char* update = std::getenv("QM_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
        std::ofstream(path, std::ios::binary) << body;
        return ::testing::AssertionSuccess();
    }
    if (!std::ifstream(path)) return ::testing::AssertionFailure() << "no golden file " << path;
    if (ReadAll(path) == body) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "body differs from " << path << "\n--- body ---\n" << body;
}

}  // namespace TestSupport
