// The Type 2 charstring interpreter: one glyph's charstring into cubic contours.
#include "fontengine/base/streamhelpers.h"
#include "fontengine/charmap/cffoutlines.h"
#include "fontengine/charmap/cfftabletypes.h"
#include "fontengine/charmap/tablecmap.h"
#include "fontengine/geometry/contour.h"

#include <cmath>

namespace fontengine {

namespace {

// Subroutine calls nest at most this deep; a deeper call ends the glyph.
constexpr int kMaxSubroutineDepth = 10;
// Operators one glyph may run, subroutines included: nested calls can otherwise multiply a small
// charstring many thousand times.
constexpr int kMaxOperators = 1 << 20;

// Indexed by the operator byte, 0 to 31. The entries at 12 and 28 are never acted on: Run swaps 12
// for an entry of kEscaped and reads 28 as the start of a number.
constexpr TType2Operator kOneByte[32] = {
    tt2Reserved, tt2hstem,     tt2Reserved,  tt2vstem,      tt2vmoveto,    tt2rlineto,   tt2hlineto,
    tt2vlineto,  tt2rrcurveto, tt2Reserved,  tt2callsubr,   tt2return,     tt2Reserved,  tt2Reserved,
    tt2endchar,  tt2Reserved,  tt2Reserved,  tt2Reserved,   tt2hstemhm,    tt2hintmask,  tt2cntrmask,
    tt2rmoveto,  tt2hmoveto,   tt2vstemhm,   tt2rcurveline, tt2rlinecurve, tt2vvcurveto, tt2hhcurveto,
    tt2Reserved, tt2callgsubr, tt2vhcurveto, tt2hvcurveto};

// Indexed by the byte that follows 12, so 12 35 gives tt2flex. Run raises for a second byte of 38
// or more, and that limit has to change together with the size of this table.
constexpr TType2Operator kEscaped[38] = {
    tt2dotsection, tt2Reserved, tt2Reserved, tt2and,      tt2or,     tt2not,      tt2Reserved, tt2Reserved,
    tt2Reserved,   tt2abs,      tt2add,      tt2sub,      tt2div,    tt2Reserved, tt2neg,      tt2eq,
    tt2Reserved,   tt2Reserved, tt2drop,     tt2Reserved, tt2put,    tt2get,      tt2ifelse,   tt2random,
    tt2mul,        tt2Reserved, tt2sqrt,     tt2dup,      tt2exch,   tt2index,    tt2roll,     tt2Reserved,
    tt2Reserved,   tt2Reserved, tt2hflex,    tt2flex,     tt2hflex1, tt2flex1};

// The operators before which a charstring may put the glyph's width as an extra first operand. Run
// asks this to decide whether the bottom of the stack can be that width instead of a coordinate.
bool TakesWidth(TType2Operator aOp) {
    switch (aOp) {
    case tt2hstem:
    case tt2vstem:
    case tt2vmoveto:
    case tt2endchar:
    case tt2hstemhm:
    case tt2hintmask:
    case tt2cntrmask:
    case tt2rmoveto:
    case tt2hmoveto:
    case tt2vstemhm:
        return true;
    default:
        return false;
    }
}

// Ties go to the even neighbour under the default rounding mode: 2.5 gives 2 and 3.5 gives 4. NaN
// and values outside 32 bits give INT32_MIN, which the callers then reject as a negative index.
int32_t RoundHalfEven(double aValue) {
    double r = std::nearbyint(aValue);
    return r >= -2147483648.0 && r <= 2147483647.0 ? int32_t(r) : INT32_MIN;
}

// Ties go up: 2.5 gives 3 and -2.5 gives -2. NaN and values outside 32 bits give 0.
int32_t RoundUp(double aValue) {
    double r = std::floor(aValue + 0.5);
    return r >= -2147483648.0 && r <= 2147483647.0 ? int32_t(r) : 0;
}

} // namespace

// Lives for one LoadGlyph call and refers to the caller's subroutines, matrix and pen. The operand
// stack, the current point and the operator count are shared by all nested Runs, so a subroutine
// goes on exactly where its caller stood.
class TCFFCharStrings::TInterpreter {
public:
    TInterpreter(TCFFCharStrings& aOwner, const TCFFSubroutines& aLocal, const TCFFSubroutines& aGlobal,
                 const TCM& aMatrix, TCFFGlyphPen& aPen)
        : fOwner(aOwner), fLocal(aLocal), fGlobal(aGlobal), fMatrix(aMatrix), fPen(aPen) {
        // Compared once per glyph, so CloseContour can leave the points as they are when the
        // matrix would not change them.
        TCM identity;
        InitIdentityMatrix(identity);
        fIdentity = aMatrix == identity;
    }

    void Run(const std::string& aCode, int aDepth);
    // Gives the glyph the contours closed so far, all in one block with their points.
    void AddClosedContours();

private:
    using TPoint = TCoordinatePoint;

    void CloseContour();
    void AddPoint() { fContour.AddNewCoordinatePoint(fCurrent, true); }
    // Type 2 has no operator that closes a path: the next move or endchar does it. The old contour
    // must be closed before the new start point is added, because both are built in fContour.
    void MoveTo(double dx, double dy) {
        CloseContour();
        fCurrent.X += dx;
        fCurrent.Y += dy;
        AddPoint();
    }
    void LineTo(double dx, double dy) {
        fCurrent.X += dx;
        fCurrent.Y += dy;
        AddPoint();
    }
    // a and b are control points, c is the end point on the curve. fCurrent moves last, so callers
    // work out all three points from the old position.
    void Curve(const TPoint& a, const TPoint& b, const TPoint& c) {
        fContour.AddNewCoordinatePoint(a, false);
        fContour.AddNewCoordinatePoint(b, false);
        fContour.AddNewCoordinatePoint(c, true);
        fCurrent = c;
    }
    // A curve of six relative values, as rrcurveto.
    void RelativeCurve() {
        // S() takes the next operand from the bottom of the stack, so the reads must stay in the
        // order dx, dy. Each point counts from the one before it: 10 0 5 5 0 10 from (0,0) gives
        // (10,0), (15,5) and (15,15).
        TPoint a{fCurrent.X + S(), 0};
        a.Y = fCurrent.Y + S();
        TPoint b{a.X + S(), 0};
        b.Y = a.Y + S();
        TPoint c{b.X + S(), 0};
        c.Y = b.Y + S();
        Curve(a, b, c);
    }
    double S() { return fStack.Shift(); }
    int N() const { return fStack.Count(); }
    void Subroutine(const TCFFSubroutines& aSubrs, int aDepth, const char* aMessage);
    void Execute(TType2Operator aOp, const std::string& aCode, size_t& aPos, int aDepth, bool& aEnd);

    TCFFCharStrings& fOwner;
    const TCFFSubroutines& fLocal;
    const TCFFSubroutines& fGlobal;
    const TCM& fMatrix;
    bool fIdentity = false;
    TCFFGlyphPen& fPen;
    TOperandStack fStack;
    TPoint fCurrent{0, 0};
    // The working memory of the glyphs read on this thread, kept from one glyph to the next: a
    // glyph's own scratch, freed at its end, left holes that the next glyphs' outlines filled out
    // of order, and walks over the glyphs in order then jumped about in memory.
    struct TScratch {
        TContour Contour{bcCubicCFF};
        // The closed contours' points, one after another, and each one's count.
        std::vector<TTrueTypePoint> ClosedPoints;
        std::vector<int> ClosedCounts;
        bool InUse = false;
    };
    static TScratch& ThreadScratch() {
        thread_local TScratch scratch;
        return scratch;
    }
    // The thread's scratch, or one of the interpreter's own while another interpreter holds it.
    struct TScratchHold {
        TScratch* Held;
        std::unique_ptr<TScratch> Own;
        TScratchHold() : Held(&ThreadScratch()) {
            // If a second interpreter starts on this thread while the first still lives, sharing
            // would clear the points the first has collected. The second one then works in memory
            // of its own.
            if (Held->InUse) {
                Own = std::make_unique<TScratch>();
                Held = Own.get();
            }
            Held->InUse = true;
            // Cleared when taken and not when released, so whatever a failed glyph left behind is
            // gone before the next one starts. The vectors keep their capacity.
            Held->Contour.Clear();
            Held->ClosedPoints.clear();
            Held->ClosedCounts.clear();
        }
        ~TScratchHold() { Held->InUse = false; }
        TScratchHold(const TScratchHold&) = delete;
        TScratchHold& operator=(const TScratchHold&) = delete;
    };
    // Has to stay above the three references below: members are initialised in the order of their
    // declaration, and the references bind to what fScratch holds.
    TScratchHold fScratch;
    TContour& fContour = fScratch.Held->Contour;
    std::vector<TTrueTypePoint>& fClosedPoints = fScratch.Held->ClosedPoints;
    std::vector<int>& fClosedCounts = fScratch.Held->ClosedCounts;
    int fOperators = 0;

public:
    // Set by endchar. A return ends one Run only, while this flag also stops the loops of all the
    // Runs that called it.
    bool fEnded = false;
};

void TCFFCharStrings::TInterpreter::CloseContour() {
    // Before the first move of a glyph there is nothing to close, and the pen must not be told of
    // a contour.
    if (fContour.Count() == 0) return;
    // The contour is closed without it: an end point that repeats the start would only be a
    // duplicate.
    fContour.DeleteLastPointIfEqualToFirst();
    if (!fIdentity) fContour.TransMatrix(fMatrix);
    fPen.BeginContours();
    // The points grow in a scratch contour kept for the next one; the glyph's contours are made
    // at its end, when all their counts are known.
    fClosedPoints.insert(fClosedPoints.end(), fContour.Points().begin(), fContour.Points().end());
    // AddClosedContours cuts the flat point list by these counts, so points and count must be
    // appended together.
    fClosedCounts.push_back(fContour.Count());
    fContour.Clear();
}

void TCFFCharStrings::TInterpreter::AddClosedContours() {
    if (fClosedCounts.empty()) return;
    std::vector<std::unique_ptr<TContour>> contours =
        TContour::CreateAdjacent(bcCubicCFF, fClosedCounts.data(), fClosedCounts.size());
    // Walks the flat list once: counts of 4 and 3 give points 0 to 3 to the first contour and
    // points 4 to 6 to the second.
    const TTrueTypePoint* point = fClosedPoints.data();
    for (size_t i = 0; i < contours.size(); ++i) {
        for (int p = 0; p < fClosedCounts[i]; ++p)
            contours[i]->Add(*point++);
        fPen.AddContour(std::move(contours[i]));
    }
    fClosedPoints.clear();
    fClosedCounts.clear();
}

void TCFFCharStrings::TInterpreter::Subroutine(const TCFFSubroutines& aSubrs, int aDepth,
                                               const char* aMessage) {
    // The number comes from the top of the stack, so operands meant for the subroutine stay below
    // it. The bias is added to it: with a bias of 107, the operand -107 names subroutine 0.
    int32_t n = RoundHalfEven(fStack.Pop());
    // The glyph itself runs at depth 0, so ten nested calls pass and the eleventh raises.
    if (aDepth >= kMaxSubroutineDepth) RaiseFontExceptionFmt(aMessage, {aDepth});
    // Added in 64 bits, because a number near the 32-bit maximum plus the bias would overflow an
    // int.
    int64_t index = int64_t(n) + aSubrs.fBias;
    // A negative index has to be caught before the cast below, which would turn it into a huge
    // size_t.
    if (index < 0) RaiseFontExceptionFmt("List index out of bounds (%d)", {index});
    // Depth follows the nesting, also for subroutines that end without return.
    Run(aSubrs.GetItem(size_t(index)), aDepth + 1);
}

void TCFFCharStrings::TInterpreter::Run(const std::string& aCode, int aDepth) {
    const uint8_t* data = reinterpret_cast<const uint8_t*>(aCode.data());
    size_t size = aCode.size();
    size_t pos = 0;
    bool widthChecked = false;
    // Must be called before the operand bytes are read. pos never passes size, so the subtraction
    // cannot wrap.
    auto need = [&](size_t aCount) {
        if (size - pos < aCount)
            RaiseFontException("Invalid charstring: an operand passes the end of the data");
    };
    while (pos < size && !fEnded) {
        uint8_t b = data[pos++];
        // Short numbers take one byte for -107 to 107 and two bytes for 108 to 1131 and -1131 to
        // -108. For example, 139 is 0, 247 0 is 108 and 251 0 is -108.
        if (b >= 32 && b <= 246) {
            fStack.Push(b - 139);
        } else if (b >= 247 && b <= 250) {
            need(1);
            fStack.Push((b - 247) * 256 + data[pos++] + 108);
        } else if (b >= 251 && b <= 254) {
            need(1);
            fStack.Push(-(b - 251) * 256 - data[pos++] - 108);
        } else if (b == 28) {
            need(2);
            // The cast restores the sign: the bytes FF FE give -2.
            fStack.Push(int16_t(data[pos] << 8 | data[pos + 1]));
            pos += 2;
        } else if (b == 255) {
            need(4);
            // A signed number with 16 fraction bits: 00 01 80 00 gives 1.5. The bytes are joined
            // as unsigned values to keep the shifts out of the sign bit.
            int32_t fixed = int32_t(uint32_t(data[pos]) << 24 | uint32_t(data[pos + 1]) << 16 |
                                    uint32_t(data[pos + 2]) << 8 | data[pos + 3]);
            fStack.Push(fixed / 65536.0);
            pos += 4;
        } else {
            TType2Operator op = kOneByte[b];
            if (b == 12) {
                need(1);
                uint8_t b2 = data[pos++];
                if (b2 >= 38) RaiseFontExceptionFmt("Wrong Type 2 Operator bytes %d %d", {12, int(b2)});
                op = kEscaped[b2];
            }
            if (++fOperators > kMaxOperators) RaiseFontException("Invalid charstring: too many operators");
            // The first such operator in this Run decides. It takes its operands in pairs, or a
            // single one for hmoveto and vmoveto, so one value more than that is the width. It is
            // dropped from the bottom and not kept: rmoveto with 600 10 20 goes on with 10 20.
            if (!widthChecked && TakesWidth(op)) {
                widthChecked = true;
                if (op == tt2hmoveto || op == tt2vmoveto) {
                    if (N() >= 3) RaiseFontException("Problem!");
                    if (N() == 2) S();
                } else if (N() % 2 == 1) {
                    S();
                }
            }
            bool end = false;
            Execute(op, aCode, pos, aDepth, end);
            if (end) return;
        }
    }
}

void TCFFCharStrings::TInterpreter::Execute(TType2Operator aOp, const std::string& aCode, size_t& aPos,
                                            int aDepth, bool& aEnd) {
    switch (aOp) {
    case tt2hstem:
    case tt2vstem:
    case tt2hstemhm:
    case tt2vstemhm:
        // Hints do not shape the outline here. They are counted, two operands for each, because
        // the length of a later hint mask depends on their number.
        fStack.fHintCount += (N() + 1) / 2;
        fStack.Clear();
        break;
    case tt2hintmask:
    case tt2cntrmask:
        // Operands still on the stack are stem hints given without an operator of their own, so
        // they count too. The mask has one bit for each hint, rounded up to bytes: 9 hints give (9
        // + 7) / 8 = 2. The length is fixed at the glyph's first mask.
        fStack.fHintCount += (N() + 1) / 2;
        if (fStack.fMaskBytes == 0) fStack.fMaskBytes = (fStack.fHintCount + 7) / 8;
        if (aCode.size() - aPos < size_t(fStack.fMaskBytes))
            RaiseFontException("Invalid charstring: a hint mask passes the end of the data");
        // The mask lies in the code behind its operator. aPos is Run's own position, and without
        // this step the mask bytes would be run as numbers and operators.
        aPos += size_t(fStack.fMaskBytes);
        fStack.Clear();
        break;
    case tt2rmoveto: {
        // dx is read in a statement of its own because C++ does not fix the order in which call
        // arguments are evaluated: two S() in one call could swap dx and dy.
        double dx = S();
        MoveTo(dx, S());
        break;
    }
    case tt2hmoveto:
        MoveTo(S(), 0);
        break;
    case tt2vmoveto:
        MoveTo(0, S());
        break;
    case tt2rlineto:
        while (N() >= 2) {
            double dx = S();
            LineTo(dx, S());
        }
        break;
    case tt2hlineto:
    case tt2vlineto: {
        bool horizontal = aOp == tt2hlineto;
        // The direction alternates from line to line: hlineto with 10 20 30 draws 10 along x, 20
        // along y and 30 along x.
        while (N() >= 1) {
            double d = S();
            if (horizontal)
                LineTo(d, 0);
            else
                LineTo(0, d);
            horizontal = !horizontal;
        }
        break;
    }
    case tt2rrcurveto:
        while (N() >= 6)
            RelativeCurve();
        fStack.CheckEmpty(false);
        break;
    case tt2rcurveline:
        // Leaves two operands for the closing line: 14 operands make two curves and one line.
        while (N() > 5)
            RelativeCurve();
        {
            double dx = S();
            LineTo(dx, S());
        }
        break;
    case tt2rlinecurve:
        // Leaves six operands for the closing curve: 10 operands make two lines and one curve.
        while (N() > 7) {
            double dx = S();
            LineTo(dx, S());
        }
        RelativeCurve();
        break;
    case tt2vvcurveto:
        // An odd operand in front moves the first control point sideways. fCurrent serves as the
        // origin of the sums below, so shifting it is enough. Nine operands are this shift and two
        // curves.
        if (N() % 4 == 1) fCurrent.X += S();
        while (N() >= 4) {
            TPoint a{fCurrent.X, fCurrent.Y + S()};
            TPoint b{a.X + S(), 0};
            b.Y = a.Y + S();
            TPoint c{b.X, b.Y + S()};
            Curve(a, b, c);
        }
        fStack.CheckEmpty(false);
        break;
    case tt2hhcurveto:
        // As in vvcurveto with the axes swapped: the odd operand goes to Y, and the curves start
        // and end horizontally.
        if (N() % 4 == 1) fCurrent.Y += S();
        while (N() >= 4) {
            TPoint a{fCurrent.X + S(), fCurrent.Y};
            TPoint b{a.X + S(), 0};
            b.Y = a.Y + S();
            TPoint c{b.X + S(), b.Y};
            Curve(a, b, c);
        }
        fStack.CheckEmpty(false);
        break;
    case tt2hvcurveto:
    case tt2vhcurveto: {
        bool horizontal = aOp == tt2hvcurveto;
        // Curves start horizontally and vertically in turn, and each ends at a right angle to its
        // start. Only the last one may take a fifth operand, found by N() == 1, which turns its
        // end off the axis: 9 operands are a curve of four and a curve of five.
        while (N() >= 4) {
            TPoint a, b, c;
            if (horizontal) {
                a = {fCurrent.X + S(), fCurrent.Y};
                b = {a.X + S(), 0};
                b.Y = a.Y + S();
                c = {b.X, b.Y + S()};
                if (N() == 1) c.X += S();
            } else {
                a = {fCurrent.X, fCurrent.Y + S()};
                b = {a.X + S(), 0};
                b.Y = a.Y + S();
                c = {b.X + S(), b.Y};
                if (N() == 1) c.Y += S();
            }
            Curve(a, b, c);
            horizontal = !horizontal;
        }
        fStack.CheckEmpty(false);
        break;
    }
    case tt2hflex:
        if (N() >= 7) {
            // The joint of the two curves lies off the starting height, and the second curve
            // returns to y0 without an operand for it. That is how seven operands are enough.
            double y0 = fCurrent.Y;
            TPoint a{fCurrent.X + S(), fCurrent.Y};
            TPoint b{a.X + S(), 0};
            b.Y = a.Y + S();
            TPoint c{b.X + S(), b.Y};
            Curve(a, b, c);
            a = {fCurrent.X + S(), fCurrent.Y};
            b = {a.X + S(), y0};
            c = {b.X + S(), y0};
            Curve(a, b, c);
        }
        fStack.CheckEmpty(false);
        break;
    case tt2flex:
        if (N() >= 12) {
            RelativeCurve();
            RelativeCurve();
        }
        S(); // the flex depth
        fStack.CheckEmpty(false);
        break;
    case tt2hflex1:
        if (N() >= 9) {
            // Like hflex, but the first and the last control point have a dy of their own. The end
            // point returns to y0 and needs only a dx.
            double y0 = fCurrent.Y;
            TPoint a{fCurrent.X + S(), 0};
            a.Y = fCurrent.Y + S();
            TPoint b{a.X + S(), 0};
            b.Y = a.Y + S();
            TPoint c{b.X + S(), b.Y};
            Curve(a, b, c);
            a = {fCurrent.X + S(), fCurrent.Y};
            b = {a.X + S(), 0};
            b.Y = a.Y + S();
            c = {b.X + S(), y0};
            Curve(a, b, c);
        }
        fStack.CheckEmpty(false);
        break;
    case tt2flex1:
        while (N() >= 11) {
            TPoint start = fCurrent;
            RelativeCurve();
            TPoint a{fCurrent.X + S(), 0};
            a.Y = fCurrent.Y + S();
            TPoint b{a.X + S(), 0};
            b.Y = a.Y + S();
            // The last operand runs along the axis on which b lies farther from the start, and the
            // other coordinate returns to that of the start. From (0,0) with b at (100,5), a value
            // of 20 ends at (120,0). A tie counts as vertical.
            double d6 = S();
            TPoint c = std::fabs(start.X - b.X) > std::fabs(start.Y - b.Y) ? TPoint{b.X + d6, start.Y}
                                                                           : TPoint{start.X, b.Y + d6};
            Curve(a, b, c);
        }
        fStack.CheckEmpty(false);
        break;
    case tt2endchar:
        // Four operands make an accented character: the accent's x and y offset, then the
        // character codes of the base and of the accent. They are only noted in the owner, and
        // GetGlyphOutline acts on them after LoadGlyph returns.
        if (N() == 4) {
            fOwner.IsComposite = true;
            fOwner.CompositeCharacterCodeAOffsetX = RoundUp(S());
            fOwner.CompositeCharacterCodeAOffsetY = RoundUp(S());
            fOwner.CompositeCharacterCodeB = RoundUp(S());
            fOwner.CompositeCharacterCodeA = RoundUp(S());
        }
        // At the end of the glyph a leftover operand raises, where the curve operators only log
        // it.
        fStack.CheckEmpty(true);
        CloseContour();
        // The glyph ends here, also inside a subroutine.
        fEnded = true;
        aEnd = true;
        break;
    case tt2callsubr:
        Subroutine(fLocal, aDepth, "Subroutine stack limit exceeedd %d");
        break;
    case tt2callgsubr:
        Subroutine(fGlobal, aDepth, "Subroutine stack limit exceeded %d");
        break;
    case tt2return:
        aEnd = true;
        break;
    case tt2abs:
        fStack.Push(std::fabs(fStack.Pop()));
        break;
    case tt2put: {
        // The index is on top of the stack and the value below it, so the index must be popped
        // first.
        int32_t i = RoundHalfEven(fStack.Pop());
        double v = fStack.Pop();
        if (i < 0 || i >= 32) RaiseFontExceptionFmt("Invalid charstring: transient array index %d", {i});
        fOwner.fTransientArray[size_t(i)] = v;
        break;
    }
    case tt2get: {
        int32_t i = RoundHalfEven(fStack.Pop());
        if (i < 0 || i >= 32) RaiseFontExceptionFmt("Invalid charstring: transient array index %d", {i});
        fStack.Push(fOwner.fTransientArray[size_t(i)]);
        break;
    }
    case tt2and:
    case tt2or:
    case tt2not:
    case tt2eq:
    case tt2ifelse:
        RaiseFontException("Conditional Operators not implemented yet!");
    case tt2add:
    case tt2sub:
    case tt2div:
    case tt2neg:
    case tt2drop:
    case tt2random:
    case tt2mul:
    case tt2sqrt:
    case tt2dup:
    case tt2exch:
    case tt2index:
    case tt2roll:
        RaiseFontException("Arithmetic Operators not implemented yet!");
    // Reserved operators and dotsection do nothing and leave the operands on the stack.
    default:
        break;
    }
}

void TCFFCharStrings::LoadGlyph(size_t aIndex, const TCFFSubroutines& aLocal, const TCFFSubroutines& aGlobal,
                                const TCM& aMatrix, TCFFGlyphPen& aPen) {
    const std::string& code = GetItem(aIndex);
    // The flag outlives a glyph. Without the reset, a plain glyph read after an accented one would
    // be taken for a composite by GetGlyphOutline.
    IsComposite = false;
    TInterpreter interpreter(*this, aLocal, aGlobal, aMatrix, aPen);
    try {
        interpreter.Run(code, 0);
    } catch (...) {
        // A charstring that fails part way keeps the contours it closed.
        interpreter.AddClosedContours();
        throw;
    }
    interpreter.AddClosedContours();
}

void TCFFFontEntry::GetGlyphOutline(size_t aIndex, const TTableCmap* aCmap, TCFFGlyphPen& aPen) {
    try {
        // The choice of local subroutines is made inside the try as well, so a glyph that names a
        // missing Font DICT also reaches the pen as failed.
        fCharStrings.LoadGlyph(aIndex, LocalSubroutinesOf(aIndex), fParent->fSubrsGlobal, Matrix2, aPen);
        if (fCharStrings.IsComposite) {
            int32_t accent = fCharStrings.CompositeCharacterCodeA,
                    base = fCharStrings.CompositeCharacterCodeB;
            // Without a cmap both lookups stay at -1, so an accented character raises below.
            int32_t accentGlyph = aCmap ? aCmap->GetGlyphIndexFromAdobeStandardEncodingVector(accent) : -1;
            int32_t baseGlyph = aCmap ? aCmap->GetGlyphIndexFromAdobeStandardEncodingVector(base) : -1;
            if (accentGlyph < 0 || baseGlyph < 0)
                RaiseFontExceptionFmt("CFF - Can't create composite for encodings %d and %d.",
                                      {accent, base});
            aPen.AddAccented(baseGlyph, accentGlyph, fCharStrings.CompositeCharacterCodeAOffsetX,
                             fCharStrings.CompositeCharacterCodeAOffsetY);
        }
        aPen.EndGlyph(false);
    } catch (...) {
        // The pen has to learn of the failure before the exception leaves, so that it can finish
        // the glyph.
        aPen.EndGlyph(true);
        throw;
    }
}

} // namespace fontengine
