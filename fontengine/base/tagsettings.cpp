/*
 * Keeps the list of coloured tag definitions and the tag of a single object, and moves both
 * through native little-endian streams. An object's tag is a type plus one 32-bit value, which
 * holds either a colour or an index into the definitions. Indexed colours are looked up at each
 * call, so they follow later edits of the definitions. Setters tell the listener only when a
 * stored value really changes.
 */
#include "fontengine/base/tagsettings.h"

#include "fontengine/base/streamhelpers.h"
#include "foundation/strings.h"

namespace fontengine {

namespace {
const std::pair<const char*, TAlphaColor> cDefaultTags[] = {
    {"Important", 0xFFFF6666}, {"Incomplete", 0xFFFFC066}, {"Completed", 0xFF99FF9A},
    {"Review", 0xFFCD99FF},    {"Workspace", 0xFF99FEFF},
};
} // namespace

int TTagEntry::DefaultIndex() const {
    int found = -1;
    for (int i = 0; i < int(std::size(cDefaultTags)); ++i)
        if (cDefaultTags[i].second == fTagColor) found = i;
    return found;
}

TTagSettings::TTagSettings() {
    for (const auto& [description, color] : cDefaultTags) {
        TTagEntry& entry = AddTag();
        entry.fTagColor = color;
        entry.fTagDescription = description;
    }
}

// The reference points into the vector, so it holds only until the next entry is added. The new
// entry's item index stays -1 until RebuildIds runs.
TTagEntry& TTagSettings::AddTag() {
    return fEntries.emplace_back();
}

int TTagSettings::ForceColor(TAlphaColor aColor) {
    for (int i = 0; i < Count(); ++i)
        if (fEntries[size_t(i)].fTagColor == aColor) return i;
    TTagEntry& entry = AddTag();
    entry.fTagColor = aColor;
    // The entry is already in the list, so its index is the count less one: a new colour after the
    // five defaults gives "Tag 5" and returns 5.
    entry.fTagDescription = "Tag " + std::to_string(Count() - 1);
    return Count() - 1;
}

void TTagSettings::Assign(const TTagSettings& aSettings) {
    fEntries.clear();
    for (const TTagEntry& source : aSettings.fEntries) {
        TTagEntry& entry = AddTag();
        entry.fTagColor = source.fTagColor;
        entry.fTagDescription = source.fTagDescription;
    }
    // Called once, after the whole list is in place. Item indexes and the source's handler are not
    // copied.
    if (OnChange) OnChange(*this);
}

void TTagSettings::RebuildIds() {
    for (size_t i = 0; i < fEntries.size(); ++i)
        fEntries[i].fItemIndex = int32_t(i);
}

void TTagSettings::SaveToStream(foundation::TStream& aStream) const {
    WriteInteger(aStream, 1);
    WriteInteger(aStream, Count());
    for (const TTagEntry& entry : fEntries) {
        WriteCardinal(aStream, entry.fTagColor);
        WriteUnicodeString(aStream, foundation::Utf8ToUtf16(entry.fTagDescription));
    }
}

void TTagSettings::LoadFromStream(foundation::TStream& aStream) {
    fEntries.clear();
    // The old entries are gone by now, defaults included; a zero or negative count also leaves the
    // list empty.
    if (ReadInteger(aStream) != 1) return;
    const int32_t count = ReadInteger(aStream);
    // Every entry takes at least eight bytes.
    if (count > 0 && !HasBytes(aStream, count, 8)) throw foundation::EReadError("Stream read error");
    for (int32_t i = 0; i < count; ++i) {
        TTagEntry& entry = AddTag();
        entry.fTagColor = ReadCardinal(aStream);
        entry.fTagDescription = foundation::Utf16ToUtf8(ReadUnicodeString(aStream));
    }
}

void TTagObject::SetTagType(TTagType aType) {
    if (aType == fTagType) return;
    fTagType = aType;
    Changed();
}

void TTagObject::SetTagData(uint32_t aData) {
    if (aData == fTagData) return;
    fTagData = aData;
    Changed();
}

void TTagObject::SetTagIndex(int aIndex) {
    if (aIndex < 0) {
        // The data keeps its old value, which TagIndex and TagColor ignore for this type.
        SetTagType(ttNone);
        return;
    }
    // Type and data notify separately: going from no tag to index 3 with old data 0 calls the
    // listener twice, first with index 0.
    SetTagType(ttIndex);
    SetTagData(uint32_t(aIndex));
}

TAlphaColor TTagObject::TagColor() const {
    if (fTagType == ttCustom) return fTagData;
    // Without settings, or with an index outside the list, the colour is 0, which Available treats
    // as no tag.
    if (fTagType == ttIndex) return fTags ? fTags->TagColor(int(fTagData)) : 0;
    return 0;
}

void TTagObject::SetTagColor(TAlphaColor aColor) {
    SetTagType(ttCustom);
    SetTagData(aColor);
}

void TTagObject::Assign(const TTagObject& aSource) {
    if (fTagType == aSource.fTagType && fTagData == aSource.fTagData) return;
    fTagType = aSource.fTagType;
    fTagData = aSource.fTagData;
    // Both fields are set before this, so the listener is called once and sees the finished tag.
    Changed();
}

void TTagObject::SaveToStream(foundation::TStream& aStream) const {
    WriteWord(aStream, uint16_t(fTagType));
    WriteCardinal(aStream, fTagData);
}

void TTagObject::LoadFromStream(foundation::TStream& aStream) {
    const uint16_t type = ReadWord(aStream);
    // Both values are read before either is applied, so the stream moves past the whole record
    // even when the type is unknown.
    const uint32_t data = ReadCardinal(aStream);
    // A type beyond the three known ones carries no tag.
    SetTagType(type <= ttIndex ? TTagType(type) : ttNone);
    SetTagData(data);
}

} // namespace fontengine
