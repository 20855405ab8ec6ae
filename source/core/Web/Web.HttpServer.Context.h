#pragma once

#include "Web.HttpServer.Request.h"
#include "Web.HttpServer.Response.h"

namespace Web {

// One exchange: a request bound to its response. The transport's context owns both and
// frees them with itself.
class THttpServerContext {
public:
    virtual ~THttpServerContext() = default;

    THttpServerRequest& Request() { return GetRequest(); }
    THttpServerResponse& Response() { return GetResponse(); }

protected:
    virtual THttpServerRequest& GetRequest() = 0;
    virtual THttpServerResponse& GetResponse() = 0;
};

}  // namespace Web
