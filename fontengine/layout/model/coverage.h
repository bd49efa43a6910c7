// The in-memory form of an OpenType Coverage table: glyph ids in coverage order.
#pragma once

#include "fontengine/layout/model/rangelist.h"
#include "foundation/exceptions.h"
#include "foundation/stream.h"

namespace fontengine {

class TOpenTypeFeatureSet;

// Raised by the layout table readers on data they cannot take.
using TLayoutExceptionBase = foundation::Exception;
FOUNDATION_EXCEPTION(EOTLFTableReaderException, TLayoutExceptionBase);

// Coverage indices are 16-bit, so no table lists more glyphs than this.
constexpr int64_t cMaxCoverageGlyphs = 65536;

class TOpenTypeCoverageTable : public TGlyphIdList {
public:
    explicit TOpenTypeCoverageTable(TOpenTypeFeatureSet* aFeatureSet = nullptr) : fFeatureSet(aFeatureSet) {}

    void AddUnique(GlyphID aGlyphIndex);
    // Raises EOTLFTableReaderException on a format other than 1 and 2, and on a body that the
    // stream does not hold or that expands beyond cMaxCoverageGlyphs ids.
    void LoadFromStream(foundation::TStream& aStream);
    // A count-prefixed glyph array; with aStartWithSecondGlyph the count includes an implied first
    // glyph that is not stored.
    void LoadFromStreamFormat1(foundation::TStream& aStream, bool aStartWithSecondGlyph);
    // The shorter format; format 2 on a tie. Raises FontException for more than 65535 entries.
    void SaveToStream(foundation::TStream& aStream) const;
    void SaveToStreamFormat1(foundation::TStream& aStream) const;
    TOpenTypeFeatureSet* FeatureSet() const { return fFeatureSet; }

private:
    void LoadFormat2(foundation::TStream& aStream);
    TOpenTypeFeatureSet* fFeatureSet;
};

} // namespace fontengine
