/*
 * Takes version, italic angle and pitch flag from the 32-byte post header; a shorter table leaves
 * them at their defaults.
 */
#include "service/fontfiles/post.h"

namespace service {

bool TSFNTPostTable::LoadFromStream(foundation::TByteReader& aStream, TFontFormatLoadFlags aFlags) {
    bool result = TSFNTTable::LoadFromStream(aStream, aFlags);
    if (!aStream.CanRead(32)) return result;
    uint32_t v;
    aStream.ReadU32(v);
    // The cast keeps the sign.
    fVersion.Value = int32_t(v);
    aStream.ReadU32(v);
    fItalicAngle.Value = int32_t(v);
    aStream.Skip(4); // underline position and thickness
    aStream.ReadU32(fIsFixedPitch);
    return result;
}

} // namespace service
