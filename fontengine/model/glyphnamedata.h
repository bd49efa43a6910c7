// Glyph names taken apart and put together: ligature components joined by "_", an optional
// script after "-", and suffixes each after "."; names made unique by numbering; and the naming
// data the automatic glyph naming works on.
#pragma once

#include "fontengine/base/fontdatatypes.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fontengine {

class TGlyphContainer;

// Splits at aDelimiter, blanks and control characters; double quotes group characters.
std::vector<std::string> SplitDelimitedText(std::string_view aText, char aDelimiter);

// The parts are plain fields that can be changed one by one. Suffix is kept without its leading
// ".": NormalisedName in glyphnameranges.cpp puts the dot back itself when it joins a name and
// this suffix.
struct TGlyphNameBaseSuffix {
    std::string Name, Base, Script, Suffix;

    void FromGlyphName(std::string_view aGlyphName);
    static std::string ToGlyphName(std::string_view aBase, std::string_view aScript,
                                   std::string_view aSuffix);
    // Put together anew at each call from Base, Script and Suffix, so a change to one of them
    // shows here at once, while the Name field keeps whatever was last stored in it.
    std::string GlyphName() const { return ToGlyphName(Base, Script, Suffix); }
    // Drops the suffix but keeps the script, so two names with equal base and script give the same
    // text here whatever their suffixes are.
    std::string GlyphNameWithoutSuffix() const { return ToGlyphName(Base, Script, {}); }
    std::string GlyphNameWithAdditionalSuffix(std::string_view aSuffix) const;
    std::string ExtendBase(std::string_view aExtension) const;
    // Letter case ignored.
    bool HasSuffix(std::string_view aSuffix) const;
    bool HasCapSuffix() const;
    bool BaseEndsWithComb() const;
};

// Keeps components and suffixes as separate lists, with a single script for the whole name. Texts
// joined from these parts are returned by value, whereas the lists, the script and a single
// component come back as references into the object and last no longer than it does.
class TComplexGlyphName {
public:
    explicit TComplexGlyphName(std::string_view aGlyphName);

    std::string Base() const;
    void SetBase(std::string_view aValue);
    const std::string& Script() const { return fScript; }
    std::string Suffixes() const;
    // A writable reference to the object's own list: callers can add, drop or reorder components,
    // and ComponentCount() follows at once. SuffixList() gives read access only.
    std::vector<std::string>& Ligatures() { return fLigatures; }
    const std::vector<std::string>& SuffixList() const { return fSuffixes; }
    int ComponentCount() const { return int(fLigatures.size()); }
    // Raises EArgumentOutOfRangeException outside the components.
    const std::string& Component(int aIndex) const;
    // "." and the suffixes, or nothing.
    std::string SuffixText() const;

    std::string GlyphName() const { return ToGlyphName(Base(), fScript, Suffixes()); }
    std::string GlyphNameWithoutSuffix() const { return ToGlyphName(Base(), fScript, {}); }
    std::string GlyphNameWithoutLastSuffix() const;
    // Forwards to TGlyphNameBaseSuffix, so both types spell a name from its parts by one set of
    // rules.
    static std::string ToGlyphName(std::string_view aBase, std::string_view aScript,
                                   std::string_view aSuffix) {
        return TGlyphNameBaseSuffix::ToGlyphName(aBase, aScript, aSuffix);
    }
    // The script belongs to the whole name, so it is given to a single component too: with
    // components "f" and "i" and script "arab", asking for "i" passes on base "i", script "arab"
    // and no suffix. An index outside the components raises, through Component().
    std::string LigatureWithoutSuffix(int aIndex) const {
        return ToGlyphName(Component(aIndex), fScript, {});
    }
    std::string LigatureWithSuffix(int aIndex) const {
        return ToGlyphName(Component(aIndex), fScript, Suffixes());
    }
    bool GlyphIsBasicScript() const { return fScript.empty(); }
    bool HasCapSuffix() const;
    bool ContainsSuffix(std::string_view aSuffix) const;
    std::string LastSuffix() const { return fSuffixes.empty() ? std::string() : fSuffixes.back(); }
    bool LastSuffixEquals(std::string_view aSuffix) const;
    bool RemoveSuffix(std::string_view aSuffix);
    // A name without suffixes is left as it is; pop_back() on an empty vector would be undefined.
    void RemoveLastSuffix() {
        if (!fSuffixes.empty()) fSuffixes.pop_back();
    }
    bool TrimSuffixes(std::string_view aSuffix);
    bool BaseRemoveTail(std::string_view aPart);
    void ReverseLigatures();
    bool ExpandLigatures();
    bool ToUpperCase();

private:
    int IndexOfSuffix(std::string_view aSuffix) const;

    std::string fName;
    std::string fScript;
    std::vector<std::string> fLigatures;
    std::vector<std::string> fSuffixes;
};

// name=component+component
class TLigatureDefinition {
public:
    explicit TLigatureDefinition(std::string_view aDefinition);
    const std::string& GlyphName() const { return fGlyphName; }
    const std::vector<std::string>& Components() const { return fComponents; }

private:
    std::string fGlyphName;
    std::vector<std::string> fComponents;
};

// The name before the first "." and the rest from that "." on.
void SplitGlyphNameAtDot(std::string_view aName, std::string& aBaseName, std::string& aSuffix);

// Names handed out, each with the last number appended to it.
class TUniqueNameList {
public:
    std::string ForceUniqueName(const std::string& aName);
    // An exact match that respects letter case. count() just looks, whereas operator[] on the map
    // would add the name asked for and make it count as taken.
    bool Contains(const std::string& aName) const { return fNames.count(aName) > 0; }
    int Count() const { return int(fNames.size()); }

private:
    std::map<std::string, int> fNames;
};

class TNewNames;

// Pairs a glyph with its original name, held both whole and split into parts. Both pointers are
// plain and the class has no destructor to free them, so the list and the glyph must outlive this
// object.
class TNewName {
public:
    TNewName(TNewNames* aParent, TGlyphContainer* aGlyph);
    TGlyphContainer* Glyph() const { return fGlyph; }
    const TGlyphNameBaseSuffix& Original() const { return fOriginal; }
    const std::string& OriginalName() const { return fOriginalName; }
    std::string NewName() const;
    // Empty becomes "glyph" and the glyph index; the name is made unique.
    void SetNewName(const std::string& aValue);
    bool Smart = false;

private:
    TNewNames* fParent;
    TGlyphContainer* fGlyph;
    std::string fOriginalName;
    TGlyphNameBaseSuffix fOriginal;
};

class TNewNames {
public:
    TNewName& AddFromGlyph(TGlyphContainer* aGlyph);
    int Count() const { return int(fItems.size()); }
    TNewName& Items(int aIndex) const;
    TUniqueNameList& UniqueNames() { return fUniqueNames; }
    void SetNewName(int aIndex, const std::string& aGlyphName);
    void SetNewNameSmart(int aIndex, const std::string& aGlyphName);
    void SetNewAsOriginal(int aIndex);
    void SetBase(const std::string& aOld, const std::string& aNew);
    void ProcessSmartOnes();

private:
    // Held by pointer so that a TNewName& given out by AddFromGlyph or Items stays valid when the
    // vector grows and moves its elements.
    std::vector<std::unique_ptr<TNewName>> fItems;
    TUniqueNameList fUniqueNames;
};

// Starts as not valid, so a default-made value already says that there is no name.
struct TGlyphNameInfo {
    bool Valid = false;
    std::string Base, Suffix;
};

class TGNDSubst {
public:
    std::vector<TGlyphContainer*> Glyphs; // not owned
    bool Single = false;
    std::string Suffix;

    TGlyphNameInfo NameFromSingle(const TNewNames* aNewNames = nullptr) const;
    TGlyphNameInfo NameFromLigature(const TNewNames* aNewNames = nullptr) const;
};

enum TReboundStatus { rsIdle, rsFound, rsDone, rsRebound, rsReboundFound, rsReboundDone };

class TGlyphNameData {
public:
    // Stores the pointer without looking at it; the list is not owned and must outlive this
    // object.
    explicit TGlyphNameData(TNewNames* aNewNames) : fNewNames(aNewNames) {}
    TGNDSubst& AddFromSingle();
    TGNDSubst& AddFromLigature();
    void SetSuffix(const std::string& aSuffix);
    bool AllowNameFrom() const;
    bool NameFromSubstitute();
    bool NameFromLigature();
    void SortByPreferredPrefix();
    int Count() const { return int(fList.size()); }
    TGNDSubst& Items(int aIndex) const;

    TGlyphContainer* Glyph = nullptr;
    bool GlyphNameGenerated = false;
    std::string GeneratedBase, GeneratedSuffix;
    TReboundStatus ReboundStatus = rsIdle;

private:
    bool NameFrom(bool aLigature);

    TNewNames* fNewNames;
    std::vector<std::unique_ptr<TGNDSubst>> fList;
    int fLastSuffixIndex = -1;
};

using TGlyphNameList = std::vector<std::unique_ptr<TGlyphNameData>>;

// The rank of a suffix in the preferred suffix order: 0..23, "aalt" 10000, others 100.
int PreferredSuffixRank(std::string_view aSuffix);

struct TGlyphNameEntry {
    int32_t Codepoint = 0;
    std::string Name;
};

// A program-wide list of code point and glyph name pairs.
class TGlyphNames : public IGlyphNameCodepointList {
public:
    void Add(int32_t aCodepoint, const std::string& aName);
    int Count() const { return int(fEntries.size()); }
    const TGlyphNameEntry& Items(int aIndex) const;
    void SortByCodepoint();
    // Not const, like the other lookups by code point below, so these cannot be called on a const
    // list. NameForCodepoint is the const way from a code point to its name.
    bool IndexOfCodepoint(int32_t aCodepoint, int& aIndex);
    const TGlyphNameEntry* FindByCodepoint(int32_t aCodepoint);
    std::string GetGlyphName(int32_t aCodepoint);
    std::string GetGlyphNameOrDefault(int32_t aCodepoint);
    int32_t FindCodepoint(std::string_view aName) const;
    int32_t CodepointFromName(std::string_view aName) const;

    std::string NameForCodepoint(int32_t aCode) const override;
    // Goes to FindCodepoint and not to CodepointFromName. NormalisedName tries the uni and u
    // reading itself when this answer is negative.
    int32_t CodepointForName(std::string_view aName) const override { return FindCodepoint(aName); }

private:
    std::vector<TGlyphNameEntry> fEntries;
    bool fSorted = false;
};

// The uni and u reading of a glyph name: -1 unless it spells one code point 1..U+10FFFF that is
// not a surrogate.
int32_t CodepointFromName(std::string_view aName);

} // namespace fontengine
