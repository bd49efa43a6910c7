#include "app/preview/lightfont.h"

#include "foundation/bytereader.h"
#include "foundation/streamguard.h"
#include "foundation/strings.h"
#include "platform/codepage.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <tuple>

namespace app {

using foundation::TMemoryStream;
using foundation::TStream;

namespace {

constexpr int64_t kCopyBlock = 1 << 20;

void CopyBlocks(TStream& aTarget, TStream& aSource, int64_t aCount) {
    std::vector<uint8_t> buffer(size_t(std::min(aCount, kCopyBlock)));
    while (aCount > 0) {
        int64_t part = std::min(aCount, kCopyBlock);
        aSource.ReadBuffer(buffer.data(), part);
        aTarget.WriteBuffer(buffer.data(), part);
        aCount -= part;
    }
}

// The next aCount bytes of the stream as a bounded window; the window ends where the stream does,
// so a field the stream does not hold reads as zero.
template <size_t N> foundation::TByteReader ReadWindow(TStream& aStream, uint8_t (&aBuffer)[N]) {
    const int64_t got = aStream.Read(aBuffer, int64_t(N));
    return foundation::TByteReader(aBuffer, got > 0 ? size_t(got) : 0);
}

// A 32-bit field as its two 16-bit halves, each zero where the stream ended.
uint32_t LongAt(const foundation::TByteReader& aBytes, size_t aAt) {
    return uint32_t(aBytes.U16At(aAt)) << 16 | aBytes.U16At(aAt + 2);
}

void WriteZeros(TStream& aStream, int64_t aCount) {
    static const char zeros[4] = {};
    if (aCount > 0) aStream.WriteBuffer(zeros, aCount);
}

int64_t PadTo4(int64_t aValue) {
    return (aValue + 3) & ~int64_t(3);
}

// The system's 8-bit code page, one byte per UTF-16 unit; what it cannot hold becomes "?".
std::string ToAnsi(const std::u16string& aText) {
    std::string result;
    result.reserve(aText.size());
    for (char16_t unit : aText) {
        std::optional<std::string> bytes;
        if (unit < 0xD800 || unit > 0xDFFF)
            bytes = platform::Utf8ToCodePage(foundation::Utf16ToUtf8(std::u16string(1, unit)),
                                             platform::kSystemCodePage);
        result += (bytes && bytes->size() == 1) ? (*bytes)[0] : '?';
    }
    return result;
}

} // namespace

void WriteWordBE(TStream& aStream, uint16_t aValue) {
    uint8_t bytes[2] = {uint8_t(aValue >> 8), uint8_t(aValue)};
    aStream.WriteBuffer(bytes, 2);
}

void WriteLongBE(TStream& aStream, uint32_t aValue) {
    uint8_t bytes[4] = {uint8_t(aValue >> 24), uint8_t(aValue >> 16), uint8_t(aValue >> 8), uint8_t(aValue)};
    aStream.WriteBuffer(bytes, 4);
}

void WriteUTF16BE(TStream& aStream, const std::u16string& aText) {
    for (char16_t unit : aText)
        WriteWordBE(aStream, uint16_t(unit));
}

void WriteAnsiBytes(TStream& aStream, const std::string& aBytes) {
    aStream.WriteBytes(aBytes);
}

uint32_t CalcStreamChecksum(TStream& aStream, int64_t aPosition, int64_t aLength) {
    aStream.SetPosition(aPosition);
    uint32_t sum = 0;
    std::vector<uint8_t> buffer;
    for (int64_t words = aLength / 4; words > 0;) {
        int64_t part = std::min<int64_t>(words, kCopyBlock / 4);
        buffer.resize(size_t(part * 4));
        aStream.ReadBuffer(buffer.data(), part * 4);
        for (size_t i = 0; i < buffer.size(); i += 4)
            sum += (uint32_t(buffer[i]) << 24) | (uint32_t(buffer[i + 1]) << 16) |
                   (uint32_t(buffer[i + 2]) << 8) | buffer[i + 3];
        words -= part;
    }
    return sum;
}

// --- table list ---

TTrueTypeTableInfo::TTrueTypeTableInfo(TTrueTypeTableInfoList& aList)
    : Id(aList.NextId()), Stream(std::make_unique<TMemoryStream>()) {
    aList.fItems.emplace_back(this);
}

bool TTrueTypeTableInfoList::TruncTable(const std::string& aTag) {
    TTrueTypeTableInfo* table = Find(aTag);
    if (!table) return false;
    table->Stream->Clear();
    WriteWordBE(*table->Stream, 0);
    table->Entry.Length = 2;
    return true;
}

TTrueTypeTableInfo* TTrueTypeTableInfoList::Find(const std::string& aTag) const {
    std::string tag = (aTag + "    ").substr(0, 4);
    for (auto it = fItems.rbegin(); it != fItems.rend(); ++it)
        if (std::memcmp((*it)->Entry.Tag, tag.data(), 4) == 0) return it->get();
    return nullptr;
}

void TTrueTypeTableInfoList::SortByIndex() {
    std::stable_sort(fItems.begin(), fItems.end(),
                     [](const auto& a, const auto& b) { return a->Id < b->Id; });
}

void TTrueTypeTableInfoList::SortByOffset() {
    std::stable_sort(fItems.begin(), fItems.end(),
                     [](const auto& a, const auto& b) { return a->Entry.Offset < b->Entry.Offset; });
}

// --- naming classes ---

void TNameLanguageList::SetNameString(uint16_t aNameID, const std::u16string& aNameString) {
    for (auto& field : fItems)
        if (field->NameID == aNameID) {
            field->NameString = aNameString;
            return;
        }
    fItems.push_back(std::make_unique<TNameField>(TNameField{aNameID, aNameString}));
}

TNameLanguageList* TNamePlatformList::GetNameLanguageList(uint16_t aLanguageID) const {
    for (auto it = fItems.rbegin(); it != fItems.rend(); ++it)
        if ((*it)->LanguageID == aLanguageID) return it->get();
    return nullptr;
}

void TNamePlatformList::SetNameStringEx(uint16_t aLanguageID, uint16_t aNameID,
                                        const std::u16string& aNameString) {
    TNameLanguageList* list = GetNameLanguageList(aLanguageID);
    if (!list) list = fItems.emplace_back(std::make_unique<TNameLanguageList>(aLanguageID)).get();
    list->SetNameString(aNameID, aNameString);
}

TNamePlatformList* TNameList::GetNamePlatformList(uint16_t aPlatformID, uint16_t aEncodingID) const {
    for (auto it = fItems.rbegin(); it != fItems.rend(); ++it)
        if ((*it)->PlatformID == aPlatformID && (*it)->PlatformSpecificEncodingID == aEncodingID)
            return it->get();
    return nullptr;
}

TNamePlatformList& TNameList::AddPlatformList(uint16_t aPlatformID, uint16_t aEncodingID) {
    return *fItems.emplace_back(std::make_unique<TNamePlatformList>(aPlatformID, aEncodingID));
}

void TNameList::SetNameString(uint16_t aPlatformID, uint16_t aEncodingID, uint16_t aLanguageID,
                              uint16_t aNameID, const std::u16string& aNameString) {
    TNamePlatformList* list = GetNamePlatformList(aPlatformID, aEncodingID);
    if (!list) list = &AddPlatformList(aPlatformID, aEncodingID);
    list->SetNameStringEx(aLanguageID, aNameID, aNameString);
}

TExtendedNameField::TExtendedNameField(uint16_t aPlatformID, uint16_t aEncodingID, uint16_t aLanguageID,
                                       uint16_t aNameID, const std::u16string& aNameString)
    : PlatformSpecificEncodingID(aEncodingID), LanguageID(aLanguageID), NameID(aNameID),
      FNameString(aNameString), FPlatformID(aPlatformID) {
    UpdateStringLength();
}

void TExtendedNameField::SetNameString(const std::u16string& aValue) {
    FNameString = aValue;
    UpdateStringLength();
}

void TExtendedNameField::SetPlatformID(uint16_t aValue) {
    FPlatformID = aValue;
    UpdateStringLength();
}

void TExtendedNameField::UpdateStringLength() {
    StringLength = uint16_t(FNameString.size() * size_t(CharWidth()));
}

uint16_t TExtendedNameField::GetEmbeddedFieldStringOffset() const {
    uint16_t inner = uint16_t(EmbeddedOffset * CharWidth());
    if (!EmbeddedField) return StringOffset;
    // A container is never embedded in anything that follows it, so the chain ends.
    return uint16_t(inner + EmbeddedField->GetEmbeddedFieldStringOffset());
}

TExtendedNameFieldList::TExtendedNameFieldList(const TNameList& aNameList) {
    for (int p = 0; p < aNameList.Count(); ++p) {
        const TNamePlatformList& platform = aNameList.Get(p);
        for (int l = 0; l < platform.Count(); ++l) {
            const TNameLanguageList& language = platform.Get(l);
            for (int n = 0; n < language.Count(); ++n)
                AddExtendedNameField(platform.PlatformID, platform.PlatformSpecificEncodingID,
                                     language.LanguageID, language.Get(n).NameID, language.Get(n).NameString);
        }
    }
}

void TExtendedNameFieldList::AddExtendedNameField(uint16_t aPlatformID, uint16_t aEncodingID,
                                                  uint16_t aLanguageID, uint16_t aNameID,
                                                  const std::u16string& aNameString) {
    fItems.push_back(
        std::make_unique<TExtendedNameField>(aPlatformID, aEncodingID, aLanguageID, aNameID, aNameString));
}

void TExtendedNameFieldList::CalculateOffsets(bool aCompressed) {
    if (aCompressed) {
        std::stable_sort(fItems.begin(), fItems.end(),
                         [](const auto& a, const auto& b) { return a->StringLength > b->StringLength; });
        for (size_t i = 0; i < fItems.size(); ++i)
            for (size_t j = i + 1; j < fItems.size(); ++j) {
                TExtendedNameField& outer = *fItems[i];
                TExtendedNameField& inner = *fItems[j];
                if (inner.EmbeddedField || inner.CharWidth() != outer.CharWidth() ||
                    inner.NameString().empty())
                    continue;
                size_t at = outer.NameString().find(inner.NameString());
                if (at == std::u16string::npos) continue;
                inner.EmbeddedField = &outer;
                inner.EmbeddedOffset = uint16_t(at);
            }
    }
    std::stable_sort(fItems.begin(), fItems.end(), [](const auto& a, const auto& b) {
        return std::tuple(a->PlatformID(), a->PlatformSpecificEncodingID, a->LanguageID, a->NameID) <
               std::tuple(b->PlatformID(), b->PlatformSpecificEncodingID, b->LanguageID, b->NameID);
    });
    uint16_t offset = 0;
    for (auto& field : fItems)
        if (!field->EmbeddedField) {
            field->StringOffset = offset;
            offset = uint16_t(offset + field->StringLength);
        }
}

void TTableName::LoadFromStream(TStream& aStream) {
    foundation::TStreamGuard guard(aStream);
    int64_t start = guard.Position();
    uint8_t header[6];
    const uint16_t count = ReadWindow(guard, header).U16At(2); // after the format; the storage offset follows
    for (int i = 0; i < count; ++i) {
        guard.SetPosition(start + 6 + 12 * i);
        uint8_t ids[4];
        guard.ReadBuffer(ids, 4);
        uint16_t platform = uint16_t((ids[0] << 8) | ids[1]);
        uint16_t encoding = uint16_t((ids[2] << 8) | ids[3]);
        if (!NameList.GetNamePlatformList(platform, encoding)) NameList.AddPlatformList(platform, encoding);
    }
}

void TTableName::SaveToStream(TStream& aStreamData) const {
    TExtendedNameFieldList fields(NameList);
    fields.CalculateOffsets(true);
    int64_t p = aStreamData.Position();
    int n = fields.GetCount();
    int64_t storage = p + 6 + 12 * int64_t(n);
    WriteWordBE(aStreamData, 0);
    WriteWordBE(aStreamData, uint16_t(n));
    WriteWordBE(aStreamData, uint16_t(6 + 12 * n));
    uint16_t running = 0;
    int64_t end = storage;
    for (int i = 0; i < n; ++i) {
        TExtendedNameField& field = fields.Get(i);
        uint16_t offset = running;
        if (field.EmbeddedField) {
            offset = field.GetEmbeddedFieldStringOffset();
        } else {
            aStreamData.SetPosition(storage + offset);
            if (field.CharWidth() == 2)
                WriteUTF16BE(aStreamData, field.NameString());
            else
                WriteAnsiBytes(aStreamData, ToAnsi(field.NameString()));
            running = uint16_t(running + field.StringLength);
            end = std::max(end, aStreamData.Position());
        }
        aStreamData.SetPosition(p + 6 + 12 * int64_t(i));
        WriteWordBE(aStreamData, field.PlatformID());
        WriteWordBE(aStreamData, field.PlatformSpecificEncodingID);
        WriteWordBE(aStreamData, field.LanguageID);
        WriteWordBE(aStreamData, field.NameID);
        WriteWordBE(aStreamData, field.StringLength);
        WriteWordBE(aStreamData, offset);
    }
    aStreamData.SetPosition(end);
}

// --- the font ---

bool TSimpleTrueTypeFont::LoadFromStream(TStream& aStream) {
    if (aStream.Size() < 12) Raise("Not a valid TrueTypeFont");
    fSize = aStream.Size();
    foundation::TStreamGuard guard(aStream);
    uint8_t headerBytes[12];
    const foundation::TByteReader header = ReadWindow(guard, headerBytes);
    fHeader.SFNTVersion.High = header.U16At(0);
    fHeader.SFNTVersion.Low = header.U16At(2);
    fHeader.numTables = header.U16At(4);
    fHeader.searchRange = header.U16At(6);
    fHeader.entrySelector = header.U16At(8);
    fHeader.rangeShift = header.U16At(10);
    std::vector<TTrueTypeTableInfo*> found;
    for (int i = 0; i < fHeader.numTables; ++i) {
        auto* info = new TTrueTypeTableInfo(fTables);
        guard.ReadBuffer(info->Entry.Tag, 4);
        uint8_t recordBytes[12];
        const foundation::TByteReader record = ReadWindow(guard, recordBytes);
        info->Entry.CheckSum = LongAt(record, 0);
        info->Entry.Offset = LongAt(record, 4);
        info->Entry.Length = LongAt(record, 8);
        LogStringFmt("Table found: %-4s", {info->Entry.TagString()});
        found.push_back(info);
    }
    for (TTrueTypeTableInfo* info : found) {
        if (info->Entry.Length > 0) {
            // The guard refuses a table that reaches past the end before anything is allocated.
            if (int64_t(info->Entry.Offset) + int64_t(info->Entry.Length) > fSize)
                guard.Raise("Stream index out of bounds");
            guard.SetPosition(info->Entry.Offset);
            CopyBlocks(*info->Stream, guard, info->Entry.Length);
        }
        if (info->Entry.TagString() == "name") fTableName = info;
    }
    return true;
}

bool TSimpleTrueTypeFont::LoadFromFile(const std::string& aFileName) {
    TMemoryStream stream;
    stream.LoadFromFile(aFileName);
    return LoadFromStream(stream);
}

bool TSimpleTrueTypeFont::CanChangeFontName() const {
    // Renaming rewrites the naming table: a font without one is loaded as it is.
    return fTableName != nullptr && fTables.Find("STAT") == nullptr;
}

void TSimpleTrueTypeFont::SetFontName(const std::string& aName) {
    if (!fTableName) Raise("The font has no naming table to rename");
    TTableName table;
    fTableName->Stream->SetPosition(0);
    table.LoadFromStream(*fTableName->Stream);
    std::u16string name = foundation::Utf8ToUtf16(aName);
    for (int i = 0; i < table.NameList.Count(); ++i) {
        TNamePlatformList& platform = table.NameList.Get(i);
        uint16_t language = platform.PlatformID == 3 ? 1033 : 0;
        platform.SetNameStringEx(language, 1, name);
        platform.SetNameStringEx(language, 2, u"Regular");
        platform.SetNameStringEx(language, 4, name);
        platform.SetNameStringEx(language, 3, u"UNIQUE" + name);
        platform.SetNameStringEx(language, 5, u"V1");
        platform.SetNameStringEx(language, 6, name);
    }
    TMemoryStream& bytes = *fTableName->Stream;
    bytes.Clear();
    table.SaveToStream(bytes);
    int64_t size = bytes.Size();
    bytes.SetPosition(size);
    WriteZeros(bytes, PadTo4(size) - size);
    fTableName->Entry.Length = uint32_t(bytes.Size());
    fTableName->Entry.CheckSum = CalcStreamChecksum(bytes, 0, bytes.Size());
}

void TSimpleTrueTypeFont::SaveToStream(TStream& aStream) {
    const int n = fTables.Count();
    uint16_t p = 0, log2 = 0;
    if (n > 0)
        for (p = 1; p * 2 <= n; p = uint16_t(p * 2))
            ++log2;
    aStream.SetPosition(0);
    if (fTables.Find("CFF ")) {
        aStream.WriteBytes("OTTO");
    } else {
        WriteLongBE(aStream, 0x00010000);
    }
    WriteWordBE(aStream, uint16_t(n));
    WriteWordBE(aStream, uint16_t(16 * p));
    WriteWordBE(aStream, n > 0 ? log2 : 0);
    WriteWordBE(aStream, uint16_t(16 * (n - p)));
    aStream.SetPosition(12 + 16 * int64_t(n));
    int64_t adjustmentAt = -1;
    for (int i = 0; i < n; ++i) {
        TTrueTypeTableInfo& table = fTables[i];
        table.Entry.Offset = uint32_t(aStream.Position());
        if (table.Entry.TagString() == "head" && table.Stream->Size() >= 12) {
            table.Stream->SetPosition(8);
            WriteLongBE(*table.Stream, 0);
            adjustmentAt = table.Entry.Offset + 8;
        }
        table.Stream->SetPosition(0);
        CopyBlocks(aStream, *table.Stream, table.Stream->Size());
        table.Entry.Length = uint32_t(table.Stream->Size());
        WriteZeros(aStream, PadTo4(aStream.Position()) - aStream.Position());
    }
    int64_t end = aStream.Position();
    for (int i = 0; i < n; ++i) {
        TTrueTypeTableInfo& table = fTables[i];
        table.Entry.CheckSum = CalcStreamChecksum(aStream, table.Entry.Offset, PadTo4(table.Entry.Length));
    }
    aStream.SetPosition(12);
    for (int i = 0; i < n; ++i) {
        const TTrueTypeTableEntry& entry = fTables[i].Entry;
        aStream.WriteBuffer(entry.Tag, 4);
        WriteLongBE(aStream, entry.CheckSum);
        WriteLongBE(aStream, entry.Offset);
        WriteLongBE(aStream, entry.Length);
    }
    if (adjustmentAt >= 0) {
        uint32_t adjustment = 0xB1B0AFBAu - CalcStreamChecksum(aStream, 0, end);
        aStream.SetPosition(adjustmentAt);
        WriteLongBE(aStream, adjustment);
    }
    aStream.SetPosition(end);
}

void TSimpleTrueTypeFont::SaveToFile(const std::string& aFileName) {
    TMemoryStream stream;
    SaveToStream(stream);
    stream.SaveToFile(aFileName);
}

} // namespace app
