#include "fontengine/model/tables/tablepost.h"

#include "fontengine/base/ansicodepage.h"
#include "fontengine/base/warningcollector.h"
#include "fontengine/variations/varbasedatatypes.h"
#include "fontengine/variations/vardatatypes.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_map>

namespace fontengine {

namespace {
constexpr int cStandardNames = 258;
constexpr int cMaxCustomStrings = 65278;

std::string ToEntryName(const std::string& aText) {
    return Utf8ToAnsi(aText).substr(0, 255);
}

// MakeValidGlyphName's result in place: a name that is clean already, as most are, is taken as
// it is without a string made for it on the way.
void AssignValidGlyphName(std::string& aOut, std::string_view aName) {
    if (IsCleanGlyphName(aName))
        aOut.assign(aName);
    else
        aOut = MakeValidGlyphName(aName);
}

const std::unordered_map<std::string_view, int>& StandardIndexes() {
    static const auto* indexes = [] {
        auto* map = new std::unordered_map<std::string_view, int>;
        for (int i = cStandardNames - 1; i >= 0; --i)
            (*map)[MacGlyph(i).Name] = i;
        return map;
    }();
    return *indexes;
}
} // namespace

TTablePost::TTablePost(const TTag& aTableTag) : TFontTable(aTableTag) {
    CheckTag("post");
}

void TTablePost::LoadFromStream(TStream& aStream) {
    PostScriptNameEntries.clear();
    CheckLength(aStream, 32);
    fFormatType = ReadFixed(aStream);
    fItalicAngle = ReadFixed(aStream);
    fUnderlinePosition = ReadInt16BE(aStream);
    fUnderlineThickness = ReadInt16BE(aStream);
    fIsFixedPitch = ReadUInt32BE(aStream);
    for (int i = 0; i < 4; ++i)
        ReadUInt32BE(aStream);
    fMaxMemType42 = fMinMemType42 = fMaxMemType1 = fMinMemType1 = 0;

    const int major = fFormatType.Major, minor = fFormatType.Minor;
    if (major == 2 && minor == 0x5000) {
        TWarningCollector::AddFmt("Unsupported Post Space Saving Table FormatType %d.%d", {major, minor});
        fFormatType = {0, 2};
    } else if (minor != 0) {
        TWarningCollector::AddFmt("Unknown Post FormatType %d.%d", {major, minor});
        fFormatType = {0, 2};
    } else if (major == 1) {
        for (int i = 0; i < cStandardNames; ++i)
            PostScriptNameEntries.push_back({MacGlyph(i).Name});
        fFormatType = {0, 2};
    } else if (major == 2) {
        ReadFormat2Names(aStream);
    } else if (major == 4) {
        TWarningCollector::AddFmt("[Apple for use with QuickDraw GX] Unsupported Post FormatType %d.%d",
                                  {4, 0});
        fFormatType.Major = 2;
    } else if (major != 3) {
        TWarningCollector::AddFmt("Unknown Post FormatType %d.%d", {major, 0});
        fFormatType.Major = 2;
    }
}

void TTablePost::ReadFormat2Names(TStream& aStream) {
    const int count = ReadUInt16BE(aStream);
    if (count == 0) return;
    // The index array must be there; names that run past the end stay empty.
    if (!CheckLength(aStream, 2 * int64_t(count))) return;
    const TBigEndianBlock block(aStream, Remaining(aStream));
    size_t stringOffset = 2 * size_t(count);
    // Where each string lies, found as far as the indexes reach, and the entry that took it over:
    // strings are mostly used once, and a later user copies that entry's name.
    struct TStringAt {
        size_t At;
        size_t Length;
        int Taker;
    };
    std::vector<TStringAt> strings;
    // Most glyphs past the standard names have a string of their own: room for as many as the
    // table's bytes can hold, at most one a glyph, spares the moves of growing.
    strings.reserve(std::min(size_t(count), block.Size() - std::min(block.Size(), stringOffset)));
    int missing = 0;
    PostScriptNameEntries.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const int index = block.UInt16(2 * size_t(i));
        // Reserved above: the entries do not move while the names are read.
        TPostScriptNameEntry& entry = PostScriptNameEntries.emplace_back();
        if (index < cStandardNames) {
            entry.PostScriptGlyphName = MacGlyph(index).Name;
        } else if (index < 32768) {
            const size_t wanted = size_t(index - cStandardNames);
            while (strings.size() <= wanted && stringOffset < block.Size()) {
                const size_t length = block.Byte(stringOffset);
                strings.push_back({stringOffset + 1, length, -1});
                stringOffset += length + 1;
            }
            if (wanted >= strings.size()) {
                ++missing;
            } else if (TStringAt& string = strings[wanted]; string.Taker >= 0) {
                entry.PostScriptGlyphName = PostScriptNameEntries[size_t(string.Taker)].PostScriptGlyphName;
            } else {
                // The cleaning keeps only ASCII letters, digits, "." and "_" (and turns a space
                // into "_"), so the code-page bytes need no conversion on the way.
                AssignValidGlyphName(entry.PostScriptGlyphName, block.Bytes(string.At, string.Length));
                string.Taker = i;
            }
        }
    }
    if (missing) MarkUnreadable(foundation::Format("%d glyphs name strings past the end", {missing}));
}

void TTablePost::SaveToStream(TStream& aStream) const {
    fFormatType = PostScriptNameEntries.empty() ? TFixedRec{0, 3} : TFixedRec{0, 2};
    WriteFixed(aStream, fFormatType);
    WriteFixed(aStream, fItalicAngle);
    WriteInt16BE(aStream, fUnderlinePosition);
    WriteInt16BE(aStream, fUnderlineThickness);
    WriteUInt32BE(aStream, fIsFixedPitch);
    for (int i = 0; i < 4; ++i)
        WriteUInt32BE(aStream, 0);
    if (!PostScriptNameEntries.empty()) WriteFormat2Names(aStream);
}

void TTablePost::WriteFormat2Names(TStream& aStream) const {
    const int count = GetNumberOfEntries();
    WriteUInt16BE(aStream, uint32_t(count));
    std::vector<uint16_t> indexes;
    indexes.reserve(size_t(count));
    TMemoryStream strings;
    int written = 0;
    for (int i = 0; i < count; ++i) {
        const std::string& name = PostScriptNameEntries[size_t(i)].PostScriptGlyphName;
        auto standard = StandardIndexes().find(name);
        if (standard != StandardIndexes().end()) {
            indexes.push_back(uint16_t(standard->second));
        } else if (written < cMaxCustomStrings) {
            WriteByteCountedString(strings, name);
            indexes.push_back(uint16_t(cStandardNames + written++));
        } else {
            indexes.push_back(0);
        }
    }
    for (uint16_t index : indexes)
        WriteUInt16BE(aStream, index);
    if (strings.Size() > 0) aStream.WriteBuffer(strings.Memory(), strings.Size());
}

std::string TTablePost::GetPostScriptName(int aIndex) const {
    if (aIndex < 0 || size_t(aIndex) >= PostScriptNameEntries.size()) return {};
    const std::string& name = PostScriptNameEntries[size_t(aIndex)].PostScriptGlyphName;
    // The code page's bytes below 0x80 are ASCII, as UTF-8's are: nearly every name is already.
    if (std::all_of(name.begin(), name.end(), [](char c) { return uint8_t(c) < 0x80; })) return name;
    return AnsiToUtf8(name);
}

std::string_view TTablePost::PostScriptNameView(int aIndex, std::string& aConverted) const {
    if (aIndex < 0 || size_t(aIndex) >= PostScriptNameEntries.size()) return {};
    const std::string& name = PostScriptNameEntries[size_t(aIndex)].PostScriptGlyphName;
    if (std::all_of(name.begin(), name.end(), [](char c) { return uint8_t(c) < 0x80; })) return name;
    aConverted = AnsiToUtf8(name);
    return aConverted;
}

void TTablePost::SetPostScriptName(int aIndex, const std::string& aValue) {
    if (aIndex < 0 || size_t(aIndex) >= PostScriptNameEntries.size())
        RaiseFontExceptionFmt("SetPostScriptName Index %d, Value %s, while count is %d",
                              {aIndex, aValue, int(PostScriptNameEntries.size())});
    PostScriptNameEntries[size_t(aIndex)].PostScriptGlyphName = ToEntryName(aValue);
}

void TTablePost::AddPostScriptName(const std::string& aValue) {
    PostScriptNameEntries.push_back({ToEntryName(aValue)});
}

void TTablePost::GlobalMetricsImport(TMetricsExtended& aMetricsExtended) const {
    aMetricsExtended.fItalicAngle = FixedToDouble(fItalicAngle.Value());
}

void TTablePost::VariationMetricsImport(TVariationMetrics& aVariationMetrics) const {
    aVariationMetrics.f_unds = fUnderlineThickness;
    aVariationMetrics.f_undo = fUnderlinePosition;
}

void TTablePost::ExportData(const TVariationMetrics& aVariationMetrics,
                            const TMetricsExtended& aMetricsExtended, const TVarInstance& aVarInstance) {
    fItalicAngle = TFixedRec::FromValue(DoubleToFixed(aMetricsExtended.fItalicAngle));
    fIsFixedPitch = aVarInstance.fPanose[0] == 2 && aVarInstance.fPanose[3] == 9 ? 1 : 0;
    fUnderlineThickness = int16_t(aVariationMetrics.f_unds);
    fUnderlinePosition = int16_t(aVariationMetrics.f_undo);
}

} // namespace fontengine
