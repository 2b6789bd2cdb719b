#include "checklib/libstate.h"
