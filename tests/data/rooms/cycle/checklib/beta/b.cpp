#include "checklib/alpha/a.h"
