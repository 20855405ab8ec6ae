// Base is the lowest layer: the HTTP server is not visible from here.
#include "Web.Uri.h"
