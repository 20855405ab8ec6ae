// The HTTP server knows nothing of the mapping.
#include "Orm.Criteria.Base.h"
