// An in-memory INI document: sections of key=value lines, names matched without regard to case,
// order of creation kept.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace foundation {

class TMemIniFile {
public:
    TMemIniFile() = default;

    std::string ReadString(std::string_view aSection, std::string_view aKey, std::string_view aDefault) const;
    void WriteString(std::string_view aSection, std::string_view aKey, std::string_view aValue);
    // A value that is not a whole number reads as the default.
    int32_t ReadInteger(std::string_view aSection, std::string_view aKey, int32_t aDefault) const;
    void WriteInteger(std::string_view aSection, std::string_view aKey, int32_t aValue);
    int64_t ReadInt64(std::string_view aSection, std::string_view aKey, int64_t aDefault) const;
    // Writes the decimal text of a 64-bit integer.
    void WriteInt64(std::string_view aSection, std::string_view aKey, int64_t aValue);
    bool ReadBool(std::string_view aSection, std::string_view aKey, bool aDefault) const;
    void WriteBool(std::string_view aSection, std::string_view aKey, bool aValue);

    bool SectionExists(std::string_view aSection) const;
    bool ValueExists(std::string_view aSection, std::string_view aKey) const;
    std::vector<std::string> ReadSections() const;
    std::vector<std::string> ReadSection(std::string_view aSection) const; // the keys
    void EraseSection(std::string_view aSection);
    void DeleteKey(std::string_view aSection, std::string_view aKey);
    void Clear();

    // Replaces the content with the lines of the text, split at any line break: lines are trimmed;
    // empty lines and lines starting with ";" are skipped; "[name]" opens a section; within a section
    // the text before the first "=" is the key and the rest the value. Lines before the first
    // section and the lines of a section header that repeats an earlier one are ignored.
    void LoadFromString(std::string_view aText);
    void SetIniText(std::string_view aText) { LoadFromString(aText); }
    // Every section header and key line, each ended by CR LF.
    std::string GetIniText() const;
    // As GetIniText, with an empty line after each section.
    std::string SaveToString() const;

private:
    struct TEntry {
        std::string Key, Folded, Value;
        bool HasValue = true; // false for a line without "=", which is kept as it stands
    };
    struct TSection {
        std::string Name, Folded;
        std::vector<TEntry> Entries;
    };
    const TSection* FindSection(std::string_view aSection) const;
    TSection* FindSection(std::string_view aSection);
    const TEntry* FindEntry(std::string_view aSection, std::string_view aKey) const;
    std::string Text(bool aBlankAfterSection) const;

    std::vector<TSection> fSections;
};

} // namespace foundation
