// Random contours for the boolean operations and the knife, read from fuzz bytes: the first byte
// picks the operation, then 5 bytes per point (x and y as little-endian int16, a flag byte: bit 0
// on-curve, bit 1 ends the contour, bit 2 cubic contour). The run must end in a result or an
// exception of the engine, never a hang or a fault.
#pragma once

#include "fontengine/geometry/contoursmsi.h"

#include <cstddef>
#include <cstdint>

namespace fontengine {

inline void RunContoursMSIFuzzInput(const uint8_t* aData, size_t aSize) {
    if (aSize < 1) return;
    const uint8_t selector = aData[0];
    TOutlineContours source;
    auto contour = std::make_unique<TContour>(bcQuadraticTTF);
    for (size_t i = 1; i + 5 <= aSize && source.Count() < 16; i += 5) {
        const auto x = int16_t(aData[i] | (aData[i + 1] << 8));
        const auto y = int16_t(aData[i + 2] | (aData[i + 3] << 8));
        const uint8_t flags = aData[i + 4];
        if (contour->Count() == 0 && (flags & 4)) contour = std::make_unique<TContour>(bcCubicCFF);
        contour->AddNewPointDouble(x, y, flags & 1);
        if (flags & 2 || contour->Count() >= 64) {
            source.Add(std::move(contour));
            contour = std::make_unique<TContour>(bcQuadraticTTF);
        }
    }
    if (contour->Count() > 0) source.Add(std::move(contour));
    // A small work budget keeps every run short; what it cuts off ends in the time-out error.
    TMSIClock clock({}, 5'000'000);
    TContourMSIManager manager(0, &clock);
    try {
        if (selector < 192)
            manager.OverlapAdd(source, TMSIOperation(selector % 3));
        else if (source.Count() > 0)
            manager.CutThroughContour(source.Get(0),
                                      {{-100, double(selector) * 3}, {1100, 700 - double(selector)}});
    } catch (const EContoursMSIException&) {
    } catch (const EContourException&) {
    }
}

} // namespace fontengine
