#pragma once

#include "Web.Comp.Server.h"
#include "Web.Middleware.Compress.h"

namespace Web {

// The compression middleware as a component of a server: each start makes a new
// middleware with these settings.
class TWebCompressMiddleware : public TWebMiddleware {
public:
    int Threshold() const { return FThreshold; }
    void SetThreshold(int value) { FThreshold = value; }

    std::string DisplayName() const override;

protected:
    std::shared_ptr<IHttpServerMiddleware> CreateMiddlewareInterface() override;

private:
    int FThreshold = TCompressMiddleware::kDefaultThreshold;
};

}  // namespace Web
