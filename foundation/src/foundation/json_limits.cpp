#include "foundation/json_limits.h"
