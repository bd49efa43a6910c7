// The one bounded reader of outside bytes lives in the lowest layer; the layers above name it here.
#pragma once

#include "platform/bytereader.h"

namespace foundation {

using platform::TByteReader;

} // namespace foundation
