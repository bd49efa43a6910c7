// The SVG glyph table: documents, each for a range of glyph ids, kept uncompressed in memory and
// written gzip-compressed.
#pragma once

#include "fontengine/base/tablebase.h"

#include <memory>
#include <vector>

namespace fontengine {

// Caps on what one font's SVG data may inflate to: one document, and all documents of the table.
// A document over either cap is skipped with a warning; the glyphs of its range get none.
constexpr int64_t cMaxSVGDocumentSize = 16 * 1024 * 1024;
constexpr int64_t cMaxSVGTableSize = 64 * 1024 * 1024;

class TSVGDocument {
public:
    uint16_t StartGlyphID = 0;
    uint16_t EndGlyphID = 0;
    TMemoryStream Document;
};

class TTableSVG : public TFontTable {
public:
    explicit TTableSVG(const TTag& aTableTag);
    FOUNDATION_CLASS(TTableSVG);
    // Versions other than 0 raise FontException.
    void LoadFromStream(TStream& aStream) override;
    void SaveToStream(TStream& aStream) const override;
    bool IsEmpty() const override { return SVGDocuments.empty(); }
    void Clear() { SVGDocuments.clear(); }
    // A document for one glyph whose root element's id names that glyph.
    void AddDocument(int32_t aGlyphIndex, const TMemoryStream& aColorSVGDocument);

    std::vector<std::unique_ptr<TSVGDocument>> SVGDocuments;

private:
    mutable uint16_t fVersion = 0;
};

// Inflates gzip-framed bytes into aOutput; false (aOutput emptied) when they are damaged or would
// grow beyond aLimit bytes.
bool GzipInflate(std::string_view aInput, int64_t aLimit, std::string& aOutput);
// Gzip framing at the given zlib level, the highest by default.
std::string GzipDeflate(std::string_view aInput, int aLevel = 9);

} // namespace fontengine
