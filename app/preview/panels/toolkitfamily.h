// The toolkit knows a face by its family, the catalogue by the face's full name: a panel that draws
// text with a face's font names the family the toolkit has for it.
#pragma once

#include "app/fontlist/fontlibrary.h"

namespace app {

// Gives the handle's font the family and style of its own face when the toolkit knows that family
// and not the name the font was asked by. A name the toolkit does not know makes every measure
// and every drawing of text look for a stand-in among all installed fonts, which takes minutes
// with 50,000 of them, on the main thread.
void UseToolkitFamily(TFontHandle& aHandle);

} // namespace app
