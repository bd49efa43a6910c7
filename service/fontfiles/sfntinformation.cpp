/*
 * Fills the font information fields from the tables of a loaded sfnt font. ExtractFromFont runs
 * the steps in a fixed order, since later ones overwrite or read what earlier ones set: head gives
 * provisional style values, OS/2 replaces them, and the names and variations build on both. The
 * names step picks one platform and encoding, and the names, the variations and the character map
 * follow from that choice. The TrueType and CFF classes run the common extraction first, then
 * check the tables of their own outline format and set the font type. Fatal findings go through
 * Error, which does not return, while lesser ones are logged as warnings and extraction goes on.
 */
#include "service/fontfiles/sfntinformation.h"

#include "service/fontfiles/cmap.h"
#include "service/fontfiles/head.h"
#include "service/fontfiles/loca.h"
#include "service/fontfiles/maxp.h"
#include "service/fontfiles/os2.h"
#include "service/fontfiles/otlfcommon.h"
#include "service/fontfiles/post.h"
#include "service/fontfiles/presencetables.h"

#include "foundation/strings.h"
#include "platform/system.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

namespace service {

namespace {

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
// Results beyond the int32_t range are clamped first, because converting such a double to an
// integer is undefined in C++.
int32_t RoundToEven(double aValue) {
    double r = std::nearbyint(aValue);
    if (r > 2147483647.0) return 2147483647;
    if (r < -2147483648.0) return -2147483647 - 1;
    return int32_t(r);
}

// "VERSION n.n" in the upper-cased version string; the number after "VERSION ".
bool MatchVersion(const std::string& aUpper, std::string& aNumber) {
    // Compiled on the first call and kept for the life of the process. A static local is
    // initialised once even with concurrent callers, and each call creates its own match data.
    static pcre2_code* const code = [] {
        int error = 0;
        PCRE2_SIZE offset = 0;
        return pcre2_compile(reinterpret_cast<PCRE2_SPTR>("VERSION [0-9]+[.|,][0-9]+"), PCRE2_ZERO_TERMINATED,
                             0, &error, &offset, nullptr);
    }();
    // A pattern that failed to compile counts as no match, so the caller keeps the version it
    // already has.
    if (!code) return false;
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
    if (!md) return false;
    bool found = false;
    int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(aUpper.data()), aUpper.size(), 0, 0, md, nullptr);
    if (rc > 0) {
        // The offsets point into the match data, so the text has to be copied out before that is
        // freed. "VERSION " takes eight characters: "VERSION 2.10" yields "2.10".
        PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
        std::string matched = aUpper.substr(ov[0], ov[1] - ov[0]);
        aNumber = matched.size() > 8 ? matched.substr(8) : std::string();
        found = true;
    }
    pcre2_match_data_free(md);
    return found;
}

// A decimal number with "." as separator, or aDefault.
double StrToFloatDefDot(const std::string& aText, double aDefault) {
    if (aText.empty()) return aDefault;
    // The filter keeps out forms strtod would otherwise accept, such as leading blanks, "inf",
    // "nan" and hexadecimal. A comma is refused too, so "1,5" gives the default.
    for (char c : aText)
        if (!(std::isdigit(uint8_t(c)) || c == '.' || c == '-' || c == '+' || c == 'E' || c == 'e'))
            return aDefault;
    char* end = nullptr;
    double v = std::strtod(aText.c_str(), &end);
    // The number must use up the whole text: "1.2.3" stops at the second dot and gives the
    // default.
    if (!end || *end != '\0') return aDefault;
    return v;
}

// The low ten bits of a Windows language id hold the primary language, the bits above them the
// regional variant. For 2055 the mask leaves 7, so the result is 1031. An unlisted language comes
// back unchanged, which makes the caller's second lookup a repeat of its first.
uint32_t DefaultLocaleOfPrimary(uint32_t aLocale) {
    switch (aLocale & 0x3FF) {
    case 7:
        return 1031;
    case 9:
        return 1033;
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
        return aLocale;
    }
}

// Compares the full locale, not just its primary language, so 3081 gives -1 here. The caller
// therefore also tries DefaultLocaleOfPrimary, which turns 3081 into 1033 and so finds language 0.
// -1 means there is no counterpart and must not be used as a language id.
int MacLanguageOf(uint32_t aLocale) {
    switch (aLocale) {
    case 1033:
        return 0;
    case 1036:
        return 1;
    case 1031:
        return 2;
    case 1040:
        return 3;
    case 1043:
        return 4;
    case 1053:
        return 5;
    case 1034:
        return 6;
    case 1030:
        return 7;
    case 2070:
        return 8;
    case 1044:
        return 9;
    case 1037:
        return 10;
    default:
        return -1;
    }
}

// Maps a width axis coordinate in percent to the 1 to 9 scale of the OS/2 width class. The limits
// lie halfway between neighbouring nominal widths, and a value exactly on a limit falls into the
// lower class: 100 gives 5, 75 gives 3, and 137.5 gives 7.
int WidthClassOf(double aWidth) {
    if (aWidth > 175) return 9;
    if (aWidth > 137.5) return 8;
    if (aWidth > 118.75) return 7;
    if (aWidth > 106.25) return 6;
    if (aWidth > 93.75) return 5;
    if (aWidth > 81.25) return 4;
    if (aWidth > 68.75) return 3;
    if (aWidth > 56.25) return 2;
    return 1;
}

// Searches the whole name table, not just the encoding chosen for extraction, so it can be true
// for a name that GetName does not find.
bool HasName(const TSFNTNameTable& aName, uint16_t aNameId) {
    for (int p = 0; p < aName.Platforms().Count(); ++p) {
        TPlatform* platform = aName.Platforms().Items(p);
        for (int e = 0; e < platform->Count(); ++e) {
            TEncoding* enc = platform->Items(e);
            for (int l = 0; l < enc->Count(); ++l)
                if (enc->Items(l)->IndexOf(aNameId) >= 0) return true;
        }
    }
    return false;
}

} // namespace

// ---- axis value parts ----

bool TAxisValueParts::IsMatch(const TAxisValueTable& aTable, const TCoordinates& aCoordinates) const {
    // A value whose axis cannot be resolved, or that the instance has no coordinate for, counts as
    // a match. An axis that STAT lists but fvar does not vary thus still fills its place in the
    // count that GetInstanceNames checks.
    if (aTable.AxisIndex >= fAxisRecords.size()) return true;
    const uint32_t tag = fAxisRecords[aTable.AxisIndex].axisTag;
    size_t axis = 0;
    for (; axis < fVariationAxisRecords.size(); ++axis)
        if (fVariationAxisRecords[axis].axisTag == tag) break;
    // The position in the fvar axis list is also the index into the instance's coordinates, which
    // is why the STAT axis is first looked up by tag: the two tables may order their axes
    // differently.
    if (axis == fVariationAxisRecords.size() || axis >= aCoordinates.size()) return true;
    const Fixed c = aCoordinates[axis];
    switch (aTable.Format) {
    case 1:
    case 3:
        // Raw 16.16 values are compared, so there is no tolerance: the coordinate must equal the
        // table value to the last bit.
        return c.Value == aTable.Value.Value;
    case 2: {
        // Both ends are inclusive, and the extreme values leave the range open on that side. With
        // ranges 350 to 450 and 450 to 550, a coordinate of 450 matches both, and AddMatch then
        // keeps the one added first.
        bool aboveMin = aTable.RangeMinValue.IsMin() || c.Value >= aTable.RangeMinValue.Value;
        bool belowMax = aTable.RangeMaxValue.IsMax() || c.Value <= aTable.RangeMaxValue.Value;
        return aboveMin && belowMax;
    }
    default:
        return false;
    }
}

// Keeps one value per axis among formats 1 to 3, the first one added. Without this, overlapping
// ranges would raise the count above the number of axes and GetInstanceNames would give up. The
// pointers are borrowed from the STAT table.
void TAxisValueParts::AddMatch(TAxisValueTable* aTable) {
    auto simple = [](const TAxisValueTable* t) { return t->Format >= 1 && t->Format <= 3; };
    if (simple(aTable))
        for (TAxisValueTable* t : *this)
            if (simple(t) && t->AxisIndex == aTable->AxisIndex) return;
    push_back(aTable);
}

// Puts the values in naming order and drops those whose name is to be left out. It has to run
// after the caller has compared the count with the number of axes, since it can shrink the list.
void TAxisValueParts::Prepare() {
    auto ordering = [this](const TAxisValueTable* t) -> uint32_t {
        // An index outside the axis list sorts behind every ordering that fits in 16 bits.
        return t->AxisIndex < fAxisRecords.size() ? fAxisRecords[t->AxisIndex].axisOrdering : 0x10000u;
    };
    // The sort is stable, so values with equal ordering stay in the order they were added.
    std::stable_sort(begin(), end(), [&](const TAxisValueTable* a, const TAxisValueTable* b) {
        return ordering(a) < ordering(b);
    });
    erase(std::remove_if(begin(), end(), [](const TAxisValueTable* t) { return (t->Flags & 0x0002) != 0; }),
          end());
}

// ---- common extraction ----

void TSFNTFontInformation::Error(std::string_view aFormat, const foundation::TVarRecs& aArgs) const {
    // Callers dereference a table right after a failed null check has called this, so the call
    // must not come back. It also needs fIntegrity, which ExtractFromFont sets before the first
    // step.
    fIntegrity->Error(aFormat, aArgs);
}

void TSFNTFontInformation::ExtractFromFont(TFontFormat* aFont) {
    auto* font = dynamic_cast<TSFNTFont*>(aFont);
    // A font of another kind is left alone without an error. fFont is then not set here, and the
    // derived classes test it before they go on.
    if (!font) return;
    fFont = font;
    fIntegrity = &font->Integrity();
    ExtractMaxp();
    ExtractHead();
    ExtractOS2();
    ExtractPost();
    // Needs weight, width and italic from the head and OS/2 steps, because variations start from
    // them. It may also replace the version taken from head.
    ExtractNamesAndCharacterMap();
    ExtractFeatures();
    // Looks for "kern" in the feature list, so the features have to be collected first.
    ExtractKerning();
    ExtractColor();
}

void TSFNTFontInformation::ExtractMaxp() {
    auto* maxp = fFont->Tables().Get<TSFNTMaxpTable>();
    if (!maxp) Error("No maxp table found");
    uint32_t v = uint32_t(maxp->Version().Value);
    // With another version fGlyphCount keeps its value. If that is 0, the TrueType class takes the
    // count from loca.
    if (v == 0x00005000 || v == 0x00010000) fGlyphCount = maxp->GlyphCount();
}

void TSFNTFontInformation::ExtractHead() {
    auto* head = fFont->Tables().Get<TSFNTHeadTable>();
    if (!head) Error("No HEAD table found");
    fUnitsPerEM = head->UnitsPerEM();
    fCreated = head->Created().AsUnixTime();
    fModified = head->Modified().AsUnixTime();
    if (head->Revision().Value < 0)
        fIntegrity->Warning("HEAD Revision value is negative");
    else
        fVersion = uint32_t(RoundToEven(head->Revision().AsDouble() * 1000.0));
    const uint16_t style = head->MacStyle();
    // These style values are provisional and stay in force only if the OS/2 table is missing or
    // not valid. The style bits offer just two weights and three widths.
    fWeight = (style & 1) ? 700 : 400;
    fWidth = (style & 0x20) ? 3 : (style & 0x40) ? 7 : 5;
    fRegular = (style & 3) == 0 ? 'Y' : 'N';
    fItalic = (style & 2) ? 'Y' : 'N';
}

void TSFNTFontInformation::ExtractOS2() {
    fEmbedding = 0;
    auto* os2 = fFont->Tables().Get<TSFNTOS2Table>();
    if (!os2) {
        // -1 marks a missing table and keeps the later test for a version above 1 false. The
        // weight, width and style from head remain.
        fOS2Version = -1;
        fIntegrity->Warning("No OS/2 table found");
        return;
    }
    fOS2Version = os2->Version();
    if (!os2->Valid()) return;
    const TOS2Table& d = os2->Data();
    // The vendor id is padded with blanks to four characters and upper-cased in ASCII only; a zero
    // byte ends it early, so "ab" followed by zeros becomes "AB" and two blanks.
    std::string foundry = "    ";
    for (size_t i = 0; i < 4; ++i) {
        uint8_t c = d.achVendID[i];
        if (c == 0) break;
        foundry[i] = (c >= 'a' && c <= 'z') ? char(c - 32) : char(c);
    }
    fFoundry = foundry;
    fWeight = d.usWeightClass;
    fWidth = d.usWidthClass;
    fMonospaced = (d.panose.FamilyType == 2 && d.panose.Proportion == 9) ? 'Y' : 'N';
    fRegular = (d.fsSelection & sbRegular) ? 'Y' : 'N';
    fItalic = (d.fsSelection & sbItalic) ? 'Y' : 'N';
    fEmbedding = d.fsType;
    fPanose = d.panose;
    fTypoAscender = d.sTypoAscender;
    fTypoDescender = d.sTypoDescender;
    fTypoLineGap = d.sTypoLineGap;
    // The x-height and cap height fields were added to the table in version 2, so for older tables
    // they must not be read.
    if (d.version >= 2) {
        fxheight = d.sxHeight;
        fCapHeight = d.sCapHeight;
    }
    // The class sits in the high byte and the subclass in the low one: 0x0805 gives class 8. The
    // cast to unsigned keeps a negative value from being sign-extended by the shift.
    const int cls = uint16_t(d.sFamilyClass) >> 8;
    switch (cls) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 7:
        fClassification = 1;
        break;
    case 8:
        fClassification = 2;
        break;
    case 9:
        fClassification = 3;
        break;
    case 10:
        fClassification = 4;
        break;
    case 12:
        fClassification = 5;
        break;
    case 0:
        // Class 0 carries no classification, so the PANOSE digits decide instead. Combinations not
        // listed leave fClassification as it was.
        if (d.panose.FamilyType == 2) {
            if (d.panose.SerifStyle >= 2 && d.panose.SerifStyle <= 10)
                fClassification = 1;
            else if (d.panose.SerifStyle >= 11 && d.panose.SerifStyle <= 13)
                fClassification = 2;
        } else if (d.panose.FamilyType == 3)
            fClassification = 4;
        else if (d.panose.FamilyType == 4)
            fClassification = 3;
        else if (d.panose.FamilyType == 5)
            fClassification = 5;
        break;
    default:
        break;
    }
}

void TSFNTFontInformation::ExtractPost() {
    // Stored in thousandths of a degree with the sign turned, so a right-leaning font, whose angle
    // is negative in the table, gets a positive value: -12 becomes 12000. The 16.16 range times
    // 1000 fits in int32_t, so the negation cannot overflow. Without a post table the field is
    // left alone.
    if (auto* post = fFont->Tables().Get<TSFNTPostTable>())
        fItalicAngle = -RoundToEven(post->ItalicAngle().AsDouble() * 1000.0);
}

bool TSFNTFontInformation::GetNameByEncoding(uint16_t aNameId, std::string& aText, TEncoding* aEncoding,
                                             bool aAllowEmpty) const {
    aText.clear();
    if (!aEncoding) return false;
    // Checks the raw length, so a record that is present but empty is passed over unless the
    // caller allows it, and the search goes on to the next language.
    auto tryLanguage = [&](TLanguage* l) {
        TNameIdString* s = l->GetNameIdString(aNameId);
        if (s && (aAllowEmpty || s->RawSize() != 0)) {
            aText = s->Value();
            return true;
        }
        return false;
    };
    // Two passes over the same languages: the first takes only ids whose primary language is 9,
    // the second takes the first language that has the name. An English name therefore wins even
    // if it is stored last.
    for (int i = 0; i < aEncoding->Count(); ++i)
        if ((aEncoding->Items(i)->LanguageId() & 0x3FF) == 9 && tryLanguage(aEncoding->Items(i))) return true;
    for (int i = 0; i < aEncoding->Count(); ++i)
        if (tryLanguage(aEncoding->Items(i))) return true;
    aText.clear();
    return false;
}

bool TSFNTFontInformation::GetName(uint16_t aNameId, std::string& aText,
                                   const TPreferredLanguages& aLanguages, TEncoding* aEncoding,
                                   bool aAllowEmpty) const {
    // Slots may be null when the system language has no counterpart in the font, and they are
    // skipped. The order of the slots is the order of preference.
    for (TLanguage* l : aLanguages) {
        if (!l) continue;
        TNameIdString* s = l->GetNameIdString(aNameId);
        if (s && (aAllowEmpty || s->RawSize() != 0)) {
            aText = s->Value();
            return true;
        }
    }
    return GetNameByEncoding(aNameId, aText, aEncoding, aAllowEmpty);
}

void TSFNTFontInformation::ExtractNames(uint16_t aPlatform, uint16_t aEncodingId, TEncoding* aEncoding,
                                        const TPreferredLanguages& aLanguages) {
    // Names 1 and 2 are required: a missing or empty one ends the extraction. Derived classes that
    // want the full name as a fallback for the PostScript name must have set fFullFontName before
    // this runs.
    if (!GetName(1, fFamily, aLanguages, aEncoding))
        Error("Font name inFontFamilyName is empty. Info  %d %d", {aPlatform, aEncodingId});
    if (!GetName(2, fSubFamily, aLanguages, aEncoding))
        Error("Font name inFontFamilySubName is empty. Info  %d %d", {aPlatform, aEncodingId});
    fContainsFamilyPref = GetName(16, fFamilyPref, aLanguages, aEncoding);
    // An empty name 17 counts as present here, unlike an empty name 16. ExtractVariations uses the
    // flag to choose between the preferred and the plain subfamily.
    fContainsSubFamilyPref = GetName(17, fSubFamilyPref, aLanguages, aEncoding, true);
    std::string version;
    // A readable version string overrides the head revision: "Version 2.100" is upper-cased,
    // yields "2.100" and is stored as 2100. If no number can be read, the default of -1 fails the
    // test below and the head value stays.
    if (GetName(5, version, aLanguages, aEncoding)) {
        std::string number;
        if (MatchVersion(foundation::UpperCase(version), number)) {
            double v = StrToFloatDefDot(number, -1);
            if (v >= 0) {
                int32_t r = RoundToEven(v * 1000.0);
                if (r >= 0) fVersion = uint32_t(r);
            }
        }
    }
    // The sample text and the PostScript name bypass the preferred languages, so they do not
    // change with the language of the system.
    GetNameByEncoding(19, fSampleText, aEncoding);
    if (!GetNameByEncoding(6, fPostScriptName, aEncoding)) fPostScriptName = fFullFontName;
    // Worked on in UTF-16 so that the limit and the replacements apply to characters and not to
    // UTF-8 bytes. The result has at most 129 units; blanks become hyphens and units above 255
    // become question marks, so "My Font" turns into "My-Font".
    std::u16string ps = foundation::Utf8ToUtf16(fPostScriptName);
    if (ps.size() >= 130) ps.resize(129);
    for (char16_t& c : ps) {
        if (c == u' ')
            c = u'-';
        else if (c > 255)
            c = u'?';
    }
    fPostScriptName = foundation::Utf16ToUtf8(ps);
}

void TSFNTFontInformation::ExtractNamesAndCharacterMap() {
    auto* name = fFont->Tables().Get<TSFNTNameTable>();
    if (!name) Error("No NAME table found");
    auto* cmap = fFont->Tables().Get<TSFNTCmapTable>();
    if (!cmap) Error("No CMAP table found");

    // Stays true only while no name id of 13 or higher turns up on any platform. The TrueType
    // class later takes such a name as one sign of an OpenType font. The flag is also a loop
    // condition, so the first find ends the search.
    fTrueTypeOnly = true;
    for (int p = 0; p < name->Platforms().Count() && fTrueTypeOnly; ++p) {
        TPlatform* platform = name->Platforms().Items(p);
        for (int e = 0; e < platform->Count() && fTrueTypeOnly; ++e) {
            TEncoding* enc = platform->Items(e);
            for (int l = 0; l < enc->Count() && fTrueTypeOnly; ++l) {
                TLanguage* lang = enc->Items(l);
                for (int i = 0; i < lang->Count(); ++i)
                    if (lang->Items(i)->NameId() >= 13) {
                        fTrueTypeOnly = false;
                        break;
                    }
            }
        }
    }

    // Platform and encoding of the names.
    int platformId = -1, encodingId = -1;
    // Names and character map have to fit together, so a Windows name encoding is accepted only if
    // cmap has a suitable subtable for it. The first one that fits, in table order, wins.
    TPlatform* winNames = name->GetPlatform(piWindows);
    const bool cmapHasWindows = cmap->Platforms().IndexOf(piWindows) >= 0;
    if (!winNames && cmapHasWindows) Error("M$ platform for cmap but not for name");
    if (winNames && cmapHasWindows) {
        for (int e = 0; e < winNames->Count(); ++e) {
            const uint16_t enc = winNames->Items(e)->EncodingId();
            TCmapEncoding* sub = cmap->GetSubTable(piWindows, enc);
            // Unicode names over a full-repertoire map alone (colour emoji fonts ship only that
            // one): the map is a superset of the BMP one the names go with.
            if (!sub && enc == 1)
                if (TCmapEncoding* full = cmap->GetSubTable(piWindows, 10); full && full->Format() == 12) {
                    platformId = piWindows;
                    encodingId = enc;
                    break;
                }
            if (!sub) continue;
            if (enc == 0 || enc == 1) {
                // Encodings 0 and 1 need a format 4 map. With another format the search moves on
                // to the next name encoding.
                if (sub->Format() == 4) {
                    platformId = piWindows;
                    encodingId = enc;
                    break;
                }
                continue;
            }
            // Names under encoding 10 are not used. That map is considered further down, once the
            // names have been read.
            if (enc == 10) continue;
            fIntegrity->Warning("M$ platform with strange encoding %d", {enc});
            platformId = piWindows;
            encodingId = enc;
            break;
        }
    }
    // Macintosh names are the second choice, also when Windows names exist but none of their
    // encodings passed the checks above.
    if (platformId < 0 && name->GetEncoding(piMacintosh, 0)) {
        platformId = piMacintosh;
        encodingId = 0;
    }
    if (platformId < 0) Error("No valid naming fields found!");
    TEncoding* encoding = name->GetEncoding(uint16_t(platformId), uint16_t(encodingId));
    if (platformId == piWindows) fSymbol = encodingId == 0 ? 'Y' : 'N';

    // Preferred languages.
    const uint32_t locale = platform::SystemDefaultLanguageId();
    TPreferredLanguages languages{nullptr, nullptr, nullptr, nullptr};
    if (platformId == piWindows) {
        // The exact system locale comes first, then the default locale of the same primary
        // language. A system set to 2055 looks for 2055 and then for 1031; GetName falls back on
        // English after that.
        languages[0] = encoding->GetLanguage(uint16_t(locale));
        languages[1] = encoding->GetLanguage(uint16_t(DefaultLocaleOfPrimary(locale)));
    } else if (platformId == piMacintosh) {
        int mac1 = MacLanguageOf(locale), mac2 = MacLanguageOf(DefaultLocaleOfPrimary(locale));
        if (mac1 >= 0) languages[0] = encoding->GetLanguage(uint16_t(mac1));
        if (mac2 >= 0) languages[1] = encoding->GetLanguage(uint16_t(mac2));
        // Macintosh names have two more candidates: language 0, and then the first language
        // stored.
        languages[2] = encoding->GetLanguage(0);
        languages[3] = encoding->Count() > 0 ? encoding->Items(0) : nullptr;
    } else {
        Error("Unexpected platform %d %d", {platformId, encodingId});
    }

    // This call is virtual: the TrueType and CFF versions also set fFullFontName, each from a
    // different name.
    ExtractNames(uint16_t(platformId), uint16_t(encodingId), encoding, languages);

    const bool hasFamilyPref = HasName(*name, 16), hasSubFamilyPref = HasName(*name, 17);
    // With name 17 but no 16 in the table, the plain family is paired with the preferred
    // subfamily. Otherwise, if no preferred family was read or 17 is absent, both fall back on
    // names 1 and 2, even where a 16 was found.
    if (!hasFamilyPref && hasSubFamilyPref)
        fFamilyPref = fFamily;
    else if (fFamilyPref.empty() || !hasSubFamilyPref) {
        fFamilyPref = fFamily;
        fSubFamilyPref = fSubFamily;
    }

    std::set<std::string> copyrights;
    for (int p = 0; p < name->Platforms().Count(); ++p) {
        TPlatform* platform = name->Platforms().Items(p);
        for (int e = 0; e < platform->Count(); ++e) {
            TEncoding* enc = platform->Items(e);
            for (int l = 0; l < enc->Count(); ++l) {
                TLanguage* lang = enc->Items(l);
                for (int i = 0; i < lang->Count(); ++i)
                    if (lang->Items(i)->NameId() == 0) copyrights.insert(lang->Items(i)->Value());
            }
        }
    }
    fJoinedCopyright.clear();
    for (const std::string& c : copyrights)
        fJoinedCopyright += c + "\r\n";

    if (fFont->LoadFlags() & lfExtendedNaming) {
        // fExtendedNaming must already exist when this load flag is set. The results are not
        // checked, because these names are optional and GetName clears the text of a missing one.
        TFontExtendedNaming& x = *fExtendedNaming;
        GetName(0, x.Copyright, languages, encoding);
        GetName(7, x.Trademark, languages, encoding);
        GetName(10, x.Description, languages, encoding);
        GetName(13, x.License, languages, encoding);
        GetName(8, x.Manufacturer, languages, encoding);
        GetName(9, x.Designer, languages, encoding);
        GetName(11, x.URLVendor, languages, encoding);
        GetName(12, x.URLDesigner, languages, encoding);
        GetName(14, x.URLLicense, languages, encoding);
    }

    ExtractVariations(encoding, languages);

    fPlatformId = platformId;
    fEncodingId = encodingId;
    // The names stay with encoding 1, but the character map moves to encoding 10 if there is one,
    // since it covers characters beyond the BMP. fEncodingId may therefore differ from the
    // encoding the names came from.
    if (platformId == piWindows && encodingId == 1 && cmap->GetSubTable(piWindows, 10)) fEncodingId = 10;

    TCmapEncoding* sub = cmap->GetSubTable(uint16_t(fPlatformId), uint16_t(fEncodingId));
    // Without a map for the chosen pair, one Unicode platform map is tried. If that is missing as
    // well, the character data and count are left unset and no error is raised.
    if (!sub) sub = cmap->GetSubTable(piUnicode, 6);
    if (!sub) return;
    if (sub->PlatForm()->PlatformID() == piMacintosh && sub->Format() != 0 && sub->Format() != 2 &&
        sub->Format() != 4)
        Error("Invalid cmap subtable format %d platform %d %d!", {sub->Format(), platformId, encodingId});
    // The table bytes are copied into the string, so they do not depend on the lifetime of the
    // font's buffer.
    if (fFont->LoadFlags() & lfCharacterInformation) fCMAPData = std::string(sub->TableData());
    if (fFont->LoadFlags() & lfCharacterCount) fCharCount = sub->CharCount();
}

void TSFNTFontInformation::ExtractVariations(TEncoding* aEncoding, const TPreferredLanguages& aLanguages) {
    auto* fvar = fFont->Tables().Get<TSFNTFvarTable>();
    // A font without named instances gets no variations at all, not even the default entry added
    // at the end.
    if (!fvar || !fvar->Valid || fvar->vInstanceRecords.empty()) return;
    auto* stat = fFont->Tables().Get<TSFNTStatTable>();
    bool defaultSeen = false;
    if (stat && stat->Valid) {
        fVariation = 'Y';
        for (const TInstanceRecord& inst : fvar->vInstanceRecords) {
            // Each instance starts from the values of the font itself, and only the axes it varies
            // replace them. A width of 75 becomes class 3, while a weight coordinate is taken as
            // it is, rounded.
            int32_t weight = fWeight, width = fWidth;
            char italic = fItalic;
            bool isDefault = true;
            for (size_t a = 0; a < fvar->VariationAxisRecords.size() && a < inst.coordinates.size(); ++a) {
                const TVariationAxisRecord& axis = fvar->VariationAxisRecords[a];
                const Fixed c = inst.coordinates[a];
                // An instance is the default one only if each coordinate compared equals the
                // default of its axis.
                if (c.Value != axis.defaultValue.Value) isDefault = false;
                if (axis.axisTag == MakeSfntTag("wght"))
                    weight = RoundToEven(c.AsDouble());
                else if (axis.axisTag == MakeSfntTag("wdth"))
                    width = WidthClassOf(c.AsDouble());
                else if (axis.axisTag == MakeSfntTag("ital"))
                    italic = c.Whole() == 1 ? 'Y' : 'N';
            }
            defaultSeen = defaultSeen || isDefault;
            std::string nameGen, namePart, nameInst;
            GetInstanceNames(inst, nameGen, namePart, aEncoding, aLanguages);
            if (!GetName(inst.subfamilyNameID, nameInst, aLanguages, aEncoding))
                Error("Font name field not found. Info %d", {inst.subfamilyNameID});
            fVariations->AddVariation(nameGen, namePart, nameInst, weight, width, italic);
        }
    }
    // Reached with no default instance seen, or without a valid STAT table. The font's own style
    // is then added as "Regular", so the list always covers the default position.
    if (!defaultSeen)
        fVariations->AddVariation("Regular", "Regular", fContainsSubFamilyPref ? fSubFamilyPref : fSubFamily,
                                  fWeight, fWidth, fItalic);
}

// Builds the instance name from the STAT values that match its coordinates. aNameGen joins them
// all, while aNamePart leaves out the plain style words: "Condensed" and "Bold" give "Condensed
// Bold" and "Condensed".
void TSFNTFontInformation::GetInstanceNames(const TInstanceRecord& aInstance, std::string& aNameGen,
                                            std::string& aNamePart, TEncoding* aEncoding,
                                            const TPreferredLanguages& aLanguages) const {
    auto* stat = fFont->Tables().Get<TSFNTStatTable>();
    auto* fvar = fFont->Tables().Get<TSFNTFvarTable>();
    aNameGen.clear();
    aNamePart.clear();
    if (!stat || !fvar) return;
    TAxisValueParts parts(stat->fAxisRecords, fvar->VariationAxisRecords);
    for (const auto& t : stat->fAxisValueTables)
        if (parts.IsMatch(*t, aInstance.coordinates)) parts.AddMatch(t.get());
    // A name is built only if the number of matches equals the number of axes; otherwise both
    // texts stay empty. The check must come before Prepare, which removes values.
    if (parts.size() != stat->fAxisRecords.size()) return;
    parts.Prepare();
    for (TAxisValueTable* t : parts) {
        std::string value;
        if (!GetName(t->ValueNameID, value, aLanguages, aEncoding)) return;
        aNameGen += (aNameGen.empty() ? "" : " ") + value;
        if (value != "Regular" && value != "Bold" && value != "Italic" && value != "Oblique")
            aNamePart += (aNamePart.empty() ? "" : " ") + value;
    }
}

void TSFNTFontInformation::ExtractFeatures() {
    // Collects each feature once, in order of first appearance, GPOS before GSUB. A missing table
    // arrives as null and adds nothing.
    auto add = [this](const TSFNTOtlfCommonTable* t) {
        if (!t) return;
        for (uint32_t f : t->Features())
            if (std::find(fFeatures.begin(), fFeatures.end(), f) == fFeatures.end()) fFeatures.push_back(f);
    };
    add(fFont->Tables().Get<TSFNTGposTable>());
    add(fFont->Tables().Get<TSFNTGsubTable>());
    fHasFeatures = fFeatures.empty() ? 'N' : 'Y';
}

void TSFNTFontInformation::ExtractKerning() {
    // H stands for both a kern table and a kern feature, L for the table alone, Y for the feature
    // alone and N for neither.
    const bool kernFeature =
        std::find(fFeatures.begin(), fFeatures.end(), MakeFeatureTag("kern")) != fFeatures.end();
    if (fFont->Tables().Exists(TSFNTKernTable::Signature))
        fKerning = kernFeature ? 'H' : 'L';
    else
        fKerning = kernFeature ? 'Y' : 'N';
}

void TSFNTFontInformation::ExtractColor() {
    // Each table adds its own power of two, so the sum shows which ones exist: COLR with SVG gives
    // 3, CBDT with sbix gives 12. Only the presence of the tables is tested, not their content.
    fColor = 0;
    const TSFNTTableList& t = fFont->Tables();
    if (t.Exists(MakeSfntTag("COLR"))) fColor += 1;
    if (t.Exists(MakeSfntTag("CBDT"))) fColor += 4;
    if (t.Exists(MakeSfntTag("sbix"))) fColor += 8;
    if (t.Exists(MakeSfntTag("SVG "))) fColor += 2;
}

void TSFNTFontInformation::Normalize() {
    TFontFormatInformation::Normalize();
    if (fWidth < 1 || fWidth > 9) fWidth = -1;
    // Keeps the known bits and then at most one of the three lowest, the highest one winning:
    // 0x000E becomes 0x0008 and 0x0106 becomes 0x0104. The tests must run from the highest bit
    // down, or a lower one would clear it.
    int32_t e = fEmbedding & (0x0002 | 0x0004 | 0x0008 | 0x0100 | 0x0200);
    if (e & 0x0008) e &= ~(0x0002 | 0x0004);
    if (e & 0x0004) e &= ~(0x0002 | 0x0008);
    if (e & 0x0002) e &= ~(0x0004 | 0x0008);
    fEmbedding = e;
}

// ---- TrueType ----

void TTrueTypeFontInformation::ExtractNames(uint16_t aPlatform, uint16_t aEncodingId, TEncoding* aEncoding,
                                            const TPreferredLanguages& aLanguages) {
    // Name 3 is read only to insist that it exists; its text is not kept.
    std::string unique;
    if (!GetName(3, unique, aLanguages, aEncoding))
        Error("Font name inUniqueIdentifier is empty. Info  %d %d", {aPlatform, aEncodingId});
    // Has to be set before the base version runs, which uses it when the font has no PostScript
    // name.
    if (!GetName(4, fFullFontName, aLanguages, aEncoding))
        Error("Font name inFullFontName missing. Info %d %d", {aPlatform, aEncodingId});
    TSFNTFontInformation::ExtractNames(aPlatform, aEncodingId, aEncoding, aLanguages);
}

void TTrueTypeFontInformation::ExtractFromFont(TFontFormat* aFont) {
    TSFNTFontInformation::ExtractFromFont(aFont);
    if (!fFont) return;
    auto* head = fFont->Tables().Get<TSFNTHeadTable>();
    if (!head) Error("No HEAD table found");
    const TSFNTTableList& t = fFont->Tables();
    auto* loca = t.Get<TSFNTLocaTable>();
    // A colour bitmap font (Debian's emoji face) has its glyphs as images and no outlines at all:
    // it is complete without loca and glyf, and counts its glyphs in maxp.
    const bool bitmapsOnly =
        !loca && !t.Exists(TSFNTGlyfTable::Signature) && fGlyphCount > 0 &&
        ((t.Exists(MakeSfntTag("CBDT")) && t.Exists(MakeSfntTag("CBLC"))) || t.Exists(MakeSfntTag("sbix")));
    // Leaving here skips the loca, glyf and maxp version checks, which a font without outlines
    // could not pass.
    if (bitmapsOnly) {
        fFontType = ftOpenTypeTT;
        return;
    }
    if (!loca) Error("No loca table found");
    // The offsets in loca are two or four bytes wide depending on this head field, so it has to be
    // handed over before the glyph count is asked for.
    loca->SetIndexToLocFormat(head->IndexToLocFormat());
    if (fGlyphCount == 0) fGlyphCount = loca->GlyphCount();
    // One sign is enough for OpenType: a newer OS/2 table, a name id of 13 or higher, a signature
    // table or a layout table.
    if (fOS2Version > 1 || !fTrueTypeOnly || t.Exists(TSFNTDSIGTable::Signature) ||
        t.Exists(TSFNTGposTable::Signature) || t.Exists(TSFNTGsubTable::Signature))
        fFontType = ftOpenTypeTT;
    else
        fFontType = ftTrueType_Obsolete;
    auto* glyf = t.GetTable(TSFNTGlyfTable::Signature);
    if (!glyf) Error("No glyf table found");
    if (glyf->Size() == 0) Error("Glyf table length is 0");
    // Version 0.5 of maxp holds only the glyph count and belongs to CFF fonts. TrueType outlines
    // need the limits that version 1.0 adds.
    auto* maxp = t.Get<TSFNTMaxpTable>();
    if (maxp && uint32_t(maxp->Version().Value) == 0x00005000)
        Error("Invalid maxp table version %d.%d!", {maxp->Version().Major(), maxp->Version().Minor()});
}

// ---- OpenType (CFF) ----

void TOpenTypeFontInformation::ExtractNames(uint16_t aPlatform, uint16_t aEncodingId, TEncoding* aEncoding,
                                            const TPreferredLanguages& aLanguages) {
    TSFNTFontInformation::ExtractNames(aPlatform, aEncodingId, aEncoding, aLanguages);
    // For CFF fonts the PostScript name also serves as the full name. Empty text is allowed here
    // so that a missing name and an empty one give different errors.
    if (!GetName(6, fFullFontName, aLanguages, aEncoding, true))
        Error("Font name inPostScriptName missing. Info %d %d", {aPlatform, aEncodingId});
    if (fFullFontName.empty())
        Error("Font name inPostScriptName is empty. Info %d %d", {aPlatform, aEncodingId});
    // Runs the common part again now that fFullFontName is set, since the fallback for the
    // PostScript name reads it.
    TSFNTFontInformation::ExtractNames(aPlatform, aEncodingId, aEncoding, aLanguages);
}

void TOpenTypeFontInformation::ExtractFromFont(TFontFormat* aFont) {
    TSFNTFontInformation::ExtractFromFont(aFont);
    if (!fFont) return;
    fFontType = ftOpenTypeCFF;
    const TSFNTTableList& t = fFont->Tables();
    // Either generation of CFF table will do. The maxp check below mirrors the TrueType one: here
    // version 1.0 is the one refused.
    if (!t.Exists(TSFNTCFFTable::Signature) && !t.Exists(TSFNTCFF2Table::Signature))
        Error("No CFF(2) table found");
    auto* maxp = t.Get<TSFNTMaxpTable>();
    if (maxp && uint32_t(maxp->Version().Value) == 0x00010000)
        Error("Invalid maxp table version %d.%d!", {maxp->Version().Major(), maxp->Version().Minor()});
}

} // namespace service
