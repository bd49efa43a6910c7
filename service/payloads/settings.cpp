/*
 * Keeps settings as text values in named sections and converts them to and from typed values. The
 * typed readers and writers of TBaseSettings all go through ReadStringEx and WriteString, which
 * TCustomSettings implements over its list of sections. Writes and deletions mark what they touch
 * as dirty and call Changed, while BeginUpdate and EndUpdate bracket a group of changes. The store
 * travels in two forms: Serialize and Deserialize carry every section, SerializeDirty and
 * DeserializeDirty only the changes, and SerializeDirty clears the dirty marks as it goes.
 */
#include "service/payloads/settings.h"

#include "foundation/crc32.h"
#include "foundation/floats.h"
#include "foundation/serialization.h"

#include <charconv>

namespace service {

// ---- TAbstractSettings

bool TAbstractSettings::ReadBool(const std::string& aSection, const std::string& aName, bool aDefault) {
    // The local needs no initial value, because it is used only when ReadBoolEx reports success;
    // the other typed readers follow the same pattern.
    bool value;
    return ReadBoolEx(aSection, aName, value) ? value : aDefault;
}
int32_t TAbstractSettings::ReadInteger(const std::string& aSection, const std::string& aName,
                                       int32_t aDefault) {
    int32_t value;
    return ReadIntegerEx(aSection, aName, value) ? value : aDefault;
}
int64_t TAbstractSettings::ReadInt64(const std::string& aSection, const std::string& aName,
                                     int64_t aDefault) {
    int64_t value;
    return ReadInt64Ex(aSection, aName, value) ? value : aDefault;
}
double TAbstractSettings::ReadFloat(const std::string& aSection, const std::string& aName, double aDefault) {
    double value;
    return ReadFloatEx(aSection, aName, value) ? value : aDefault;
}
std::string TAbstractSettings::ReadString(const std::string& aSection, const std::string& aName,
                                          const std::string& aDefault) {
    std::string value;
    return ReadStringEx(aSection, aName, value) ? value : aDefault;
}

// ---- TBaseSettings

namespace {
// Accepts a whole number with blanks around it and an optional plus, which from_chars itself would
// refuse: " +42 " gives 42. Text with anything after the digits, such as "12x", and numbers
// outside the range of T return false.
template <class T> bool ParseInteger(std::string_view aText, T& aValue) {
    std::string text = foundation::Trim(aText);
    std::string_view view = text;
    if (!view.empty() && view[0] == '+') view.remove_prefix(1);
    if (view.empty()) return false;
    auto [end, ec] = std::from_chars(view.data(), view.data() + view.size(), aValue);
    return ec == std::errc() && end == view.data() + view.size();
}
} // namespace

// Takes the words True and False first, then any whole number, where everything but 0 is true:
// "-1" and "7" give true, "0" gives false. Other text, such as "yes", returns false, so that
// ReadBool falls back to its default.
bool TBaseSettings::ReadBoolEx(const std::string& aSection, const std::string& aName, bool& aValue) {
    std::string text;
    if (!ReadStringEx(aSection, aName, text)) return false;
    if (foundation::SameText(text, "True")) return aValue = true, true;
    if (foundation::SameText(text, "False")) return aValue = false, true;
    int64_t number;
    if (!ParseInteger(text, number)) return false;
    aValue = number != 0;
    return true;
}

// Text that does not convert counts as a missing value; the exception goes no further, and
// ReadFloat returns its default.
bool TBaseSettings::ReadFloatEx(const std::string& aSection, const std::string& aName, double& aValue) {
    std::string text;
    if (!ReadStringEx(aSection, aName, text)) return false;
    try {
        aValue = foundation::StrToFloatDot(text);
        return true;
    } catch (const foundation::Exception&) {
        return false;
    }
}

bool TBaseSettings::ReadInt64Ex(const std::string& aSection, const std::string& aName, int64_t& aValue) {
    std::string text;
    return ReadStringEx(aSection, aName, text) && ParseInteger(text, aValue);
}

// The range is that of 32 bits: "3000000000" fails here but is read by ReadInt64Ex.
bool TBaseSettings::ReadIntegerEx(const std::string& aSection, const std::string& aName, int32_t& aValue) {
    std::string text;
    return ReadStringEx(aSection, aName, text) && ParseInteger(text, aValue);
}

void TBaseSettings::WriteBool(const std::string& aSection, const std::string& aName, bool aValue) {
    // ReadBoolEx takes these back through its number branch.
    WriteString(aSection, aName, aValue ? "-1" : "0");
}
void TBaseSettings::WriteFloat(const std::string& aSection, const std::string& aName, double aValue) {
    WriteString(aSection, aName, foundation::FloatToStrDot(aValue));
}
void TBaseSettings::WriteInt64(const std::string& aSection, const std::string& aName, int64_t aValue) {
    WriteString(aSection, aName, std::to_string(aValue));
}
void TBaseSettings::WriteInteger(const std::string& aSection, const std::string& aName, int32_t aValue) {
    WriteString(aSection, aName, std::to_string(aValue));
}

// ---- values and sections

uint32_t TNameSignature::Of(const std::string& aName) const {
    uint64_t value = fValue.load(std::memory_order_relaxed);
    if (value == kNone) {
        // Two threads asking at once both make the same checksum.
        value = foundation::TCRC32Hash::HashString(aName);
        fValue.store(value, std::memory_order_relaxed);
    }
    return uint32_t(value);
}

TSettingsValue::TSettingsValue(std::string aName, std::string aValue)
    : fValue(std::move(aValue)), fName(std::move(aName)) {}

TSettingsSection::TSettingsSection(std::string aName) : fName(std::move(aName)) {}

// Compares names exactly, case included, and returns the first match. Add does not look for an
// existing name, so callers that need unique names call Find first.
TSettingsValue* TSettingsSection::Find(const std::string& aName) const {
    for (const auto& v : fValues)
        if (v->Name() == aName) return v.get();
    return nullptr;
}

// The returned pointer stays valid when more values are added, since the vector moves only the
// unique_ptrs and not the values they own.
TSettingsValue* TSettingsSection::Add(std::string aName, std::string aValue) {
    fValues.push_back(std::make_unique<TSettingsValue>(std::move(aName), std::move(aValue)));
    return fValues.back().get();
}

// ---- TCustomSettings

// Names are compared as they are: the signatures are checksums of their UTF-16 form, which would
// be made anew for every lookup (a host polling its settings pays it at every read).
TSettingsSection* TCustomSettings::FindSection(const std::string& aName) const {
    // A deleted section stays in the list but is not found. Writing to "A" after deleting it
    // therefore appends a second "A" behind the deleted one, and SerializeDirty puts out the
    // deletion first and the new values after it, the order a receiver needs.
    for (const auto& s : fSections)
        if (!s->Deleted() && s->Name() == aName) return s.get();
    return nullptr;
}

TSettingsSection* TCustomSettings::FindOrAddSection(const std::string& aName) {
    if (TSettingsSection* section = FindSection(aName)) return section;
    fSections.push_back(std::make_unique<TSettingsSection>(aName));
    return fSections.back().get();
}

bool TCustomSettings::ReadStringEx(const std::string& aSection, const std::string& aName,
                                   std::string& aValue) {
    TSettingsSection* section = FindSection(aSection);
    TSettingsValue* value = section ? section->Find(aName) : nullptr;
    if (!value) return false;
    aValue = value->Value();
    return true;
}

bool TCustomSettings::SectionExists(const std::string& aName) {
    return FindSection(aName) != nullptr;
}

void TCustomSettings::WriteString(const std::string& aSection, const std::string& aName,
                                  const std::string& aValue) {
    TSettingsSection* section = FindOrAddSection(aSection);
    TSettingsValue* value = section->Find(aName);
    // Writing the value already held marks nothing dirty and does not call Changed.
    if (value && value->Value() == aValue) return;
    if (value)
        value->SetValue(aValue);
    else
        value = section->Add(aName, aValue);
    // Both marks are needed: SerializeDirty skips a section that is not dirty without looking at
    // its values.
    value->SetDirty(true);
    section->SetDirty(true);
    Changed();
}

void TCustomSettings::DeleteSection(const std::string& aSection) {
    TSettingsSection* section = FindSection(aSection);
    if (!section) return;
    // The section is only marked, not removed, because SerializeDirty still needs its name to
    // report the deletion.
    section->SetDirty(true);
    section->SetDeleted(true);
    Changed();
}

void TCustomSettings::BeginUpdate() {
    ++fUpdateCount;
}

void TCustomSettings::EndUpdate() {
    // Only the outermost call saves: after two BeginUpdate calls the first EndUpdate takes the
    // count from 2 to 1, the second from 1 to 0. The count is already 0 when SaveChanges runs. A
    // call without its BeginUpdate takes the count below 0 and raises.
    if (fUpdateCount-- == 1) SaveChanges();
    if (fUpdateCount < 0) Raise("Invalid Begin/End update sequence");
}

void TCustomSettings::Clear() {
    fSections.clear();
}

std::string TCustomSettings::Serialize() const {
    foundation::TBinarySerializer writer;
    for (const auto& section : fSections) {
        // A true precedes each section and a false follows the last one, so the section count is
        // not stored; a store without sections is the false alone.
        writer.Write(true);
        writer.WriteString(section->Name());
        writer.Write(int32_t(section->Values().size()));
        for (const auto& value : section->Values()) {
            writer.WriteString(value->Name());
            writer.WriteString(value->Value());
        }
    }
    writer.Write(false);
    return writer.AsRawByteString();
}

namespace {
// A name and text pair takes at least 12 bytes (two headers of 5 and two separators).
void CheckCount(const foundation::TBinaryDeSerializer& aReader, int32_t aCount) {
    // Checked before the loop starts, so a count the data cannot hold fails at once: 3 pairs need
    // at least 36 bytes. The product is made in 64 bits because a large count times 12 would
    // overflow 32.
    if (aCount < 0 || int64_t(aCount) * 12 > aReader.Remaining())
        throw ESettingsException("InternalRead: Insufficient data available");
}
} // namespace

void TCustomSettings::Deserialize(const std::string& aData) {
    // The old contents go before the first read, so data that fails to read does not bring them
    // back; sections completed before the failure stay.
    Clear();
    foundation::TBinaryDeSerializer reader{std::string_view(aData)};
    while (reader.ReadBoolean()) {
        auto section = std::make_unique<TSettingsSection>(reader.ReadString());
        int32_t count = reader.ReadInteger();
        CheckCount(reader, count);
        for (int32_t i = 0; i < count; ++i) {
            // The name is read in a statement of its own because the order in which call arguments
            // are evaluated is not fixed; two reads inside one call could swap name and value.
            std::string name = reader.ReadString();
            section->Add(std::move(name), reader.ReadString());
        }
        fSections.push_back(std::move(section));
    }
}

std::string TCustomSettings::SerializeDirty() {
    foundation::TBinarySerializer writer;
    bool any = false;
    for (const auto& section : fSections) {
        if (!section->Dirty()) continue;
        any = true;
        writer.Write(true);
        writer.WriteString(section->Name());
        if (section->Deleted()) {
            // A count is never negative, so -1 can stand for a deletion. It is written as a single
            // byte, and ReadInteger on the other side widens it.
            writer.Write(int8_t(-1));
        } else {
            // The count goes out ahead of the pairs, so the dirty values are counted in a pass of
            // their own.
            int32_t dirty = 0;
            for (const auto& value : section->Values())
                dirty += value->Dirty() ? 1 : 0;
            writer.Write(dirty);
            for (const auto& value : section->Values()) {
                if (!value->Dirty()) continue;
                writer.WriteString(value->Name());
                writer.WriteString(value->Value());
            }
        }
        // Clearing the marks means each change is handed out once; a second call with no writes in
        // between returns an empty string.
        section->SetDirty(false);
        for (const auto& value : section->Values())
            value->SetDirty(false);
    }
    // Without changes the result is empty and not a lone false, which lets DeserializeDirty return
    // before it reads or saves.
    if (!any) return std::string();
    writer.Write(false);
    return writer.AsRawByteString();
}

void TCustomSettings::DeserializeDirty(const std::string& aData) {
    if (aData.empty()) return; // an empty change set changes nothing
    foundation::TBinaryDeSerializer reader{std::string_view(aData)};
    while (reader.ReadBoolean()) {
        // A section not known here is added even if the change turns out to be a deletion. It
        // stays dirty and marked deleted, so SerializeDirty can pass the deletion on.
        TSettingsSection* section = FindOrAddSection(reader.ReadString());
        section->SetDirty(true);
        int32_t count = reader.ReadInteger();
        if (count == -1) {
            section->SetDeleted(true);
            continue;
        }
        CheckCount(reader, count);
        for (int32_t i = 0; i < count; ++i) {
            std::string name = reader.ReadString();
            TSettingsValue* value = section->Find(name);
            // Existing values are overwritten and new ones added; values the change form does not
            // name keep their text.
            if (value)
                value->SetValue(reader.ReadString());
            else
                value = section->Add(std::move(name), reader.ReadString());
            value->SetDirty(true);
        }
    }
    // Saves once after the whole change set, directly and whatever the update count is.
    SaveChanges();
}

} // namespace service
