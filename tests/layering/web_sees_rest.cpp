// The HTTP server does not reach up into the REST module.
#include "Rest.Comp.Server.h"
