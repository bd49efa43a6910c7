#include "app/preview/panels/toolkitfamily.h"

#include <QFontDatabase>

namespace app {

void UseToolkitFamily(TFontHandle& aHandle) {
    // The list of families is read, never what the toolkit would draw the name with: that is
    // the search this avoids.
    if (!aHandle.HasRaw() || QFontDatabase::hasFamily(aHandle.Font.family())) return;
    const QString family = aHandle.Raw.familyName();
    if (family.isEmpty() || !QFontDatabase::hasFamily(family)) return;
    aHandle.Font.setFamily(family);
    aHandle.Font.setStyleName(aHandle.Raw.styleName());
}

} // namespace app
