#include "service/fontfiles/cmap.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

namespace service {

namespace {

using TCodeRanges = std::vector<std::pair<uint32_t, uint32_t>>;

// The codes the ranges map, each counted once however the ranges overlap, so that a damaged table
// cannot claim more characters than Unicode has.
uint32_t CodesOnce(TCodeRanges& aRanges, bool& aOverlapped) {
    std::sort(aRanges.begin(), aRanges.end());
    uint64_t count = 0, next = 0;
    aOverlapped = false;
    for (const auto& [first, last] : aRanges) {
        if (uint64_t(last) < next) {
            aOverlapped = true;
            continue;
        }
        if (first < next) aOverlapped = true;
        count += uint64_t(last) + 1 - std::max<uint64_t>(first, next);
        next = uint64_t(last) + 1;
    }
    return uint32_t(std::min<uint64_t>(count, 0x110000));
}

} // namespace

int TCmapPlatform::Add(uint16_t aEncodingID) {
    fItems.push_back(std::make_unique<TCmapEncoding>(this, aEncodingID));
    fIndex[aEncodingID] = int(fItems.size()) - 1;
    return int(fItems.size()) - 1;
}

int TCmapPlatform::IndexOf(uint16_t aEncodingID) const {
    auto it = fIndex.find(aEncodingID);
    return it == fIndex.end() ? -1 : it->second;
}

void TCmapPlatform::Delete(int aIndex) {
    fItems.erase(fItems.begin() + aIndex);
    fIndex.clear();
    for (size_t i = 0; i < fItems.size(); ++i)
        fIndex.emplace(fItems[i]->EncodingID(), int(i));
}

int TCmapPlatforms::Add(uint16_t aPlatform) {
    fItems.push_back(std::make_unique<TCmapPlatform>(aPlatform));
    fIndex[aPlatform] = int(fItems.size()) - 1;
    return int(fItems.size()) - 1;
}

int TCmapPlatforms::IndexOf(uint16_t aPlatform) const {
    auto it = fIndex.find(aPlatform);
    return it == fIndex.end() ? -1 : it->second;
}

TCmapEncoding* TSFNTCmapTable::GetSubTable(uint16_t aPlatformId, uint16_t aEncodingId) const {
    int p = fPlatforms.IndexOf(aPlatformId);
    if (p < 0) return nullptr;
    TCmapPlatform* platform = fPlatforms.Items(p);
    int e = platform->IndexOf(aEncodingId);
    return e < 0 ? nullptr : platform->Items(e);
}

bool TSFNTCmapTable::LoadFromStream(foundation::TByteReader& aStream, TFontFormatLoadFlags aFlags) {
    bool result = TSFNTTable::LoadFromStream(aStream, aFlags);
    uint16_t version = 0, numTables = 0;
    if (!aStream.CanRead(4)) fIntegrity->Error("Unable to read cmaptable header!");
    aStream.ReadU16(version);
    aStream.ReadU16(numTables);
    if (version != 0) fIntegrity->Error("Unknown cmap table version %d!", {version});
    if (!aStream.CanRead(size_t(numTables) * 8)) fIntegrity->Error("Unable to read cmap table records!");
    struct TCmapRecord {
        uint16_t platformID, encodingID;
        uint32_t offset;
    };
    std::vector<TCmapRecord> records(numTables);
    for (TCmapRecord& r : records) {
        aStream.ReadU16(r.platformID);
        aStream.ReadU16(r.encodingID);
        aStream.ReadU32(r.offset);
    }
    // Records may share a subtable: each offset is read once and its result reused, so that a
    // table's work stays proportional to its size.
    struct TSubtableResult {
        bool Kept;
        uint16_t Format;
        uint32_t CharCount;
        std::string_view TableData;
    };
    std::unordered_map<uint32_t, TSubtableResult> readAt;
    bool winSymbol = false, winUnicode = false;
    for (const TCmapRecord& r : records) {
        if (r.platformID == piWindows) {
            winSymbol = winSymbol || r.encodingID == 0;
            winUnicode = winUnicode || r.encodingID == 1;
        }
        int p = fPlatforms.IndexOf(r.platformID);
        if (p < 0) p = fPlatforms.Add(r.platformID);
        TCmapPlatform* platform = fPlatforms.Items(p);
        int e = platform->IndexOf(r.encodingID);
        if (e < 0)
            e = platform->Add(r.encodingID);
        else
            fIntegrity->Warning("Duplicate cmap subtable %d %d!", {r.platformID, r.encodingID});
        if (!aStream.Seek(r.offset))
            fIntegrity->Error("Subtable %d %d offset %d out of range",
                              {r.platformID, r.encodingID, r.offset});
        TCmapEncoding* encoding = platform->Items(e);
        auto known = readAt.find(r.offset);
        if (known != readAt.end()) {
            encoding->AddResult(known->second.Format, known->second.CharCount, known->second.TableData);
            if (!known->second.Kept) platform->Delete(e);
            continue;
        }
        const uint32_t before = encoding->CharCount();
        const bool kept = encoding->LoadFromStream(aStream, aFlags, *fIntegrity);
        readAt.emplace(r.offset, TSubtableResult{kept, encoding->Format(), encoding->CharCount() - before,
                                                 encoding->TableData()});
        if (!kept) platform->Delete(e);
    }
    if (winSymbol && winUnicode)
        fIntegrity->Warning("Cmap table contains both Microsoft Symbol and Unicode subtables");
    return result;
}

int TCmapEncoding::PlatformID() const {
    return fPlatForm->PlatformID();
}

foundation::TByteReader TCmapEncoding::TakeWindow(foundation::TByteReader& aStream, size_t aStart,
                                                  uint64_t aLength, TFontFormatLoadFlags aFlags,
                                                  TFontIntegrity& aIntegrity) {
    foundation::TByteReader window = aStream.Window(aStart, aLength > SIZE_MAX ? SIZE_MAX : size_t(aLength));
    if (aFlags & lfCharacterInformation) {
        if (window.Size() < aLength) aIntegrity.Error("cmap subtable length is not within the table");
        fTableData = std::string_view(reinterpret_cast<const char*>(window.Memory()), window.Size());
    }
    return window;
}

bool TCmapEncoding::LoadFromStream(foundation::TByteReader& aStream, TFontFormatLoadFlags aFlags,
                                   TFontIntegrity& aIntegrity) {
    const size_t start = aStream.Position();
    uint16_t format = 0;
    if (!aStream.ReadU16(format)) aIntegrity.Error("Unable to read cmap subtable header!");
    fFormat = format;
    aStream.Seek(start);
    switch (format) {
    case 0: {
        foundation::TByteReader s = aStream.Window(start, SIZE_MAX);
        return LoadFormat0(s, aFlags, aIntegrity);
    }
    case 2:
    case 4: {
        foundation::TByteReader head = aStream.Window(start, 4);
        uint16_t length = 0;
        head.Skip(2);
        if (!head.ReadU16(length)) aIntegrity.Error("Unable to read cmap subtable!");
        foundation::TByteReader window = TakeWindow(aStream, start, length, aFlags, aIntegrity);
        return format == 2 ? LoadFormat2(window, aFlags, aIntegrity)
                           : LoadFormat4(window, aFlags, aIntegrity);
    }
    case 12:
    case 13: {
        foundation::TByteReader s = aStream.Window(start, SIZE_MAX);
        return LoadFormat12(s, aFlags, aIntegrity);
    }
    default:
        return true;
    }
}

bool TCmapEncoding::LoadFormat0(foundation::TByteReader& aStream, TFontFormatLoadFlags aFlags,
                                TFontIntegrity& aIntegrity) {
    foundation::TByteReader head = aStream.Window(0, 4);
    uint16_t length = 0;
    head.Skip(2);
    if (!head.ReadU16(length)) aIntegrity.Error("Unable to read cmap subtable!");
    TakeWindow(aStream, 0, length, aFlags, aIntegrity);
    if (aFlags & lfCharacterCount) fCharCount = 256;
    return true;
}

bool TCmapEncoding::LoadFormat2(foundation::TByteReader& w, TFontFormatLoadFlags aFlags,
                                TFontIntegrity& aIntegrity) {
    if (!w.Seek(6)) aIntegrity.Error("Subtable %d %d offset %d out of range", {PlatformID(), fEncodingID, 6});
    uint16_t keys[256];
    for (int i = 0; i < 256; ++i)
        if (!w.ReadU16(keys[i])) aIntegrity.Error("Unable to read SubHeaderKey %d!", {i});
    bool zeroSeen = false;
    TCodeRanges ranges;
    for (int i = 0; i < 256; ++i) {
        const uint16_t k = keys[i];
        if (k == 0) {
            if (zeroSeen) continue;
            zeroSeen = true;
        }
        uint16_t firstCode = 0, entryCount = 0;
        if (!w.Seek(518u + k) || !w.ReadU16(firstCode)) aIntegrity.Error("Unable to read vFirstCode!");
        if (!w.ReadU16(entryCount)) aIntegrity.Error("Unable to read vEntryCount!");
        if (entryCount != 0 && (aFlags & lfCharacterCount)) {
            uint16_t c = uint16_t(firstCode + 256 * i);
            uint16_t last = uint16_t(c + entryCount - 1);
            // A range that wraps below its start maps nothing.
            if (last >= c) ranges.emplace_back(c, last);
        }
    }
    if (aFlags & lfCharacterCount) {
        bool overlapped = false;
        fCharCount += CodesOnce(ranges, overlapped);
        if (overlapped)
            aIntegrity.Warning("cmap subtable format 2 ranges overlap; each code is counted once");
    }
    return true;
}

bool TCmapEncoding::LoadFormat4(foundation::TByteReader& w, TFontFormatLoadFlags aFlags,
                                TFontIntegrity& aIntegrity) {
    const int platform = PlatformID();
    if (!w.Seek(6))
        aIntegrity.Error("Subtable %d %d offset to SegCountX2 %d out of range", {platform, fEncodingID, 6});
    uint16_t segCountX2 = 0, searchRange = 0, entrySelector = 0, rangeShift = 0;
    if (!w.ReadU16(segCountX2)) aIntegrity.Error("Unable to read SegCountX2!");
    if (segCountX2 % 2) aIntegrity.Warning("SegCountX2 is not even");
    const uint32_t segCount = segCountX2 / 2;
    if (segCountX2 < 4) aIntegrity.Warning("cmap subtable vNumberOfSegments too low %d ???", {segCount});
    if (!w.ReadU16(searchRange)) aIntegrity.Error("Unable to read SearchRange!");
    if (!w.ReadU16(entrySelector)) aIntegrity.Error("Unable to read EntrySelector!");
    if (!w.ReadU16(rangeShift)) aIntegrity.Error("Unable to read RangeShift!");
    TBinarySearchFields f = CalcBinarySearchFields(segCount, 2);
    if (f.SearchRange != searchRange)
        aIntegrity.Warning("offset cmap subtable searchRange not correct (found %d but should be %d)",
                           {searchRange, f.SearchRange});
    if (f.EntrySelector != entrySelector)
        aIntegrity.Warning("offset cmap subtable entrySelector not correct (found %d but should be %d)",
                           {entrySelector, f.EntrySelector});
    if (f.RangeShift != rangeShift)
        aIntegrity.Warning("offset cmap subtable rangeShift not correct (found %d but should be %d)",
                           {rangeShift, f.RangeShift});
    bool ascending = true;
    uint16_t previousEnd = 0;
    TCodeRanges ranges;
    for (uint32_t i = 0; i < segCount; ++i) {
        uint16_t endCode = 0, startCode = 0;
        if (!w.Seek(14 + 2 * i))
            aIntegrity.Error("Subtable %d %d offset to SegCountX2 %d out of range",
                             {platform, fEncodingID, 6});
        if (!w.ReadU16(endCode)) aIntegrity.Error("Unable to read EndCount!");
        if (!w.Seek(16 + 2 * segCount + 2 * i))
            aIntegrity.Error("Subtable %d %d offset to SegCountX2 %d out of range",
                             {platform, fEncodingID, 6});
        if (!w.ReadU16(startCode)) aIntegrity.Error("Unable to read StartCount!");
        // A segment whose end lies below its start maps nothing.
        if ((aFlags & lfCharacterCount) && i + 1 < segCount && endCode >= startCode)
            ranges.emplace_back(startCode, endCode);
        if (i > 0 && endCode < previousEnd) ascending = false;
        previousEnd = endCode;
    }
    if (aFlags & lfCharacterCount) {
        bool overlapped = false;
        fCharCount += CodesOnce(ranges, overlapped);
        if (overlapped && ascending)
            aIntegrity.Warning("cmap subtable format 4 segments overlap; each code is counted once");
    }
    if (!ascending) {
        aIntegrity.Warning("The endCode array is not in ascending order PlatID = %d, EncID = %d, Fmt = %d",
                           {platform, fEncodingID, 4});
        return false;
    }
    return true;
}

bool TCmapEncoding::LoadFormat12(foundation::TByteReader& s, TFontFormatLoadFlags aFlags,
                                 TFontIntegrity& aIntegrity) {
    const int platform = PlatformID();
    uint16_t reserved = 0;
    uint32_t length = 0, numGroups = 0;
    s.Skip(2);
    if (!s.ReadU16(reserved)) aIntegrity.Error("Unable to read cmap subtable!");
    if (reserved != 0) aIntegrity.Warning("cmap subtable reserved field is set!");
    if (!s.ReadU32(length)) aIntegrity.Error("Unable to read cmap subtable!");
    if (!s.Skip(4)) aIntegrity.Error("Subtable %d %d offset out of range", {platform, fEncodingID});
    if (!s.ReadU32(numGroups)) aIntegrity.Error("Unable to read vNumGroups!");
    const uint64_t expected = 16 + 12 * uint64_t(numGroups);
    if (length != expected)
        aIntegrity.Warning("cmap subtable length %d is invalid, expecting %d!",
                           {length, (unsigned long long)expected});
    foundation::TByteReader w = TakeWindow(s, 0, expected, aFlags, aIntegrity);
    if (!w.Seek(12))
        aIntegrity.Error("Subtable %d %d 12 offset %d out of range", {platform, fEncodingID, 12});
    if (!w.ReadU32(numGroups)) aIntegrity.Error("Unable to read vNumGroups!");
    TCodeRanges ranges;
    uint32_t beyond = 0, reversed = 0;
    for (uint32_t g = 0; g < numGroups; ++g) {
        uint32_t startCharCode = 0, endCharCode = 0;
        if (!w.ReadU32(startCharCode)) aIntegrity.Error("Unable to read vStartCharCode!");
        if (!w.ReadU32(endCharCode)) aIntegrity.Error("Unable to read vEndCharCode!");
        if (!w.Skip(4)) aIntegrity.Error("Subtable %d %d offset out of range", {platform, fEncodingID});
        if (endCharCode < startCharCode) {
            ++reversed;
            continue;
        }
        // Codes beyond Unicode map nothing: a group is cut at U+10FFFF, or dropped above it.
        if (endCharCode > 0x10FFFF) ++beyond;
        if (startCharCode > 0x10FFFF) continue;
        if (aFlags & lfCharacterCount)
            ranges.emplace_back(startCharCode, std::min<uint32_t>(endCharCode, 0x10FFFF));
    }
    if (beyond) aIntegrity.Warning("%d cmap groups reach beyond U+10FFFF; they are cut or dropped", {beyond});
    if (reversed) aIntegrity.Warning("%d cmap groups end before they start; they are dropped", {reversed});
    if (aFlags & lfCharacterCount) {
        bool overlapped = false;
        fCharCount += CodesOnce(ranges, overlapped);
        if (overlapped) aIntegrity.Warning("cmap groups overlap; each code is counted once");
    }
    return true;
}

} // namespace service
