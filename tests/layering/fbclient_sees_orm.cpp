// The Firebird client layer stands below the mapping.
#include "Orm.Types.FieldType.h"
