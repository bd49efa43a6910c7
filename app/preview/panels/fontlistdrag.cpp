/*
 * Turns the source object of a drag into font ids; a null or foreign source gives an empty list.
 */
#include "app/preview/panels/fontlistdrag.h"

#include "app/fontlist/fonttreemodel.h"

namespace app {

foundation::TCardinalList FontListDragIds(QObject* aSource, int32_t aLimit) {
    foundation::TCardinalList ids;
    auto* list = dynamic_cast<TFontTreeWidget*>(aSource);
    if (!list) return ids;
    list->Tree().GetSelectedFontIds(&ids, aLimit, true);
    return ids;
}

} // namespace app
