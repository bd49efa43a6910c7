// Glyph-name grammar, unique names and the automatic naming's data.
#include "fontengine/model/glyphnamedata.h"

#include "fontengine/charmap/unicodedatabase.h"
#include "fontengine/model/fontcontainer.h"
#include "foundation/strings.h"

#include <algorithm>
#include <cctype>

namespace fontengine {

using namespace foundation;

namespace {

[[noreturn]] void RaiseIndex(int aIndex) {
    throw EArgumentOutOfRangeException("Argument out of range: index " + std::to_string(aIndex));
}

// Joins at most aCount leading parts; a larger count is cut to the size of the list, and 0 gives
// an empty string.
std::string Join(const std::vector<std::string>& aParts, std::string_view aSeparator, size_t aCount) {
    std::string result;
    for (size_t i = 0; i < aCount && i < aParts.size(); ++i) {
        if (i > 0) result += aSeparator;
        result += aParts[i];
    }
    return result;
}

bool SameTextAscii(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The cast to uint8_t is needed because tolower is undefined for negative values,
               // which a char above 127 can have.
               return std::tolower(uint8_t(x)) == std::tolower(uint8_t(y));
           });
}

const char* const cCapSuffixes[] = {"c2sc", "smcp", "c2pc", "pcap", "pc", "sc"};

// The position here is the rank PreferredSuffixRank returns. Its loop has the bound 24 written
// out, so a change in length has to be made in both places.
const char* const cPreferredSuffixOrder[24] = {
    "liga", "dlig", "hlig", "rlig", "smcp", "pcap", "c2sc", "c2pc", "sups", "subs", "tnum", "onum",
    "numr", "case", "lnum", "pnum", "dnom", "frac", "salt", "init", "fina", "medi", "isol", "locl"};

} // namespace

// Splits at aDelimiter and also at blanks, where a blank is any byte up to the space. Empty items
// between delimiters are kept: "a..b" split at '.' gives "a", "" and "b". "a." gives "a" and "",
// but "a. " gives only "a", because the blank after the delimiter is skipped and the text then
// ends. Empty text gives no items.
std::vector<std::string> SplitDelimitedText(std::string_view aText, char aDelimiter) {
    std::vector<std::string> items;
    size_t i = 0, n = aText.size();
    auto isBlank = [](char c) { return uint8_t(c) <= ' '; };
    while (i < n) {
        while (i < n && isBlank(aText[i]))
            ++i;
        if (i >= n) break;
        std::string item;
        // Inside quotes delimiters and blanks are ordinary text, and a doubled quote stands for
        // one quote character. A quote that is never closed runs to the end of the text.
        if (aText[i] == '"') {
            ++i;
            while (i < n) {
                if (aText[i] == '"') {
                    if (i + 1 < n && aText[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += aText[i++];
            }
        } else {
            while (i < n && aText[i] != aDelimiter && !isBlank(aText[i]))
                item += aText[i++];
        }
        items.push_back(item);
        while (i < n && isBlank(aText[i]))
            ++i;
        if (i < n && aText[i] == aDelimiter) {
            ++i;
            // A delimiter at the very end stands before one more, empty item.
            if (i >= n) items.emplace_back();
        }
    }
    return items;
}

// ---- TGlyphNameBaseSuffix ----------------------------------------------------------------------

void TGlyphNameBaseSuffix::FromGlyphName(std::string_view aGlyphName) {
    // The first dot is found before the dash, so a dash within the suffix does not start a script.
    // "alef-ar.init.alt" gives Base "alef", Script "ar" and Suffix "init.alt"; ".notdef" gives an
    // empty Base and Suffix "notdef".
    Name = aGlyphName;
    size_t dot = aGlyphName.find('.');
    std::string_view head = dot == std::string_view::npos ? aGlyphName : aGlyphName.substr(0, dot);
    Suffix = dot == std::string_view::npos ? std::string() : std::string(aGlyphName.substr(dot + 1));
    size_t dash = head.find('-');
    Base = head.substr(0, dash);
    Script = dash == std::string_view::npos ? std::string() : std::string(head.substr(dash + 1));
}

// Puts the parts together in the order FromGlyphName takes them apart. Empty parts bring no
// separator, so "a" with no script and suffix "sc" is "a.sc".
std::string TGlyphNameBaseSuffix::ToGlyphName(std::string_view aBase, std::string_view aScript,
                                              std::string_view aSuffix) {
    std::string result(aBase);
    if (!aScript.empty()) result.append("-").append(aScript);
    if (!aSuffix.empty()) result.append(".").append(aSuffix);
    return result;
}

std::string TGlyphNameBaseSuffix::GlyphNameWithAdditionalSuffix(std::string_view aSuffix) const {
    return GlyphName() + "." + std::string(aSuffix);
}

std::string TGlyphNameBaseSuffix::ExtendBase(std::string_view aExtension) const {
    return ToGlyphName(Base + std::string(aExtension), Script, Suffix);
}

// Compares whole dot-separated parts and ignores case: "smcp.alt" has the suffix "SMCP" but not
// "sm".
bool TGlyphNameBaseSuffix::HasSuffix(std::string_view aSuffix) const {
    for (auto& part : SplitDelimitedText(Suffix, '.'))
        if (SameTextAscii(part, aSuffix)) return true;
    return false;
}

bool TGlyphNameBaseSuffix::HasCapSuffix() const {
    for (const char* suffix : cCapSuffixes)
        if (HasSuffix(suffix)) return true;
    return false;
}

bool TGlyphNameBaseSuffix::BaseEndsWithComb() const {
    // At least five characters are required, so "acutecomb" matches while a base that is just
    // "comb" does not.
    return Base.size() >= 5 && Base.compare(Base.size() - 4, 4, "comb") == 0;
}

// ---- TComplexGlyphName -------------------------------------------------------------------------

TComplexGlyphName::TComplexGlyphName(std::string_view aGlyphName) {
    // Cuts from the right-hand structure inwards: suffixes after the first dot, then the script
    // after the first dash, then the components at underscores. "f_i-latn.liga.alt" gives
    // components "f" and "i", script "latn" and suffixes "liga" and "alt".
    fName = foundation::Trim(aGlyphName);
    // A name with a leading underscore is kept whole in fName and not split, so it has no
    // components, script or suffixes.
    if (!fName.empty() && fName[0] == '_') return;
    std::string_view rest = fName;
    size_t dot = rest.find('.');
    if (dot != std::string_view::npos) {
        fSuffixes = SplitDelimitedText(rest.substr(dot + 1), '.');
        rest = rest.substr(0, dot);
    }
    size_t dash = rest.find('-');
    if (dash != std::string_view::npos) {
        fScript = rest.substr(dash + 1);
        rest = rest.substr(0, dash);
    }
    SetBase(rest);
}

std::string TComplexGlyphName::Base() const {
    return Join(fLigatures, "_", fLigatures.size());
}

void TComplexGlyphName::SetBase(std::string_view aValue) {
    // Replaces all components at once; an empty value leaves none.
    fLigatures = SplitDelimitedText(aValue, '_');
}

std::string TComplexGlyphName::Suffixes() const {
    return Join(fSuffixes, ".", fSuffixes.size());
}

const std::string& TComplexGlyphName::Component(int aIndex) const {
    if (aIndex < 0 || aIndex >= ComponentCount()) RaiseIndex(aIndex);
    return fLigatures[size_t(aIndex)];
}

std::string TComplexGlyphName::SuffixText() const {
    // The leading dot is included, so the text can be appended straight to a base name.
    return fSuffixes.empty() ? std::string() : "." + Suffixes();
}

std::string TComplexGlyphName::GlyphNameWithoutLastSuffix() const {
    // The count passed to Join drops the last suffix: "a.sc.alt" becomes "a.sc". The test for an
    // empty list keeps size() - 1 from wrapping around.
    return ToGlyphName(Base(), fScript, Join(fSuffixes, ".", fSuffixes.empty() ? 0 : fSuffixes.size() - 1));
}

// Finds the first exact match. Case matters here, unlike in TGlyphNameBaseSuffix::HasSuffix, and
// this also holds for the methods built on it, HasCapSuffix among them.
int TComplexGlyphName::IndexOfSuffix(std::string_view aSuffix) const {
    auto at = std::find(fSuffixes.begin(), fSuffixes.end(), aSuffix);
    return at == fSuffixes.end() ? -1 : int(at - fSuffixes.begin());
}

bool TComplexGlyphName::HasCapSuffix() const {
    for (const char* suffix : cCapSuffixes)
        if (ContainsSuffix(suffix)) return true;
    return false;
}

bool TComplexGlyphName::ContainsSuffix(std::string_view aSuffix) const {
    return IndexOfSuffix(aSuffix) >= 0;
}

bool TComplexGlyphName::LastSuffixEquals(std::string_view aSuffix) const {
    return !fSuffixes.empty() && IndexOfSuffix(aSuffix) == int(fSuffixes.size()) - 1;
}

bool TComplexGlyphName::RemoveSuffix(std::string_view aSuffix) {
    int index = IndexOfSuffix(aSuffix);
    if (index < 0) return false;
    // Takes out the first match only; suffixes after it move up, so removing "sc" from "a.sc.alt"
    // leaves "a.alt".
    fSuffixes.erase(fSuffixes.begin() + index);
    return true;
}

bool TComplexGlyphName::TrimSuffixes(std::string_view aSuffix) {
    int index = IndexOfSuffix(aSuffix);
    if (index < 0) return false;
    // Cuts the match and everything behind it: trimming "sc" from "a.sc.alt" leaves no suffix at
    // all.
    fSuffixes.resize(size_t(index));
    return true;
}

// Works only on a name with a single component, so a ligature's last part is never shortened.
// "acutecomb" without "comb" becomes "acute".
bool TComplexGlyphName::BaseRemoveTail(std::string_view aPart) {
    if (fLigatures.size() != 1) return false;
    std::string& component = fLigatures.front();
    // The part has to be strictly shorter than the component, so the base can't become empty.
    if (aPart.size() >= component.size() ||
        component.compare(component.size() - aPart.size(), aPart.size(), aPart) != 0)
        return false;
    component.resize(component.size() - aPart.size());
    return true;
}

void TComplexGlyphName::ReverseLigatures() {
    std::reverse(fLigatures.begin(), fLigatures.end());
}

// Replaces each component by the names of the code points it stands for, so one component may
// become several. All names are collected first, and an unknown component or a code point without
// a name returns false with the object unchanged.
bool TComplexGlyphName::ExpandLigatures() {
    std::vector<std::string> names;
    for (int i = 0; i < ComponentCount(); ++i) {
        std::vector<int32_t> codepoints;
        if (!GlyphNameToCodepoints(LigatureWithoutSuffix(i), codepoints)) return false;
        for (int32_t code : codepoints) {
            std::string name = GlyphNameForCodepoint(code);
            if (name.empty()) return false;
            names.push_back(name);
        }
    }
    // From here on nothing can be refused, so the old components and script may go. The old
    // suffixes stay, and any that the new names carry are added behind them.
    fLigatures.clear();
    fScript.clear();
    for (auto& name : names) {
        TGlyphNameBaseSuffix split;
        split.FromGlyphName(name);
        fLigatures.push_back(split.Base);
        // The first script found holds for the whole name, since a name has room for only one.
        if (fScript.empty()) fScript = split.Script;
        if (!split.Suffix.empty()) fSuffixes.push_back(split.Suffix);
    }
    return true;
}

// Changes only the first component, and only if the Unicode database calls it a lowercase letter.
// Each refusal comes before the first assignment, so false means an unchanged name.
bool TComplexGlyphName::ToUpperCase() {
    if (fLigatures.empty()) return false;
    int32_t code = GlyphNameToCodepoint(LigatureWithoutSuffix(0));
    if (!IsValidCodepoint(code) || !UnicodeNames) return false;
    const TUnicodeMapping* info = UnicodeNames->GetUnicodeCodePointInfo(code);
    if (!info || info->GeneralCategory != gcLowercaseLetter) return false;
    std::string upper = GlyphNameForCodepoint(info->UppercaseMapping);
    if (upper.empty()) return false;
    TComplexGlyphName parsed(upper);
    std::string base = parsed.Base();
    if (base.empty()) return false;
    // Only the base of the capital's name is taken over; the suffixes and script already in this
    // name stay.
    fLigatures.front() = base;
    // A dotted capital has a name of its own: "i.dotaccent" first gets the base "I", then loses
    // the suffix and ends as "Idotaccent" instead of "I.dotaccent".
    if (base == "I" && !fSuffixes.empty() && fSuffixes.front() == "dotaccent") {
        fSuffixes.erase(fSuffixes.begin());
        SetBase("Idotaccent");
    }
    return true;
}

// ---- TLigatureDefinition -----------------------------------------------------------------------

TLigatureDefinition::TLigatureDefinition(std::string_view aDefinition) {
    // Reads "f_i = f + i" as the name "f_i" with components "f" and "i". Without an equals sign
    // the whole text is the name and there are no components.
    fGlyphName = foundation::Trim(aDefinition);
    size_t equals = fGlyphName.find('=');
    if (equals == std::string::npos) return;
    for (auto& component : SplitDelimitedText(std::string_view(fGlyphName).substr(equals + 1), '+'))
        fComponents.push_back(foundation::Trim(component));
    // The name is cut last because the components are read from the same string. With nothing
    // before the equals sign it ends up empty, which CheckGlyphDefinitions counts.
    fGlyphName = foundation::Trim(std::string_view(fGlyphName).substr(0, equals));
}

// The suffix keeps its dot here, unlike in FromGlyphName: "a.sc" gives "a" and ".sc", and joining
// the two restores the name. aName must not point into aBaseName, which is overwritten before the
// suffix is read.
void SplitGlyphNameAtDot(std::string_view aName, std::string& aBaseName, std::string& aSuffix) {
    size_t dot = aName.find('.');
    aBaseName = aName.substr(0, dot);
    aSuffix = dot == std::string_view::npos ? std::string() : std::string(aName.substr(dot));
}

// ---- Unique names and renaming -----------------------------------------------------------------

std::string TUniqueNameList::ForceUniqueName(const std::string& aName) {
    // Each name is stored with the last number tried for it, so repeated requests don't count from
    // 1 again. Three requests for "a" give "a", "a.1" and "a.2"; if "a.1" was already registered,
    // the second gives "a.2".
    auto at = fNames.find(aName);
    if (at == fNames.end()) {
        fNames.emplace(aName, 0);
        return aName;
    }
    int n = at->second;
    std::string candidate;
    do {
        candidate = aName + "." + std::to_string(++n);
    } while (fNames.count(candidate));
    at->second = n;
    // The new name is registered too, so a later request for "a.1" gives "a.1.1". The iterator is
    // last used on the line before, so it need not survive this insertion.
    fNames.emplace(candidate, 0);
    return candidate;
}

TNewName::TNewName(TNewNames* aParent, TGlyphContainer* aGlyph)
    : fParent(aParent), fGlyph(aGlyph), fOriginalName(aGlyph->Name()) {
    // Splits the name the glyph has when the entry is made; NewName() asks the glyph itself each
    // time.
    fOriginal.FromGlyphName(fOriginalName);
}

std::string TNewName::NewName() const {
    return fGlyph->Name();
}

void TNewName::SetNewName(const std::string& aValue) {
    // An empty value falls back to the glyph's index, such as "glyph12". Either way the name goes
    // through the parent's unique names, so the glyph may end up with a number added to what was
    // asked for.
    std::string name = aValue.empty() ? "glyph" + std::to_string(fGlyph->GlyphIndex()) : aValue;
    fGlyph->SetName(fParent->UniqueNames().ForceUniqueName(name));
}

TNewName& TNewNames::AddFromGlyph(TGlyphContainer* aGlyph) {
    // Entries are held by pointer, so the returned reference stays good when the vector grows.
    fItems.push_back(std::make_unique<TNewName>(this, aGlyph));
    return *fItems.back();
}

TNewName& TNewNames::Items(int aIndex) const {
    if (aIndex < 0 || aIndex >= Count()) RaiseIndex(aIndex);
    return *fItems[size_t(aIndex)];
}

void TNewNames::SetNewName(int aIndex, const std::string& aGlyphName) {
    TNewName& entry = Items(aIndex);
    // A glyph that already has a name keeps it: the first name given wins, and later calls do
    // nothing.
    if (!entry.Glyph()->Name().empty()) return;
    entry.SetNewName(aGlyphName);
    entry.Smart = false;
}

void TNewNames::SetNewNameSmart(int aIndex, const std::string& aGlyphName) {
    TNewName& entry = Items(aIndex);
    if (!entry.Glyph()->Name().empty()) return;
    entry.SetNewName(aGlyphName);
    // Marks the entry for ProcessSmartOnes, which passes its new base on to the suffixed variants
    // of its original name.
    entry.Smart = true;
}

// Names a glyph after its original name, but only if every component can be traced to code points.
// A known alias is put in place of the original first, and the expanded form is what gets
// assigned.
void TNewNames::SetNewAsOriginal(int aIndex) {
    std::string name = Items(aIndex).OriginalName();
    if (name.empty()) return;
    std::string alias = GlyphAliasName(name);
    if (!alias.empty()) name = alias;
    TComplexGlyphName parsed(name);
    if (parsed.ExpandLigatures()) SetNewName(aIndex, parsed.GlyphName());
}

// Carries a new base over to the unnamed variants of an old one. With aOld "x12" and aNew "alpha",
// an unnamed entry whose original was "x12.sc" becomes "alpha.sc".
void TNewNames::SetBase(const std::string& aOld, const std::string& aNew) {
    if (aOld == aNew) return;
    TGlyphNameBaseSuffix oldName, newName;
    oldName.FromGlyphName(aOld);
    newName.FromGlyphName(aNew);
    // Both names have to be plain ones; with a suffix on either side it would be unclear which
    // suffix the variants should get.
    if (!oldName.Suffix.empty() || !newName.Suffix.empty()) return;
    for (auto& entry : fItems) {
        const TGlyphNameBaseSuffix& original = entry->Original();
        if (!entry->Glyph()->Name().empty() || original.Suffix.empty()) continue;
        // Script and base both have to match, so a variant of the same base in another script is
        // left alone.
        if (original.Base != oldName.Base || original.Script != oldName.Script) continue;
        entry->SetNewName(TGlyphNameBaseSuffix::ToGlyphName(newName.Base, newName.Script, original.Suffix));
    }
}

// Run this after the smart names have been given, since it reads each marked entry's current name
// as the new base.
void TNewNames::ProcessSmartOnes() {
    for (size_t i = 0; i < fItems.size(); ++i)
        if (fItems[i]->Smart) SetBase(fItems[i]->OriginalName(), fItems[i]->NewName());
}

// ---- Names from substitutions ------------------------------------------------------------------

TGlyphNameInfo TGNDSubst::NameFromSingle(const TNewNames*) const {
    TGlyphNameInfo info;
    // The result is marked valid only at the end, so each early return is a refusal. Exactly one
    // source glyph with a non-empty base is needed.
    if (Glyphs.size() != 1) return info;
    TGlyphNameBaseSuffix split;
    split.FromGlyphName(Glyphs.front()->Name());
    if (split.Base.empty()) return info;
    // A suffix in the source name goes before the one set for the substitution: "a.alt" with
    // Suffix "smcp" gives "a" and "alt", while plain "a" gives "a" and "smcp".
    info.Suffix = split.Suffix.empty() ? Suffix : split.Suffix;
    info.Base = split.Script.empty() ? split.Base : split.Base + "-" + split.Script;
    info.Valid = true;
    return info;
}

TGlyphNameInfo TGNDSubst::NameFromLigature(const TNewNames*) const {
    TGlyphNameInfo info;
    // Builds a joint name from at least two glyphs. "lam-ar.init" and "alef-ar.fina" give base
    // "lam_alef-ar" and suffix "isol".
    if (Glyphs.size() < 2) return info;
    enum TForm { fNone, fInit, fMedi, fFina };
    auto formOf = [](const std::string& aName, const char* aEdge) {
        auto parts = SplitDelimitedText(aName, '.');
        if (parts.size() < 2) return fNone;
        // Starts at 1 because part 0 is the base, so a glyph merely called "init" has no form. The
        // edge form is looked for in all parts before "medi" is considered.
        for (size_t i = 1; i < parts.size(); ++i)
            if (SameTextAscii(parts[i], aEdge)) return std::string_view(aEdge) == "init" ? fInit : fFina;
        for (size_t i = 1; i < parts.size(); ++i)
            if (SameTextAscii(parts[i], "medi")) return fMedi;
        return fNone;
    };
    TForm first = formOf(Glyphs.front()->Name(), "init");
    TForm last = formOf(Glyphs.back()->Name(), "fina");
    std::string base, script, suffix;
    for (TGlyphContainer* glyph : Glyphs) {
        TGlyphNameBaseSuffix split;
        split.FromGlyphName(glyph->Name());
        // One component without a base refuses the whole ligature, because info is not valid yet.
        if (split.Base.empty()) return info;
        // The first script and the first suffix met along the components are kept; later ones are
        // ignored.
        if (script.empty()) script = split.Script;
        if (suffix.empty()) suffix = split.Suffix;
        if (!base.empty()) base += "_";
        base += split.Base;
    }
    if (!script.empty()) base += "-" + script;
    info.Base = base;
    // The ligature joins on whichever sides its outer glyphs still do: "init" with "medi" stays
    // open at the end and is "init", "medi" with "fina" is "fina", and "init" with "fina" is
    // closed on both sides. Other pairs take the first component suffix, or the substitution's own
    // if there is none.
    if (first == fInit && last == fMedi)
        info.Suffix = "init";
    else if (first == fInit && last == fFina)
        info.Suffix = "isol";
    else if (first == fMedi && last == fFina)
        info.Suffix = "fina";
    else
        info.Suffix = suffix.empty() ? Suffix : suffix;
    info.Valid = true;
    return info;
}

TGNDSubst& TGlyphNameData::AddFromSingle() {
    fList.push_back(std::make_unique<TGNDSubst>());
    fList.back()->Single = true;
    return *fList.back();
}

TGNDSubst& TGlyphNameData::AddFromLigature() {
    fList.push_back(std::make_unique<TGNDSubst>());
    return *fList.back();
}

TGNDSubst& TGlyphNameData::Items(int aIndex) const {
    if (aIndex < 0 || aIndex >= Count()) RaiseIndex(aIndex);
    return *fList[size_t(aIndex)];
}

// Applies only to entries added since the previous call, so add a group of substitutions, then set
// its suffix. Sort after the last call: fLastSuffixIndex is a position, and sorting in between
// would move entries across it.
void TGlyphNameData::SetSuffix(const std::string& aSuffix) {
    for (int i = fLastSuffixIndex + 1; i < Count(); ++i)
        fList[size_t(i)]->Suffix = aSuffix;
    fLastSuffixIndex = Count() - 1;
}

bool TGlyphNameData::AllowNameFrom() const {
    // A rebound glyph may be named again even if it has a name. Any other needs an empty name and
    // no base generated so far.
    return ReboundStatus == rsRebound || (Glyph && Glyph->Name().empty() && GeneratedBase.empty());
}

bool TGlyphNameData::NameFrom(bool aLigature) {
    if (!AllowNameFrom()) return false;
    // The first source with a valid result wins, so the order left by SortByPreferredPrefix
    // decides between several.
    for (auto& source : fList) {
        TGlyphNameInfo info =
            aLigature ? source->NameFromLigature(fNewNames) : source->NameFromSingle(fNewNames);
        if (!info.Valid) continue;
        // Leaving rsRebound, together with the base stored next, makes AllowNameFrom refuse a
        // second naming.
        ReboundStatus = ReboundStatus == rsRebound ? rsReboundFound : rsFound;
        GeneratedBase = info.Base;
        GeneratedSuffix = info.Suffix;
        return true;
    }
    return false;
}

bool TGlyphNameData::NameFromSubstitute() {
    return NameFrom(false);
}

bool TGlyphNameData::NameFromLigature() {
    return NameFrom(true);
}

void TGlyphNameData::SortByPreferredPrefix() {
    // Equal ranks fall back to the suffix text, which gives the many suffixes outside the table a
    // fixed order.
    std::sort(fList.begin(), fList.end(), [](auto& a, auto& b) {
        int ra = PreferredSuffixRank(a->Suffix), rb = PreferredSuffixRank(b->Suffix);
        if (ra != rb) return ra < rb;
        return a->Suffix < b->Suffix;
    });
}

// Smaller ranks come first: "liga" is 0, "locl" is 23, any suffix outside the table is 100, and
// "aalt" goes behind them all.
int PreferredSuffixRank(std::string_view aSuffix) {
    for (int i = 0; i < 24; ++i)
        if (aSuffix == cPreferredSuffixOrder[i]) return i;
    return aSuffix == "aalt" ? 10000 : 100;
}

// ---- Glyph-name lists --------------------------------------------------------------------------

void TGlyphNames::Add(int32_t aCodepoint, const std::string& aName) {
    fEntries.push_back({aCodepoint, aName});
    // Only marks the order as lost; the sort waits until a lookup by index needs it.
    fSorted = false;
}

const TGlyphNameEntry& TGlyphNames::Items(int aIndex) const {
    if (aIndex < 0 || aIndex >= Count()) RaiseIndex(aIndex);
    return fEntries[size_t(aIndex)];
}

void TGlyphNames::SortByCodepoint() {
    if (fSorted) return;
    fSorted = true;
    std::sort(fEntries.begin(), fEntries.end(), [](auto& a, auto& b) { return a.Codepoint < b.Codepoint; });
}

// Sorts if needed, then searches by halves. aIndex is the match or, when false is returned, the
// place where the code point would be inserted.
bool TGlyphNames::IndexOfCodepoint(int32_t aCodepoint, int& aIndex) {
    SortByCodepoint();
    int lo = 0, hi = Count() - 1;
    bool found = false;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        if (fEntries[size_t(mid)].Codepoint < aCodepoint) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            // Setting lo to mid while hi is mid - 1 ends the loop at once. With duplicate code
            // points the match may therefore be any one of them.
            if (fEntries[size_t(mid)].Codepoint == aCodepoint) found = true, lo = mid;
        }
    }
    aIndex = lo;
    return found;
}

const TGlyphNameEntry* TGlyphNames::FindByCodepoint(int32_t aCodepoint) {
    // Halving is used only if the list is already sorted. Otherwise it is scanned as it stands, so
    // this lookup never reorders entries; the pointer returned is good until the list is next
    // changed or sorted.
    if (fSorted) {
        int index;
        return IndexOfCodepoint(aCodepoint, index) ? &fEntries[size_t(index)] : nullptr;
    }
    for (auto& entry : fEntries)
        if (entry.Codepoint == aCodepoint) return &entry;
    return nullptr;
}

std::string TGlyphNames::GetGlyphName(int32_t aCodepoint) {
    const TGlyphNameEntry* entry = FindByCodepoint(aCodepoint);
    return entry ? entry->Name : std::string();
}

std::string TGlyphNames::GetGlyphNameOrDefault(int32_t aCodepoint) {
    std::string name = GetGlyphName(aCodepoint);
    if (name.empty() && IsValidCodepoint(aCodepoint)) {
        char text[16];
        // Writes at least four hexadecimal digits: 0x41 gives "u0041" and 0x1F600 gives "u1F600".
        // An invalid code point keeps the empty name.
        std::snprintf(text, sizeof text, "u%.4X", unsigned(aCodepoint));
        name = text;
    }
    return name;
}

int32_t TGlyphNames::FindCodepoint(std::string_view aName) const {
    for (auto& entry : fEntries)
        if (entry.Name == aName) return entry.Codepoint;
    return -1;
}

int32_t TGlyphNames::CodepointFromName(std::string_view aName) const {
    int32_t code = FindCodepoint(aName);
    // The list's own names go before the "u" and "uni" forms. The namespace is needed, since the
    // bare name would find this method again.
    return code >= 0 ? code : fontengine::CodepointFromName(aName);
}

std::string TGlyphNames::NameForCodepoint(int32_t aCode) const {
    // Scans without sorting, which lets the method be const; the first entry in the current order
    // wins.
    for (auto& entry : fEntries)
        if (entry.Codepoint == aCode) return entry.Name;
    return {};
}

// Reads "u" or "uni", in either case, followed by at least four hexadecimal digits: "uni0041"
// gives 65 and "u1F600" gives 128512. Any other character gives -1.
int32_t CodepointFromName(std::string_view aName) {
    if (aName.size() < 5 || std::toupper(uint8_t(aName[0])) != 'U') return -1;
    size_t start = 1;
    // Seven characters are the shortest "uni" form. A shorter name starting that way is read from
    // its second character and refused there, since "n" is no hexadecimal digit.
    if (aName.size() >= 7 && std::toupper(uint8_t(aName[1])) == 'N' && std::toupper(uint8_t(aName[2])) == 'I')
        start = 3;
    int64_t value = 0;
    size_t digits = 0;
    for (size_t i = start; i < aName.size(); ++i) {
        char c = aName[i];
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                           : -1;
        if (digit < 0) return -1;
        // Beyond U+10FFFF the value can only be refused, so stop before it overflows.
        value = value * 16 + digit;
        // This also refuses a "uni" name that strings several code points together, such as
        // "uni00410042", whose digits are read as one number.
        if (value > 0x10FFFF) return -1;
        ++digits;
    }
    // Digits are counted apart from the value, since leading zeros are allowed; zero itself is
    // refused, so "u0000" gives -1.
    if (digits < 4 || value < 1 || !IsValidCodepoint(value)) return -1;
    return int32_t(value);
}

} // namespace fontengine
