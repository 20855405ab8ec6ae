/*
 * Sets FIREBIRD to QM_FIREBIRD_DIR at most once per process and keeps any non-empty value already
 * set; without that macro it does nothing.
 */
#include "FbEnvironment.h"

#include <cstdlib>

namespace Platform {

void FbUseProjectConfig() {
#ifdef QM_FIREBIRD_DIR
    static const bool done = [] {
        const char* current = std::getenv("FIREBIRD");
        // An empty value counts as unset, so it is replaced too.
        if (!current || !*current) setenv("FIREBIRD", QM_FIREBIRD_DIR, 1);
        return true;
    }();
    (void)done;
#endif
}

}  // namespace Platform
