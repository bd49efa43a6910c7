// The GDEF table reader: glyph types, the item variation store, ligature carets (as base anchors
// of the class "caret", one per caret, per master for variable carets), mark attachment classes
// (after the placeholder class 0) and mark glyph sets. It runs before the GSUB and GPOS readers,
// whose lookup flags name these classes by number.
#pragma once

#include "fontengine/layout/model/featureset.h"
#include "foundation/bytereader.h"

#include <string>

namespace fontengine {

class TGDEFOpenTypeFeatureSetReader : public foundation::TObjectEx {
public:
    FOUNDATION_CLASS(TGDEFOpenTypeFeatureSetReader, EOTLFTableReaderException);
    explicit TGDEFOpenTypeFeatureSetReader(TOpenTypeFeatureSet* aFeatureSet) : fFeatureSet(aFeatureSet) {}

    // The table from the stream's position, aLength bytes or to the end.
    void LoadFromStream(foundation::TStream& aStream, int64_t aLength = -1);
    void LoadFromBytes(std::string aBytes);

private:
    void ReadGlyphClassDef(int64_t aAt);
    void ReadItemVariationStore(int64_t aAt);
    void ReadLigCaretList(int64_t aAt);
    void ReadLigGlyph(int64_t aAt, TGlyphContainer& aGlyph);
    void ReadMarkAttachClassDef(int64_t aAt);
    void ReadMarkGlyphSetsDef(int64_t aAt);
    // The table through the one bounded reader: a field past the end reads as zero.
    foundation::TByteReader Bytes() const { return foundation::TByteReader(fBytes); }
    // A 32-bit field as its two halves, each zero past the end, as the GDEF offsets have always read.
    uint32_t U32(int64_t aAt) const { return uint32_t(Bytes().U16At(aAt)) << 16 | Bytes().U16At(aAt + 2); }
    // Raises EOTLFTableReaderException when aCount records of aSize bytes at aAt are not all there.
    void Require(int64_t aAt, int64_t aCount, int64_t aSize) const;
    foundation::TMemoryStream& StreamAt(int64_t aAt);

    TOpenTypeFeatureSet* fFeatureSet;
    foundation::TMemoryStream fStream;
    std::string fBytes;
};

} // namespace fontengine
