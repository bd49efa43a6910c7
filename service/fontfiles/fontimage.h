// A font file's bytes at their own offsets, of which only those its reader looks at are read: the
// first bytes, the table directories and the tables whose classes read their content. A table read
// only for its size and checksum (outlines, glyph locations, signatures, tags no class reads) is
// summed as it streams past and left out, so that a 25 MB collection costs the two or three MB of
// its names, character maps and layout tables. The parts never read stay unbacked pages of one
// zeroed allocation. A file of another format, or one whose directories ask for more summing than
// the file is long, is read whole.
#pragma once

#include "service/fontfiles/fontformats.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace service {

class TFontImage {
public:
    // Reads aCount bytes of the file from aOffset into aBuffer, or raises.
    using TRead = std::function<void(uint32_t aOffset, void* aBuffer, uint32_t aCount)>;

    // aWhole reads every byte: the second file of a pair, or a file whose bytes are wanted.
    void Load(uint32_t aSize, const TRead& aRead, bool aWhole = false);

    std::shared_ptr<const uint8_t> Bytes() const { return fBytes; }
    uint32_t Size() const { return fSize; }
    // The format that recognises the file's first bytes, or nullptr.
    const TFontFormatClass* Format() const { return fFormat; }
    const TKnownChecksums& Checksums() const { return fChecksums; }

private:
    struct TRange {
        uint64_t From, To;
    };
    using TWindows = std::vector<std::pair<uint32_t, uint64_t>>; // offset, padded length
    // Reads the part of the range that the first read did not cover.
    void Fill(const TRead& aRead, TRange aRange);
    // Reads the directory at aOffset and lists its tables' windows: content to read, or windows to
    // sum. False when a collection's directories would read more records than its reader allows.
    bool AddDirectory(const TRead& aRead, uint32_t aOffset, bool aCollection, uint64_t& aRecordBudget,
                      std::vector<TRange>& aContent, TWindows& aSums);
    void SumWindows(const TRead& aRead, TWindows& aSums);
    uint32_t U32At(uint64_t aOffset) const;

    std::shared_ptr<uint8_t> fBytes;
    uint32_t fSize = 0;
    uint32_t fFirstRead = 0; // the length read first, from offset 0
    const TFontFormatClass* fFormat = nullptr;
    TKnownChecksums fChecksums;
};

} // namespace service
