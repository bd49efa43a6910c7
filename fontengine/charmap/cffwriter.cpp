// The writing side of the CFF table: number encodings, the charstring encoder and a table of
// exactly one font with its DICTs placed at planned offsets.
#include "fontengine/base/streamhelpers.h"
#include "fontengine/charmap/cffoutlines.h"
#include "fontengine/charmap/cfftabletypes.h"
#include "fontengine/charmap/tablecff.h"
#include "fontengine/geometry/outlinecontours.h"
#include "foundation/strings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

namespace fontengine {

namespace {

// Numbers from 1200 up stand for two-byte operators: 1230 gives the bytes 12 and 30. Smaller
// numbers are the operator byte itself.
std::string Operator(int aOperator) {
    return aOperator >= 1200 ? std::string{char(12), char(aOperator - 1200)}
                             : std::string(1, char(aOperator));
}

std::string Bytes(const foundation::TMemoryStream& aStream) {
    return std::string(reinterpret_cast<const char*>(aStream.Memory()), size_t(MemorySize(aStream)));
}

// Builds a complete INDEX structure in memory. TCFFTopDICT::Save also uses it just to measure how
// long the top DICT's INDEX will be, so both uses must produce the same bytes for the same items.
std::string IndexOf(const std::vector<std::string>& aItems) {
    TCFFStreamIndex index;
    for (const auto& item : aItems)
        index.AddItem() = item;
    foundation::TMemoryStream stream;
    index.SaveToStream(stream);
    return Bytes(stream);
}

} // namespace

// Picks the shortest of the CFF integer forms; the first byte tells a reader which one follows.
// One byte covers -107 to 107 as 32 to 246. For two bytes, 1000 leaves 892 after subtracting 108,
// which is 3 * 256 + 124, so the bytes are 250 and 124; -1000 gives 254 and 124.
std::string EncodeDictInteger(int32_t v) {
    if (v >= -107 && v <= 107) return std::string(1, char(v + 139));
    if (v >= 108 && v <= 1131) return {char((v - 108) / 256 + 247), char((v - 108) % 256)};
    if (v >= -1131 && v <= -108) return {char((-v - 108) / 256 + 251), char((-v - 108) % 256)};
    // The five-byte form: prefix 29, then the value with its high byte first. The tests above and
    // this one leave only 16-bit values for the three-byte form with prefix 28.
    if (v < -32768 || v > 32767)
        return {char(29), char(uint32_t(v) >> 24), char(uint32_t(v) >> 16), char(uint32_t(v) >> 8), char(v)};
    return {char(28), char(uint32_t(v) >> 8), char(v)};
}

// Charstrings share the short integer forms with DICTs, but byte 29 is an operator there, not a
// number prefix. The range check keeps the five-byte form out of a glyph program.
std::string EncodeCharstringInteger(int32_t v) {
    if (v < -32768 || v > 32767) RaiseFontExceptionFmt("Can't store this value %d", {v});
    return EncodeDictInteger(v);
}

// Writes the number as decimal text packed two characters to a byte after the prefix 30. For
// example, 0.001 becomes the nibbles 0 A 0 0 1 and the closing F, so the bytes are 1E 0A 00 1F.
std::string EncodeDictReal(double aValue) {
    // At most 11 characters: the mantissa is shortened, never the exponent.
    char text[32] = "0";
    // Digits are given up one at a time until the text fits. -0.000123456 takes 12 characters with
    // six digits, so five digits are used and -0.00012346 is stored.
    for (int precision = 6; precision >= 1; --precision) {
        snprintf(text, sizeof text, "%.*g", precision, aValue);
        if (strlen(text) <= 11) break;
    }
    std::vector<uint8_t> nibbles;
    for (const char* p = text; *p; ++p) {
        if (*p == '-')
            nibbles.push_back(0xE);
        else if (*p == '.')
            nibbles.push_back(0xA);
        else if (*p >= '0' && *p <= '9')
            nibbles.push_back(uint8_t(*p - '0'));
        else if ((*p == 'e' || *p == 'E') && p[1] == '-') {
            // The format has a single nibble for "E-", so the minus sign is skipped here;
            // otherwise the loop would add a second sign nibble.
            nibbles.push_back(0xC);
            ++p;
        } else if (*p == 'e' || *p == 'E') {
            // A plus sign has no nibble of its own and is dropped: 1e+06 is stored as 1, B, 0, 6.
            nibbles.push_back(0xB);
            if (p[1] == '+') ++p;
        }
    }
    std::string out(1, char(30));
    for (size_t i = 0; i + 1 < nibbles.size(); i += 2)
        out += char(nibbles[i] << 4 | nibbles[i + 1]);
    // An F nibble must end the number. With an odd count it fills the free half of the last byte;
    // with an even count a whole FF byte follows, as in -0.5, which gives E0 A5 FF.
    if (nibbles.size() % 2 == 1)
        out += char(nibbles.back() << 4 | 0xF);
    else
        out += char(0xFF);
    return out;
}

// ---- Charstrings -------------------------------------------------------------------------------

namespace {

// Builds one Type 2 charstring. Operands go to fOut at once, while their operator is held back in
// fPending, so that following segments of a fitting kind can add operands to the same operator.
// Use one encoder per glyph: Move first for every contour, then its lines and curves, and EndChar
// once at the end.
class TCFFCharStringEncoder {
public:
    TCFFCharStringEncoder(int32_t aAdvanceWidth, int32_t aDefaultWidthX, int32_t aNominalWidthX)
        : fWidth(aAdvanceWidth), fDefault(aDefaultWidthX), fNominal(aNominalWidthX) {}

    // A move by 0, 0 is still written, as a vmoveto with operand 0, because each contour has to
    // open with a move operator.
    void Move(int32_t dx, int32_t dy) {
        if (dx == 0)
            Emit(tt2vmoveto, {dy});
        else if (dy == 0)
            Emit(tt2hmoveto, {dx});
        else
            Emit(tt2rmoveto, {dx, dy});
    }
    // A line without length draws nothing and leaves the current point where it was, so dropping
    // it does not disturb the relative steps that follow.
    void Line(int32_t dx, int32_t dy) {
        if (dx == 0 && dy == 0) return;
        if (dx == 0)
            Emit(tt2vlineto, {dy});
        else if (dy == 0)
            Emit(tt2hlineto, {dx});
        else
            Emit(tt2rlineto, {dx, dy});
    }
    void Curve(const std::vector<int32_t>& aValues) { Emit(tt2rrcurveto, aValues); }
    // Going through Emit writes the last pending operator and, for a glyph without contours, the
    // advance width that no move has carried yet. The endchar byte itself is added here because
    // Emit never makes it pending.
    std::string EndChar() {
        Emit(tt2endchar, {});
        Flush();
        fOut += char(14);
        return fOut;
    }

private:
    static int ByteOf(TType2Operator aOp) {
        switch (aOp) {
        case tt2vmoveto:
            return 4;
        case tt2rlineto:
            return 5;
        case tt2hlineto:
            return 6;
        case tt2vlineto:
            return 7;
        case tt2rrcurveto:
            return 8;
        case tt2rmoveto:
            return 21;
        case tt2hmoveto:
            return 22;
        default:
            return 14;
        }
    }
    // Tells whether new operands may join the pending operator. 48 is the Type 2 limit for the
    // argument stack: eight curves of six operands fill it, and a ninth starts a new rrcurveto.
    // Moves never join, since each opens its own contour.
    bool Extends(TType2Operator aOp, size_t aCount) const {
        if (fPending == tt2NoOperator || fPendingCount + aCount > 48) return false;
        if (aOp == fPending && (aOp == tt2rlineto || aOp == tt2rrcurveto)) return true;
        // One hlineto or vlineto alternates direction with every operand, so the parity of the
        // count tells which direction is due. After hlineto with 100, a vertical 50 and a
        // horizontal -100 can join, giving "100 50 -100 hlineto"; two horizontal lines in a row
        // need two operators.
        bool even = fPendingCount % 2 == 0;
        if (fPending == tt2hlineto) return (aOp == tt2hlineto && even) || (aOp == tt2vlineto && !even);
        if (fPending == tt2vlineto) return (aOp == tt2vlineto && even) || (aOp == tt2hlineto && !even);
        return false;
    }
    // In a charstring the operator follows its operands, so this closes the run whose operands are
    // already in fOut.
    void Flush() {
        if (fPending != tt2NoOperator) fOut += char(ByteOf(fPending));
        fPending = tt2NoOperator;
        fPendingCount = 0;
    }
    // The order inside matters: first the previous operator is closed, then the width is written
    // if still due, then the operands. Operands written before the flush would be taken by the
    // previous operator.
    void Emit(TType2Operator aOp, const std::vector<int32_t>& aValues) {
        bool stackClearing = aOp == tt2rmoveto || aOp == tt2hmoveto || aOp == tt2vmoveto || aOp == tt2endchar;
        if (!Extends(aOp, aValues.size())) {
            Flush();
            if (aOp != tt2endchar) fPending = aOp;
        }
        // The width may only stand as an extra operand in front of the first stack-clearing
        // operator, so it is handled once. It is left out when it equals the default; otherwise
        // the difference from the nominal width is stored: width 600 with default 500 and nominal
        // 550 gives 50.
        if (stackClearing && fNeedWidth) {
            fNeedWidth = false;
            int32_t width = std::clamp(fWidth, -32768, 32767);
            if (width != fDefault) fOut += EncodeCharstringInteger(width - fNominal);
        }
        for (int32_t v : aValues)
            fOut += EncodeCharstringInteger(v);
        // Only the operator's own operands are counted. The width is not, which does no harm
        // because the move that carries it is never extended.
        if (aOp != tt2endchar) fPendingCount += aValues.size();
    }

    int32_t fWidth, fDefault, fNominal;
    // True until the first move or the endchar has dealt with the width, whether or not a number
    // was written for it.
    bool fNeedWidth = true;
    TType2Operator fPending = tt2NoOperator;
    // Operands written for fPending so far. It drives both the stack limit and the alternation
    // test in Extends, so Flush has to reset it together with fPending.
    size_t fPendingCount = 0;
    std::string fOut;
};

} // namespace

// Adds to aTarget and leaves the source unchanged, since each contour is cloned before conversion.
// Contours with fewer than two points are dropped. EncodeCharString depends on the cubic result,
// because it reads off-curve points in pairs.
void CopyAsCubicContours(const TOutlineContours& aSource, TOutlineContours& aTarget) {
    for (int i = 0; i < aSource.Count(); ++i) {
        if (aSource.Get(i).Count() < 2) continue;
        auto copy = aSource.Get(i).Clone();
        if (copy->BezierCurve() != bcCubicCFF) copy->SetBezierCurve(bcCubicCFF, 1.0);
        aTarget.Add(std::move(copy));
    }
}

// A null aContours gives a charstring with no drawing, just the width where it is needed and the
// endchar.
std::string EncodeCharString(const TOutlineContours* aContours, int32_t aAdvanceWidth, int32_t aDefaultWidthX,
                             int32_t aNominalWidthX) {
    TCFFCharStringEncoder encoder(aAdvanceWidth, aDefaultWidthX, aNominalWidthX);
    TOutlineContours cubic;
    if (aContours) CopyAsCubicContours(*aContours, cubic);
    // The last point written, kept across contours: a move operator is relative to where the
    // previous contour's drawing ended, not to the origin.
    int32_t px = 0, py = 0;
    for (int c = 0; c < cubic.Count(); ++c) {
        auto contour = cubic.Get(c).Clone();
        // The loop below takes point 0 as the starting point on the curve and never looks at its
        // flag, so the contour has to be turned to begin with such a point.
        contour->StartWithON();
        int n = contour->Count();
        // The index wraps, so the last curve of a contour can end on point 0.
        auto at = [&](int i) { return (*contour)[i % n].Coordinate.Rounded(); };
        // Steps are differences of rounded positions, not rounded differences, so rounding errors
        // do not add up. Points at 0, 10.4 and 20.8 round to 0, 10 and 21 and give the steps 10
        // and 11.
        auto step = [&](int i, int32_t& dx, int32_t& dy) {
            TCoordinatePoint p = at(i);
            dx = int32_t(p.X) - px;
            dy = int32_t(p.Y) - py;
            px = int32_t(p.X);
            py = int32_t(p.Y);
        };
        int32_t dx = 0, dy = 0;
        step(0, dx, dy);
        encoder.Move(dx, dy);
        // No line back to point 0 is written, because Type 2 closes a contour by itself at the
        // next move or at endchar.
        for (int i = 1; i < n;) {
            if ((*contour)[i].OnCurve) {
                step(i, dx, dy);
                encoder.Line(dx, dy);
                ++i;
                continue;
            }
            // An off-curve point starts a curve of two control points and an end point. With six
            // points ordered on, off, off, on, off, off, the second curve takes points 4, 5 and 6,
            // where 6 wraps to point 0.
            std::vector<int32_t> values;
            for (int k = 0; k < 3; ++k) {
                step(i + k, dx, dy);
                values.push_back(dx);
                values.push_back(dy);
            }
            encoder.Curve(values);
            i += 3;
        }
    }
    return encoder.EndChar();
}

// ---- Glyphs ------------------------------------------------------------------------------------

void TCFFCharString::SaveToStream(foundation::TStream& aStream) const {
    // Without contours the width is written as 0, whatever fAdvanceWidth holds.
    std::string bytes = EncodeCharString(fContours, fContours ? fAdvanceWidth : 0, fEntry->fDefaultWidthX,
                                         fEntry->fNominalWidthX);
    aStream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
}

// Writes one INDEX item per glyph in glyph order, since the position in this INDEX is the glyph's
// index. The charset lists its entries in the same order.
void TCFFCharStrings::SaveToStream(foundation::TStream& aStream) const {
    const TCFFOutlineSource* font = fEntry->fOutlineSource.get();
    if (!font) Raise("The CFF font has no glyphs to write: no font is attached to it");
    TCFFStreamIndex written(fParent, fEntry);
    for (int g = 0; g < font->GlyphCount(); ++g) {
        foundation::TMemoryStream item;
        font->DrawGlyph(g, [&](const TOutlineContours* aContours, int32_t aAdvanceWidth) {
            TCFFCharString(fParent, fEntry, aContours, aAdvanceWidth).SaveToStream(item);
        });
        written.AddItem() = Bytes(item);
    }
    written.SaveToStream(aStream);
}

// ---- DICTs and the table -----------------------------------------------------------------------

void TCFFEncoding::SaveToStream(foundation::TStream& aStream) const {
    // Format 0 with a count of zero codes.
    WriteByte(aStream, 0);
    WriteByte(aStream, 0);
}

void TCFFCharset::SaveToStream(foundation::TStream& aStream) const {
    if (fEntry && fEntry->fIsCID) {
        // CIDs need no strings, so a CID-keyed table holds more glyphs than string identifiers
        // could name. The glyphs keep the CIDs their names ("cid123") carry when every glyph has
        // one of its own; otherwise glyph i is CID i.
        std::vector<uint32_t> cids;
        // CID 0 is taken by glyph 0, which the charset does not list, so a later glyph named
        // "cid0" counts as a duplicate.
        std::set<uint32_t> seen{0};
        for (int g = 1; g < Count(); ++g) {
            const std::string& name = fGlyphNames[size_t(g)];
            uint32_t cid = 0;
            auto [end, ec] = name.size() > 3 && name.compare(0, 3, "cid") == 0
                                 ? std::from_chars(name.data() + 3, name.data() + name.size(), cid)
                                 : std::from_chars_result{name.data(), std::errc::invalid_argument};
            // The whole rest of the name must be a number of at most 16 bits that is not yet used:
            // "cid12a" stops early and fails. One failure discards the CIDs collected so far,
            // because mixing them with glyph numbers could give two glyphs the same CID.
            if (ec != std::errc() || end != name.data() + name.size() || cid > 0xFFFF ||
                !seen.insert(cid).second) {
                cids.clear();
                for (int i = 1; i < Count(); ++i)
                    cids.push_back(uint32_t(i));
                break;
            }
            cids.push_back(cid);
        }
        // Format 2 stores runs as a first CID and the number of CIDs that follow it. The CIDs 5,
        // 6, 7, 9 become the pairs 5, 2 and 9, 0.
        WriteByte(aStream, 2);
        for (size_t i = 0; i < cids.size();) {
            size_t run = i + 1;
            while (run < cids.size() && cids[run] == cids[run - 1] + 1)
                ++run;
            WriteUInt16BE(aStream, cids[i]);
            WriteUInt16BE(aStream, uint32_t(run - i - 1));
            i = run;
        }
        return;
    }
    // Format 0: one string identifier for each glyph after glyph 0. Asking for the identifier
    // registers the name with the font, so this must run before the string INDEX is written.
    WriteByte(aStream, 0);
    for (int g = 1; g < Count(); ++g)
        WriteUInt16BE(aStream, uint32_t(fParent->SetStringBySID(fGlyphNames[size_t(g)])));
}

// Format 3 with a single range: from glyph 0 on, every glyph uses font DICT 0, and the glyph count
// closes the range. A font that is not CID-keyed writes nothing, so the block has size 0 and its
// offset equals that of the charstrings.
void TCFFFDSelect::SaveToStream(foundation::TStream& aStream) const {
    if (!fEntry || !fEntry->fIsCID || !fEntry->fOutlineSource) return;
    WriteByte(aStream, 3);
    WriteUInt16BE(aStream, 1);
    WriteUInt16BE(aStream, 0);
    WriteByte(aStream, 0);
    WriteUInt16BE(aStream, uint32_t(fEntry->fOutlineSource->GlyphCount()));
}

void TCFFPrivateDICT::SaveToStream(foundation::TStream& aStream) const {
    std::string bytes = fEntry->SavePrivateDict();
    aStream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
}

void TCFFTopDICT::SaveToStream(foundation::TStream& aStream) const {
    aStream.WriteBuffer(fSaved.data(), int64_t(fSaved.size()));
}

void TCFFFontSaveStreams::Clear() {
    fNonStdStringStream.Clear();
    fSubrsGlobalStream.Clear();
}

void TCFFFontSaveStreams::Rewind() {
    fNonStdStringStream.SetPosition(0);
    fSubrsGlobalStream.SetPosition(0);
}

void TCFFFontEntrySaveStreams::Rewind() {
    for (auto* stream :
         {&fCharSetStream, &fCharStringStream, &fEncodingStream, &fSubroutineStream, &fPrivateDictStream})
        stream->SetPosition(0);
}

// The first entry is written unconditionally, so the private DICT is never empty. The others are
// left out when they hold the value a CFF reader assumes for a missing entry.
std::string TCFFFontEntry::SavePrivateDict() const {
    std::string out = EncodeDictInteger(-15) + EncodeDictInteger(0) + Operator(6);
    if (fBlueScale != 0.039625) out += EncodeDictReal(fBlueScale) + Operator(1209);
    if (fBlueShift != 7) out += EncodeDictReal(fBlueShift) + Operator(1210);
    if (fBlueFuzz != 1) out += EncodeDictReal(fBlueFuzz) + Operator(1211);
    if (fExpansionFactor != 0.06) out += EncodeDictReal(fExpansionFactor) + Operator(1218);
    // These must be the same two values the charstrings were encoded with. A change between
    // encoding the glyphs and writing this DICT would alter the advance widths a reader computes.
    if (fDefaultWidthX != 0) out += EncodeDictInteger(fDefaultWidthX) + Operator(20);
    if (fNominalWidthX != 0) out += EncodeDictInteger(fNominalWidthX) + Operator(21);
    return out;
}

// Fills the per-font streams whose sizes SaveDict needs for planning offsets. The font's
// SaveToStream has to call this before it writes the string INDEX, since glyph names and DICT
// texts get their identifiers here.
void TCFFFontEntry::PrepareForSave() {
    fSaveStreams = std::make_unique<TCFFFontEntrySaveStreams>();
    const TCFFOutlineSource* font = fOutlineSource.get();
    if (!font) Raise("The CFF font has no glyphs to write: no font is attached to it");
    // The names are the font's own; glyph 0 is always .notdef.
    TCFFCharset names(fParent, this);
    for (int g = 0; g < font->GlyphCount(); ++g)
        names.Add(g == 0 ? ".notdef" : font->GlyphName(g));
    // The glyph count is written as a 16-bit number in the charstring INDEX and in the FDSelect,
    // and 65535 is the largest that fits.
    if (font->GlyphCount() > 0xFFFF) Raise("A CFF table holds at most 65535 glyphs");
    names.SaveToStream(fSaveStreams->CharSetStream());
    fFDSelect.SaveToStream(fSaveStreams->fFDSelectStream);
    fCharStrings.SaveToStream(fSaveStreams->CharStringStream());
    fEncoding.SaveToStream(fSaveStreams->EncodingStream());
    fSubr.SaveToStream(fSaveStreams->SubroutineStream());
    // Called for its side effect alone: the offsets are meaningless at this point and the result
    // is dropped. The real call follows once the size of the strings is known.
    SaveDict(0, 0); // registers the strings the top DICT needs
    fPrivateDict.SaveToStream(fSaveStreams->PrivateDictStream());
}

// Takes the block sizes from the prepared streams, or 0 for each when no save is under way. The
// offsets are copied back so that SaveToTable places the blocks where the DICT says they are.
std::string TCFFFontEntry::SaveDict(size_t aAssumedOffset, size_t aStringsAndSubrsSize) {
    size_t charset = fSaveStreams ? size_t(MemorySize(fSaveStreams->CharSetStream())) : 0;
    size_t charstrings = fSaveStreams ? size_t(MemorySize(fSaveStreams->CharStringStream())) : 0;
    size_t priv = fSaveStreams ? size_t(MemorySize(fSaveStreams->PrivateDictStream())) : 0;
    size_t fdselect = fSaveStreams ? size_t(MemorySize(fSaveStreams->fFDSelectStream)) : 0;
    std::string dict =
        fTopDict.Save(aAssumedOffset, aStringsAndSubrsSize, charset, fdselect, charstrings, priv);
    fOffsetCharset = fTopDict.vOffsetCharset;
    fOffsetCharStrings = fTopDict.vOffsetCharStrings;
    fOffsetPrivate = fTopDict.vOffsetPrivate;
    return dict;
}

std::string TCFFTopDICT::Save(size_t aAssumedOffset, size_t aStringsAndSubrsSize, size_t aCharsetSize,
                              size_t aFDSelectSize, size_t aCharStringsSize, size_t aPrivateSize) {
    const TCFFFontEntry& e = *fEntry;
    const bool cid = e.fIsCID;
    // Holds the entries that do not depend on any offset, so it is built once, while the part with
    // the offsets is rebuilt in every round below.
    std::string head;
    // A CID-keyed font's top DICT begins with its ROS.
    if (cid)
        head += EncodeDictInteger(fParent->SetStringBySID(e.fRegistry)) +
                EncodeDictInteger(fParent->SetStringBySID(e.fOrdering)) + EncodeDictInteger(e.fSupplement) +
                Operator(1230);
    // A text that is empty after cleaning gets neither an entry nor a string identifier.
    auto text = [&](const std::string& aValue, int aOp) {
        std::string clean = SanitizePostScriptString(aValue);
        if (!clean.empty()) head += EncodeDictInteger(fParent->SetStringBySID(clean)) + Operator(aOp);
    };
    text(e.fVersion, 0);
    text(e.fCopyright, 1200);
    text(e.fFullFontName, 2);
    text(e.fFamilyName, 3);
    text(e.fWeight, 4);
    // -100 and 50 are the CFF defaults for underline position and thickness, so these entries
    // appear only when they differ.
    if (e.fUnderlinePosition != -100) head += EncodeDictInteger(e.fUnderlinePosition) + Operator(1203);
    if (e.fUnderlineThickness != 50) head += EncodeDictInteger(e.fUnderlineThickness) + Operator(1204);
    if (e.fFontBBox != std::array<double, 4>{}) {
        for (double v : e.fFontBBox)
            head += EncodeDictInteger(int32_t(std::lround(v)));
        head += Operator(5);
    }
    // The matrix read was scaled by the units per em: the table carries the font's own one.
    TCM matrix = e.Matrix2;
    ScaleMatrix(matrix, 1.0 / fParent->fUnitsPerEm, 1.0 / fParent->fUnitsPerEm);
    if (!IsDefaultFontMatrix(matrix)) {
        // Picks the six values out of the 3 by 3 matrix in the order a, b, c, d, tx, ty that the
        // FontMatrix entry requires. An entry of 1/2048 is stored as 0.000488281, which just fits
        // the 11 characters of EncodeDictReal.
        for (double v : {matrix[0], matrix[3], matrix[1], matrix[4], matrix[2], matrix[5]})
            head += EncodeDictReal(v);
        head += Operator(1207);
    }
    if (cid && e.fOutlineSource) head += EncodeDictInteger(e.fOutlineSource->GlyphCount()) + Operator(1234);
    // The offsets' encodings change the DICT's length, which moves the offsets: settle them.
    // The top DICT INDEX's own offset size follows the DICT's length. After the strings and the
    // global subroutines come the charset, the FDSelect, the charstrings, the FDArray and the
    // private DICT.
    vOffsetCharset = vOffsetCharStrings = vOffsetPrivate = vOffsetFDSelect = vOffsetFDArray = 0;
    // Size and offset of the private DICT. The lambda reads vOffsetPrivate anew at each call, so
    // every round encodes the latest estimate.
    auto privateOperands = [&] {
        return EncodeDictInteger(int32_t(aPrivateSize)) + EncodeDictInteger(int32_t(vOffsetPrivate)) +
               Operator(18);
    };
    // Example without CID: start offset 20, strings 60, charset 50, charstrings 1000 and private
    // 10 bytes, empty head. Round one encodes zeros in a 7-byte DICT, a 12-byte INDEX, and gets
    // offsets 92, 142 and 1142. Those need a 10-byte DICT, so round two gets 95, 145 and 1145.
    // Round three finds the same values and stops, with a DICT that already contains them.
    for (int round = 0; round < 8; ++round) {
        std::string tail = EncodeDictInteger(int32_t(vOffsetCharset)) + Operator(15) +
                           EncodeDictInteger(int32_t(vOffsetCharStrings)) + Operator(17);
        if (cid) {
            tail += EncodeDictInteger(int32_t(vOffsetFDArray)) + Operator(1236) +
                    EncodeDictInteger(int32_t(vOffsetFDSelect)) + Operator(1237);
            // In a CID-keyed font the private DICT is reached through the one font DICT in the
            // FDArray, not from the top DICT. Its length also depends on the offset in it, so it
            // is encoded again each round and its size enters the sum below.
            fSavedFDArray = IndexOf({privateOperands()});
        } else {
            tail += privateOperands();
            fSavedFDArray.clear();
        }
        fSaved = head + tail;
        size_t indexSize = IndexOf({fSaved}).size();
        // Each block starts where the one before it ends. This order has to match the calls of
        // place in TCFFFontEntry::SaveToTable; moving a block in one of them alone makes the
        // offsets point to the wrong data.
        uint32_t charset = uint32_t(aAssumedOffset + indexSize + aStringsAndSubrsSize);
        uint32_t fdselect = charset + uint32_t(aCharsetSize);
        uint32_t charstrings = fdselect + uint32_t(aFDSelectSize);
        uint32_t fdarray = charstrings + uint32_t(aCharStringsSize);
        uint32_t priv = fdarray + uint32_t(fSavedFDArray.size());
        if (charset == vOffsetCharset && charstrings == vOffsetCharStrings && priv == vOffsetPrivate &&
            fdselect == vOffsetFDSelect && fdarray == vOffsetFDArray)
            break;
        vOffsetCharset = charset;
        vOffsetFDSelect = fdselect;
        vOffsetCharStrings = charstrings;
        vOffsetFDArray = fdarray;
        vOffsetPrivate = priv;
    }
    return fSaved;
}

// Appends the blocks in ascending order of offset. Needs the streams of PrepareForSave and the
// offsets of the last SaveDict.
void TCFFFontEntry::SaveToTable(std::string& aTable) const {
    auto place = [&](uint32_t aOffset, const std::string& aBytes) {
        if (aBytes.empty()) return;
        // Pads with zeros up to the planned offset and never shortens the table. Data is always
        // appended at the end, so a block placed out of order would not land on its offset.
        aTable.resize(std::max<size_t>(aTable.size(), aOffset), '\0');
        aTable += aBytes;
    };
    place(fOffsetCharset, Bytes(fSaveStreams->CharSetStream()));
    place(fTopDict.vOffsetFDSelect, Bytes(fSaveStreams->fFDSelectStream));
    place(fOffsetCharStrings, Bytes(fSaveStreams->CharStringStream()));
    place(fTopDict.vOffsetFDArray, fTopDict.SavedFDArray());
    place(fOffsetPrivate, Bytes(fSaveStreams->PrivateDictStream()));
}

// Starts from an empty string, so the bytes before the charset offset come out as zeros. The
// font's SaveToStream calls SaveToTable directly instead, with the leading parts already in the
// string.
void TCFFFontEntry::SaveToStream(foundation::TStream& aStream) const {
    std::string table;
    SaveToTable(table);
    aStream.WriteBuffer(table.data(), int64_t(table.size()));
}

TCFFFont::TCFFFont() = default;

TCFFFont::~TCFFFont() = default;

TCFFFont::TCFFFont(TCFFFont&& aSource) noexcept
    : foundation::TObjectEx(aSource), fFonts(std::move(aSource.fFonts)),
      fNonStdStrings(std::move(aSource.fNonStdStrings)), fSubrsGlobal(std::move(aSource.fSubrsGlobal)),
      fUnitsPerEm(aSource.fUnitsPerEm), fSaveStreams(std::move(aSource.fSaveStreams)) {
    // The entries point back to the font that owns them. After the move they belong to this
    // object, and the old pointer would lead to the emptied source.
    for (auto& entry : fFonts)
        entry->SetParent(this);
}

TCFFFont& TCFFFont::operator=(TCFFFont&& aSource) noexcept {
    // Moving a member onto itself would leave its content unspecified, so self-assignment returns
    // first.
    if (this == &aSource) return *this;
    fFonts = std::move(aSource.fFonts);
    fNonStdStrings = std::move(aSource.fNonStdStrings);
    fSubrsGlobal = std::move(aSource.fSubrsGlobal);
    fUnitsPerEm = aSource.fUnitsPerEm;
    fSaveStreams = std::move(aSource.fSaveStreams);
    for (auto& entry : fFonts)
        entry->SetParent(this);
    return *this;
}

// Puts the table together in the order header, name INDEX, top DICT INDEX, string INDEX, global
// subroutine INDEX, then the blocks of the one font. Nothing reaches aStream until the whole table
// has been built, so an exception on the way leaves the stream untouched.
void TCFFFont::SaveToStream(foundation::TStream& aStream) {
    if (fFonts.size() != 1)
        throw foundation::Exception("OpenType fonts with CFF based outlines require exactly one font!");
    TCFFFontEntry& entry = *fFonts[0];
    // Releases the temporary streams on every way out, exceptions included. It is declared after
    // the count check because its destructor uses fFonts[0].
    struct TFreeStreams {
        TCFFFont& Font;
        ~TFreeStreams() {
            Font.fSaveStreams.reset();
            Font.fFonts[0]->fSaveStreams.reset();
        }
    } freeStreams{*this};
    // Version 1.0, a header size of 4 and an offset size of 4. The explicit length is needed
    // because the second byte is zero and would end a plain C string.
    std::string header("\x01\x00\x04\x04", 4);
    std::string names = IndexOf({MakeValidPostScriptName(entry.fFontName)});
    entry.PrepareForSave();
    fSaveStreams = std::make_unique<TCFFFontSaveStreams>();
    fNonStdStrings.SaveToStream(fSaveStreams->fNonStdStringStream);
    fSubrsGlobal.SaveToStream(fSaveStreams->fSubrsGlobalStream);
    std::string stringsAndSubrs =
        Bytes(fSaveStreams->fNonStdStringStream) + Bytes(fSaveStreams->fSubrsGlobalStream);
    size_t topAt = header.size() + names.size();
    // The texts were registered in PrepareForSave, so this second call leaves the string INDEX,
    // already measured above, as it is.
    std::string dict = entry.SaveDict(topAt, stringsAndSubrs.size());
    std::string table = header + names + IndexOf({dict}) + stringsAndSubrs;
    entry.SaveToTable(table);
    aStream.WriteBuffer(table.data(), int64_t(table.size()));
}

void TTableCFF::SaveToStream(TStream& aStream) const {
    // Offsets count from the table's start.
    foundation::TMemoryStream table;
    // Saving registers strings and creates streams inside the font, so the table's content is
    // modified even though this method is const.
    const_cast<TCFFFont&>(fCFFFont).SaveToStream(table);
    aStream.WriteBuffer(table.Memory(), table.Size());
}

} // namespace fontengine
