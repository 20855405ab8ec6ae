// The text logger knows nothing of HTTP.
#include "Web.HttpServer.Context.h"
