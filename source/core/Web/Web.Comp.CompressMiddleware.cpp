/*
 * Names the compression component and gives each start a new middleware with the current
 * threshold.
 */
#include "Web.Comp.CompressMiddleware.h"

namespace Web {

std::string TWebCompressMiddleware::DisplayName() const { return "Compress"; }

std::shared_ptr<IHttpServerMiddleware> TWebCompressMiddleware::CreateMiddlewareInterface() {
    return std::make_shared<TCompressMiddleware>(FThreshold);
}

}  // namespace Web
