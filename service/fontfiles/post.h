// The PostScript table: italic angle and fixed pitch.
#pragma once

#include "service/fontfiles/tables.h"

namespace service {

// Holds three fields of the table; its glyph names are not read.
class TSFNTPostTable : public TSFNTTable {
public:
    static constexpr uint32_t Signature = MakeSfntTag("post");
    using TSFNTTable::TSFNTTable;
    uint32_t GetSignature() const override { return Signature; }
    bool LoadFromStream(foundation::TByteReader& aStream, TFontFormatLoadFlags aFlags) override;

    Fixed Version() const { return fVersion; }
    Fixed ItalicAngle() const { return fItalicAngle; }
    // The raw number from the file: 0 for proportional, nonzero for fixed pitch.
    uint32_t IsFixedPitch() const { return fIsFixedPitch; }

private:
    // 16.16 fixed point: an angle of -12 degrees has the Value -786432.
    Fixed fVersion, fItalicAngle;
    uint32_t fIsFixedPitch = 0;
};

} // namespace service
