// The mapping knows nothing of HTTP.
#include "Web.HttpServer.Request.h"
