#include "foundation/inifiles.h"

#include "foundation/strings.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

namespace foundation {

namespace {
std::string Fold(std::string_view aText) {
    return AnsiUpperCase(aText);
}

bool ParseInt64(const std::string& aText, int64_t& aValue) {
    std::string t = Trim(aText);
    if (t.empty()) return false;
    int base = 10;
    const char* start = t.c_str();
    std::string hex;
    if (t[0] == '$' || (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))) {
        hex = t.substr(t[0] == '$' ? 1 : 2);
        start = hex.c_str();
        base = 16;
    }
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(start, &end, base);
    if (errno == ERANGE || end == start || *end != 0) return false;
    aValue = v;
    return true;
}
} // namespace

const TMemIniFile::TSection* TMemIniFile::FindSection(std::string_view aSection) const {
    const std::string folded = Fold(aSection);
    for (const TSection& s : fSections)
        if (s.Folded == folded) return &s;
    return nullptr;
}

TMemIniFile::TSection* TMemIniFile::FindSection(std::string_view aSection) {
    return const_cast<TSection*>(std::as_const(*this).FindSection(aSection));
}

const TMemIniFile::TEntry* TMemIniFile::FindEntry(std::string_view aSection, std::string_view aKey) const {
    const TSection* s = FindSection(aSection);
    if (!s) return nullptr;
    const std::string folded = Fold(aKey);
    for (const TEntry& e : s->Entries)
        if (e.Folded == folded) return &e;
    return nullptr;
}

std::string TMemIniFile::ReadString(std::string_view aSection, std::string_view aKey,
                                    std::string_view aDefault) const {
    const TEntry* e = FindEntry(aSection, aKey);
    return e ? e->Value : std::string(aDefault);
}

void TMemIniFile::WriteString(std::string_view aSection, std::string_view aKey, std::string_view aValue) {
    TSection* s = FindSection(aSection);
    if (!s) {
        fSections.push_back({std::string(aSection), Fold(aSection), {}});
        s = &fSections.back();
    }
    const std::string folded = Fold(aKey);
    for (TEntry& e : s->Entries)
        if (e.Folded == folded) {
            e.Value = std::string(aValue);
            e.HasValue = true;
            return;
        }
    s->Entries.push_back({std::string(aKey), folded, std::string(aValue), true});
}

int32_t TMemIniFile::ReadInteger(std::string_view aSection, std::string_view aKey, int32_t aDefault) const {
    int64_t v = 0;
    const TEntry* e = FindEntry(aSection, aKey);
    if (!e || !ParseInt64(e->Value, v) || v < INT32_MIN || v > INT32_MAX) return aDefault;
    return int32_t(v);
}

void TMemIniFile::WriteInteger(std::string_view aSection, std::string_view aKey, int32_t aValue) {
    WriteString(aSection, aKey, std::to_string(aValue));
}

int64_t TMemIniFile::ReadInt64(std::string_view aSection, std::string_view aKey, int64_t aDefault) const {
    int64_t v = 0;
    const TEntry* e = FindEntry(aSection, aKey);
    return e && ParseInt64(e->Value, v) ? v : aDefault;
}

void TMemIniFile::WriteInt64(std::string_view aSection, std::string_view aKey, int64_t aValue) {
    WriteString(aSection, aKey, std::to_string(aValue));
}

bool TMemIniFile::ReadBool(std::string_view aSection, std::string_view aKey, bool aDefault) const {
    return ReadInteger(aSection, aKey, aDefault ? 1 : 0) != 0;
}

void TMemIniFile::WriteBool(std::string_view aSection, std::string_view aKey, bool aValue) {
    WriteString(aSection, aKey, aValue ? "1" : "0");
}

bool TMemIniFile::SectionExists(std::string_view aSection) const {
    return FindSection(aSection) != nullptr;
}

bool TMemIniFile::ValueExists(std::string_view aSection, std::string_view aKey) const {
    return FindEntry(aSection, aKey) != nullptr;
}

std::vector<std::string> TMemIniFile::ReadSections() const {
    std::vector<std::string> names;
    for (const TSection& s : fSections)
        names.push_back(s.Name);
    return names;
}

std::vector<std::string> TMemIniFile::ReadSection(std::string_view aSection) const {
    std::vector<std::string> keys;
    if (const TSection* s = FindSection(aSection))
        for (const TEntry& e : s->Entries)
            keys.push_back(e.Key);
    return keys;
}

void TMemIniFile::EraseSection(std::string_view aSection) {
    const std::string folded = Fold(aSection);
    std::erase_if(fSections, [&](const TSection& s) { return s.Folded == folded; });
}

void TMemIniFile::DeleteKey(std::string_view aSection, std::string_view aKey) {
    if (TSection* s = FindSection(aSection)) {
        const std::string folded = Fold(aKey);
        std::erase_if(s->Entries, [&](const TEntry& e) { return e.Folded == folded; });
    }
}

void TMemIniFile::Clear() {
    fSections.clear();
}

void TMemIniFile::LoadFromString(std::string_view aText) {
    fSections.clear();
    TSection* current = nullptr;
    size_t start = 0;
    while (start < aText.size()) {
        size_t end = aText.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = aText.size();
        const std::string line = Trim(aText.substr(start, end - start));
        // A CR LF pair is one line break.
        start = end + ((end + 1 < aText.size() && aText[end] == '\r' && aText[end + 1] == '\n') ? 2 : 1);
        if (line.empty() || line[0] == ';') continue;
        if (line.front() == '[' && line.back() == ']') {
            const std::string name = Trim(std::string_view(line).substr(1, line.size() - 2));
            if (FindSection(name)) {
                current = nullptr;
            } else {
                fSections.push_back({name, Fold(name), {}});
                current = &fSections.back();
            }
            continue;
        }
        if (!current) continue;
        size_t eq = line.find('=');
        std::string key = eq == std::string::npos ? line : line.substr(0, eq);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t'))
            key.pop_back();
        std::string value;
        if (eq != std::string::npos) {
            value = line.substr(eq + 1);
            value.erase(0, value.find_first_not_of(" \t") == std::string::npos
                               ? value.size()
                               : value.find_first_not_of(" \t"));
        }
        current->Entries.push_back({key, Fold(key), value, eq != std::string::npos});
    }
}

std::string TMemIniFile::Text(bool aBlankAfterSection) const {
    std::string out;
    for (const TSection& s : fSections) {
        out += "[" + s.Name + "]\r\n";
        for (const TEntry& e : s.Entries)
            out += e.HasValue ? e.Key + "=" + e.Value + "\r\n" : e.Key + "\r\n";
        if (aBlankAfterSection) out += "\r\n";
    }
    return out;
}

std::string TMemIniFile::GetIniText() const {
    return Text(false);
}

std::string TMemIniFile::SaveToString() const {
    return Text(true);
}

} // namespace foundation
