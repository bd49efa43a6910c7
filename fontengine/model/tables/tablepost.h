// The PostScript table (post): italic angle, underline, fixed pitch and, for format 2, one glyph
// name per glyph.
#pragma once

#include "fontengine/base/tablebase.h"

#include <string_view>
#include <vector>

namespace fontengine {

class TVariationMetrics;
class TMetricsExtended;
class TVarInstance;

// Names are held in the system code page (one byte a character), at most 255 of them.
struct TPostScriptNameEntry {
    std::string PostScriptGlyphName;
};

class TTablePost : public TFontTable {
public:
    explicit TTablePost(const TTag& aTableTag);
    FOUNDATION_CLASS(TTablePost);
    void LoadFromStream(TStream& aStream) override;
    // Format 2.0 with names when there are entries, else 3.0.
    void SaveToStream(TStream& aStream) const override;

    // UTF-8 text of an entry; empty beyond the entries.
    std::string GetPostScriptName(int aIndex) const;
    // The same text without a copy where the entry is ASCII already; otherwise converted into
    // aConverted, which the view then shows.
    std::string_view PostScriptNameView(int aIndex, std::string& aConverted) const;
    void SetPostScriptName(int aIndex, const std::string& aValue);
    void AddPostScriptName(const std::string& aValue);
    uint16_t GetNumberOfEntries() const { return uint16_t(PostScriptNameEntries.size()); }
    void GlobalMetricsImport(TMetricsExtended& aMetricsExtended) const;
    void VariationMetricsImport(TVariationMetrics& aVariationMetrics) const;
    void ExportData(const TVariationMetrics& aVariationMetrics, const TMetricsExtended& aMetricsExtended,
                    const TVarInstance& aVarInstance);

    std::vector<TPostScriptNameEntry> PostScriptNameEntries;
    mutable TFixedRec fFormatType{0, 3};
    TFixedRec fItalicAngle;
    int16_t fUnderlinePosition = -217;
    int16_t fUnderlineThickness = 150;
    uint32_t fIsFixedPitch = 0;
    uint32_t fMaxMemType42 = 0, fMinMemType42 = 0, fMaxMemType1 = 0, fMinMemType1 = 0;

private:
    void ReadFormat2Names(TStream& aStream);
    void WriteFormat2Names(TStream& aStream) const;
};

} // namespace fontengine
