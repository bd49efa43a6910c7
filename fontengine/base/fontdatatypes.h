// The small value types and free helpers the whole font engine shares: the font-model exception,
// tags, 16.16 fixed values, points, rectangles, matrices, the one rounding rule, character-code
// conversions and the glyph-name helpers; the variation tuples and per-glyph records follow them.
#pragma once

#include "foundation/exceptions.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace foundation {
// Streams appear below just as references in parameter lists, so this declaration is enough and
// users of this header don't pull in the stream header.
class TStream;
}

namespace fontengine {

using TEngineExceptionBase = foundation::Exception;
FOUNDATION_EXCEPTION(FontException, TEngineExceptionBase);
// A bad list index, as the generic lists raise it.
FOUNDATION_EXCEPTION(EArgumentOutOfRangeException, TEngineExceptionBase);

// Because it never returns, a function that must give back a value may end a branch with this call
// and needs no dummy return after it.
[[noreturn]] void RaiseFontException(const std::string& aMessage);
[[noreturn]] void RaiseFontExceptionFmt(std::string_view aFormat, const foundation::TVarRecs& aArgs);

// A table, script, language, feature or axis tag: up to four single-byte characters.
using TTag = std::string;

// ---- Fixed point -------------------------------------------------------------------------------

struct TFixedRec {
    // The fraction in steps of 1/65536. It counts upward from Major for negative numbers too: -1.5
    // is held as Major -2 and Minor 32768, so the two halves must not be read as a sign and a
    // magnitude.
    uint16_t Minor = 0;
    int16_t Major = 0;

    // Splits the raw 32 bits as a font stores them. The right shift keeps the sign, so 0x00018000
    // gives Major 1 and Minor 32768 (1.5), and 0xFFFE8000 gives Major -2 and Minor 32768 (-1.5).
    static constexpr TFixedRec FromValue(int32_t aValue) {
        return {uint16_t(aValue & 0xFFFF), int16_t(aValue >> 16)};
    }
    // The inverse of FromValue. Major passes through uint16_t before it is widened; otherwise a
    // negative Major would be sign-extended, and the shift would work on a signed number.
    int32_t Value() const { return int32_t(uint32_t(uint16_t(Major)) << 16 | Minor); }
    bool Equals(const TFixedRec& aValue) const { return Major == aValue.Major && Minor == aValue.Minor; }
    bool operator==(const TFixedRec&) const = default;
    double AsDouble() const;
    void SetAsDouble(double aValue);
    // The top bit pattern, 0x7FFFFFFF, serves as a marker for infinity, which ToString shows as
    // "INF". A computed value that happens to land on it is taken for the marker too.
    bool IsMax() const { return Major == 32767 && Minor == 65535; }
    // The lowest bit pattern, 0x80000000, which is exactly -32768.0, is the matching marker for
    // minus infinity.
    bool IsMin() const { return Major == -32768 && Minor == 0; }
    void SetIsMax() { Major = 32767, Minor = 65535; }
    void SetIsMin() { Major = -32768, Minor = 0; }
    // "INF", "-INF" or the value as "0.#####".
    std::string ToString() const;
    // "%d.%.3d" with the thousandths capped at 999.
    std::string ToFontVersionString() const;
};

// ---- Numbers -----------------------------------------------------------------------------------

// The font model's one rounding rule: pre-rounds at four decimals, then halves go up.
int32_t RoundHalfUp(double aValue);
bool SameValueLoose(double a, double b);
bool SameValueStrict(double a, double b);
bool LessOrSameValue(double a, double b);
bool GreaterNotSameValue(double a, double b);
double FixedToDouble(int32_t aValue);
int32_t DoubleToFixed(double aValue);
// aBit counts from 0 at the low end and must stay within 0 to 31, since a shift by 32 or more is
// undefined; the same goes for the three helpers that follow. For the value 6 (binary 110), bit 1
// is set and bit 0 is not.
inline bool IsBitSet(uint32_t aValue, int aBit) {
    return (aValue >> aBit) & 1u;
}
// The result is returned and the argument stays as it was, so the caller has to store it. Setting
// a bit that is already set changes nothing.
inline uint32_t SetBit(uint32_t aValue, int aBit) {
    return aValue | (1u << aBit);
}
// The inverted mask keeps the other 31 bits: clearing bit 1 of 6 gives 4, and clearing it again
// still gives 4.
inline uint32_t ClearBit(uint32_t aValue, int aBit) {
    return aValue & ~(1u << aBit);
}
inline uint32_t SetBitState(uint32_t aValue, int aBit, bool aState) {
    return aState ? SetBit(aValue, aBit) : ClearBit(aValue, aBit);
}
// "0.#####" (or as many decimals as asked) with a point, whatever the locale.
std::string FormatFloat(double aValue, int aMaxDecimals = 5);

// ---- Integer list ------------------------------------------------------------------------------

class TIntegerList : public std::vector<int32_t> {
public:
    using std::vector<int32_t>::vector;
    // std::vector has no virtual destructor, so this makes deletion through a TIntegerList pointer
    // work for derived lists; deletion through a vector pointer stays undefined. Declaring it also
    // takes away the implicit move operations, so std::move on such a list makes a copy.
    virtual ~TIntegerList() = default;

    int32_t Get(int aIndex) const;
    void Add(int32_t aValue) { push_back(aValue); }
    // The signed result lets loops and subtractions go below zero: Count() - 1 is -1 for an empty
    // list, where size() - 1 would wrap to a huge number.
    int Count() const { return int(size()); }
    void LoadFromStream(foundation::TStream& aStream);
    void LoadFromStreamInk13(foundation::TStream& aStream);
    void SaveToStream(foundation::TStream& aStream) const;
    // Length and order both count: {1, 2} does not match {2, 1}. Two empty lists match.
    bool Matches(const TIntegerList& aList) const { return *this == aList; }
    void AddUnique(int32_t aValue);
    bool AllZero() const;
    // Copies the numbers and nothing else, so fields that a derived class such as TOffsets adds
    // keep their state. aList must be a different list, because a vector may not be assigned from
    // iterators into itself.
    void Assign(const TIntegerList& aList) { assign(aList.begin(), aList.end()); }
    void Swap(int aIndex1, int aIndex2);
    std::string ToLogString() const;
};

// ---- Geometry ----------------------------------------------------------------------------------

struct TPoint {
    int32_t X = 0, Y = 0;
    bool operator==(const TPoint&) const = default;
};
struct TRect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const TRect&) const = default;
};

struct TCoordinatePoint {
    double X = 0, Y = 0;

    void Init() { X = Y = 0; }
    TCoordinatePoint Add(const TCoordinatePoint& aPoint) const { return {X + aPoint.X, Y + aPoint.Y}; }
    TCoordinatePoint Subtract(const TCoordinatePoint& aPoint) const { return {X - aPoint.X, Y - aPoint.Y}; }
    // Both axes go through RoundHalfUp, so negative halves move toward zero: -2.5 becomes -2,
    // while 2.5 becomes 3. Using another rounding here would shift outlines against values rounded
    // elsewhere.
    TPoint AsPoint() const { return {RoundHalfUp(X), RoundHalfUp(Y)}; }
    // The result stays in double for further arithmetic, but each coordinate passes through a
    // 32-bit integer on the way and so has to fit in one.
    TCoordinatePoint Rounded() const { return {double(RoundHalfUp(X)), double(RoundHalfUp(Y))}; }
    bool IsEqual(const TCoordinatePoint& aPoint) const;
    // An exact comparison without any tolerance: 0.1 + 0.2 and 0.3 differ here, and a point
    // holding NaN is not even equal to itself.
    bool operator==(const TCoordinatePoint&) const = default;
};

// In font coordinates Top holds yMin and Bottom yMax.
struct TDoubleRect {
    double Left = 0, Top = 0, Right = 0, Bottom = 0;

    static TDoubleRect Create(const TCoordinatePoint& aP1, const TCoordinatePoint& aP2, bool aNormalize);
    // With Top holding yMin, this is the lower left corner as seen in font coordinates, and
    // BottomRight is the upper right one.
    TCoordinatePoint TopLeft() const { return {Left, Top}; }
    TCoordinatePoint BottomRight() const { return {Right, Bottom}; }
    void NormalizeRect();
    // The middle comes out the same whether or not the edges are in order, so the rectangle need
    // not be normalized first.
    TCoordinatePoint CenterPoint() const { return {(Left + Right) / 2, (Top + Bottom) / 2}; }
    bool Contains(const TPoint& aPoint) const;
    bool Contains(const TCoordinatePoint& aPoint) const;
    bool Contains(const TRect& aRect) const;
    bool Contains(const TDoubleRect& aRect) const;
    TDoubleRect Rounded() const;
    // Grows to hold aOther as well.
    void Enclose(const TDoubleRect& aOther);
    // Negative when Left is greater than Right; nothing here puts the edges in order, so normalize
    // first where the sign matters.
    double GetWidth() const { return Right - Left; }
    // Bottom minus Top is yMax minus yMin: Top -200 and Bottom 800 give a height of 1000.
    double GetHeight() const { return Bottom - Top; }
    bool operator==(const TDoubleRect&) const = default;
};

struct TLineDouble {
    TCoordinatePoint P1, P2;
};

using TCM = std::array<double, 9>;

// The values run row by row, three to a row, so value / 3 is the row and value % 3 the column:
// ckRight is 5, which is row 1 and column 2. Adding or moving an entry breaks that pattern.
enum class TCornerKind {
    ckLeftTop,
    ckTop,
    ckRightTop,
    ckLeft,
    ckMiddle,
    ckRight,
    ckLeftBottom,
    ckBottom,
    ckRightBottom
};

TCoordinatePoint CoordinatePoint(double aX, double aY);
TCoordinatePoint CoordinatePointFromPoint(const TPoint& aPoint);
TCoordinatePoint ScaledCoordinatePoint(const TPoint& aPoint, double aFactor);
TCoordinatePoint ClampCoordinatePoint(const TCoordinatePoint& aPoint);
TCoordinatePoint MidPoint(const TCoordinatePoint& a, const TCoordinatePoint& b);
double PointDistance(const TCoordinatePoint& a, const TCoordinatePoint& b);
double PointBearing(const TCoordinatePoint& a, const TCoordinatePoint& b);
double SlopeToAngle(double aRise, double aRun);
double LineAngle(const TCoordinatePoint& a, const TCoordinatePoint& b);
double TurnAngle(const TCoordinatePoint& aP0, const TCoordinatePoint& aP1, const TCoordinatePoint& aP2);
// False (slope and intercept untouched) for a vertical line.
bool LineSlopeIntercept(const TLineDouble& aLine, double& aSlope, double& aIntercept);
TDoubleRect DoubleRect(double aLeft, double aTop, double aRight, double aBottom);
TDoubleRect DoubleRectFromPoint(const TCoordinatePoint& aPoint);
TCoordinatePoint DoubleRectCenter(const TDoubleRect& aRect);
TDoubleRect UnionDoubleRect(const TDoubleRect& a, const TDoubleRect& b);
TDoubleRect ExtendDoubleRect(const TDoubleRect& aRect, const TCoordinatePoint& aPoint);
TDoubleRect QuadBoundingRect(const TCoordinatePoint& aP0, const TCoordinatePoint& aP1,
                             const TCoordinatePoint& aP2, const TCoordinatePoint& aP3);
bool DoubleRectsIntersect(const TDoubleRect& a, const TDoubleRect& b);
TRect DoubleRectToRect(const TDoubleRect& aRect);
// A plain difference with no extra 1, so Right lies just outside the width: Left 10 and Right 30
// give 20. Edges in the wrong order give a negative width.
inline int32_t RectWidth(const TRect& aRect) {
    return aRect.Right - aRect.Left;
}
// Positive when Bottom is the larger number, which holds for coordinates that grow downward and
// also for the yMin-in-Top convention of TDoubleRect.
inline int32_t RectHeight(const TRect& aRect) {
    return aRect.Bottom - aRect.Top;
}
TCoordinatePoint RectCornerPoint(const TDoubleRect& aRect, TCornerKind aKind);

TCoordinatePoint TransformPoint(const TCM& aMatrix, const TCoordinatePoint& aPoint);
// A TCM is a bare array, so a local one declared without braces holds undefined numbers. Fill it
// before passing it to a function that takes the matrix by reference to change it, such as
// RotateMatrix or ScaleMatrix.
void InitIdentityMatrix(TCM& aMatrix);
bool IsIdentityMatrix(const TCM& aMatrix);
bool IsDefaultFontMatrix(const TCM& aMatrix);
TCM MultiplyMatrix(const TCM& a, const TCM& b);
void RotateMatrix(TCM& aMatrix, double aAngle);
void SkewMatrix(TCM& aMatrix, double aAngleX, double aAngleY);
void TranslateMatrix(TCM& aMatrix, double aDx, double aDy);
void ScaleMatrix(TCM& aMatrix, double aSx, double aSy);
// One factor for both axes keeps the proportions; a caller who needs different factors uses
// ScaleMatrix itself.
inline void ScaleMatrixUniform(TCM& aMatrix, double aScale) {
    ScaleMatrix(aMatrix, aScale, aScale);
}
void ScaleAboutPoint(TCM& aMatrix, const TCoordinatePoint& aPoint, double aSx, double aSy);
// The outline scale transform's record.
struct TScaleRecord {
    // The factors start at 1 rather than 0, so a record nobody has filled in stands for no scaling
    // instead of collapsing the outline to a point.
    double ScaleX = 1, ScaleY = 1;
    TCoordinatePoint ControlPoint;
};
TCM ScaleAboutPointMatrix(const TScaleRecord& aRecord);
void RoundMatrix(TCM& aMatrix);

// ---- Character codes ---------------------------------------------------------------------------

int32_t AnsiCodeToUnicode(int32_t aCode);
int32_t UnicodeToSymbolCode(int32_t aCode);
int32_t MacCodeToUnicode(int32_t aCode);
int32_t UnicodeToMacCode(int32_t aCode);
int32_t StandardEncodingToUnicode(int32_t aCode);
// Backspace, tab and carriage return. Line feed (10) is not among them, nor are the other control
// codes.
inline bool IsSpecialControlCode(int32_t aCode) {
    return aCode == 8 || aCode == 9 || aCode == 13;
}
std::string UnicodeToMacRomanString(std::string_view aText);
std::string MacRomanStringToUnicode(std::string_view aBytes);
// One entry of the 258 standard Macintosh glyphs (post table order); -1 where none.
struct TMacGlyph {
    int32_t Codepoint;
    int32_t MacCode;
    const char* Name;
};
// This is also the declared length of cMacGlyphs, so the constant and the table have to change
// together. Valid indexes are 0 to 257.
constexpr int cMacGlyphCount = 258;
const TMacGlyph& MacGlyph(int aIndex);

// ---- Strings -----------------------------------------------------------------------------------

std::string ExtractToken(std::string& aText, std::string_view aSeparator);
std::u16string ExtractToken(std::u16string& aText, std::u16string_view aSeparator);
bool SplitAtSeparator(std::string_view aText, std::string_view aSeparator, std::string& aLeft,
                      std::string& aRight);
std::string RemovePrefixIgnoreCase(std::string_view aText, std::string_view aPrefix);
bool RemoveSuffix(std::string& aText, std::string_view aSuffix);
bool SplitNumericSuffix(std::string_view aName, std::string& aBase, int& aNumber);
std::string MakeValidGlyphName(std::string_view aName);
// The characters a glyph name may hold.
inline constexpr std::array<bool, 256> cGlyphNameAllowed = [] {
    // The braces start every entry at false, and the whole table is worked out at compile time, so
    // testing a character costs one array lookup.
    std::array<bool, 256> allowed{};
    // The index is cast to uint8_t because char may be signed: a byte from 128 up would otherwise
    // become a negative index. The test in IsCleanGlyphName needs the same cast.
    for (char c : std::string_view("._0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"))
        allowed[uint8_t(c)] = true;
    return allowed;
}();
// True when MakeValidGlyphName gives the name back as it is (most names are clean already): no
// leading dot or digit, under 64 characters, each one allowed.
inline bool IsCleanGlyphName(std::string_view aName) {
    // An empty name counts as clean. This test also has to come first, since the next line looks
    // at aName[0].
    if (aName.empty()) return true;
    // The longest name accepted has 63 characters. The leading character needs its own test
    // because dots and digits are allowed further on: "a.1" passes, while ".notdef" and "1a" do
    // not.
    if (aName.size() >= 64 || aName[0] == '.' || (aName[0] >= '0' && aName[0] <= '9')) return false;
    // The bytes of a non-ASCII character in UTF-8 are all 128 or above and false in the table, so
    // such a name is refused at its first such byte.
    for (char c : aName)
        if (!cGlyphNameAllowed[uint8_t(c)]) return false;
    return true;
}
std::string RemoveHyphens(std::string_view aText);
std::string BuildPostScriptName(std::string_view aFamily, std::string_view aStyle);
std::string MakeValidPostScriptName(std::string_view aText);
std::string SanitizePostScriptString(std::string_view aText);

// ---- Glyph names -------------------------------------------------------------------------------

// A program-wide list of glyph name and code point pairs. The lists are built by the glyph
// naming data; in this program all three stay unset.
class IGlyphNameCodepointList {
public:
    virtual ~IGlyphNameCodepointList() = default;
    virtual std::string NameForCodepoint(int32_t aCode) const = 0;
    virtual int32_t CodepointForName(std::string_view aName) const = 0;
};
class IGlyphAliasList {
public:
    virtual ~IGlyphAliasList() = default;
    virtual std::string AliasFor(std::string_view aName) const = 0;
};
struct TGlyphNameLists {
    // Each pointer may be null and has to be tested before use. The record owns none of the lists:
    // copying it copies the pointers, and destroying it deletes nothing.
    const IGlyphNameCodepointList* First = nullptr;
    const IGlyphNameCodepointList* Second = nullptr;
    const IGlyphAliasList* Aliases = nullptr;
};
TGlyphNameLists& GlyphNameLists();

std::string GlyphNameForCodepoint(int32_t aCode);
// An empty aFallback stands for "no fallback given".
std::string DefaultGlyphName(int32_t aCode, const std::string& aFallback = {});
std::string ListGlyphNameForCodepoint(int32_t aCode);
int32_t ListCodepointForGlyphName(std::string_view aName);
std::string GlyphAliasName(std::string_view aName);
// The gap from 0xD800 to 0xDFFF is the surrogate range, which stands for no character by itself.
// The parameter has 64 bits so that a number from TryStrToInt can be tested before it is narrowed:
// 0x10FFFF passes, 0x110000 does not.
inline bool IsValidCodepoint(int64_t aCode) {
    return (aCode >= 0 && aCode <= 0xD7FF) || (aCode >= 0xE000 && aCode <= 0x10FFFF);
}
bool GlyphNameToCodepoints(std::string_view aName, std::vector<int32_t>& aList);
// The standard integer conversion: an optional sign, then decimal digits, or hexadecimal ones
// after "$" or "0x"; false for anything else and beyond 32 bits.
bool TryStrToInt(std::string_view aText, int64_t& aValue);
int32_t GlyphNameToCodepoint(std::string_view aName);

// ---- Variation tuples --------------------------------------------------------------------------

// Normalized coordinates, one per axis, -1..1 with 0 the default location.
class TVarTuple : public std::vector<double> {
public:
    using std::vector<double>::vector;
    // Takes over the length as well as the values, so afterwards this tuple has as many axes as
    // aTuple. The source must not be this same tuple.
    void Assign(const TVarTuple& aTuple) { assign(aTuple.begin(), aTuple.end()); }
    bool Equals(const TVarTuple& aTuple) const;
    double Distance(const TVarTuple& aTuple) const;
    double DistanceToDefault() const;
    bool IsDefault() const;
    bool OnAxis() const;
    void LoadFromStream(foundation::TStream& aStream, int aAxisCount);
    void SaveToStream(foundation::TStream& aStream) const;
    void LoadFromStreamEx2(foundation::TStream& aStream);
    void SaveToStreamEx2(foundation::TStream& aStream) const;
    void LoadFromStreamExOld(foundation::TStream& aStream);
    std::string ToLogString() const;
};

using TSingleList = std::vector<float>;

// Axis coordinates in design units, one per axis.
class TVarCoordinates : public TSingleList {
public:
    using TSingleList::TSingleList;
    // Elements are single precision, about seven significant digits, so a double such as 0.1
    // stored here reads back slightly different. Compare with that in mind when mixing these with
    // the doubles of TVarTuple.
    void Assign(const TVarCoordinates& aCoordinates) { assign(aCoordinates.begin(), aCoordinates.end()); }
    bool Equals(const TVarCoordinates& aCoordinates) const;
    void LoadFromStreamInk14(foundation::TStream& aStream);
    void SaveToStreamInk14(foundation::TStream& aStream) const;
    void SaveToFontStream(foundation::TStream& aStream) const;
};

int CompareVarTuples(const TVarTuple& a, const TVarTuple& b);
int CompareVarCoordinates(const TVarCoordinates& a, const TVarCoordinates& b);
double CalcTupleScalar(const TVarTuple& aLocation, const TVarTuple& aStart, const TVarTuple& aPeak,
                       const TVarTuple& aEnd);
double CalcTupleScalarExtrapolated(const TVarTuple& aAxisMin, const TVarTuple& aAxisMax,
                                   const TVarTuple& aLocation, const TVarTuple& aStart,
                                   const TVarTuple& aPeak, const TVarTuple& aEnd);
void OrderTupleBounds(TVarTuple& a, TVarTuple& b);

enum class TOffsetFormat { ofuint16, ofuint32 };

// The offsets of every glyph's variation data plus the end offset.
class TOffsets : public TIntegerList {
public:
    void LoadFromFontStream(foundation::TStream& aStream, int aCount, TOffsetFormat aFormat);
    // Chooses the stored form; the short form pads every glyph's data to an even length.
    void Finalize();
    void SaveToFontStream(foundation::TStream& aStream) const;
    // A reference to the member, not a copy, so it is good only as long as this object lives and
    // shows later changes to the list.
    const TIntegerList& Offsets16() const { return fOffsets16; }
    TOffsetFormat Format() const { return fFormat; }
    // The size in bytes of the stored offset array. Count includes the end offset, so 3 glyphs
    // make 4 entries: 8 bytes in the short form, 16 in the long one. The answer follows fFormat,
    // so ask after the format has been settled.
    int Size() const { return Count() * (fFormat == TOffsetFormat::ofuint16 ? 2 : 4); }

private:
    // Separate from the inherited list: Count, Get, Add and the other inherited methods work on
    // the full offsets and never reach these.
    TIntegerList fOffsets16;
    TOffsetFormat fFormat = TOffsetFormat::ofuint16;
};

// ---- Glyph records -----------------------------------------------------------------------------

enum TMetricsOrigin { moDefaultCap, moDefaultX, moSuffixCap, moSuffixX, moSuffixBase };
using TMetricsOrigins = uint8_t; // bit n = TMetricsOrigin n

// Holds three heights plus a bit for each way a height was set. Go through the setters, which
// change a value and its bit together; writing a field directly leaves the bits telling a
// different story.
struct TGlyphMetrics {
    int32_t CapHeightR = 0, xHeightR = 0, BaseR = 0;
    TMetricsOrigins fMetricsOrigin = 0;
    std::u16string Suffix;

    // Each origin is the number of its bit: moSuffixBase is 4, so its mask is 16.
    bool Has(TMetricsOrigin aOrigin) const { return fMetricsOrigin & (1u << aOrigin); }
    int32_t CapHeight() const { return CapHeightR; }
    int32_t xHeight() const { return xHeightR; }
    // BaseR counts only after SetBase has run; until then the answer is 0, whatever the field
    // holds. The cap height and x-height have no such guard and are returned as they stand.
    int32_t Base() const { return Has(moSuffixBase) ? BaseR : 0; }
    // Heights and bits are reset together, so that no bit vouches for a cleared value. Suffix
    // keeps its text.
    void Init() { CapHeightR = xHeightR = BaseR = 0, fMetricsOrigin = 0; }
    // Shares its field with SetCap, so the later call decides the height, while the bits add up.
    // SetDefaultCap(700) followed by SetCap(500) leaves CapHeight at 500 with both bits set (mask
    // 5), so a default bit does not prove that the default is still in force.
    void SetDefaultCap(int32_t aValue) { CapHeightR = aValue, Include(moDefaultCap); }
    void SetDefaultX(int32_t aValue) { xHeightR = aValue, Include(moDefaultX); }
    void SetCap(int32_t aValue) { CapHeightR = aValue, Include(moSuffixCap); }
    void SetX(int32_t aValue) { xHeightR = aValue, Include(moSuffixX); }
    void SetBase(int32_t aValue) { BaseR = aValue, Include(moSuffixBase); }

private:
    // The shift yields an unsigned int, hence the cast back. The five origins fit in the eight
    // bits of TMetricsOrigins; a ninth would be lost without an error.
    void Include(TMetricsOrigin aOrigin) { fMetricsOrigin |= uint8_t(1u << aOrigin); }
};

struct TSkewRecord {
    TCoordinatePoint PerformPoint;
    double AngleX = 0, AngleY = 0;
    TCM Matrix() const;
    void RoundToDegrees();
};

struct TBoundingBoxInfo {
    TDoubleRect BoundingBox;
    // These start at -1 because 0 is a valid index and could not stand for "none".
    int32_t xMinIndex = -1, xMaxIndex = -1, yMinIndex = -1, yMaxIndex = -1;
};
void InitBoundingBoxInfo(TBoundingBoxInfo& aInfo);

// Values computed over all glyphs for head, hhea, vhea, maxp and OS/2; an index field names the
// glyph that holds the extreme, -1 for none.
struct TCalculatedProperties {
    int32_t TotalPoints = 0, MaxPoints = 0, MaxContours = 0, MaxCompositePoints = 0, MaxCompositeContours = 0,
            MaxComponentElements = 0, MaxComponentDepth = 0;
    // Each index belongs to the maximum of the same name above. TotalPoints has none, since a sum
    // has no single glyph behind it.
    int32_t MaxPointsIndex = -1, MaxContoursIndex = -1, MaxCompositePointsIndex = -1,
            MaxCompositeContoursIndex = -1, MaxComponentElementsIndex = -1, MaxComponentDepthIndex = -1;
    // The minimums start at 0, a value that a font whose smallest bearing is 40 never has, so a 0
    // here is a real result only if the matching index is no longer -1.
    int32_t AdvanceWidthMax = 0, MinLeftSideBearing = 0, MinRightSideBearing = 0, MaxXExtent = 0;
    int32_t AdvanceWidthMaxIndex = -1, MinLeftSideBearingIndex = -1, MinRightSideBearingIndex = -1,
            MaxXExtentIndex = -1;
    // The vertical counterparts of the fields above; the same reading of a 0 with index -1
    // applies.
    int32_t AdvanceHeightMax = 0, MinTopSideBearing = 0, MinBottomSideBearing = 0, MaxYExtent = 0;
    int32_t AdvanceHeightMaxIndex = -1, MinTopSideBearingIndex = -1, MinBottomSideBearingIndex = -1,
            MaxYExtentIndex = -1;
    int32_t MaxSizeOfInstructions = 0, MaxSizeOfInstructionsIndex = -1;
    int32_t FirstCharacter = 0, LastCharacter = 0, FirstCharacterIndex = -1, LastCharacterIndex = -1;
    int32_t AvgCharWidth = 0;
    TBoundingBoxInfo BoundingBoxInfo;
    int32_t BreakChar = 0;
};
void InitCalculatedProperties(TCalculatedProperties& aProperties);

using TAlphaColor = uint32_t; // alpha, red, green, blue from the high byte down

enum class TGlyphDrawMode {
    gdmMonochrome,
    gdmColorCOLR,
    gdmColorIfAvailable,
    gdmColorDev,
    gdmColorSVG,
    gdmColorSBIX
};
enum class TGlyphOutlineMode { gomNotInitialized, gomFMX_Winding, gomFMX_Alternate, gomFMX_OpenContours };

struct TOutlineDrawOptions {
    TGlyphDrawMode GlyphDrawMode = TGlyphDrawMode::gdmMonochrome;
    TGlyphOutlineMode GlyphOutlineMode = TGlyphOutlineMode::gomNotInitialized;
    bool Round = false;
    // Alpha is the high byte, so the default 0 is fully transparent, not black; opaque black is
    // 0xFF000000.
    TAlphaColor LineColor = 0, FillColor = 0, NodeColor = 0;
    bool FillOutline = false, DrawLine = false;
    int32_t Palette4567 = 0;
    float PenWidth = 0, StrokeWidth = 0;
    bool FillBackground = false;
    TAlphaColor BackgroundColor = 0;
    bool IncludeLayerTag = false;
    TAlphaColor GlyphTagColor = 0, LayerTagColor = 0;
    bool ShowMetrics = false;
    double AdvanceWidth = 0, SlantOffset = 0, SlantAngle = 0;
    bool ShowNodes = false;
    float NodeRadiusOn = 0, NodeRadiusOff = 0;
    bool ShowUnderline = false;
    double UnderlineThickness = 0, UnderlinePosition = 0;
    bool ShowStrikethrough = false;
    double StrikethroughSize = 0, StrikethroughPosition = 0;

    void InitEx(int aCurrentPPI);
};

// The sample panel's small colour record.
struct TDrawColors {
    uint8_t Mode = 0;
    // The braces matter: a std::array member without them would hold undefined colours in a
    // freshly declared record.
    std::array<TAlphaColor, 4> Colors{};
    uint8_t Flag = 0;
};
void InitDrawColors(TDrawColors& aColors);

// One grid-fitting and smoothing range of the gasp table.
struct TGaspRange {
    int32_t Index = 0;
    // The upper end belongs to the range: with records ending at 8 and 65535, a size of 8 ppem
    // uses the first and 9 the second. The lookup therefore relies on ascending order.
    int32_t RangeMaxPPEM = 0;
    int32_t RangeGaspBehavior = 0;
};

// One kerning pair of the kern table.
struct TKerningPairEx {
    // Left and Right are glyph indexes, not character codes. A negative Value moves the two glyphs
    // closer together, a positive one apart.
    uint16_t Left = 0;
    uint16_t Right = 0;
    int16_t Value = 0;
};

enum class TGlyphType { gtEmpty, gtSimple, gtComposite, gtUnknown };
std::string GlyphTypeToString(TGlyphType aKind);
void SplitStyleSuffix(std::string_view aName, bool aWithBold, std::string& aBase, std::string& aSuffix);

} // namespace fontengine
