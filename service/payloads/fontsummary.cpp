#include "service/payloads/fontsummary.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace service {

namespace {

std::string AsciiUpper(const std::string& aText) {
    std::string out = aText;
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

std::string Join(const std::vector<std::string>& aItems, const char* aSeparator) {
    if (aItems.empty()) return "(none)";
    std::string out;
    for (size_t i = 0; i < aItems.size(); ++i)
        out += (i ? aSeparator : "") + aItems[i];
    return out;
}

bool FileExists(const std::string& aPath) {
    std::error_code ec;
    return !aPath.empty() && std::filesystem::is_regular_file(aPath, ec);
}

// A count that cannot be met by the bytes left is refused before anything is made for it.
int32_t ReadCount(foundation::TBinaryDeSerializer& aReader) {
    const int32_t count = aReader.ReadInteger();
    if (count < 0 || count > aReader.Remaining()) throw EFontSummaryException("Invalid item count");
    return count;
}

void ReadBytes(foundation::TBinaryDeSerializer& aReader, std::vector<uint8_t>& aBytes) {
    const uint32_t size = aReader.ReadCardinal();
    if (size > aReader.Remaining()) throw EFontSummaryException("Invalid block size");
    aBytes.assign(size, 0);
    aReader.ReadBlock(aBytes.data(), size);
}

void WriteInformation(foundation::TBinarySerializer& aWriter, const TFontInformation& aInfo) {
    aWriter.Write(int8_t(aInfo.fFontType));
    aWriter.Write(char16_t(uint8_t(aInfo.fVariation)));
    aWriter.Write(aInfo.fCharCount);
    aWriter.Write(aInfo.fPlatformId);
    aWriter.Write(aInfo.fEncodingId);
    aWriter.Write(uint64_t(aInfo.fCreated));
    aWriter.Write(aInfo.fEmbedding);
    aWriter.WriteString(aInfo.fFamily);
    aWriter.WriteString(aInfo.fFamilyPref);
    uint32_t foundry = 0;
    std::memcpy(&foundry, aInfo.fFoundry.data(), std::min<size_t>(4, aInfo.fFoundry.size()));
    aWriter.Write(foundry);
    aWriter.WriteString(aInfo.fFoundryStr);
    aWriter.WriteString(aInfo.fFullFontName);
    aWriter.Write(aInfo.fGlyphCount);
    aWriter.Write(char16_t(uint8_t(aInfo.fItalic)));
    aWriter.Write(aInfo.fItalicAngle);
    aWriter.Write(char16_t(uint8_t(aInfo.fKerning)));
    aWriter.Write(char16_t(uint8_t(aInfo.fHasFeatures)));
    aWriter.Write(aInfo.fModified);
    aWriter.Write(char16_t(uint8_t(aInfo.fMonospaced)));
    aWriter.WriteBlock(&aInfo.fPanose, 10);
    aWriter.Write(aInfo.fClassification);
    aWriter.Write(aInfo.fColor);
    aWriter.WriteString(aInfo.fSampleText);
    aWriter.Write(char16_t(uint8_t(aInfo.fRegular)));
    aWriter.WriteString(aInfo.fSubFamily);
    aWriter.WriteString(aInfo.fSubFamilyPref);
    aWriter.Write(char16_t(uint8_t(aInfo.fSymbol)));
    aWriter.Write(aInfo.fUnitsPerEM);
    aWriter.Write(aInfo.fVersion);
    aWriter.Write(aInfo.fWeight);
    aWriter.Write(aInfo.fWidth);
    aWriter.Write(aInfo.fOS2Version);
    aWriter.Write(aInfo.fTypoAscender);
    aWriter.Write(aInfo.fTypoDescender);
    aWriter.Write(aInfo.fTypoLineGap);
    aWriter.Write(aInfo.fCapHeight);
    aWriter.Write(aInfo.fxheight);
    aWriter.Write(int32_t(aInfo.fFeatures.size()));
    for (uint32_t tag : aInfo.fFeatures)
        aWriter.Write(tag);
}

char ReadFlag(foundation::TBinaryDeSerializer& aReader) {
    return char(aReader.ReadWideChar());
}

void ReadInformation(foundation::TBinaryDeSerializer& aReader, TFontInformation& aInfo) {
    aInfo.fFontType = TFontType(aReader.ReadShortInt());
    aInfo.fVariation = ReadFlag(aReader);
    // A font maps at most every code point of Unicode, whatever a summary says.
    aInfo.fCharCount = std::min<uint32_t>(aReader.ReadCardinal(), 0x110000);
    aInfo.fPlatformId = aReader.ReadInteger();
    aInfo.fEncodingId = aReader.ReadInteger();
    aInfo.fCreated = aReader.ReadUInt64();
    aInfo.fEmbedding = aReader.ReadInteger();
    aInfo.fFamily = aReader.ReadString();
    aInfo.fFamilyPref = aReader.ReadString();
    const uint32_t foundry = aReader.ReadCardinal();
    aInfo.fFoundry.assign(reinterpret_cast<const char*>(&foundry), 4);
    aInfo.fFoundryStr = aReader.ReadString();
    aInfo.fFullFontName = aReader.ReadString();
    aInfo.fGlyphCount = aReader.ReadCardinal();
    aInfo.fItalic = ReadFlag(aReader);
    aInfo.fItalicAngle = aReader.ReadInteger();
    aInfo.fKerning = ReadFlag(aReader);
    aInfo.fHasFeatures = ReadFlag(aReader);
    aInfo.fModified = aReader.ReadCardinal();
    aInfo.fMonospaced = ReadFlag(aReader);
    aReader.ReadBlock(&aInfo.fPanose, 10);
    aInfo.fClassification = aReader.ReadInteger();
    aInfo.fColor = aReader.ReadInteger();
    aInfo.fSampleText = aReader.ReadString();
    aInfo.fRegular = ReadFlag(aReader);
    aInfo.fSubFamily = aReader.ReadString();
    aInfo.fSubFamilyPref = aReader.ReadString();
    aInfo.fSymbol = ReadFlag(aReader);
    aInfo.fUnitsPerEM = aReader.ReadWord();
    aInfo.fVersion = aReader.ReadCardinal();
    aInfo.fWeight = aReader.ReadInteger();
    aInfo.fWidth = aReader.ReadInteger();
    aInfo.fOS2Version = aReader.ReadInteger();
    aInfo.fTypoAscender = aReader.ReadInteger();
    aInfo.fTypoDescender = aReader.ReadInteger();
    aInfo.fTypoLineGap = aReader.ReadInteger();
    aInfo.fCapHeight = aReader.ReadInteger();
    aInfo.fxheight = aReader.ReadInteger();
    const int32_t features = ReadCount(aReader);
    for (int32_t i = 0; i < features; ++i)
        aInfo.fFeatures.push_back(aReader.ReadCardinal());
}

const TSummaryBlock kWriteOrder[] = {sbFontStatus, sbFontInfo, sbCMAPData,       sbIntegrity, sbResources,
                                     sbGroupInfo,  sbTagInfo,  sbExtendedNaming, sbResBlob,   sbResPath};

} // namespace

void TFontSummaryResources::SortByName() {
    // Paths equal but for case sort together, and identical ones next to each other, so that
    // RemoveDuplicates finds every duplicate among its neighbours.
    std::stable_sort(begin(), end(), [](const auto& a, const auto& b) {
        const std::string ua = AsciiUpper(a->Path), ub = AsciiUpper(b->Path);
        return ua != ub ? ua < ub : a->Path < b->Path;
    });
}

void TFontSummaryResources::RemoveDuplicates() {
    if (size() < 2) return;
    SortByName();
    for (size_t i = size() - 1; i-- > 0;)
        if ((*this)[i]->Path == (*this)[i + 1]->Path) erase(begin() + ptrdiff_t(i));
}

std::string TFontSummaryResources::ToString() const {
    std::vector<std::string> items;
    for (const auto& resource : *this) {
        std::string path = resource->Path;
        std::string shown;
        for (char c : path)
            shown += c == '|' ? std::string(" + ") : std::string(1, c);
        items.push_back(shown);
    }
    return Join(items, "\r\n");
}

std::string TFontSummaryGroups::ToString() const {
    std::vector<std::string> items;
    for (const auto& group : *this)
        items.push_back(group->Path);
    return Join(items, "\r\n");
}

TFontInformation& TFontSummary::EnsureFontInfo() {
    if (!fFontInfo) {
        fFontInfo = std::make_unique<TFontInformation>();
        fFontInfo->fExtendedNaming = std::make_unique<TFontExtendedNaming>();
    }
    if (!fFontInfo->fExtendedNaming) fFontInfo->fExtendedNaming = std::make_unique<TFontExtendedNaming>();
    return *fFontInfo;
}

void TFontSummary::Serialize(foundation::TBinarySerializer& aWriter) const {
    aWriter.Write(FontId);
    int32_t count = 0;
    for (int i = 0; i < kSummaryBlockCount; ++i)
        if (HasBlock(Blocks, TSummaryBlock(i))) ++count;
    aWriter.Write(count);
    for (TSummaryBlock block : kWriteOrder) {
        if (!HasBlock(Blocks, block)) continue;
        aWriter.Write(kBlockMarker);
        aWriter.Write(int8_t(block));
        switch (block) {
        case sbFontStatus:
            aWriter.Write(FontStatus.Installed);
            aWriter.Write(FontStatus.Available);
            aWriter.Write(FontStatus.Loaded);
            aWriter.Write(FontStatus.CollectionId);
            aWriter.Write(FontStatus.FileIndex);
            aWriter.Write(FontStatus.FileSize);
            aWriter.Write(FontStatus.Rating);
            aWriter.WriteString(FontStatus.Comment);
            break;
        case sbFontInfo:
            aWriter.Write(fFontInfo != nullptr);
            if (fFontInfo) WriteInformation(aWriter, *fFontInfo);
            break;
        case sbCMAPData:
            aWriter.WriteRawByteString(CMAPData());
            break;
        case sbIntegrity:
            aWriter.WriteString(Integrity);
            break;
        case sbResources:
            aWriter.Write(int32_t(Resources.size()));
            for (const auto& resource : Resources) {
                aWriter.Write(resource->PathId);
                aWriter.WriteString(resource->Path);
                aWriter.Write(resource->Available);
            }
            break;
        case sbGroupInfo:
            aWriter.Write(int32_t(Groups.size()));
            for (const auto& group : Groups) {
                aWriter.Write(group->GroupId);
                aWriter.WriteString(group->Name);
                aWriter.WriteString(group->Path);
            }
            break;
        case sbTagInfo:
            aWriter.WriteString(TagString);
            break;
        case sbExtendedNaming: {
            static const TFontExtendedNaming kEmpty;
            const TFontExtendedNaming& n =
                fFontInfo && fFontInfo->fExtendedNaming ? *fFontInfo->fExtendedNaming : kEmpty;
            for (const std::string* text :
                 {&n.Copyright, &n.Trademark, &n.Description, &n.License, &n.Manufacturer, &n.Designer,
                  &n.URLVendor, &n.URLDesigner, &n.URLLicense})
                aWriter.WriteString(*text);
            break;
        }
        case sbResBlob:
            aWriter.Write(uint32_t(ResBlob1.size()));
            aWriter.WriteBlock(ResBlob1.data(), int64_t(ResBlob1.size()));
            aWriter.Write(uint32_t(ResBlob2.size()));
            aWriter.WriteBlock(ResBlob2.data(), int64_t(ResBlob2.size()));
            break;
        case sbResPath:
            aWriter.WriteString(ResPath);
            break;
        }
    }
}

std::string TFontSummary::Serialize() const {
    foundation::TBinarySerializer writer;
    Serialize(writer);
    return writer.AsRawByteString();
}

void TFontSummary::DeSerialize(foundation::TBinaryDeSerializer& aReader) {
    FontStatus.Valid = false;
    FontId = aReader.ReadInteger();
    const int32_t count = ReadCount(aReader);
    for (int32_t i = 0; i < count; ++i) {
        if (aReader.ReadInteger() != kBlockMarker) throw EFontSummaryException("Block marker expected");
        const int32_t id = aReader.ReadInteger();
        if (id < 0 || id >= kSummaryBlockCount) throw EFontSummaryException("Unknown block");
        ReadBlock(aReader, id);
    }
}

void TFontSummary::ReadBlock(foundation::TBinaryDeSerializer& aReader, int32_t aId) {
    const TSummaryBlock block = TSummaryBlock(aId);
    Blocks |= BlockBit(block);
    switch (block) {
    case sbFontStatus:
        FontStatus.Installed = aReader.ReadBoolean();
        FontStatus.Available = aReader.ReadBoolean();
        FontStatus.Loaded = aReader.ReadBoolean();
        FontStatus.CollectionId = aReader.ReadCardinal();
        FontStatus.FileIndex = aReader.ReadInteger();
        FontStatus.FileSize = aReader.ReadInteger();
        FontStatus.Rating = aReader.ReadCardinal();
        FontStatus.Comment = aReader.ReadString();
        break;
    case sbFontInfo:
        if (aReader.ReadBoolean()) {
            auto info = std::make_unique<TFontInformation>();
            info->fExtendedNaming = std::make_unique<TFontExtendedNaming>();
            if (fFontInfo) {
                // Blocks read earlier into a placeholder keep their data.
                info->fCMAPData = std::move(fFontInfo->fCMAPData);
                if (fFontInfo->fExtendedNaming) info->fExtendedNaming = std::move(fFontInfo->fExtendedNaming);
            }
            fFontInfo = std::move(info);
            ReadInformation(aReader, *fFontInfo);
        }
        break;
    case sbCMAPData:
        EnsureFontInfo().fCMAPData = aReader.ReadRawByteString();
        break;
    case sbIntegrity:
        Integrity = aReader.ReadString();
        break;
    case sbResources: {
        const int32_t count = ReadCount(aReader);
        for (int32_t i = 0; i < count; ++i) {
            auto resource = std::make_unique<TFontSummaryResource>();
            resource->PathId = aReader.ReadInteger();
            resource->Path = aReader.ReadString();
            resource->Available = aReader.ReadBoolean();
            Resources.push_back(std::move(resource));
        }
        break;
    }
    case sbGroupInfo: {
        Groups.clear();
        const int32_t count = ReadCount(aReader);
        for (int32_t i = 0; i < count; ++i) {
            auto group = std::make_unique<TFontSummaryGroup>();
            group->GroupId = aReader.ReadCardinal();
            group->Name = aReader.ReadString();
            group->Path = aReader.ReadString();
            Groups.push_back(std::move(group));
        }
        break;
    }
    case sbTagInfo:
        TagString = aReader.ReadString();
        break;
    case sbExtendedNaming: {
        TFontExtendedNaming& n = *EnsureFontInfo().fExtendedNaming;
        for (std::string* text : {&n.Copyright, &n.Trademark, &n.Description, &n.License, &n.Manufacturer,
                                  &n.Designer, &n.URLVendor, &n.URLDesigner, &n.URLLicense})
            *text = aReader.ReadString();
        break;
    }
    case sbResBlob:
        ReadBytes(aReader, ResBlob1);
        ReadBytes(aReader, ResBlob2);
        break;
    case sbResPath:
        ResPath = aReader.ReadString();
        break;
    }
}

void TFontSummary::DeSerialize(const void* aData, uint32_t aSize) {
    foundation::TBinaryDeSerializer reader(aData, aSize);
    DeSerialize(reader);
}

void TFontSummary::Assign(const TFontSummary& aSource) {
    const std::string bytes = aSource.Serialize();
    DeSerialize(bytes.data(), uint32_t(bytes.size()));
    TagsDirty = aSource.TagsDirty;
    HasTags = aSource.HasTags;
    TagIds = aSource.TagIds;
}

void TFontSummary::ValidateResources() {
    if (!HasBlock(Blocks, sbResources)) return;
    for (size_t i = Resources.size(); i-- > 0;) {
        TFontSummaryResource& resource = *Resources[i];
        const size_t bar = resource.Path.find('|');
        const std::string first = resource.Path.substr(0, bar);
        const bool firstExists = FileExists(first);
        if (firstExists) resource.Available = true;
        const bool keep =
            firstExists && (bar == std::string::npos || FileExists(resource.Path.substr(bar + 1)));
        if (!keep) Resources.erase(Resources.begin() + ptrdiff_t(i));
    }
}

std::string TFontSummaryList::Serialize() const {
    foundation::TBinarySerializer writer;
    writer.Write(int32_t(size()));
    for (const TFontSummary* summary : *this)
        summary->Serialize(writer);
    return writer.AsRawByteString();
}

void TFontSummaryList::DeSerialize(const void* aData, uint32_t aSize,
                                   std::vector<std::unique_ptr<TFontSummary>>& aOwned) {
    foundation::TBinaryDeSerializer reader(std::string(static_cast<const char*>(aData), aSize));
    const int32_t count = ReadCount(reader);
    for (int32_t i = 0; i < count; ++i) {
        aOwned.push_back(std::make_unique<TFontSummary>());
        aOwned.back()->DeSerialize(reader);
        push_back(aOwned.back().get());
    }
}

void TFontSummaryList::ValidateResources() {
    for (TFontSummary* summary : *this)
        summary->ValidateResources();
}

} // namespace service
