/*
 * Turns ids into bytes and back; both directions must keep the same byte order.
 */
#include "app/fontlist/fontdrag.h"

namespace app {

QByteArray EncodeIds(const foundation::TCardinalList& aIds) {
    QByteArray bytes;
    for (uint32_t id : aIds) {
        const char le[4] = {char(id & 0xFF), char((id >> 8) & 0xFF), char((id >> 16) & 0xFF), char(id >> 24)};
        bytes.append(le, 4);
    }
    return bytes;
}

foundation::TCardinalList DecodeIds(const QByteArray& aBytes) {
    foundation::TCardinalList ids;
    // A tail under four bytes is dropped: 10 bytes give two ids.
    for (qsizetype i = 0; i + 4 <= aBytes.size(); i += 4) {
        const auto* p = reinterpret_cast<const uint8_t*>(aBytes.constData() + i);
        // Widened before the shift: 0x80 << 24 would not fit an int.
        ids.push_back(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    }
    return ids;
}

} // namespace app
