#include "fontengine/variations/fontmasters.h"
