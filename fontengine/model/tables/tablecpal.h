// The colour palette table (CPAL): palettes as runs of colour records.
#pragma once

#include "fontengine/base/tablebase.h"

#include <vector>

namespace fontengine {

struct TCPALColor {
    TAlphaColor Color = 0;
};

struct TCPALPalette {
    int32_t FirstColorIndex = 0;
};

class TTableCPAL : public TFontTable {
public:
    explicit TTableCPAL(const TTag& aTableTag);
    FOUNDATION_CLASS(TTableCPAL);
    // Versions other than 0 and 1 raise FontException; version 1 is read as far as version 0 goes.
    void LoadFromStream(TStream& aStream) override;
    // Only version 0 is written.
    void SaveToStream(TStream& aStream) const override;
    bool IsEmpty() const override { return false; }
    void Clear();
    uint16_t Version() const { return FVersion; }

    uint16_t NumPaletteEntries = 0;
    std::vector<TCPALPalette> Palettes;
    std::vector<TCPALColor> Colors;

private:
    uint16_t FVersion = 0;
};

} // namespace fontengine
