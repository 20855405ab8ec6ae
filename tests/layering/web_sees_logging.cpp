// The HTTP server logs through the logging front end only; the text logger sits beside it.
#include "OstrelLoggingCore.h"
