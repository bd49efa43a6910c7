#include "fontengine/variations/fontglobalmetrics.h"
