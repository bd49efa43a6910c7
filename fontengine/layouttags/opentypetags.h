// The registered OpenType script, language-system and feature tags: the tag records, the three
// registry tables with display and short names, the helpers that check, convert and name tags, and
// the ordered list of enabled feature tags that the sample panel and the shaping engine pass on.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fontengine {

// Four 8-bit characters in reading order; Signature reads the same bytes as a number with the
// first character in the lowest byte ("latn" is 0x6E74616C). Short tags are padded with blanks.
template <class TDerived> struct TOpenTypeTagBase {
    std::array<char, 4> Tag{' ', ' ', ' ', ' '};

    constexpr TOpenTypeTagBase() = default;
    constexpr TOpenTypeTagBase(const char* aText) {
        for (size_t i = 0; i < 4 && aText[i]; ++i)
            Tag[i] = aText[i];
    }
    static constexpr TDerived FromSignature(uint32_t aSignature) {
        TDerived tag;
        for (size_t i = 0; i < 4; ++i)
            tag.Tag[i] = char(uint8_t(aSignature >> (8 * i)));
        return tag;
    }
    constexpr uint32_t Signature() const {
        uint32_t value = 0;
        for (size_t i = 0; i < 4; ++i)
            value |= uint32_t(uint8_t(Tag[i])) << (8 * i);
        return value;
    }
    std::string ToString() const { return std::string(Tag.data(), 4); }
    std::u16string ToWideString() const;
    // As one number: the shaping compares tags at every glyph.
    constexpr bool operator==(const TOpenTypeTagBase& aOther) const {
        return Signature() == aOther.Signature();
    }
};

struct TOpenTypeScriptTag : TOpenTypeTagBase<TOpenTypeScriptTag> {
    using TOpenTypeTagBase::TOpenTypeTagBase;
};

// Tag 0 is the default language system and prints as "DFLT".
struct TOpenTypeLanguageTag : TOpenTypeTagBase<TOpenTypeLanguageTag> {
    using TOpenTypeTagBase::TOpenTypeTagBase;
    std::string ToString() const;
    std::u16string ToWideString() const;
};

enum class TFeatureParamGroup { fpgUndefined, fpgOpticalSize, fpgStylisticSet, fpgCharacterVariants };

struct TOpenTypeFeatureTagRec : TOpenTypeTagBase<TOpenTypeFeatureTagRec> {
    using TOpenTypeTagBase::TOpenTypeTagBase;
    TFeatureParamGroup FeatureParamGroup() const;
};

// Rows of the registry tables.
struct TOpenTypeScriptDesc {
    std::string Description;
    std::string ShortName;
    TOpenTypeScriptTag Tag;
};
struct TOpenTypeFeatureDesc {
    bool Deprecated = false;
    std::string Description;
    std::string ShortName;
    TOpenTypeFeatureTagRec Feature;
};
struct TOpenTypeLanguageDesc {
    std::string Description;
    std::string ShortName;
    TOpenTypeLanguageTag Tag;
};

// The tables in the registry's order; built once.
const std::vector<TOpenTypeScriptDesc>& OpenTypeScriptTable();
const std::vector<TOpenTypeFeatureDesc>& OpenTypeFeatureTable();
const std::vector<TOpenTypeLanguageDesc>& OpenTypeLanguageTable();

// Tag text helpers.
bool IsValidTagString(std::string_view aText);
bool StringToTag(std::string_view aText, TOpenTypeScriptTag& aTag);
bool StringToTag(std::string_view aText, TOpenTypeLanguageTag& aTag);
bool StringToFeatureTag(std::string_view aText, TOpenTypeFeatureTagRec& aTag);
// The byte as a character, "_" for control bytes and 0x7F to 0xA0.
std::string TagCharOrUnderscore(uint8_t aByte);

// Scripts.
std::string ScriptTagToName(TOpenTypeScriptTag aTag);
std::string ScriptTagToTrimmedString(TOpenTypeScriptTag aTag);
bool IsKnownScriptTag(TOpenTypeScriptTag aTag);
bool ScriptTagExists(TOpenTypeScriptTag aTag);
// The pseudo tags 0, 1 and 2: no script, common and inherited characters.
bool IsNeutralScriptTag(TOpenTypeScriptTag aTag);
TOpenTypeScriptTag UpgradeIndicScriptTag(TOpenTypeScriptTag aTag);
// A Unicode script name ("Canadian_Aboriginal") to a script tag, or to the pseudo tags 0 (not
// known), 1 (common), 2 (inherited) and 4 (scripts without a tag of their own here).
TOpenTypeScriptTag UnicodeScriptNameToTag(std::string_view aName);

// Language systems.
std::string LanguageTagToName(TOpenTypeLanguageTag aTag);
std::string LanguageTagToTrimmedString(TOpenTypeLanguageTag aTag);
bool IsKnownLanguageTag(TOpenTypeLanguageTag aTag);
bool FindUpperCaseLanguageTag(TOpenTypeLanguageTag aTag, TOpenTypeLanguageTag& aUpper);

// Features.
std::string FeatureTagToDisplayName(TOpenTypeFeatureTagRec aTag);
std::string FeatureTagToShortName(TOpenTypeFeatureTagRec aTag);
std::string FeatureTagToTrimmedString(TOpenTypeFeatureTagRec aTag);
bool IsDeprecatedFeatureTag(TOpenTypeFeatureTagRec aTag);
bool IsKnownFeatureTag(TOpenTypeFeatureTagRec aTag);
bool IsDefaultOnFeatureTag(TOpenTypeFeatureTagRec aTag);

// Ordered feature tags; the adding operations add no duplicates, loading and assigning keep them.
class TOpenTypeFeatureTagRecList {
public:
    int Count() const { return int(fItems.size()); }
    TOpenTypeFeatureTagRec Get(int aIndex) const { return fItems.at(size_t(aIndex)); }
    const std::vector<TOpenTypeFeatureTagRec>& Items() const { return fItems; }
    bool Contains(TOpenTypeFeatureTagRec aTag) const;

    bool AddFeature(TOpenTypeFeatureTagRec aFeatureTag) { return AddTag(aFeatureTag); }
    // The registered-code view: refused unless its characters make a valid tag.
    bool AddFeatureCode(uint32_t aFeature);
    bool RemoveFeature(TOpenTypeFeatureTagRec aFeatureTag);
    void SortByTag();
    void AddDefaultFeatures();
    void AddKernFeature();
    void AddAllKnownFeatures();
    void LoadFromString(std::string_view aString);
    std::string SaveToString() const;
    void Assign(const TOpenTypeFeatureTagRecList& aSource);
    void DoInclude(const TOpenTypeFeatureTagRecList& aSource);
    void DoExclude(const TOpenTypeFeatureTagRecList& aSource);
    void Clear() { fItems.clear(); }

protected:
    bool AddTag(TOpenTypeFeatureTagRec aTag);

private:
    bool AddValidated(TOpenTypeFeatureTagRec aTag);
    std::vector<TOpenTypeFeatureTagRec> fItems;
};

// Case-insensitive order of the tags' four-character texts.
int CompareTags(TOpenTypeFeatureTagRec aA, TOpenTypeFeatureTagRec aB);

} // namespace fontengine
