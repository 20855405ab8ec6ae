// The mapping reaches a database only through its driver interfaces.
#include "FbQuery.h"
