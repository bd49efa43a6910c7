// One value per property over several selected axes, masters, named instances or STAT axis
// values: the common value when all agree, "multiple" when they differ.
#pragma once

#include "fontengine/base/fontdatatypes.h"
#include "fontengine/base/streamhelpers.h"
#include "fontengine/charmap/singlenamelist.h"

#include <array>
#include <string>
#include <vector>

namespace fontengine {

// Add moves a field from cpNone to cpSingle with the first value, to cpSame when a further one
// agrees and to cpMultiple when one differs. The Add methods here do not set cpInterpolated.
enum class TCombinedProperty { cpNone, cpSingle, cpSame, cpMultiple, cpInterpolated };

// The merge shared by the plain scalar records.
template <typename T> struct TCombinedValue {
    TCombinedProperty fCombined = TCombinedProperty::cpNone;
    // Means something only in the states cpSingle and cpSame. In the others it is reset to T{}, so
    // a 0 beside cpMultiple is not a common value of 0.
    T fValue{};

    void Init() {
        fCombined = TCombinedProperty::cpNone;
        fValue = T{};
    }
    // Adding 400, 400 and 700 gives cpSingle with 400, cpSame with 400, then cpMultiple with 0.
    void Add(const T& aValue) {
        switch (fCombined) {
        case TCombinedProperty::cpNone:
            fCombined = TCombinedProperty::cpSingle;
            fValue = aValue;
            break;
        case TCombinedProperty::cpSingle:
        case TCombinedProperty::cpSame:
            fCombined = TCombinedProperty::cpSame;
            if (!(fValue == aValue)) {
                fCombined = TCombinedProperty::cpMultiple;
                fValue = T{};
            }
            break;
        // A mixed field stays mixed: after 400 and 700, another 400 does not bring the value back.
        default:
            break;
        }
    }
    bool HoldsValue() const {
        return fCombined == TCombinedProperty::cpSingle || fCombined == TCombinedProperty::cpSame;
    }
    // The state is checked first because an empty or mixed field holds T{}, which would otherwise
    // match a 0, false or empty string passed in.
    bool Equals(const T& aValue) const { return HoldsValue() && fValue == aValue; }
    // Compares the merge results, state included. Two mixed fields are equal whatever values went
    // into them, while cpSingle with 5 differs from cpSame with 5.
    bool Equals(const TCombinedValue& aOther) const {
        return fCombined == aOther.fCombined && fValue == aOther.fValue;
    }
};

struct TCombinedString : TCombinedValue<std::string> {
    using TCombinedValue::Equals;
    // A mixed field left empty, or the common value entered again.
    bool IgnoreUpdate(const std::string& aValue) const {
        // An empty text over the common value Bold is not ignored and so counts as a change; only
        // over a mixed field does it mean that nothing was entered.
        return (fCombined == TCombinedProperty::cpMultiple && aValue.empty()) || Equals(aValue);
    }
};
using TCombinedBoolean = TCombinedValue<bool>;
using TCombinedInteger = TCombinedValue<int32_t>;
using TCombinedFixed = TCombinedValue<TFixedRec>;

// Add is inherited and compares with ==, so 0.3 and 0.1 + 0.2 merge to cpMultiple. The Equals
// declared here hides both base overloads, so comparing two whole records needs the qualified
// TCombinedValue::Equals.
struct TCombinedDouble : TCombinedValue<double> {
    bool Equals(double aValue) const { return HoldsValue() && SameValueStrict(fValue, aValue); }
};

// Keeps only the default name as text; of the names in other languages just a count is kept.
struct TCombinedName {
    TCombinedProperty fCombined = TCombinedProperty::cpNone;
    bool fHasDefault = false;
    std::string fValue;
    // The highest count found in one list, not the total over the lists.
    int32_t fNonDefaultCount = 0;

    // Assigning a fresh object resets every field, so a field added later needs only its default
    // initialiser.
    void Init() { *this = TCombinedName(); }
    void Add(const TSingleNameList& aList);
    bool Equals(const std::string& aValue) const {
        return (fCombined == TCombinedProperty::cpSingle || fCombined == TCombinedProperty::cpSame) &&
               fValue == aValue;
    }
    // Same rule as for TCombinedString: true when the entered text asks for no change.
    bool IgnoreUpdate(const std::string& aValue) const {
        return (fCombined == TCombinedProperty::cpMultiple && aValue.empty()) || Equals(aValue);
    }
};

// Two numbers that count as one property, with each half also merged by itself so that an agreeing
// half can still be shown.
struct TCombinedPair {
    TCombinedProperty fCombined = TCombinedProperty::cpNone;
    TCombinedInteger fMain, fSub;

    void Init() { *this = TCombinedPair(); }
    void Add(int32_t aMain, int32_t aSub);
    // The pair's own state need not be checked, since both halves can hold a value only when all
    // the pairs added were equal.
    bool Equals(int32_t aMain, int32_t aSub) const { return fMain.Equals(aMain) && fSub.Equals(aSub); }
    bool Equals(const TCombinedPair& aOther) const {
        return fCombined == TCombinedProperty::cpSame && fMain.Equals(aOther.fMain) &&
               fSub.Equals(aOther.fSub);
    }
};

// Unlike the other records it goes from cpNone straight to cpSame with the first PANOSE, while its
// bytes go through cpSingle as usual. Code that tests the record's state must not wait for
// cpSingle.
struct TCombinedPanose {
    TCombinedProperty fCombined = TCombinedProperty::cpNone;
    TCombinedInteger fFamilyType, fSerifStyle, fWeight, fProportion, fContrast, fStrokeVariation, fArmStyle,
        fLetterform, fMidline, fXHeight;

    void Init() { *this = TCombinedPanose(); }
    void Add(const TPanose& aPanose);
    bool Equals(const TPanose& aPanose) const;
    bool Equals(const TCombinedPanose& aOther) const;

private:
    std::array<TCombinedInteger*, 10> Bytes();
    std::array<const TCombinedInteger*, 10> Bytes() const;
};

using TAxesLocation = std::vector<TCombinedDouble>;

// Filled by TVariationAxes::CalcCombinedProperties from the selected axes.
struct TCombinedAxisProperties {
    TCombinedString fTag;
    TCombinedName fName;
    TCombinedInteger fOrdering;
    TCombinedBoolean fAxisUse, fAxisHidden;
    TCombinedString fAxisMappings;

    void Init() { *this = TCombinedAxisProperties(); }
};

// The minimum and maximum are merged as fixed-point records, the default and linked values as
// doubles.
struct TCombinedAxisValueProperties {
    TCombinedInteger fFormat;
    TCombinedName fName;
    TCombinedInteger fAxisIndex;
    TCombinedFixed fValueMin;
    TCombinedDouble fValueDefault;
    TCombinedFixed fValueMax;
    TCombinedDouble fValueLinked;
    TCombinedBoolean fElidable, fOlderSiblingFont;

    void Init() { *this = TCombinedAxisValueProperties(); }
};

// Grows the location to aIndex + 1 entries when shorter, then merges aValue into entry aIndex.
void AddAxisValue(TAxesLocation& aLocation, int aIndex, double aValue);

// The name, location and include flag cover all selected masters, the remaining fields only the
// primary ones. When fIncludeMetrics is cpMultiple, a metric in state cpSame therefore speaks for
// just a part of the selection.
struct TCombinedMasterProperties {
    TCombinedString fName;
    TCombinedBoolean fIncludeMetrics;
    TAxesLocation fAxesLocation;
    TCombinedInteger fTypoAscender, fTypoDescender, fTypoLineGap, fWinAscent, fWinDescent, fVertTypoAscender,
        fVertTypoDescender, fVertTypoLineGap, fCapHeight, fxHeight;
    TCombinedDouble fCaretSlope;
    TCombinedInteger fCaretOffset;
    TCombinedDouble fVertCaretSlope;
    TCombinedInteger fVertCaretOffset, fSubscriptXSize, fSubscriptYSize, fSubscriptXOffset, fSubscriptYOffset,
        fSuperscriptXSize, fSuperscriptYSize, fSuperscriptXOffset, fSuperscriptYOffset, fStrikeoutSize,
        fStrikeoutPosition, fUnderlineThickness, fUnderlinePosition;
    TCombinedInteger fGaspRange0, fGaspRange1, fGaspRange2, fGaspRange3, fGaspRange4, fGaspRange5,
        fGaspRange6, fGaspRange7, fGaspRange8, fGaspRange9;
    TCombinedInteger fAscender, fDescender, fLineGap;
    TCombinedDouble fItalicAngle;
    TCombinedString fNote;

    void Init(int aUsedAxes) {
        *this = TCombinedMasterProperties();
        // A negative count is taken as 0; cast to size_t directly, -1 would ask for more entries
        // than a vector can have and resize would throw.
        fAxesLocation.resize(size_t(aUsedAxes < 0 ? 0 : aUsedAxes));
    }
    // The namespace is needed because this member hides the free function of the same name, which
    // takes three arguments.
    void AddAxisValue(int aIndex, double aValue) { fontengine::AddAxisValue(fAxesLocation, aIndex, aValue); }
};

// Has the same location handling as the master record, with a name record for each kind of name an
// instance can carry.
struct TCombinedInstanceProperties {
    TCombinedBoolean fInclude;
    TAxesLocation fAxesLocation;
    TCombinedName fName, fNamePostscript, fNameTypographicFamily, fNameTypographicSubfamily, fNameFontFamily,
        fNameFontSubfamily, fNameUniqueFontID, fNameFullFontName, fNameVersion, fNameWWSFamily,
        fNameWWSSubfamily, fNamePostScriptCIDFindfontName, fNameCompatibleFull;
    TCombinedInteger fWeightClass, fWidthClass;
    TCombinedPanose fPanose;
    TCombinedPair fFamilyClass;

    void Init(int aUsedAxes) {
        *this = TCombinedInstanceProperties();
        // Must follow the assignment above, which empties the location. Each new entry starts at
        // cpNone and stays there until a value is added for its axis.
        fAxesLocation.resize(size_t(aUsedAxes < 0 ? 0 : aUsedAxes));
    }
    void AddAxisValue(int aIndex, double aValue) { fontengine::AddAxisValue(fAxesLocation, aIndex, aValue); }
};

} // namespace fontengine
