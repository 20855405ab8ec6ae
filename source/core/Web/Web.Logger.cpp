/*
 * Passes a message to the engine when one is set; otherwise drops it.
 */
#include "Web.Logger.h"

namespace Web {

void TLogger::Log(const std::string& message) const {
    if (FLogEngine) {
        FLogEngine->Log(message);
    }
}

}  // namespace Web
