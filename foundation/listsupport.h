// What the generic containers share: their lock and guard, and the range error of a bad index.
#pragma once

#include "foundation/exceptions.h"
#include "foundation/synchronisation.h"

#include <string>

namespace foundation {

FOUNDATION_EXCEPTION(EListError, Exception);

[[noreturn]] inline void RaiseListIndexError(long long aIndex) {
    throw EListError(Format("List index out of bounds (%d)", {aIndex}));
}

} // namespace foundation
