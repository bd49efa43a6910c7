// Writes GDEF from a font and its feature set: glyph classes, ligature carets, mark attachment
// classes, mark glyph sets and the item variation store. GSUB and GPOS add to the attach and filter
// class lists while they are written, so GDEF is written after them.
#pragma once

#include "fontengine/layout/model/featureset.h"

namespace fontengine {

class TOTClassDef;

class TGDEFOpenTypeFeatureSetWriter : public foundation::TObjectEx {
public:
    FOUNDATION_CLASS(TGDEFOpenTypeFeatureSetWriter);
    explicit TGDEFOpenTypeFeatureSetWriter(TOpenTypeFeatureSet* aFeatureSet) : fFeatureSet(aFeatureSet) {}

    void SaveToStream(TStream& aStream);

private:
    void SetGlyphClass(TOTClassDef& aClassDef, int aGlyphId, int aClass);
    bool WriteGlyphClassDef(TStream& aStream);
    void BuildLigCaretList(foundation::TMemoryStream& aStream);
    void WriteMarkAttachClassDef(TStream& aStream);
    void WriteMarkGlyphSetsDef(TStream& aStream);

    TOpenTypeFeatureSet* fFeatureSet;
    int64_t fStartPos = 0;
};

} // namespace fontengine
