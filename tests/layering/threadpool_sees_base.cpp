// The worker pool stands on nothing of ours.
#include "Base.Exceptions.h"
