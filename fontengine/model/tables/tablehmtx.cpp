/*
 * Expands the packed horizontal metrics into one full entry per glyph, and packs them again on
 * saving. The stream starts with long records of advance and bearing; the glyphs after them have a
 * bearing only and share the last advance. Loading therefore depends on the glyph count and the
 * long-metric count being set beforehand. The editing methods work on the expanded list, and the
 * long-metric count is worked out anew when saving.
 */
#include "fontengine/model/tables/tablehmtx.h"

namespace fontengine {

TTableHmtx::TTableHmtx(const TTag& aTableTag) : TFontTable(aTableTag) {
    CheckTag("hmtx");
}

void TTableHmtx::LoadFromStream(TStream& aStream) {
    HmtxMetricsList.clear();
    if (FnumberOfHMetrics == 0 && fNumGlyphs > 0)
        RaiseFontException("hmtx numberOfHMetrics is zero while numGlyphs>0 !!");
    if (fNumGlyphs == 0) return;
    // A long count above the glyph count is cut down, so no record is read for a glyph that does
    // not exist.
    const int longCount = std::min<int>(FnumberOfHMetrics, fNumGlyphs);
    const int64_t needed = 4 * int64_t(longCount) + 2 * (fNumGlyphs - longCount);
    // What is missing reads as zero; the table says it is unreadable.
    CheckLength(aStream, needed);
    const TBigEndianBlock block(aStream, needed);
    HmtxMetricsList.resize(fNumGlyphs);
    uint16_t advance = 0;
    for (int i = 0; i < fNumGlyphs; ++i) {
        THmtxMetrics& m = HmtxMetricsList[size_t(i)];
        if (i < longCount) {
            advance = block.UInt16(4 * size_t(i));
            m.leftSideBearing = block.Int16(4 * size_t(i) + 2);
        } else {
            // Short form of 4 * long + 2 * (i - long). With 3 long metrics, glyph 3 has its
            // bearing at byte 12 and glyph 4 at byte 14.
            m.leftSideBearing = block.Int16(2 * size_t(FnumberOfHMetrics) + 2 * size_t(i));
        }
        m.advanceWidth = advance;
    }
}

void TTableHmtx::SaveToStream(TStream& aStream) const {
    const uint16_t count = LongMetricCount(HmtxMetricsList, &THmtxMetrics::advanceWidth);
    // Changes the member inside a const method, so a header that repeats the count must take it
    // after this. Advances 500, 600, 600, 600 give 2 long metrics and 12 bytes.
    FnumberOfHMetrics = count;
    TBigEndianWriter out(2 * (HmtxMetricsList.size() + count));
    for (size_t i = 0; i < HmtxMetricsList.size(); ++i) {
        if (i < count) out.UInt16(HmtxMetricsList[i].advanceWidth);
        out.Int16(HmtxMetricsList[i].leftSideBearing);
    }
    out.WriteTo(aStream);
}

// Bounds check shared by the accessors; the operation name becomes the text of the exception.
const THmtxMetrics& TTableHmtx::Entry(int aIndex, const char* aOperation) const {
    if (aIndex < 0 || aIndex >= Count()) RaiseFontException(aOperation);
    return HmtxMetricsList[size_t(aIndex)];
}

uint16_t TTableHmtx::GetHorizontalMetricsWidth(int aIndex) const {
    return Entry(aIndex, "GetHorizontalMetricsWidth").advanceWidth;
}

int16_t TTableHmtx::GetHorizontalMetricsLeftSide(int aIndex) const {
    return Entry(aIndex, "GetHorizontalMetricsLeftSide").leftSideBearing;
}

void TTableHmtx::SetHorizontalMetricsWidth(int aIndex, int32_t aValue) {
    // Negative widths are stored as 0, since the field is unsigned.
    const_cast<THmtxMetrics&>(Entry(aIndex, "SetHorizontalMetricsWidth")).advanceWidth =
        uint16_t(aValue < 0 ? 0 : aValue);
}

void TTableHmtx::SetHorizontalMetricsLeftSide(int aIndex, int32_t aValue) {
    const_cast<THmtxMetrics&>(Entry(aIndex, "SetHorizontalMetricsLeftSide")).leftSideBearing =
        int16_t(aValue);
}

void TTableHmtx::Insert(int aGlyphIndex) {
    // An index equal to Count() is allowed and appends. The new entry has zero width and bearing.
    if (aGlyphIndex < 0 || aGlyphIndex > Count()) RaiseFontException("Insert");
    HmtxMetricsList.insert(HmtxMetricsList.begin() + aGlyphIndex, THmtxMetrics{});
    ++fNumGlyphs;
}

void TTableHmtx::Delete(int aGlyphIndex) {
    Entry(aGlyphIndex, "Delete");
    HmtxMetricsList.erase(HmtxMetricsList.begin() + aGlyphIndex);
    --fNumGlyphs;
}

void TTableHmtx::Swap(int aIndex1, int aIndex2) {
    Entry(aIndex1, "Swap");
    Entry(aIndex2, "Swap");
    std::swap(HmtxMetricsList[size_t(aIndex1)], HmtxMetricsList[size_t(aIndex2)]);
}

// Glyphs of zero width count here but not in the version 3 average: widths 0, 500 and 700 give 400
// here and 600 there.
int32_t TTableHmtx::CalculatedAvgCharWidthVersion012() const {
    if (HmtxMetricsList.empty()) return 0;
    int64_t sum = 0;
    for (const auto& m : HmtxMetricsList)
        sum += m.advanceWidth;
    return int32_t(sum / int64_t(HmtxMetricsList.size()));
}

int32_t TTableHmtx::CalculatedAvgCharWidthVersion3() const {
    int64_t sum = 0, count = 0;
    for (const auto& m : HmtxMetricsList)
        if (m.advanceWidth != 0) sum += m.advanceWidth, ++count;
    return count ? int32_t(sum / count) : 0;
}

} // namespace fontengine
