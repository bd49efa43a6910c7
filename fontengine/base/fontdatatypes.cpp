/*
 * Supplies the numeric, geometric, text and variation helpers that font code builds on. Most
 * functions are stateless; the glyph-name functions instead share the list pointers held by
 * GlyphNameLists and have a result for lists that are not set. Rounding to integers goes mainly
 * through RoundHalfUp, on which the fixed-point, rectangle and matrix functions rest. The stream
 * loaders compare a stored count with the bytes left before they read, and TOffsets needs Finalize
 * before it is saved.
 */
#include "fontengine/base/fontdatatypes.h"

#include "fontengine/base/ansicodepage.h"
#include "fontengine/base/macglyphs.h"
#include "fontengine/base/streamhelpers.h"
#include "foundation/strings.h"

#include <algorithm>
#include <array>
#include <cfenv>
#include <charconv>
#include <cmath>
#include <limits>

namespace fontengine {

void RaiseFontException(const std::string& aMessage) {
    throw FontException(aMessage);
}

void RaiseFontExceptionFmt(std::string_view aFormat, const foundation::TVarRecs& aArgs) {
    throw FontException(foundation::Format(aFormat, aArgs));
}

namespace {

[[noreturn]] void RaiseIndex(int aIndex, size_t aCount) {
    throw EArgumentOutOfRangeException(
        foundation::Format("Argument out of range (index %d, count %d)", {aIndex, int(aCount)}));
}

} // namespace

// ---- Fixed point -------------------------------------------------------------------------------

double TFixedRec::AsDouble() const {
    return FixedToDouble(Value());
}

void TFixedRec::SetAsDouble(double aValue) {
    *this = FromValue(DoubleToFixed(aValue));
}

std::string TFixedRec::ToString() const {
    // The two extreme values are tested first because they stand for infinity here and would
    // otherwise print as ordinary numbers.
    if (IsMax()) return "INF";
    if (IsMin()) return "-INF";
    return FormatFloat(AsDouble());
}

std::string TFixedRec::ToFontVersionString() const {
    // Scales the 65536ths to thousandths: a Minor of 0x4000 gives 250, so 1.25 prints as "1.250".
    // A fraction that rounds up to 1000 is held at 999, since it would otherwise print as four
    // digits.
    int thousandths = int(std::nearbyint(Minor / 65.536));
    if (thousandths > 999) thousandths = 999;
    return foundation::Format("%d.%.3d", {int(Major), thousandths});
}

// ---- Numbers -----------------------------------------------------------------------------------

int32_t RoundHalfUp(double aValue) {
    // nearbyint follows the thread's rounding mode, so the mode is set to nearest first; it stays
    // that way after the call.
    if (std::fegetround() != FE_TONEAREST) std::fesetround(FE_TONEAREST);
    // Rounding happens in two steps, first to four decimals and then to an integer. 2.49999
    // becomes 25000 and so gives 3, which absorbs small errors just below a half.
    double scaled = std::nearbyint(aValue * 10000.0);
    // NaN, infinities and values too large for the int64_t cast give -1.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2e18) return -1;
    int64_t n = int64_t(scaled);
    int64_t q = n / 10000, r = n % 10000;
    // The comparisons differ on purpose of sign: a half goes towards positive infinity. 2.5 gives
    // 3, while -2.5 has the remainder -5000, which is not below -5000, and gives -2.
    if (r >= 5000)
        ++q;
    else if (r < -5000)
        --q;
    return int32_t(q);
}

// The tolerance is wider than one F2Dot14 step (1/16384, about 0.000061), so values one step apart
// count as equal. A NaN equals nothing.
bool SameValueLoose(double a, double b) {
    return std::fabs(a - b) <= 1e-4;
}
bool SameValueStrict(double a, double b) {
    return std::fabs(a - b) <= 1e-7;
}
bool LessOrSameValue(double a, double b) {
    return a < b || SameValueStrict(a, b);
}
bool GreaterNotSameValue(double a, double b) {
    return a > b && !SameValueStrict(a, b);
}

double FixedToDouble(int32_t aValue) {
    // The shift rounds down and the low half is added as a positive fraction: -1.5 is 0xFFFE8000,
    // which reads as -2 + 0.5.
    return (aValue >> 16) + (aValue & 0xFFFF) / 65536.0;
}

int32_t DoubleToFixed(double aValue) {
    int32_t a = RoundHalfUp(aValue * 65536.0);
    uint16_t minor = uint16_t(uint32_t(a) & 0xFFFF);
    // The upper half is worked out from what remains without the fraction, which keeps the halves
    // consistent. For -1.5 the fraction is 0x8000 and the rest -2; for 0.999999 the fraction
    // rounds over to 0 and the rest rounds to 1.
    int32_t major = RoundHalfUp(aValue - minor / 65536.0);
    return int32_t(uint32_t(major) << 16 | minor);
}

std::string FormatFloat(double aValue, int aMaxDecimals) {
    if (!std::isfinite(aValue)) return std::isnan(aValue) ? "NAN" : aValue > 0 ? "INF" : "-INF";
    // to_chars always writes a full stop; printf would follow the C locale Qt sets from the user's.
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, aValue, std::chars_format::fixed, aMaxDecimals);
    // If the number does not fit the buffer, the text is left empty.
    std::string text(buffer, result.ec == std::errc() ? result.ptr : buffer);
    // Zeros are cut only behind a decimal point, so "100" stays whole while "1.500" becomes "1.5"
    // and "2.000" becomes "2".
    if (text.find('.') != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') text.pop_back();
    }
    // A small negative value can round to zero and keep its sign: -0.00001 at four decimals would
    // print as "-0".
    if (text == "-0") text = "0";
    return text;
}

// ---- Integer list ------------------------------------------------------------------------------

int32_t TIntegerList::Get(int aIndex) const {
    if (aIndex < 0 || size_t(aIndex) >= size()) RaiseIndex(aIndex, size());
    return (*this)[size_t(aIndex)];
}

void TIntegerList::LoadFromStream(foundation::TStream& aStream) {
    clear();
    int32_t count = ReadInteger(aStream);
    if (count <= 0) return;
    // A list stream holds the whole list; a count beyond the bytes is corrupt and reads no further.
    if (!HasBytes(aStream, count, 4)) throw foundation::EReadError("Stream read error");
    reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        push_back(ReadInteger(aStream));
}

void TIntegerList::LoadFromStreamInk13(foundation::TStream& aStream) {
    clear();
    // A count with its top bit set turns negative in this cast and gives an empty list, not an
    // error.
    int32_t count = int32_t(ReadUInt32BE(aStream));
    if (count <= 0) return;
    // The check comes before reserve, so that a corrupt count cannot ask for a huge allocation.
    // The list is already cleared when this throws.
    if (!HasBytes(aStream, count, 4)) throw foundation::EReadError("Stream read error");
    reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        push_back(int32_t(ReadUInt32BE(aStream)));
}

void TIntegerList::SaveToStream(foundation::TStream& aStream) const {
    WriteInteger(aStream, Count());
    for (int32_t v : *this)
        WriteInteger(aStream, v);
}

// Keeps the order of first insertion. The linear search makes building a long list this way
// quadratic.
void TIntegerList::AddUnique(int32_t aValue) {
    for (int32_t v : *this)
        if (v == aValue) return;
    push_back(aValue);
}

// An empty list counts as all zero.
bool TIntegerList::AllZero() const {
    for (int32_t v : *this)
        if (v != 0) return false;
    return true;
}

void TIntegerList::Swap(int aIndex1, int aIndex2) {
    // Get is called for its range check alone. Both indices are checked before anything moves, so
    // a bad one leaves the list as it was.
    Get(aIndex1);
    Get(aIndex2);
    std::swap((*this)[size_t(aIndex1)], (*this)[size_t(aIndex2)]);
}

std::string TIntegerList::ToLogString() const {
    std::string text;
    for (int32_t v : *this)
        text += std::to_string(v) + " | ";
    return text;
}

// ---- Geometry ----------------------------------------------------------------------------------

bool TCoordinatePoint::IsEqual(const TCoordinatePoint& aPoint) const {
    return std::fabs(X - aPoint.X) <= 1e-5 && std::fabs(Y - aPoint.Y) <= 1e-5;
}

TDoubleRect TDoubleRect::Create(const TCoordinatePoint& aP1, const TCoordinatePoint& aP2, bool aNormalize) {
    // Without aNormalize the corners are taken as given, and a rectangle with Left above Right
    // contains no point.
    TDoubleRect r{aP1.X, aP1.Y, aP2.X, aP2.Y};
    if (aNormalize) r.NormalizeRect();
    return r;
}

void TDoubleRect::NormalizeRect() {
    if (Left > Right) std::swap(Left, Right);
    if (Top > Bottom) std::swap(Top, Bottom);
}

bool TDoubleRect::Contains(const TPoint& aPoint) const {
    return Contains(CoordinatePointFromPoint(aPoint));
}
bool TDoubleRect::Contains(const TCoordinatePoint& aPoint) const {
    // The right and bottom edges are outside, so a point on the border between two adjoining
    // rectangles belongs to one of them. The rectangle overload includes the edges, so a rectangle
    // contains itself but not its own (Right, Bottom) point.
    return Left <= aPoint.X && aPoint.X < Right && Top <= aPoint.Y && aPoint.Y < Bottom;
}
bool TDoubleRect::Contains(const TRect& aRect) const {
    return Contains(
        TDoubleRect{double(aRect.Left), double(aRect.Top), double(aRect.Right), double(aRect.Bottom)});
}
bool TDoubleRect::Contains(const TDoubleRect& aRect) const {
    return Left <= aRect.Left && aRect.Right <= Right && Top <= aRect.Top && aRect.Bottom <= Bottom;
}

TDoubleRect TDoubleRect::Rounded() const {
    return {double(RoundHalfUp(Left)), double(RoundHalfUp(Top)), double(RoundHalfUp(Right)),
            double(RoundHalfUp(Bottom))};
}

// A zero rectangle is not treated as empty: enclosing (10, 10, 20, 20) in it gives (0, 0, 20, 20).
// Start from a real point or rectangle when collecting bounds.
void TDoubleRect::Enclose(const TDoubleRect& aOther) {
    Left = std::min(Left, aOther.Left);
    Top = std::min(Top, aOther.Top);
    Right = std::max(Right, aOther.Right);
    Bottom = std::max(Bottom, aOther.Bottom);
}

TCoordinatePoint CoordinatePoint(double aX, double aY) {
    return {aX, aY};
}
TCoordinatePoint CoordinatePointFromPoint(const TPoint& aPoint) {
    return {double(aPoint.X), double(aPoint.Y)};
}
TCoordinatePoint ScaledCoordinatePoint(const TPoint& aPoint, double aFactor) {
    return {aPoint.X * aFactor, aPoint.Y * aFactor};
}
TCoordinatePoint ClampCoordinatePoint(const TCoordinatePoint& aPoint) {
    return {std::clamp(aPoint.X, -16384.0, 16383.0), std::clamp(aPoint.Y, -16384.0, 16383.0)};
}
TCoordinatePoint MidPoint(const TCoordinatePoint& a, const TCoordinatePoint& b) {
    return {(a.X + b.X) / 2, (a.Y + b.Y) / 2};
}
double PointDistance(const TCoordinatePoint& a, const TCoordinatePoint& b) {
    return std::hypot(b.X - a.X, b.Y - a.Y);
}

// The bearing is in radians from the +Y axis turning towards +X, between -π/2 and 3π/2. It is not
// brought into 0 to 2π: an offset of (-1, 1) gives -π/4, while (-1, -1) gives 5π/4. Equal points
// give 0.
double PointBearing(const TCoordinatePoint& a, const TCoordinatePoint& b) {
    double dx = b.X - a.X, dy = b.Y - a.Y;
    if (dx == 0 && dy == 0) return 0;
    if (dy != 0) return std::atan(dx / dy) + (dy < 0 ? M_PI : 0);
    return dx > 0 ? M_PI / 2 : 3 * M_PI / 2;
}

// Degrees from the vertical, negative when the line leans to the right: a rise of 700 with a run
// of 100 gives about -8.13. The run is tested first, so zero for both gives 0 and not 90.
double SlopeToAngle(double aRise, double aRun) {
    if (aRun == 0) return 0;
    if (aRise == 0) return 90;
    return -std::atan(aRun / aRise) * 180 / M_PI;
}

namespace {
double DirectionDegrees(const TCoordinatePoint& a, const TCoordinatePoint& b, double aTolerance) {
    double dx = b.X - a.X, dy = b.Y - a.Y;
    // A line that is level within the tolerance is set to exactly 90 or -90. Coincident points
    // also land here and give 90, where atan2 would give 0.
    if (std::fabs(dy) < aTolerance) return dx >= 0 ? 90 : -90;
    return std::atan2(dx, dy) * 180 / M_PI;
}
} // namespace

double LineAngle(const TCoordinatePoint& a, const TCoordinatePoint& b) {
    return DirectionDegrees(a, b, 1e-12);
}

double TurnAngle(const TCoordinatePoint& aP0, const TCoordinatePoint& aP1, const TCoordinatePoint& aP2) {
    double turn = DirectionDegrees(aP1, aP2, 1e-8) - DirectionDegrees(aP0, aP1, 1e-8);
    // Two directions differ by at most 360, so one correction brings the turn into the range above
    // -180 up to 180. Going from 170 to -170 is -340 before it and 20 after.
    if (turn <= -180)
        turn += 360;
    else if (turn > 180)
        turn -= 360;
    return turn;
}

bool LineSlopeIntercept(const TLineDouble& aLine, double& aSlope, double& aIntercept) {
    // A vertical line has no slope; the outputs are then left untouched.
    if (std::fabs(aLine.P2.X - aLine.P1.X) <= 1e-8) return false;
    aSlope = (aLine.P2.Y - aLine.P1.Y) / (aLine.P2.X - aLine.P1.X);
    aIntercept = aLine.P1.Y - aSlope * aLine.P1.X;
    return true;
}

TDoubleRect DoubleRect(double aLeft, double aTop, double aRight, double aBottom) {
    return {aLeft, aTop, aRight, aBottom};
}
TDoubleRect DoubleRectFromPoint(const TCoordinatePoint& aPoint) {
    return {aPoint.X, aPoint.Y, aPoint.X, aPoint.Y};
}
TCoordinatePoint DoubleRectCenter(const TDoubleRect& aRect) {
    return aRect.CenterPoint();
}
TDoubleRect UnionDoubleRect(const TDoubleRect& a, const TDoubleRect& b) {
    return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
            std::max(a.Bottom, b.Bottom)};
}
TDoubleRect ExtendDoubleRect(const TDoubleRect& aRect, const TCoordinatePoint& aPoint) {
    return UnionDoubleRect(aRect, DoubleRectFromPoint(aPoint));
}
TDoubleRect QuadBoundingRect(const TCoordinatePoint& aP0, const TCoordinatePoint& aP1,
                             const TCoordinatePoint& aP2, const TCoordinatePoint& aP3) {
    // The first point seeds the box, so the origin does not get into it as it would from a zero
    // rectangle.
    return ExtendDoubleRect(ExtendDoubleRect(ExtendDoubleRect(DoubleRectFromPoint(aP0), aP1), aP2), aP3);
}
// Rectangles that merely share an edge or a corner count as intersecting.
bool DoubleRectsIntersect(const TDoubleRect& a, const TDoubleRect& b) {
    return std::max(a.Left, b.Left) <= std::min(a.Right, b.Right) &&
           std::max(a.Top, b.Top) <= std::min(a.Bottom, b.Bottom);
}
TRect DoubleRectToRect(const TDoubleRect& aRect) {
    return {RoundHalfUp(aRect.Left), RoundHalfUp(aRect.Top), RoundHalfUp(aRect.Right),
            RoundHalfUp(aRect.Bottom)};
}

// Y grows upwards here, so the top corners take aRect.Bottom, the larger value of a normalized
// rectangle. For (0, 0, 100, 700) the left top is (0, 700).
TCoordinatePoint RectCornerPoint(const TDoubleRect& aRect, TCornerKind aKind) {
    double midX = (aRect.Left + aRect.Right) / 2, midY = (aRect.Top + aRect.Bottom) / 2;
    switch (aKind) {
    case TCornerKind::ckLeftTop:
        return {aRect.Left, aRect.Bottom};
    case TCornerKind::ckTop:
        return {midX, aRect.Bottom};
    case TCornerKind::ckRightTop:
        return {aRect.Right, aRect.Bottom};
    case TCornerKind::ckLeft:
        return {aRect.Left, midY};
    case TCornerKind::ckMiddle:
        return {midX, midY};
    case TCornerKind::ckRight:
        return {aRect.Right, midY};
    case TCornerKind::ckLeftBottom:
        return {aRect.Left, aRect.Top};
    case TCornerKind::ckBottom:
        return {midX, aRect.Top};
    case TCornerKind::ckRightBottom:
        return {aRect.Right, aRect.Top};
    }
    return {};
}

// The matrix is stored by rows and applied to a column vector, with the translation in m[2] and
// m[5]. The bottom row is not used, so the transform is affine.
TCoordinatePoint TransformPoint(const TCM& m, const TCoordinatePoint& p) {
    return {m[0] * p.X + m[1] * p.Y + m[2], m[3] * p.X + m[4] * p.Y + m[5]};
}
void InitIdentityMatrix(TCM& aMatrix) {
    aMatrix = {1, 0, 0, 0, 1, 0, 0, 0, 1};
}
bool IsIdentityMatrix(const TCM& aMatrix) {
    // The comparison is exact: a product that should cancel out but carries a rounding error is
    // not the identity.
    return aMatrix == TCM{1, 0, 0, 0, 1, 0, 0, 0, 1};
}
bool IsDefaultFontMatrix(const TCM& aMatrix) {
    return aMatrix == TCM{0.001, 0, 0, 0, 0.001, 0, 0, 0, 1};
}
// The product applies b to a point first and then a. The helpers below multiply their step on the
// right, so the step added last acts first.
TCM MultiplyMatrix(const TCM& a, const TCM& b) {
    TCM r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
    return r;
}
void RotateMatrix(TCM& aMatrix, double aAngle) {
    double c = std::cos(aAngle), s = std::sin(aAngle);
    // The angle is in radians, and a positive one turns +X towards +Y.
    aMatrix = MultiplyMatrix(aMatrix, {c, -s, 0, s, c, 0, 0, 0, 1});
}
void SkewMatrix(TCM& aMatrix, double aAngleX, double aAngleY) {
    aMatrix = MultiplyMatrix(aMatrix, {1, std::tan(aAngleX), 0, std::tan(aAngleY), 1, 0, 0, 0, 1});
}
void TranslateMatrix(TCM& aMatrix, double aDx, double aDy) {
    aMatrix = MultiplyMatrix(aMatrix, {1, 0, aDx, 0, 1, aDy, 0, 0, 1});
}
void ScaleMatrix(TCM& aMatrix, double aSx, double aSy) {
    aMatrix = MultiplyMatrix(aMatrix, {aSx, 0, 0, 0, aSy, 0, 0, 0, 1});
}
void ScaleAboutPoint(TCM& aMatrix, const TCoordinatePoint& aPoint, double aSx, double aSy) {
    // The calls read in reverse of their effect: the point is moved to the origin, scaled and
    // moved back. With X = 10 and a scale of 2, 13 goes to 3, then 6, then 16.
    TranslateMatrix(aMatrix, aPoint.X, aPoint.Y);
    ScaleMatrix(aMatrix, aSx, aSy);
    TranslateMatrix(aMatrix, -aPoint.X, -aPoint.Y);
}
TCM ScaleAboutPointMatrix(const TScaleRecord& aRecord) {
    TCM m;
    InitIdentityMatrix(m);
    ScaleAboutPoint(m, aRecord.ControlPoint, aRecord.ScaleX, aRecord.ScaleY);
    return m;
}
// Keeps five decimals: 0.70710678 becomes 0.70711.
void RoundMatrix(TCM& aMatrix) {
    for (double& v : aMatrix)
        v = RoundHalfUp(v * 100000) / 100000.0;
}

// ---- Character codes ---------------------------------------------------------------------------

int32_t AnsiCodeToUnicode(int32_t aCode) {
    if (aCode < 0) return -1;
    // Codes from 0xF000 up are symbol-font codes that carry the byte in their low part: 0xF041 is
    // read as 0x41 and 0xF080 as 0x80, which gives 0x20AC. Codes from 256 to 0xEFFF give -1.
    if (aCode > 0xEFFF) aCode -= 0xF000;
    if (aCode >= 256) return -1;
    return int32_t(AnsiByteToUnicode(uint8_t(aCode)));
}

// The reverse of AnsiCodeToUnicode for characters of the code page: 0x20AC has the byte 0x80 and
// gives 0xF080.
int32_t UnicodeToSymbolCode(int32_t aCode) {
    if (aCode < 0) return -1;
    int32_t b = UnicodeToAnsiByte(char32_t(aCode));
    if (b < 0 || int32_t(AnsiByteToUnicode(uint8_t(b))) != aCode) return -1;
    return 0xF000 + b;
}

const TMacGlyph& MacGlyph(int aIndex) {
    if (aIndex < 0 || aIndex >= cMacGlyphCount) RaiseIndex(aIndex, cMacGlyphCount);
    return cMacGlyphs[aIndex];
}

int32_t MacCodeToUnicode(int32_t aCode) {
    // Names are converted a byte at a time: one look-up rather than a walk of the glyph list. The
    // last glyph listed with a code gives its code point.
    static const std::array<int32_t, 256> byCode = [] {
        std::array<int32_t, 256> table;
        table.fill(-1);
        for (const TMacGlyph& g : cMacGlyphs)
            if (g.MacCode >= 0 && g.MacCode < 256) table[size_t(g.MacCode)] = g.Codepoint;
        return table;
    }();
    if (aCode >= 0 && aCode < 256) return byCode[size_t(aCode)];
    // Codes outside the table are searched to the end of the list, so that here too the last match
    // wins.
    int32_t found = -1;
    for (const TMacGlyph& g : cMacGlyphs)
        if (g.MacCode == aCode) found = g.Codepoint;
    return found;
}

int32_t UnicodeToMacCode(int32_t aCode) {
    // The first entry with the code point wins. Excluding -1 keeps a missing code from matching an
    // entry that has no code point of its own.
    for (const TMacGlyph& g : cMacGlyphs)
        if (g.Codepoint == aCode && aCode != -1) return g.MacCode;
    // Reached when the list has no entry for the euro sign, whose Mac Roman byte is 219.
    if (aCode == 0x20AC) return 219;
    if (aCode == 13 || aCode == 0) return aCode;
    return -1;
}

int32_t StandardEncodingToUnicode(int32_t aCode) {
    for (int i = 0; i < cStandardEncodingCount; ++i)
        if (cStandardEncoding[i].Code == aCode) return cStandardEncoding[i].Codepoint;
    return -1;
}

namespace {

std::u32string CodePoints(std::string_view aText) {
    std::u16string wide = foundation::Utf8ToUtf16(aText);
    std::u32string out;
    for (size_t i = 0; i < wide.size(); ++i) {
        char32_t c = wide[i];
        // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A surrogate
        // without its partner passes through as it is.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
            wide[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
        out += c;
    }
    return out;
}

std::string Utf8Of(char32_t aCode) {
    std::u16string wide;
    if (aCode >= 0x10000) {
        wide += char16_t(0xD800 + ((aCode - 0x10000) >> 10));
        wide += char16_t(0xDC00 + ((aCode - 0x10000) & 0x3FF));
    } else {
        wide += char16_t(aCode);
    }
    return foundation::Utf16ToUtf8(wide);
}

} // namespace

std::string UnicodeToMacRomanString(std::string_view aText) {
    std::u32string codes = CodePoints(aText);
    // Utf8ToAnsi gives one byte for a character, a surrogate pair included, so ansi[i] and
    // codes[i] belong to the same character. The fallback below depends on that.
    std::string ansi = Utf8ToAnsi(aText);
    std::string out;
    for (size_t i = 0; i < codes.size(); ++i) {
        int32_t c = int32_t(codes[i]);
        int32_t mac;
        if (c == 10 || c == 13) {
            mac = c;
        } else {
            mac = UnicodeToMacCode(c);
            // A character that neither set has was turned into "?" above, and the code of that "?"
            // is used. One that the code page has but the Mac set lacks comes back as itself and
            // finds no code again.
            if (mac < 0 && i < ansi.size())
                mac = UnicodeToMacCode(int32_t(AnsiByteToUnicode(uint8_t(ansi[i]))));
        }
        // Drops characters without a code, and also a result of 0, so no NUL byte enters the
        // output.
        if (mac > 0) out += char(mac);
    }
    return out;
}

std::string MacRomanStringToUnicode(std::string_view aBytes) {
    std::string out;
    out.reserve(aBytes.size());
    for (char ch : aBytes) {
        uint8_t b = uint8_t(ch);
        if (b == 10 || b == 13) {
            out += char(b);
            continue;
        }
        // A byte without a Mac code point still yields a character: below 32 a space, otherwise
        // what the byte means in the ANSI code page.
        int32_t code = MacCodeToUnicode(b);
        // Most of a text is ASCII, its own UTF-8.
        if (code >= 0 && code < 0x80)
            out += char(code);
        else if (code >= 0)
            out += Utf8Of(char32_t(code));
        else if (b < 32)
            out += ' ';
        else
            out += Utf8Of(AnsiByteToUnicode(b));
    }
    return out;
}

// ---- Strings -----------------------------------------------------------------------------------

namespace {
// Cuts the text up to the first separator off the front: "a,b" gives "a" and leaves "b", then
// gives "b" and leaves nothing. "a," and "a" leave the same empty rest, so a loop that runs until
// the text is empty does not see a last empty token. The separator must not be empty, as it would
// match at 0 and remove nothing.
template <class S, class V> S ExtractTokenOf(S& aText, V aSeparator) {
    size_t at = aText.find(aSeparator);
    if (at == S::npos) {
        S token = std::move(aText);
        aText.clear();
        return token;
    }
    S token = aText.substr(0, at);
    aText.erase(0, at + aSeparator.size());
    return token;
}
} // namespace

std::string ExtractToken(std::string& aText, std::string_view aSeparator) {
    return ExtractTokenOf(aText, aSeparator);
}
std::u16string ExtractToken(std::u16string& aText, std::u16string_view aSeparator) {
    return ExtractTokenOf(aText, aSeparator);
}

bool SplitAtSeparator(std::string_view aText, std::string_view aSeparator, std::string& aLeft,
                      std::string& aRight) {
    size_t at = aText.find(aSeparator);
    if (at == std::string_view::npos) {
        aLeft.clear();
        aRight.clear();
        return false;
    }
    // aText must not be a view of aLeft, which is overwritten before the right part is read.
    aLeft = std::string(aText.substr(0, at));
    aRight = std::string(aText.substr(at + aSeparator.size()));
    return true;
}

std::string RemovePrefixIgnoreCase(std::string_view aText, std::string_view aPrefix) {
    // Case is ignored for the comparison alone; the returned remainder keeps its own.
    if (aText.size() >= aPrefix.size() &&
        foundation::UpperCase(aText.substr(0, aPrefix.size())) == foundation::UpperCase(aPrefix))
        return std::string(aText.substr(aPrefix.size()));
    return std::string(aText);
}

bool RemoveSuffix(std::string& aText, std::string_view aSuffix) {
    if (aText.size() < aSuffix.size() ||
        aText.compare(aText.size() - aSuffix.size(), aSuffix.size(), aSuffix) != 0)
        return false;
    aText.erase(aText.size() - aSuffix.size());
    return true;
}

// Accepts a dot and exactly three digits at the end, from 001 to 999: "A.003" gives "A" and 3,
// while "A.000" is refused. aNumber may have changed even when the result is false, so go by the
// result first.
bool SplitNumericSuffix(std::string_view aName, std::string& aBase, int& aNumber) {
    if (aName.size() < 4 || aName[aName.size() - 4] != '.') return false;
    std::string_view digits = aName.substr(aName.size() - 3);
    aNumber = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            aNumber = -1;
            return false;
        }
        aNumber = aNumber * 10 + (c - '0');
    }
    if (aNumber <= 0) return false;
    aBase = std::string(aName.substr(0, aName.size() - 4));
    return true;
}

std::string MakeValidGlyphName(std::string_view aName) {
    if (aName == ".notdef" || aName == ".null" || aName == "nonmarkingreturn") return std::string(aName);
    if (IsCleanGlyphName(aName)) return std::string(aName);
    std::string out;
    out.reserve(aName.size() + 1);
    // A leading dot or digit gets an underscore in front, after the reserved names and those
    // already clean have returned unchanged.
    if (!aName.empty() && (aName[0] == '.' || (aName[0] >= '0' && aName[0] <= '9'))) out += '_';
    for (char c : aName) {
        if (cGlyphNameAllowed[uint8_t(c)])
            out += c;
        else if (c == ' ')
            out += '_';
    }
    // The limit of 63 characters includes the added underscore. The result can also be empty, when
    // no character was kept.
    if (out.size() >= 64) out.resize(63);
    return out;
}

std::string RemoveHyphens(std::string_view aText) {
    std::string out;
    for (char c : aText)
        if (c != '-') out += c;
    return out;
}

std::string MakeValidPostScriptName(std::string_view aText) {
    std::string out;
    for (char ch : aText) {
        // The unsigned value matters where char is signed. The bytes of a non-ASCII UTF-8
        // character all lie above 126, so it is dropped whole and leaves no stray bytes.
        uint8_t c = uint8_t(ch);
        if (c >= 33 && c <= 126 && std::string_view("[](){}<>/%").find(ch) == std::string_view::npos)
            out += ch;
    }
    return out;
}

std::string BuildPostScriptName(std::string_view aFamily, std::string_view aStyle) {
    // Hyphens are taken out of both parts so that the one between family and style is the only
    // one: "Foo-Bar Sans" with "Bold Italic" gives "FooBarSans-BoldItalic".
    std::string family = MakeValidPostScriptName(RemoveHyphens(aFamily));
    if (aStyle.empty()) return family;
    return family + "-" + MakeValidPostScriptName(RemoveHyphens(aStyle));
}

std::string SanitizePostScriptString(std::string_view aText) {
    std::string out;
    for (char ch : aText) {
        uint8_t c = uint8_t(ch);
        if (c <= 32) {
            // Trimming before the space is added reduces a run of spaces and control characters to
            // one: "a", space, tab, "b" gives "a b". Bytes above 126 are left out.
            out = foundation::Trim(out);
            out += ' ';
        } else if (c <= 126) {
            out += ch;
        }
    }
    return foundation::Trim(out);
}

// ---- Glyph names -------------------------------------------------------------------------------

TGlyphNameLists& GlyphNameLists() {
    static TGlyphNameLists lists;
    return lists;
}

namespace {
const char* SpecialGlyphName(int32_t aCode) {
    if (aCode == 0) return ".null";
    if (aCode == 9 || aCode == 10 || aCode == 13) return "nonmarkingreturn";
    return nullptr;
}
} // namespace

std::string GlyphNameForCodepoint(int32_t aCode) {
    if (const char* special = SpecialGlyphName(aCode)) return special;
    auto* list = GlyphNameLists().Second;
    return list ? list->NameForCodepoint(aCode) : std::string();
}

// Without the second list the fallback is returned even for the special codes. With it the order
// is special name, list, fallback, then a name made from the code: 0x41 gives "u0041" and 0x1F600
// "u1F600".
std::string DefaultGlyphName(int32_t aCode, const std::string& aFallback) {
    auto* list = GlyphNameLists().Second;
    if (!list) return aFallback;
    if (const char* special = SpecialGlyphName(aCode)) return special;
    std::string name = list->NameForCodepoint(aCode);
    if (!name.empty()) return name;
    if (!aFallback.empty()) return aFallback;
    return IsValidCodepoint(aCode) ? foundation::Format("u%.4X", {aCode}) : std::string();
}

std::string ListGlyphNameForCodepoint(int32_t aCode) {
    auto* list = GlyphNameLists().First;
    return list ? list->NameForCodepoint(aCode) : std::string();
}

int32_t ListCodepointForGlyphName(std::string_view aName) {
    auto* list = GlyphNameLists().First;
    return list ? list->CodepointForName(aName) : -1;
}

std::string GlyphAliasName(std::string_view aName) {
    auto* list = GlyphNameLists().Aliases;
    return list ? list->AliasFor(aName) : std::string();
}

namespace {
// Returns -1 for empty text or a character that is not a hex digit. It has no overflow check of
// its own; the callers pass at most six digits.
int64_t ParseHex(std::string_view aText) {
    if (aText.empty()) return -1;
    int64_t value = 0;
    for (char c : aText) {
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}
} // namespace

bool GlyphNameToCodepoints(std::string_view aName, std::vector<int32_t>& aList) {
    aList.clear();
    std::string name = foundation::Trim(aName);
    // The lists are asked before the patterns, so a listed name that begins with "u" or "uni"
    // keeps its listed code point.
    for (auto* list : {GlyphNameLists().First, GlyphNameLists().Second}) {
        if (!list) continue;
        int32_t code = list->CodepointForName(name);
        if (IsValidCodepoint(code)) {
            aList.push_back(code);
            return true;
        }
    }
    std::string_view n = name;
    if (n.starts_with("uni")) {
        std::string_view rest = n.substr(3);
        // Takes groups of four digits: "uni00410042" gives 0x41 and 0x42. A bad later group
        // returns false with the earlier codes still in aList, so use the list only after true.
        if (rest.empty() || rest.size() % 4 != 0) return false;
        for (size_t i = 0; i < rest.size(); i += 4) {
            int64_t code = ParseHex(rest.substr(i, 4));
            if (!IsValidCodepoint(code)) return false;
            aList.push_back(int32_t(code));
        }
        return !aList.empty();
    }
    if (n.starts_with("u") && n.size() >= 5 && n.size() <= 7) {
        int64_t code = ParseHex(n.substr(1));
        if (!IsValidCodepoint(code)) return false;
        aList.push_back(int32_t(code));
        return true;
    }
    return false;
}

int32_t GlyphNameToCodepoint(std::string_view aName) {
    std::vector<int32_t> list;
    // A name that stands for several characters, such as "uni00410042", has no single code point
    // and gives -1.
    return GlyphNameToCodepoints(aName, list) && list.size() == 1 ? list[0] : -1;
}

// ---- Variation tuples --------------------------------------------------------------------------

bool TVarTuple::Equals(const TVarTuple& aTuple) const {
    if (size() != aTuple.size()) return false;
    for (size_t i = 0; i < size(); ++i)
        if (!SameValueLoose((*this)[i], aTuple[i])) return false;
    return true;
}

double TVarTuple::Distance(const TVarTuple& aTuple) const {
    // aTuple may be longer than this tuple, in which case its extra axes do not count; a shorter
    // one raises.
    if (aTuple.size() < size()) RaiseIndex(int(size()) - 1, aTuple.size());
    double sum = 0;
    for (size_t i = 0; i < size(); ++i)
        sum += ((*this)[i] - aTuple[i]) * ((*this)[i] - aTuple[i]);
    return std::sqrt(sum);
}

double TVarTuple::DistanceToDefault() const {
    double sum = 0;
    for (double v : *this)
        sum += v * v;
    return std::sqrt(sum);
}

bool TVarTuple::IsDefault() const {
    for (double v : *this)
        if (!SameValueLoose(v, 0)) return false;
    return true;
}

bool TVarTuple::OnAxis() const {
    int offAxis = 0;
    for (double v : *this)
        if (!SameValueLoose(v, 0)) ++offAxis;
    // The default location, with no axis moved, counts as on an axis too.
    return offAxis <= 1;
}

void TVarTuple::LoadFromStream(foundation::TStream& aStream, int aAxisCount) {
    clear();
    // A stream that is too short gives as many values as it holds instead of raising, so the tuple
    // can end up with fewer than aAxisCount values.
    int count = HasBytes(aStream, aAxisCount, 2) ? aAxisCount : int(Remaining(aStream) / 2);
    for (int i = 0; i < count; ++i)
        push_back(ReadF2Dot14(aStream));
}

void TVarTuple::SaveToStream(foundation::TStream& aStream) const {
    for (double v : *this)
        WriteF2Dot14(aStream, v);
}

void TVarTuple::LoadFromStreamEx2(foundation::TStream& aStream) {
    clear();
    int32_t count = ReadInteger(aStream);
    if (count <= 0) return;
    if (!HasBytes(aStream, count, 8)) throw foundation::EReadError("Stream read error");
    for (int32_t i = 0; i < count; ++i)
        push_back(ReadDouble(aStream));
}

void TVarTuple::SaveToStreamEx2(foundation::TStream& aStream) const {
    WriteInteger(aStream, int32_t(size()));
    for (double v : *this)
        WriteDouble(aStream, v);
}

void TVarTuple::LoadFromStreamExOld(foundation::TStream& aStream) {
    int32_t count = ReadInteger(aStream);
    // Checked here because LoadFromStream would quietly shorten the tuple when values are missing.
    if (count > 0 && !HasBytes(aStream, count, 2)) throw foundation::EReadError("Stream read error");
    LoadFromStream(aStream, count > 0 ? count : 0);
}

std::string TVarTuple::ToLogString() const {
    std::string text;
    for (double v : *this)
        text += FormatFloat(v) + " | ";
    return text;
}

bool TVarCoordinates::Equals(const TVarCoordinates& aCoordinates) const {
    if (size() != aCoordinates.size()) return false;
    for (size_t i = 0; i < size(); ++i)
        if (!SameValueLoose((*this)[i], aCoordinates[i])) return false;
    return true;
}

void TVarCoordinates::LoadFromStreamInk14(foundation::TStream& aStream) {
    clear();
    int32_t count = ReadInteger(aStream);
    if (count <= 0) return;
    if (!HasBytes(aStream, count, 4)) throw foundation::EReadError("Stream read error");
    for (int32_t i = 0; i < count; ++i)
        push_back(ReadSingle(aStream));
}

void TVarCoordinates::SaveToStreamInk14(foundation::TStream& aStream) const {
    WriteInteger(aStream, int32_t(size()));
    for (float v : *this)
        WriteSingle(aStream, v);
}

// Writes the values without a count, so a reader has to know the number of axes from elsewhere.
void TVarCoordinates::SaveToFontStream(foundation::TStream& aStream) const {
    for (float v : *this)
        WriteFixedFromDouble(aStream, v);
}

namespace {
template <class L> int CompareLists(const L& a, const L& b) {
    if (a.size() != b.size()) return int(a.size()) - int(b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        // Differences are compared in steps of 0.00001, finer than Equals allows: 0.5 and 0.50005
        // are equal to Equals but ordered here. A shorter list comes before a longer one whatever
        // its values.
        double d = std::nearbyint((double(a[i]) - double(b[i])) * 100000.0);
        if (d != 0) return d < 0 ? -1 : 1;
    }
    return 0;
}

void CheckTupleLengths(const TVarTuple& aLocation, std::initializer_list<const TVarTuple*> aTuples) {
    for (const TVarTuple* t : aTuples)
        if (t->size() < aLocation.size()) RaiseIndex(int(aLocation.size()) - 1, t->size());
}

// Steps that make an axis count as 1 whatever the location.
bool AxisIgnored(double aStart, double aPeak, double aEnd) {
    // A region whose bounds are out of order, one that spans zero with its peak elsewhere (-1,
    // 0.5, 1), and one with its peak at zero put no limit on the axis.
    if (aStart > aPeak || aPeak > aEnd) return true;
    if (aStart < 0 && aEnd > 0 && aPeak != 0) return true;
    return SameValueLoose(aPeak, 0);
}

double InsideFactor(double aLocation, double aStart, double aPeak, double aEnd) {
    // This test also guards the divisions: when the start or end coincides with the peak, a
    // location inside the region and on that side is the peak itself. For the region 0, 0.5, 1 the
    // locations 0.25 and 0.75 both give 0.5.
    if (SameValueLoose(aLocation, aPeak)) return 1;
    if (aLocation < aPeak) return (aLocation - aStart) / (aPeak - aStart);
    return (aEnd - aLocation) / (aEnd - aPeak);
}
} // namespace

int CompareVarTuples(const TVarTuple& a, const TVarTuple& b) {
    return CompareLists(a, b);
}
int CompareVarCoordinates(const TVarCoordinates& a, const TVarCoordinates& b) {
    return CompareLists(a, b);
}

double CalcTupleScalar(const TVarTuple& aLocation, const TVarTuple& aStart, const TVarTuple& aPeak,
                       const TVarTuple& aEnd) {
    CheckTupleLengths(aLocation, {&aStart, &aPeak, &aEnd});
    double scalar = 1;
    for (size_t i = 0; i < aLocation.size(); ++i) {
        double loc = aLocation[i], start = aStart[i], peak = aPeak[i], end = aEnd[i];
        if (AxisIgnored(start, peak, end)) continue;
        // One axis outside its region switches the whole tuple off; otherwise the factors
        // multiply, so two axes at 0.5 give 0.25.
        if (loc < start || loc > end) return 0;
        scalar *= InsideFactor(loc, start, peak, end);
    }
    return scalar;
}

double CalcTupleScalarExtrapolated(const TVarTuple& aAxisMin, const TVarTuple& aAxisMax,
                                   const TVarTuple& aLocation, const TVarTuple& aStart,
                                   const TVarTuple& aPeak, const TVarTuple& aEnd) {
    CheckTupleLengths(aLocation, {&aAxisMin, &aAxisMax, &aStart, &aPeak, &aEnd});
    double scalar = 1;
    for (size_t i = 0; i < aLocation.size(); ++i) {
        double loc = aLocation[i], start = aStart[i], peak = aPeak[i], end = aEnd[i];
        if (AxisIgnored(start, peak, end)) continue;
        if (loc < start) {
            // A location past the region is extrapolated only where the region reaches the end of
            // the axis. A region that stops earlier really ends there and gives 0.
            if (!SameValueLoose(start, aAxisMin[i])) return 0;
            double b = SameValueLoose(peak, start) ? end : start;
            scalar *= (loc - b) / (peak - b);
        } else if (loc > end) {
            if (!SameValueLoose(end, aAxisMax[i])) return 0;
            // The line runs through 1 at the peak and 0 at b, so b must not be the peak itself.
            // For 0, 1, 1 the location 1.5 gives 1.5; for 0, 0.5, 1 the location 1.2 gives -0.4.
            double b = SameValueLoose(peak, end) ? start : end;
            scalar *= (loc - b) / (peak - b);
        } else {
            scalar *= InsideFactor(loc, start, peak, end);
        }
    }
    return scalar;
}

// Swaps axis by axis, so afterwards a holds the lower and b the upper bound on each axis of a.
void OrderTupleBounds(TVarTuple& a, TVarTuple& b) {
    if (b.size() < a.size()) RaiseIndex(int(a.size()) - 1, b.size());
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] > b[i]) std::swap(a[i], b[i]);
}

void TOffsets::LoadFromFontStream(foundation::TStream& aStream, int aCount, TOffsetFormat aFormat) {
    int width = aFormat == TOffsetFormat::ofuint16 ? 2 : 4;
    // The array holds one entry more than aCount, the last being the end of the data. The sum is
    // made in 64 bits so that a large aCount cannot overflow.
    if (aCount < 0 || !HasBytes(aStream, int64_t(aCount) + 1, width))
        RaiseFontException("Offset array is longer than its data");
    for (int i = 0; i <= aCount; ++i)
        push_back(aFormat == TOffsetFormat::ofuint16 ? ReadUInt16BE(aStream) * 2
                                                     : int32_t(ReadUInt32BE(aStream)));
}

void TOffsets::Finalize() {
    fFormat = TOffsetFormat::ofuint16;
    fOffsets16.clear();
    if (empty()) return;
    // The short form stores half of an offset in 16 bits, so the last offset has to stay below
    // 0x20000. This test relies on the offsets being in ascending order.
    if (back() >= 0x20000) {
        fFormat = TOffsetFormat::ofuint32;
        return;
    }
    int64_t padding = 0;
    for (int32_t v : *this) {
        // Offsets are moved up to even values, and the padding so far carries over to those that
        // follow: 0, 3, 8 become 0, 4, 10. The data they point to has to be padded in the same
        // way.
        int64_t even = (v + padding + 1) & ~int64_t(1);
        fOffsets16.push_back(int32_t(even));
        padding = even - v;
    }
    // The padding can push the end past the limit, and then the unpadded offsets are used in the
    // long form.
    if (fOffsets16.back() > 0x1FFFF) {
        fFormat = TOffsetFormat::ofuint32;
        fOffsets16.clear();
    }
}

void TOffsets::SaveToFontStream(foundation::TStream& aStream) const {
    // Writes what the last Finalize decided. After a change to the list it has to be called again,
    // or the short form writes the former offsets.
    if (fFormat == TOffsetFormat::ofuint16)
        for (int32_t v : fOffsets16)
            WriteUInt16BE(aStream, uint32_t(v / 2));
    else
        for (int32_t v : *this)
            WriteUInt32BE(aStream, uint32_t(v));
}

// ---- Glyph records -----------------------------------------------------------------------------

TCM TSkewRecord::Matrix() const {
    TCM m;
    InitIdentityMatrix(m);
    // As in ScaleAboutPoint, the last call acts first, so PerformPoint stays where it is while the
    // rest is slanted around it.
    TranslateMatrix(m, PerformPoint.X, PerformPoint.Y);
    SkewMatrix(m, AngleX, AngleY);
    TranslateMatrix(m, -PerformPoint.X, -PerformPoint.Y);
    return m;
}

void TSkewRecord::RoundToDegrees() {
    AngleX = std::nearbyint(AngleX * 180 / M_PI) * M_PI / 180;
    AngleY = std::nearbyint(AngleY * 180 / M_PI) * M_PI / 180;
}

void InitBoundingBoxInfo(TBoundingBoxInfo& aInfo) {
    aInfo = TBoundingBoxInfo{};
}

void InitCalculatedProperties(TCalculatedProperties& aProperties) {
    TCalculatedProperties fresh;
    // The character range is carried over; the other properties return to their defaults.
    fresh.FirstCharacter = aProperties.FirstCharacter;
    fresh.LastCharacter = aProperties.LastCharacter;
    fresh.FirstCharacterIndex = aProperties.FirstCharacterIndex;
    fresh.LastCharacterIndex = aProperties.LastCharacterIndex;
    aProperties = fresh;
}

void TOutlineDrawOptions::InitEx(int aCurrentPPI) {
    GlyphDrawMode = TGlyphDrawMode::gdmMonochrome;
    GlyphOutlineMode = TGlyphOutlineMode::gomFMX_Winding;
    Round = false;
    LineColor = FillColor = 0xFF000000;
    FillOutline = DrawLine = true;
    Palette4567 = 0;
    // The pen grows with the resolution but does not fall below 1: 96 PPI would give 0.7 and is
    // raised to 1, while 192 gives 1.4.
    PenWidth = std::max(1.0f, float(aCurrentPPI * 0.7 / 96));
    StrokeWidth = 10.0f;
    FillBackground = IncludeLayerTag = ShowMetrics = ShowNodes = ShowUnderline = ShowStrikethrough = false;
    BackgroundColor = GlyphTagColor = LayerTagColor = 0;
    AdvanceWidth = UnderlineThickness = UnderlinePosition = StrikethroughSize = StrikethroughPosition = 0;
}

void InitDrawColors(TDrawColors& aColors) {
    aColors.Mode = 0;
    aColors.Colors = {0xFF000000, 0xFFFF0000, 0xFF000000, 0xFF000000};
    aColors.Flag = 1;
}

std::string GlyphTypeToString(TGlyphType aKind) {
    switch (aKind) {
    case TGlyphType::gtEmpty:
        return "Empty";
    case TGlyphType::gtSimple:
        return "Simple";
    case TGlyphType::gtComposite:
        return "Composite";
    default:
        return "Unknown";
    }
}

void SplitStyleSuffix(std::string_view aName, bool aWithBold, std::string& aBase, std::string& aSuffix) {
    aBase = std::string(aName);
    aSuffix.clear();
    // The bold styles are tried before "Italic", which would otherwise cut "Foo Bold Italic" down
    // to "Foo Bold ". The base keeps the space before the suffix, here "Foo ".
    if (aWithBold) {
        for (const char* suffix : {"Bold Italic", "Bold"})
            if (RemoveSuffix(aBase, suffix)) {
                aSuffix = suffix;
                return;
            }
    }
    if (RemoveSuffix(aBase, "Italic")) {
        aSuffix = "Italic";
        return;
    }
    // A name without a known suffix is reported as "Regular" too, with its base unchanged.
    aSuffix = "Regular";
    RemoveSuffix(aBase, "Regular");
}

bool TryStrToInt(std::string_view aText, int64_t& aValue) {
    bool negative = false;
    if (!aText.empty() && (aText[0] == '-' || aText[0] == '+')) {
        negative = aText[0] == '-';
        aText.remove_prefix(1);
    }
    int base = 10;
    if (!aText.empty() && aText[0] == '$') {
        base = 16;
        // The length test leaves a bare "0x" to the decimal branch, where the "x" is refused.
        aText.remove_prefix(1);
    } else if (aText.size() > 2 && aText[0] == '0' && (aText[1] == 'x' || aText[1] == 'X')) {
        base = 16;
        aText.remove_prefix(2);
    }
    if (aText.empty()) return false;
    int64_t value = 0;
    for (char c : aText) {
        int digit = c >= '0' && c <= '9'                 ? c - '0'
                    : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                         : -1;
        if (digit < 0) return false;
        value = value * base + digit;
        // Testing the limit after each digit keeps value from overflowing on long input. The limit
        // applies to the magnitude, so negative numbers reach down to -4294967295; on failure
        // aValue is untouched.
        if (value > 0xFFFFFFFFll) return false;
    }
    aValue = negative ? -value : value;
    return true;
}

} // namespace fontengine
