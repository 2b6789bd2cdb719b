#include "checklib/beta/b.h"
