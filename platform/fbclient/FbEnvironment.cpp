#include "FbEnvironment.h"

#include <cstdlib>

namespace Platform {

void FbUseProjectConfig() {
    static const bool done = [] {
        const char* current = std::getenv("FIREBIRD");
        if (!current || !*current) setenv("FIREBIRD", QM_FIREBIRD_DIR, 1);
        return true;
    }();
    (void)done;
}

}  // namespace Platform
