// Fonts dragged from the font list to the groups, the tag lists and the information panel.
#pragma once

#include "foundation/cardinallist.h"

#include <QByteArray>

namespace app {

// Dragged fonts travel as this MIME type: their ids, 32-bit little-endian one after another.
inline constexpr const char* kFontIdsMimeType = "application/x-lettrix-font-ids";

QByteArray EncodeIds(const foundation::TCardinalList& aIds);
foundation::TCardinalList DecodeIds(const QByteArray& aBytes);

} // namespace app
