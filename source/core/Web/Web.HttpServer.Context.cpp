#include "Web.HttpServer.Context.h"
