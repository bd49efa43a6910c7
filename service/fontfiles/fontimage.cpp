#include "service/fontfiles/fontimage.h"

#include "service/fontfiles/sfntfont.h"
#include "service/fontfiles/ttcollection.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace service {

namespace {

// Enough for every format test (the longest looks at the first 117 bytes) and for the directory of
// a font of a dozen tables.
constexpr uint32_t kFirstRead = 256;
constexpr uint32_t kSumChunk = 256 * 1024;

} // namespace

void TFontImage::Load(uint32_t aSize, const TRead& aRead, bool aWhole) {
    fSize = aSize;
    fFirstRead = 0;
    fChecksums.clear();
    // Large zeroed blocks come straight from fresh pages: those never written are never backed.
    fBytes.reset(static_cast<uint8_t*>(std::calloc(aSize ? aSize : 1, 1)), std::free);
    if (!fBytes) throw std::bad_alloc();
    Fill(aRead, {0, aWhole ? uint64_t(aSize) : std::min<uint64_t>(aSize, kFirstRead)});
    fFirstRead = aWhole ? aSize : std::min(aSize, kFirstRead);
    fFormat = TFontFormats::FindSuitableFormat(foundation::TByteReader(fBytes.get(), fSize));
    if (aWhole) return;

    std::vector<TRange> content;
    TWindows sums;
    bool sparse = true;
    uint64_t budget = 0;
    if (fFormat == &TTrueTypeFont::Class() || fFormat == &TOpenTypeFont::Class()) {
        AddDirectory(aRead, 0, false, budget, content, sums);
    } else if (fFormat == &TTrueTypeCollection::Class()) {
        // As the collection's reader: the member count, the members' offsets, each member's
        // directory in turn under the same record budget.
        const uint32_t count = U32At(8);
        const uint64_t offsetsEnd = 12 + uint64_t(count) * 4;
        if (count > 0 && count <= TTTCReader::kMaxFonts && offsetsEnd <= fSize) {
            Fill(aRead, {12, offsetsEnd});
            budget = TTTCReader::RecordBudget(fSize);
            for (uint32_t i = 0; i < count; ++i) {
                const uint32_t at = U32At(12 + uint64_t(i) * 4);
                if (at >= fSize || !AddDirectory(aRead, at, true, budget, content, sums)) break;
            }
        } else if (count > 0 && count <= TTTCReader::kMaxFonts) {
            // Members without offsets are read at offset 0: leave that to the whole file.
            sparse = false;
        }
    } else {
        sparse = false;
    }
    std::sort(sums.begin(), sums.end());
    sums.erase(std::unique(sums.begin(), sums.end()), sums.end());
    uint64_t summed = 0;
    for (const auto& [offset, length] : sums)
        summed += std::min<uint64_t>(length, fSize - offset);
    // Directories whose windows overlap over and over are cheaper summed in memory.
    if (!sparse || summed > 2 * uint64_t(fSize)) {
        Fill(aRead, {0, fSize});
        return;
    }
    std::sort(content.begin(), content.end(),
              [](const TRange& a, const TRange& b) { return a.From < b.From; });
    for (size_t i = 0; i < content.size();) {
        TRange merged = content[i];
        for (++i; i < content.size() && content[i].From <= merged.To; ++i)
            merged.To = std::max(merged.To, content[i].To);
        Fill(aRead, merged);
    }
    SumWindows(aRead, sums);
}

void TFontImage::Fill(const TRead& aRead, TRange aRange) {
    aRange.From = std::max<uint64_t>(aRange.From, fFirstRead);
    aRange.To = std::min<uint64_t>(aRange.To, fSize);
    if (aRange.From < aRange.To)
        aRead(uint32_t(aRange.From), fBytes.get() + aRange.From, uint32_t(aRange.To - aRange.From));
}

bool TFontImage::AddDirectory(const TRead& aRead, uint32_t aOffset, bool aCollection, uint64_t& aRecordBudget,
                              std::vector<TRange>& aContent, TWindows& aSums) {
    Fill(aRead, {aOffset, uint64_t(aOffset) + 12});
    if (uint64_t(aOffset) + 12 > fSize) return true;
    const uint16_t count = uint16_t(U32At(uint64_t(aOffset) + 4) >> 16);
    if (aCollection) {
        if (count > aRecordBudget) return false;
        aRecordBudget -= count;
    }
    const uint64_t records = uint64_t(aOffset) + 12;
    Fill(aRead, {records, records + uint64_t(count) * 16});
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t at = records + uint64_t(i) * 16;
        if (at + 16 > fSize) break;
        const uint32_t tag = U32At(at), offset = U32At(at + 8), length = U32At(at + 12);
        if (length == 0 || uint64_t(offset) + length > fSize) continue;
        // A collection's members skip the tags no class reads.
        if (aCollection && !TSFNTTables::IsRegistered(tag)) continue;
        const uint64_t padded = (uint64_t(length) + 3) & ~uint64_t(3);
        if (TSFNTTables::ReadsContent(tag))
            aContent.push_back({offset, std::min<uint64_t>(offset + padded, fSize)});
        else
            aSums.emplace_back(offset, padded);
    }
    return true;
}

void TFontImage::SumWindows(const TRead& aRead, TWindows& aSums) {
    std::unique_ptr<uint8_t[]> chunk;
    for (const auto& [offset, length] : aSums) {
        const uint64_t end = std::min<uint64_t>(uint64_t(offset) + length, fSize);
        if (!chunk) chunk.reset(new uint8_t[kSumChunk]);
        uint32_t sum = 0;
        // Chunks are whole words long, so their sums add up to the window's.
        for (uint64_t at = offset; at < end; at += kSumChunk) {
            const uint32_t count = uint32_t(std::min<uint64_t>(kSumChunk, end - at));
            aRead(uint32_t(at), chunk.get(), count);
            sum += SfntChecksum(chunk.get(), count);
        }
        fChecksums[{offset, length}] = sum;
    }
}

uint32_t TFontImage::U32At(uint64_t aOffset) const {
    uint32_t v = 0;
    foundation::TByteReader(fBytes.get(), fSize).Window(size_t(aOffset), 4).ReadU32(v);
    return v;
}

} // namespace service
