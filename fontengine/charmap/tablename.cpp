/*
 * Holds the strings of the sfnt name table as a tree of platform and encoding, language and name
 * ID, with the texts in UTF-8. Loading decodes each record into the tree; saving flattens the
 * tree, encodes the strings for their platform again and lets them share storage. The queries
 * choose a platform first, trying the main Windows encoding before the Macintosh one, then a
 * language, and fall back in steps when a name is missing. Platform and language lists are owned
 * through unique_ptr, so pointers to them survive added siblings but not the removal of the list
 * itself; name fields lie directly in a vector and may move.
 */
#include "fontengine/charmap/tablename.h"

#include "fontengine/base/warningcollector.h"
#include "fontengine/charmap/codepages.h"
#include "fontengine/charmap/tablecmap.h"
#include "foundation/strings.h"
#include "platform/codepage.h"
#include "platform/system.h"

#include <algorithm>
#include <unordered_map>

namespace fontengine {

using foundation::TMemoryStream;

namespace {

const char* const kTooLarge = "One or more naming fields too large. Check fields in Font Properties dialog.";
const char* const kNotFound = "Name string not found!";
// Records may all point at one long string; a table reads no more text than this in all, so a file
// of under a megabyte cannot ask for gigabytes of names.
constexpr int64_t kMaxNameTextBytes = 4 << 20;

std::string AnsiToUtf8(const std::string& aBytes) {
    // The system's own conversion comes first. If it fails, the bytes are mapped one at a time,
    // and those without a positive code are dropped.
    if (auto text = platform::CodePageToUtf8(aBytes, platform::kSystemCodePage)) return *text;
    std::u16string units;
    for (char c : aBytes)
        if (int32_t u = AnsiCodeToUnicode(uint8_t(c)); u > 0) units.push_back(char16_t(u));
    return foundation::Utf16ToUtf8(units);
}

// A string as the table stores it for its platform; one-byte platforms give one unit per byte.
std::u16string StoredForm(uint16_t aPlatformID, uint16_t aEncodingID, const std::string& aText) {
    std::string bytes;
    // This test must come before the one for platform 3: the East Asian encodings belong to that
    // platform too and would otherwise be stored as plain UTF-16.
    if (unsigned codePage = CmapCodePage(aPlatformID, aEncodingID)) {
        bytes = UnicodeToCodePageString(aText, codePage);
    } else if (aPlatformID == 0 || aPlatformID == 3) {
        return foundation::Utf8ToUtf16(aText);
    } else if (aPlatformID == 1) {
        bytes = UnicodeToMacRomanString(aText);
    } else {
        bytes = UnicodeToCodePageString(aText, platform::kSystemCodePage);
    }
    std::u16string units;
    for (char c : bytes)
        units.push_back(char16_t(uint8_t(c)));
    return units;
}

} // namespace

// ---- Language, platform and name lists -------------------------------------------------------

const TNameField* TNameLanguageList::Find(uint16_t aNameID) const {
    // Searching from the back lets the latest entry win when AddNameString has stored an ID twice.
    for (auto it = fFields.rbegin(); it != fFields.rend(); ++it)
        if (it->NameID == aNameID) return &*it;
    return nullptr;
}

void TNameLanguageList::SetNameString(uint16_t aNameID, const std::string& aText) {
    if (const TNameField* field = Find(aNameID))
        SetNameStringAt(int(field - fFields.data()), aText);
    else
        AddNameString(aNameID, aText);
}

int TNameLanguageList::AddNameString(uint16_t aNameID, const std::string& aText) {
    // The text ends at its first NUL. Without one, find gives npos and substr keeps the whole
    // text.
    fFields.push_back({aNameID, aText.substr(0, aText.find('\0'))});
    return int(fFields.size()) - 1;
}

void TNameLanguageList::SetNameStringAt(int aIndex, const std::string& aText) {
    // An index outside the list makes at() throw; SetNameString and the loader pass indexes they
    // got from this same list.
    fFields.at(size_t(aIndex)).NameString = aText.substr(0, aText.find('\0'));
}

bool TNameLanguageList::GetNameString(uint16_t aNameID, std::string& aText) const {
    const TNameField* field = Find(aNameID);
    if (!field) return false;
    aText = field->NameString;
    return true;
}

void TNameLanguageList::DeleteNameString(uint16_t aNameID) {
    const TNameField* field = Find(aNameID);
    if (!field) RaiseFontException(kNotFound);
    // Only the entry that Find returns goes; an earlier one with the same ID would become the
    // visible one.
    fFields.erase(fFields.begin() + (field - fFields.data()));
}

TNameLanguageList* TNamePlatformList::GetNameLanguageList(uint16_t aLanguageID) const {
    for (auto it = fLanguages.rbegin(); it != fLanguages.rend(); ++it)
        if ((*it)->LanguageID == aLanguageID) return it->get();
    return nullptr;
}

TNameLanguageList& TNamePlatformList::AddLanguage(uint16_t aLanguageID) {
    if (TNameLanguageList* list = GetNameLanguageList(aLanguageID)) return *list;
    return AppendLanguage(aLanguageID);
}

// Appends without looking for the language, which spares the loader a walk through the list. The
// caller must know that the language is new; otherwise use AddLanguage.
TNameLanguageList& TNamePlatformList::AppendLanguage(uint16_t aLanguageID) {
    fLanguages.push_back(std::make_unique<TNameLanguageList>(aLanguageID));
    return *fLanguages.back();
}

void TNamePlatformList::SetNameStringEx(uint16_t aLanguageID, uint16_t aNameID, const std::string& aText) {
    AddLanguage(aLanguageID).SetNameString(aNameID, aText);
}

bool TNamePlatformList::GetNameStringEx(uint16_t aLanguageID, uint16_t aNameID, std::string& aText) const {
    const TNameLanguageList* list = GetNameLanguageList(aLanguageID);
    return list && list->GetNameString(aNameID, aText);
}

void TNamePlatformList::Remove(const TNameLanguageList* aList) {
    // Compares addresses rather than language IDs, so just this one list goes. It is destroyed
    // here, and aList must not be used afterwards.
    std::erase_if(fLanguages, [&](const auto& l) { return l.get() == aList; });
}

void TNamePlatformList::DeleteNameString(uint16_t aLanguageID, uint16_t aNameID) {
    TNameLanguageList* list = GetNameLanguageList(aLanguageID);
    if (!list) RaiseFontException(kNotFound);
    list->DeleteNameString(aNameID);
}

bool TNamePlatformList::ContainsNameId(uint16_t aNameID) const {
    return std::any_of(fLanguages.begin(), fLanguages.end(),
                       [&](const auto& l) { return l->ContainsNameId(aNameID); });
}

void TNamePlatformList::Assign(const TNamePlatformList& aSource) {
    fLanguages.clear();
    // Each language list is copied as a new object, so later changes to one platform do not reach
    // the other. PlatformID and the encoding of the target stay as they were.
    for (const auto& l : aSource.fLanguages)
        fLanguages.push_back(std::make_unique<TNameLanguageList>(*l));
}

// True when the languages that hold aNameID and those in aNames are the same, with the same texts.
// The loop checks one direction and the final count the other: if the platform has only 1033 and
// aNames has 1033 and 1031, every text found matches, but 1 is not 2.
bool TNamePlatformList::MatchesSingleNameList(const TSingleNameList& aNames, uint16_t aNameID) const {
    int holding = 0;
    for (const auto& l : fLanguages) {
        std::string text;
        if (!l->GetNameString(aNameID, text)) continue;
        ++holding;
        const TSingleName* name = aNames.FindName(l->LanguageID);
        if (!name || name->Value != text) return false;
    }
    return holding == aNames.Count();
}

void TNameList::SetNameString(uint16_t aPlatformID, uint16_t aEncodingID, uint16_t aLanguageID,
                              uint16_t aNameID, const std::string& aText) {
    TNamePlatformList* platform = GetNamePlatformList(aPlatformID, aEncodingID);
    // Platform, language and field are created on the way as needed, so a name can be set in an
    // empty table.
    if (!platform) platform = &AddPlatform(aPlatformID, aEncodingID);
    platform->SetNameStringEx(aLanguageID, aNameID, aText);
}

void TNameList::DeleteNameString(uint16_t aPlatformID, uint16_t aEncodingID, uint16_t aLanguageID,
                                 uint16_t aNameID) {
    TNamePlatformList* platform = GetNamePlatformList(aPlatformID, aEncodingID);
    if (!platform) RaiseFontException(kNotFound);
    platform->DeleteNameString(aLanguageID, aNameID);
}

TNamePlatformList& TNameList::AddPlatform(uint16_t aPlatformID, uint16_t aEncodingID) {
    // No search for an existing pair: a second list with the same IDs would hide the first,
    // because lookups run from the back.
    fPlatforms.push_back(std::make_unique<TNamePlatformList>(aPlatformID, aEncodingID));
    return *fPlatforms.back();
}

void TNameList::DeletePlatform(uint16_t aPlatformID, uint16_t aEncodingID) {
    if (TNamePlatformList* p = GetNamePlatformList(aPlatformID, aEncodingID))
        std::erase_if(fPlatforms, [&](const auto& l) { return l.get() == p; });
}

TNamePlatformList* TNameList::GetNamePlatformList(int aPlatformID, int aEncodingID) const {
    // The parameters are int so that a caller can pass a negative ID for no particular platform;
    // it matches nothing.
    if (aPlatformID < 0 || aEncodingID < 0) return nullptr;
    for (auto it = fPlatforms.rbegin(); it != fPlatforms.rend(); ++it)
        if ((*it)->PlatformID == aPlatformID && (*it)->PlatformSpecificEncodingID == aEncodingID)
            return it->get();
    return nullptr;
}

TNamePlatformList* TNameList::GetWindowsPlatform() const {
    if (TNamePlatformList* p = GetNamePlatformList(3, 1)) return p;
    if (TNamePlatformList* p = GetNamePlatformList(3, 0)) return p;
    // With neither of the two usual encodings, the first Windows list in stored order serves.
    for (const auto& p : fPlatforms)
        if (p->PlatformID == 3) return p.get();
    return nullptr;
}

// Writes one name to the platforms already present and adds none. Macintosh lists get only the
// default text, under language 0; Windows lists get every language, except for IDs 18 and 20,
// which are left out there. Languages that aNames lacks keep the text they had.
void TNameList::FromSingleNameList(const TSingleNameList& aNames, uint16_t aNameID) {
    for (const auto& p : fPlatforms) {
        if (p->PlatformID == 1) {
            p->SetNameStringEx(0, aNameID, aNames.DefaultName());
        } else if (p->PlatformID == 3 && aNameID != 18 && aNameID != 20) {
            // An empty list still writes an empty default text, so the ID counts as used on that
            // platform.
            if (aNames.Count() == 0) p->SetNameStringEx(cDefaultLanguage, aNameID, std::string());
            for (int i = 0; i < aNames.Count(); ++i)
                p->SetNameStringEx(uint16_t(aNames.Get(i).Language), aNameID, aNames.Get(i).Value);
        }
    }
}

uint16_t TNameList::GetNextAvailableFontSpecificNameId() const {
    // IDs below 256 are reserved by the OpenType standard. The counter is wider than the ID
    // because a 16-bit one would wrap from 0xFFFF to 0 and never end the loop.
    for (uint32_t id = 256; id <= 0xFFFF; ++id)
        if (std::none_of(fPlatforms.begin(), fPlatforms.end(),
                         [&](const auto& p) { return p->ContainsNameId(uint16_t(id)); }))
            return uint16_t(id);
    return 0xFFFF;
}

// Returns the ID of an existing Windows name with the same texts, or stores the names under a new
// ID. If ID 2 holds just "Bold" for 1033 and aNames says the same, kind 2 gives 2, while kind 1
// looks only from 256 upwards.
uint16_t TNameList::ForceNameString(const TSingleNameList& aNames, int aKind) {
    if (const TNamePlatformList* windows = GetWindowsPlatform()) {
        std::vector<uint16_t> ids;
        for (int l = 0; l < windows->Count(); ++l)
            for (int f = 0; f < windows->Get(l).Count(); ++f) {
                uint16_t id = windows->Get(l).Get(f).NameID;
                // The same ID normally occurs in several languages; collecting each one once saves
                // repeated comparisons and keeps the order of first appearance, which decides
                // between equal candidates.
                if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
            }
        for (uint16_t id : ids) {
            bool candidate = aKind == 1   ? id >= 256
                             : aKind == 2 ? id >= 256 || id == 2 || id == 17
                             : aKind == 3 ? id >= 256 || id == 6
                                          : true;
            if (candidate && windows->MatchesSingleNameList(aNames, id)) return id;
        }
    }
    uint16_t id = GetNextAvailableFontSpecificNameId();
    FromSingleNameList(aNames, id);
    return id;
}

// ---- The table ---------------------------------------------------------------------------------

TTableName::TTableName(const TTag& aTableTag) : TFontTable(aTableTag) {
    if (aTableTag != "name")
        RaiseFontExceptionFmt("Creating Fonttable %s with tag %s", {"TTableName", aTableTag});
}

void TTableName::LoadFromStream(TStream& aStream) {
    Load(aStream, false);
}

void TTableName::LoadFromStreamLight(TStream& aStream) {
    Load(aStream, true);
}

// Reads the records in file order; a later record with the same platform, encoding, language and
// name ID replaces the text of the earlier one. The light form keeps only IDs 1, 2, 4, 6, 16 and
// 17 and gives no warning about the format. A record list that is cut short ends the loop and
// keeps what was read so far.
void TTableName::Load(TStream& aStream, bool aLight) {
    Clear();
    int64_t p = aStream.Position();
    int64_t end = aStream.Size();
    uint16_t format = ReadUInt16BE(aStream);
    if (format != 0 && !aLight)
        TWarningCollector::AddFmt("(Warning level: low) FormatSelector is supposed to be zero but is %d",
                                  {int(format)});
    uint16_t count = ReadUInt16BE(aStream);
    uint16_t storage = ReadUInt16BE(aStream);
    int64_t textBytes = 0;
    // Lists and fields found by their keys rather than by walking the lists (the table starts
    // empty, so each key names one), so tens of thousands of records read in linear time.
    std::unordered_map<uint32_t, TNamePlatformList*> platforms;
    std::unordered_map<uint64_t, TNameLanguageList*> languages;
    std::unordered_map<uint64_t, int> fields;
    for (uint16_t i = 0; i < count; ++i) {
        // Reading a string moves the stream away from the records, so each is sought afresh:
        // record 3 lies at p + 6 + 36.
        aStream.SetPosition(p + 6 + 12 * int64_t(i));
        if (!HasBytes(aStream, 12)) break;
        uint16_t platform = ReadUInt16BE(aStream);
        uint16_t encoding = ReadUInt16BE(aStream);
        uint16_t language = ReadUInt16BE(aStream);
        uint16_t nameID = ReadUInt16BE(aStream);
        if (format != 0 && platform > 4 && encoding > 10 && nameID > 20) break;
        uint16_t length = ReadUInt16BE(aStream);
        uint16_t offset = ReadUInt16BE(aStream);
        // The string offset counts from the storage area, and that from the table start: storage
        // 78 and offset 10 give p + 88. A string reaching past the end of the stream loses only
        // its own record.
        int64_t at = p + storage + offset;
        if (at + length > end) continue;
        if (aLight && nameID != 1 && nameID != 2 && nameID != 4 && nameID != 6 && nameID != 16 &&
            nameID != 17)
            continue;
        // Counted after the filters, so skipped records cost nothing, while a string shared by
        // several records counts once for each.
        textBytes += length;
        if (textBytes > kMaxNameTextBytes) {
            TWarningCollector::AddFmt("name. The records ask for more than %d bytes of text; %d records are not read",
                                      {kMaxNameTextBytes, int(count - i)});
            break;
        }
        aStream.SetPosition(at);
        std::string text;
        if (platform == 0 || platform == 3) {
            std::u16string units = ReadUTF16BEString(aStream, length);
            unsigned codePage = CmapCodePage(platform, encoding);
            text = codePage ? CodePageStringToUnicode(units, codePage) : foundation::Utf16ToUtf8(units);
        } else if (platform == 1) {
            text = MacRomanStringToUnicode(ReadAnsiChars(aStream, length));
        } else {
            text = AnsiToUtf8(ReadAnsiChars(aStream, length));
        }
        // The keys pack 16-bit parts side by side, so different records cannot collide. Platform
        // 3, encoding 1, language 0x0409 and name ID 4 give 0x00030001, then 0x000300010409, then
        // 0x0003000104090004. Widening before the shift keeps the upper bits.
        const uint32_t platformKey = uint32_t(platform) << 16 | encoding;
        const uint64_t languageKey = uint64_t(platformKey) << 16 | language;
        const uint64_t fieldKey = languageKey << 16 | nameID;
        // The reference is to the map's own slot, which starts as null; assigning the new list
        // through it also records the list for later records.
        TNamePlatformList*& platformList = platforms[platformKey];
        if (!platformList) platformList = &fNameList.AddPlatform(platform, encoding);
        TNameLanguageList*& languageList = languages[languageKey];
        if (!languageList) languageList = &platformList->AppendLanguage(language);
        // The map stores an index, not a pointer, because the field vector moves its elements as
        // it grows. Nothing is removed during a load, so the index stays right.
        if (auto field = fields.find(fieldKey); field != fields.end())
            languageList->SetNameStringAt(field->second, text);
        else
            fields.emplace(fieldKey, languageList->AddNameString(nameID, text));
    }
}

void TTableName::SaveToStream(TStream& aStream) const {
    // Fields are held by pointer because EmbeddedField links them to each other: sorting moves the
    // pointers, and the links stay good.
    std::vector<std::unique_ptr<TExtendedNameField>> fields;
    for (int pi = 0; pi < fNameList.Count(); ++pi) {
        const TNamePlatformList& p = fNameList.Get(pi);
        for (int li = 0; li < p.Count(); ++li) {
            const TNameLanguageList& l = p.Get(li);
            for (int fi = 0; fi < l.Count(); ++fi) {
                auto f = std::make_unique<TExtendedNameField>();
                f->PlatformID = p.PlatformID;
                f->PlatformSpecificEncodingID = p.PlatformSpecificEncodingID;
                f->LanguageID = l.LanguageID;
                f->NameID = l.Get(fi).NameID;
                f->NameString = StoredForm(p.PlatformID, p.PlatformSpecificEncodingID, l.Get(fi).NameString);
                f->UpdateStringLength();
                fields.push_back(std::move(f));
            }
        }
    }
    // Offsets and lengths are 16-bit: refuse before any byte is written rather than wrap. Too
    // many records are refused before the search for shared strings, which compares every pair.
    int64_t storage = 12 * int64_t(fields.size()) + 6;
    if (storage > 0xFFFF) throw foundation::Exception(kTooLarge);
    // Shared storage: a string found inside a longer one of the same width is stored once. Empty
    // strings neither hold nor share any.
    std::vector<TExtendedNameField*> byLength;
    for (auto& f : fields)
        if (!f->NameString.empty()) byLength.push_back(f.get());
    // With the longest first, a string can only lie in one before it. Links thus point towards the
    // front and form no cycle, and of two equal strings the later shares the earlier.
    std::stable_sort(byLength.begin(), byLength.end(),
                     [](const auto* a, const auto* b) { return a->StringLength > b->StringLength; });
    for (size_t a = 0; a < byLength.size(); ++a)
        for (size_t b = a + 1; b < byLength.size(); ++b) {
            TExtendedNameField* fa = byLength[a];
            TExtendedNameField* fb = byLength[b];
            // The first holder found is kept. Strings of different widths cannot share, since the
            // same units take a different number of bytes in each.
            if (fb->EmbeddedField || fa->TwoByte() != fb->TwoByte()) continue;
            size_t at = fa->NameString.find(fb->NameString);
            if (at == std::u16string::npos) continue;
            fb->EmbeddedField = fa;
            fb->EmbeddedOffset = int32_t(at);
        }
    // The format wants its records ordered by platform, encoding, language and name ID. Storage is
    // then handed out in that order, so this sort has to come before the offsets are set.
    std::stable_sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) {
        return std::tie(a->PlatformID, a->PlatformSpecificEncodingID, a->LanguageID, a->NameID) <
               std::tie(b->PlatformID, b->PlatformSpecificEncodingID, b->LanguageID, b->NameID);
    });
    int64_t storageSize = 0;
    for (auto& f : fields)
        if (!f->EmbeddedField) {
            f->StringOffset = int32_t(storageSize);
            storageSize += f->StringLength;
        }
    // Turns positions in units into bytes and adds the holder's own offset. With two-byte units,
    // "Sans" found at unit 3 of "My Sans" lies 6 bytes in; if the holder starts at 100, the result
    // is 106.
    auto byteOffset = [](const TExtendedNameField* f) {
        int64_t offset = 0;
        while (f->EmbeddedField) {
            offset += int64_t(f->EmbeddedOffset) * (f->TwoByte() ? 2 : 1);
            f = f->EmbeddedField;
        }
        return offset + f->StringOffset;
    };
    for (const auto& f : fields)
        if (byteOffset(f.get()) > 0xFFFF || f->StringLength > 0xFFFF) throw foundation::Exception(kTooLarge);
    int64_t p = aStream.Position();
    // The format is written as 0, whatever the loaded table had.
    WriteUInt16BE(aStream, 0);
    WriteUInt16BE(aStream, uint32_t(fields.size()));
    WriteUInt16BE(aStream, uint32_t(storage));
    for (size_t i = 0; i < fields.size(); ++i) {
        const TExtendedNameField& f = *fields[i];
        aStream.SetPosition(p + 6 + 12 * int64_t(i));
        WriteUInt16BE(aStream, f.PlatformID);
        WriteUInt16BE(aStream, f.PlatformSpecificEncodingID);
        WriteUInt16BE(aStream, f.LanguageID);
        WriteUInt16BE(aStream, f.NameID);
        WriteUInt16BE(aStream, uint32_t(f.StringLength));
        int64_t offset = byteOffset(&f);
        WriteUInt16BE(aStream, uint32_t(offset));
        // An embedded string needs only its record, because its bytes are written along with the
        // string that holds it.
        if (f.EmbeddedField || f.NameString.empty()) continue;
        aStream.SetPosition(p + storage + offset);
        if (f.TwoByte()) {
            WriteUTF16BEString(aStream, f.NameString);
        } else {
            for (char16_t unit : f.NameString)
                WriteByte(aStream, uint8_t(unit));
        }
    }
    // The loop stops at the last record or string written, so the position is set anew; in either
    // case it ends at the end of the stream.
    aStream.SetPosition(p + storage + storageSize);
    if (aStream.Position() != aStream.Size()) aStream.SetPosition(aStream.Size());
}

void TTableName::ChangePlatform(uint16_t aPlatformID, uint16_t aFromEncodingID, uint16_t aToEncodingID) {
    // Only the label changes. The texts are UTF-8 in memory and take the form of the new encoding
    // when the table is saved.
    if (TNamePlatformList* p = fNameList.GetNamePlatformList(aPlatformID, aFromEncodingID))
        p->PlatformSpecificEncodingID = aToEncodingID;
}

void TTableName::RemoveEmptyLanguageLists() {
    for (int pi = 0; pi < fNameList.Count(); ++pi) {
        TNamePlatformList& p = fNameList.Get(pi);
        // Walking backwards keeps the indexes still to come valid after a deletion. The platform
        // itself stays, even without languages.
        for (int li = p.Count(); li-- > 0;)
            if (p.Get(li).Count() == 0) p.Delete(li);
    }
}

// Picks the platform that supplies names in all languages. The Windows list for the font's kind
// needs only to have language 1033; every later choice must contain name ID 3, first the Macintosh
// Roman list under language 0, then other Windows lists, then the rest. Null means that none
// qualified.
TNamePlatformList* TTableName::ChooseNamePlatform(bool aSymbol) const {
    TNamePlatformList* windows = fNameList.GetNamePlatformList(3, aSymbol ? 0 : 1);
    if (windows && windows->GetNameLanguageList(1033)) return windows;
    TNamePlatformList* mac = fNameList.GetNamePlatformList(1, 0);
    if (mac && mac->GetNameLanguageList(0) && mac->GetNameLanguageList(0)->ContainsNameId(3)) return mac;
    auto withUniqueId = [](const TNamePlatformList& p) {
        for (int l = 0; l < p.Count(); ++l)
            if (p.Get(l).ContainsNameId(3)) return true;
        return false;
    };
    for (int i = 0; i < fNameList.Count(); ++i)
        if (fNameList.Get(i).PlatformID == 3 && withUniqueId(fNameList.Get(i))) return &fNameList.Get(i);
    for (int i = 0; i < fNameList.Count(); ++i)
        if (fNameList.Get(i).PlatformID != 3 && withUniqueId(fNameList.Get(i))) return &fNameList.Get(i);
    return nullptr;
}

void TTableName::FillSingleNameList(TSingleNameList& aList, uint16_t aNameID, bool aSymbol) const {
    const TNamePlatformList* p = ChooseNamePlatform(aSymbol);
    if (!p) return;
    for (int l = 0; l < p->Count(); ++l) {
        std::string text;
        // Language IDs of other platforms do not follow the Windows numbering, so their texts all
        // go to the default language, and the last one found remains.
        if (p->Get(l).GetNameString(aNameID, text))
            aList.ForceName(p->PlatformID == 3 ? p->Get(l).LanguageID : cDefaultLanguage, text);
    }
}

// Tries Windows 1033, then Macintosh Roman language 0, then any language on a Windows list, then
// the other platforms. A stored empty text counts as found and ends the search.
std::string TTableName::GetBestNameString(bool aSymbol, uint16_t aNameID) const {
    std::string text;
    if (const TNamePlatformList* w = fNameList.GetNamePlatformList(3, aSymbol ? 0 : 1))
        if (w->GetNameStringEx(1033, aNameID, text)) return text;
    if (const TNamePlatformList* mac = fNameList.GetNamePlatformList(1, 0))
        if (mac->GetNameStringEx(0, aNameID, text)) return text;
    auto anyLanguage = [&](const TNamePlatformList& p) {
        for (int l = 0; l < p.Count(); ++l)
            if (p.Get(l).GetNameString(aNameID, text)) return true;
        return false;
    };
    for (int i = 0; i < fNameList.Count(); ++i)
        if (fNameList.Get(i).PlatformID == 3 && anyLanguage(fNameList.Get(i))) return text;
    // For IDs 18 and 20 the search ends before this last step.
    if (aNameID != 18 && aNameID != 20)
        for (int i = 0; i < fNameList.Count(); ++i)
            if (fNameList.Get(i).PlatformID != 3 && anyLanguage(fNameList.Get(i))) return text;
    return {};
}

TNamePlatformList* TTableName::FindPreferredPlatform() const {
    static constexpr std::pair<uint16_t, uint16_t> kOrder[] = {{3, 1}, {3, 10}, {3, 0}, {3, 2}, {3, 3},
                                                               {3, 4}, {3, 5},  {3, 6}, {1, 0}};
    for (auto [platform, encoding] : kOrder)
        if (TNamePlatformList* p = fNameList.GetNamePlatformList(platform, encoding)) return p;
    // A table with none of the listed pairs falls back to its first platform; null is returned
    // only when there are no platforms.
    return fNameList.Count() > 0 ? &fNameList.Get(0) : nullptr;
}

TNamePlatformList* TTableName::PlatformAndLanguage(int aPlatformID, int aEncodingID,
                                                   uint16_t& aLanguage) const {
    TNamePlatformList* p = fNameList.GetNamePlatformList(aPlatformID, aEncodingID);
    if (!p) p = FindPreferredPlatform();
    // A platform with a single language is read in that one: a list with only 1031 gives 1031.
    // Otherwise 1033 is assumed, without a check that it exists.
    aLanguage = p && p->Count() == 1 ? p->Get(0).LanguageID : 1033;
    return p;
}

TAdditionalFontNameInfo TTableName::GetAdditionalFontNameInfoEx(int aPlatformID, int aEncodingID) const {
    TAdditionalFontNameInfo info;
    uint16_t language = 1033;
    const TNamePlatformList* p = PlatformAndLanguage(aPlatformID, aEncodingID, language);
    if (!p) return info;
    // A missing name leaves its field as it was, so the result holds the default there.
    auto get = [&](uint16_t aNameID, std::string& aField) { p->GetNameStringEx(language, aNameID, aField); };
    get(16, info.PreferredFamily);
    get(17, info.PreferredSubfamily);
    get(3, info.UniqueFontIdentifier);
    get(0, info.Copyright);
    get(7, info.Trademark);
    get(5, info.VersionString);
    get(10, info.Description);
    get(8, info.FontManufacturerName);
    get(11, info.FontVendorLink);
    get(9, info.FontDesigner);
    get(12, info.FontDesignerLink);
    get(13, info.LicenseAgreement);
    get(14, info.LicenseAgreementLink);
    return info;
}

int32_t PrimaryLanguageDefaultLcid(int32_t aLcid) {
    // The low ten bits of a Windows language ID are the primary language, the upper ones the
    // regional variant. Austrian German, 3079, leaves 7 and becomes 1031. A language not listed
    // comes back unchanged.
    switch (aLcid & 0x3FF) {
    case 7:
        return 1031;
    case 10:
        return 1034;
    case 12:
        return 1036;
    case 16:
        return 1040;
    case 19:
        return 1043;
    case 20:
        return 1044;
    case 22:
        return 2070;
    case 24:
        return 1048;
    default:
        return aLcid;
    }
}

namespace {

// A name together with whether it was found. The flag is separate from the text, so a stored empty
// name also counts and keeps later lists from replacing it through TakeIfMissing.
struct TFoundName {
    std::string Text;
    bool Found = false;
    void TakeIfMissing(const TNameLanguageList* aList, uint16_t aNameID) {
        if (!Found && aList && aList->GetNameString(aNameID, Text)) Found = true;
    }
    void Set(const std::string& aText) {
        Text = aText;
        Found = true;
    }
};

} // namespace

// Gathers the names for one font entry in three rounds: the system language, then the default
// variant of that language and 1033, then any language in stored order. Each round mostly fills
// gaps left by the one before. Without a platform aItem is not touched.
void TTableName::AddFontNameInfo(TGeneralFontInfoItem& aItem, int aPlatformID, int aEncodingID) const {
    uint16_t unused = 0;
    const TNamePlatformList* p = PlatformAndLanguage(aPlatformID, aEncodingID, unused);
    if (!p) return;
    TFoundName full, family, style, preferredFamily, preferredStyle, knownByWindows, postScript;
    int32_t lcid = platform::SystemDefaultLanguageId();
    if (const TNameLanguageList* l = p->GetNameLanguageList(uint16_t(lcid))) {
        std::string text;
        if (l->GetNameString(4, text)) {
            full.Set(text);
            knownByWindows.Set(text);
        } else if (l->GetNameString(1, text)) {
            family.Set(text);
            if (l->GetNameString(2, text)) {
                style.Set(text);
                // Without ID 4 the full name is composed, "Demo" and "Bold" giving "Demo Bold".
                // knownByWindows stays missing in that case, so the following rounds still look
                // for a real ID 4.
                full.Set(family.Text + " " + style.Text);
            }
        }
        family.TakeIfMissing(l, 1);
        style.TakeIfMissing(l, 2);
        preferredFamily.TakeIfMissing(l, 16);
        preferredStyle.TakeIfMissing(l, 17);
        postScript.TakeIfMissing(l, 6);
    }
    // Only these four names keep the search going. The preferred and PostScript names are picked
    // up along the way, and their absence starts no further round.
    auto incomplete = [&] { return !full.Found || !family.Found || !style.Found || !knownByWindows.Found; };
    for (int32_t language : {PrimaryLanguageDefaultLcid(lcid), int32_t(1033)}) {
        if (!incomplete()) break;
        // The system language has already been read. For 3079 this loop tries 1031 and 1033; for
        // 1033 it skips both and leaves the rest to the last round.
        if (language == lcid) continue;
        const TNameLanguageList* l = p->GetNameLanguageList(uint16_t(language));
        if (!l) continue;
        family.TakeIfMissing(l, 1);
        std::string text;
        if (!full.Found && style.Found)
            full.Set(family.Text + " " + style.Text);
        else if (l->GetNameString(2, text))
            style.Set(text);
        full.TakeIfMissing(l, 4);
        style.TakeIfMissing(l, 2);
        preferredFamily.TakeIfMissing(l, 16);
        preferredStyle.TakeIfMissing(l, 17);
        knownByWindows.TakeIfMissing(l, 4);
        postScript.TakeIfMissing(l, 6);
    }
    // The condition is tested before each language, so the walk stops as soon as the four names
    // are complete.
    for (int i = 0; i < p->Count() && incomplete(); ++i) {
        const TNameLanguageList* l = &p->Get(i);
        full.TakeIfMissing(l, 4);
        family.TakeIfMissing(l, 1);
        style.TakeIfMissing(l, 2);
        preferredFamily.TakeIfMissing(l, 16);
        preferredStyle.TakeIfMissing(l, 17);
        knownByWindows.TakeIfMissing(l, 4);
    }
    // Names that no list supplied are passed on as empty texts.
    aItem.SetFullFontName(full.Text);
    aItem.FontFamilyName = family.Text;
    aItem.SetFontStyle(style.Text);
    aItem.SetPreferredFontFamilyName(preferredFamily.Text);
    aItem.SetPreferredFontStyle(preferredStyle.Text);
    aItem.FullFontNameKnownByWindows = knownByWindows.Text;
    // For this font type the PostScript name, ID 6, takes the place of the full name chosen above,
    // but only if one was found.
    if (aItem.FVFontType == fdtOpenTypeCFF && postScript.Found)
        aItem.FullFontNameKnownByWindows = postScript.Text;
}

} // namespace fontengine
