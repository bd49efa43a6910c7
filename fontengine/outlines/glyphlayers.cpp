#include "fontengine/outlines/glyphlayers.h"
