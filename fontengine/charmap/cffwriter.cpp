// The writing side of the CFF table: number encodings, the charstring encoder and a table of
// exactly one font with its DICTs placed at planned offsets.
#include "fontengine/charmap/cfftabletypes.h"
#include "fontengine/charmap/tablecff.h"
#include "fontengine/geometry/outlinecontours.h"
#include "fontengine/model/base/streamhelpers.h"
#include "fontengine/outlines/outlinecff.h"
#include "foundation/strings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace fontengine {

namespace {

std::string Operator(int aOperator) {
    return aOperator >= 1200 ? std::string{char(12), char(aOperator - 1200)}
                             : std::string(1, char(aOperator));
}

std::string Bytes(const foundation::TMemoryStream& aStream) {
    return std::string(reinterpret_cast<const char*>(aStream.Memory()), size_t(MemorySize(aStream)));
}

std::string IndexOf(const std::vector<std::string>& aItems) {
    TCFFStreamIndex index;
    for (const auto& item : aItems)
        index.AddItem() = item;
    foundation::TMemoryStream stream;
    index.SaveToStream(stream);
    return Bytes(stream);
}

} // namespace

std::string EncodeDictInteger(int32_t v) {
    if (v >= -107 && v <= 107) return std::string(1, char(v + 139));
    if (v >= 108 && v <= 1131) return {char((v - 108) / 256 + 247), char((v - 108) % 256)};
    if (v >= -1131 && v <= -108) return {char((-v - 108) / 256 + 251), char((-v - 108) % 256)};
    if (v < -32768 || v > 32767)
        return {char(29), char(uint32_t(v) >> 24), char(uint32_t(v) >> 16), char(uint32_t(v) >> 8), char(v)};
    return {char(28), char(uint32_t(v) >> 8), char(v)};
}

std::string EncodeCharstringInteger(int32_t v) {
    if (v < -32768 || v > 32767) RaiseFontExceptionFmt("Can't store this value %d", {v});
    return EncodeDictInteger(v);
}

std::string EncodeDictReal(double aValue) {
    // At most 11 characters: the mantissa is shortened, never the exponent.
    char text[32] = "0";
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
            nibbles.push_back(0xC);
            ++p;
        } else if (*p == 'e' || *p == 'E') {
            nibbles.push_back(0xB);
            if (p[1] == '+') ++p;
        }
    }
    std::string out(1, char(30));
    for (size_t i = 0; i + 1 < nibbles.size(); i += 2)
        out += char(nibbles[i] << 4 | nibbles[i + 1]);
    if (nibbles.size() % 2 == 1)
        out += char(nibbles.back() << 4 | 0xF);
    else
        out += char(0xFF);
    return out;
}

// ---- Charstrings -------------------------------------------------------------------------------

namespace {

class TCFFCharStringEncoder {
public:
    TCFFCharStringEncoder(int32_t aAdvanceWidth, int32_t aDefaultWidthX, int32_t aNominalWidthX)
        : fWidth(aAdvanceWidth), fDefault(aDefaultWidthX), fNominal(aNominalWidthX) {}

    void Move(int32_t dx, int32_t dy) {
        if (dx == 0)
            Emit(tt2vmoveto, {dy});
        else if (dy == 0)
            Emit(tt2hmoveto, {dx});
        else
            Emit(tt2rmoveto, {dx, dy});
    }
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
    bool Extends(TType2Operator aOp, size_t aCount) const {
        if (fPending == tt2NoOperator || fPendingCount + aCount > 48) return false;
        if (aOp == fPending && (aOp == tt2rlineto || aOp == tt2rrcurveto)) return true;
        bool even = fPendingCount % 2 == 0;
        if (fPending == tt2hlineto) return (aOp == tt2hlineto && even) || (aOp == tt2vlineto && !even);
        if (fPending == tt2vlineto) return (aOp == tt2vlineto && even) || (aOp == tt2hlineto && !even);
        return false;
    }
    void Flush() {
        if (fPending != tt2NoOperator) fOut += char(ByteOf(fPending));
        fPending = tt2NoOperator;
        fPendingCount = 0;
    }
    void Emit(TType2Operator aOp, const std::vector<int32_t>& aValues) {
        bool stackClearing = aOp == tt2rmoveto || aOp == tt2hmoveto || aOp == tt2vmoveto || aOp == tt2endchar;
        if (!Extends(aOp, aValues.size())) {
            Flush();
            if (aOp != tt2endchar) fPending = aOp;
        }
        if (stackClearing && fNeedWidth) {
            fNeedWidth = false;
            int32_t width = std::clamp(fWidth, -32768, 32767);
            if (width != fDefault) fOut += EncodeCharstringInteger(width - fNominal);
        }
        for (int32_t v : aValues)
            fOut += EncodeCharstringInteger(v);
        if (aOp != tt2endchar) fPendingCount += aValues.size();
    }

    int32_t fWidth, fDefault, fNominal;
    bool fNeedWidth = true;
    TType2Operator fPending = tt2NoOperator;
    size_t fPendingCount = 0;
    std::string fOut;
};

} // namespace

std::string EncodeCharString(const TOutlineContours* aContours, int32_t aAdvanceWidth, int32_t aDefaultWidthX,
                             int32_t aNominalWidthX) {
    TCFFCharStringEncoder encoder(aAdvanceWidth, aDefaultWidthX, aNominalWidthX);
    TOutlineCFF outline;
    if (aContours) outline.Assign(*aContours);
    int32_t px = 0, py = 0;
    for (int c = 0; c < outline.Contours().Count(); ++c) {
        auto contour = outline.Contours().Get(c).Clone();
        contour->StartWithON();
        int n = contour->Count();
        auto at = [&](int i) { return (*contour)[i % n].Coordinate.Rounded(); };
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
        for (int i = 1; i < n;) {
            if ((*contour)[i].OnCurve) {
                step(i, dx, dy);
                encoder.Line(dx, dy);
                ++i;
                continue;
            }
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

// ---- DICTs and the table -----------------------------------------------------------------------

std::string TCFFFontEntry::SavePrivateDict() const {
    std::string out = EncodeDictInteger(-15) + EncodeDictInteger(0) + Operator(6);
    if (fBlueScale != 0.039625) out += EncodeDictReal(fBlueScale) + Operator(1209);
    if (fBlueShift != 7) out += EncodeDictReal(fBlueShift) + Operator(1210);
    if (fBlueFuzz != 1) out += EncodeDictReal(fBlueFuzz) + Operator(1211);
    if (fExpansionFactor != 0.06) out += EncodeDictReal(fExpansionFactor) + Operator(1218);
    if (fDefaultWidthX != 0) out += EncodeDictInteger(fDefaultWidthX) + Operator(20);
    if (fNominalWidthX != 0) out += EncodeDictInteger(fNominalWidthX) + Operator(21);
    return out;
}

void TCFFFontEntry::PrepareForSave(std::string& aCharset, std::string& aCharStrings, std::string& aPrivate) {
    aCharset = std::string(1, '\0');
    std::vector<std::string> charstrings;
    for (size_t g = 0; g < fSaveGlyphs.size(); ++g) {
        const TCFFSaveGlyph& glyph = fSaveGlyphs[g];
        if (g > 0) {
            int sid = fParent->SetStringBySID(glyph.Name);
            aCharset += std::string{char(sid >> 8), char(sid)};
        }
        charstrings.push_back(
            EncodeCharString(glyph.Contours, glyph.AdvanceWidth, fDefaultWidthX, fNominalWidthX));
    }
    aCharStrings = IndexOf(charstrings);
    uint32_t a, b, c;
    SaveDict(0, 0, 0, 0, 0, a, b, c); // registers the strings the top DICT needs
    aPrivate = SavePrivateDict();
}

std::string TCFFFontEntry::SaveDict(size_t aAssumedOffset, size_t aStringsAndSubrsSize, size_t aCharsetSize,
                                    size_t aCharStringsSize, size_t aPrivateSize, uint32_t& aOffsetCharset,
                                    uint32_t& aOffsetCharStrings, uint32_t& aOffsetPrivate) {
    std::string head;
    auto text = [&](const std::string& aValue, int aOp) {
        std::string clean = SanitizePostScriptString(aValue);
        if (!clean.empty()) head += EncodeDictInteger(fParent->SetStringBySID(clean)) + Operator(aOp);
    };
    text(fVersion, 0);
    text(fCopyright, 1200);
    text(fFullFontName, 2);
    text(fFamilyName, 3);
    text(fWeight, 4);
    if (fUnderlinePosition != -100) head += EncodeDictInteger(fUnderlinePosition) + Operator(1203);
    if (fUnderlineThickness != 50) head += EncodeDictInteger(fUnderlineThickness) + Operator(1204);
    if (fFontBBox != std::array<double, 4>{}) {
        for (double v : fFontBBox)
            head += EncodeDictInteger(int32_t(std::lround(v)));
        head += Operator(5);
    }
    // The matrix read was scaled by the units per em: the table carries the font's own one.
    TCM matrix = Matrix2;
    ScaleMatrix(matrix, 1.0 / fParent->fUnitsPerEm, 1.0 / fParent->fUnitsPerEm);
    if (!IsDefaultFontMatrix(matrix)) {
        for (double v : {matrix[0], matrix[3], matrix[1], matrix[4], matrix[2], matrix[5]})
            head += EncodeDictReal(v);
        head += Operator(1207);
    }
    // The offsets' encodings change the DICT's length, which moves the offsets: settle them.
    std::string dict;
    aOffsetCharset = aOffsetCharStrings = aOffsetPrivate = 0;
    for (int round = 0; round < 8; ++round) {
        std::string tail = EncodeDictInteger(int32_t(aOffsetCharset)) + Operator(15) +
                           EncodeDictInteger(int32_t(aOffsetCharStrings)) + Operator(17) +
                           EncodeDictInteger(int32_t(aPrivateSize)) +
                           EncodeDictInteger(int32_t(aOffsetPrivate)) + Operator(18);
        dict = head + tail;
        size_t indexSize = IndexOf({dict}).size();
        uint32_t charset = uint32_t(aAssumedOffset + indexSize + aStringsAndSubrsSize);
        uint32_t charstrings = charset + uint32_t(aCharsetSize);
        uint32_t priv = charstrings + uint32_t(aCharStringsSize);
        if (charset == aOffsetCharset && charstrings == aOffsetCharStrings && priv == aOffsetPrivate) break;
        aOffsetCharset = charset;
        aOffsetCharStrings = charstrings;
        aOffsetPrivate = priv;
    }
    return dict;
}

void TCFFFont::SaveToStream(foundation::TStream& aStream) {
    if (fFonts.size() != 1)
        throw foundation::Exception("OpenType fonts with CFF based outlines require exactly one font!");
    TCFFFontEntry& entry = *fFonts[0];
    std::string header("\x01\x00\x04\x04", 4);
    std::string names = IndexOf({MakeValidPostScriptName(entry.fFontName)});
    std::string charset, charstrings, privateDict;
    entry.PrepareForSave(charset, charstrings, privateDict);
    foundation::TMemoryStream strings, subrs;
    fNonStdStrings.SaveToStream(strings);
    fSubrsGlobal.SaveToStream(subrs);
    std::string stringsAndSubrs = Bytes(strings) + Bytes(subrs);
    size_t topAt = header.size() + names.size();
    uint32_t offCharset = 0, offCharStrings = 0, offPrivate = 0;
    std::string dict = entry.SaveDict(topAt, stringsAndSubrs.size(), charset.size(), charstrings.size(),
                                      privateDict.size(), offCharset, offCharStrings, offPrivate);
    std::string table = header + names + IndexOf({dict}) + stringsAndSubrs;
    table.resize(std::max<size_t>(table.size(), offCharset), '\0');
    table += charset + charstrings + privateDict;
    aStream.WriteBuffer(table.data(), int64_t(table.size()));
}

void TTableCFF::SaveToStream(TStream& aStream) const {
    const_cast<TCFFFont&>(fCFFFont).SaveToStream(aStream);
}

} // namespace fontengine
