/*
 * Reads a CFF table into fonts, DICT values, charstrings, subroutines and glyph names, and writes
 * INDEX structures back. TCFFFont::LoadFromTable reads the leading INDEXes in their fixed order,
 * then hands the first Top DICT to a TCFFFontEntry. The DICT walk collects operands on a
 * TOperandStack and stores values and offsets, and the entry follows most of those offsets in a
 * second step. Strings must be loaded before a DICT is walked, because operators look up names by
 * string identifier. Charstrings must come before the charset and FDSelect, which are read by
 * glyph count.
 */
#include "fontengine/charmap/cfftabletypes.h"

#include "fontengine/base/streamhelpers.h"
#include "fontengine/charmap/cffstandardstrings.h"
#include "fontengine/charmap/codepages.h"
#include "foundation/strings.h"
#include "platform/codepage.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace fontengine {

namespace {

[[noreturn]] void RaisePlain(const std::string& aMessage) {
    throw foundation::Exception(aMessage);
}

// A value of aSize bytes (1 to 4) at the reader's position; raises when the data ends first.
uint32_t ReadOrRaise(foundation::TByteReader& aReader, int aSize) {
    uint32_t v = 0;
    bool ok = false;
    if (aSize == 1) {
        uint8_t b = 0;
        ok = aReader.ReadU8(b);
        v = b;
    } else if (aSize == 2) {
        uint16_t w = 0;
        ok = aReader.ReadU16(w);
        v = w;
    } else if (aSize == 3) {
        ok = aReader.ReadU24(v);
    } else {
        ok = aReader.ReadU32(v);
    }
    if (!ok) RaiseFontException("Invalid CFF data, read past the end of the table");
    return v;
}

// Covers the reader's whole memory, whatever its position. The view owns nothing, so the table
// must outlive it.
std::string_view BytesOf(const foundation::TByteReader& aReader) {
    return {reinterpret_cast<const char*>(aReader.Memory()), aReader.Size()};
}

// The reader placed at aOffset of the table; raises for an offset beyond it.
foundation::TByteReader ReaderAt(const foundation::TByteReader& aTable, size_t aOffset) {
    // A new reader over the same memory, so the position of aTable does not move.
    foundation::TByteReader r(aTable.Memory(), aTable.Size());
    if (!r.Seek(aOffset)) RaiseFontException("Invalid CFF data, read past the end of the table");
    return r;
}

int32_t RoundEven(double aValue) {
    double r = std::nearbyint(aValue);
    // Written as a negation so that NaN, which fails both comparisons, also gives 0. Ties go to
    // the even neighbour under the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return 0;
    return int32_t(r);
}

// Builds text that from_chars can parse, which is why 0xC adds both the exponent sign and a minus.
// 0xD and 0xF add nothing.
void AddNibble(std::string& aText, int aNibble) {
    if (aNibble <= 9)
        aText += char('0' + aNibble);
    else if (aNibble == 0xA)
        aText += '.';
    else if (aNibble == 0xB)
        aText += 'E';
    else if (aNibble == 0xC)
        aText += "E-";
    else if (aNibble == 0xE)
        aText += '-';
}

double ReadReal(foundation::TByteReader& aReader) {
    std::string text;
    for (;;) {
        // Each byte holds two characters, the high nibble first, and a low nibble of F ends the
        // number: E2 A2 5F gives "-2.25".
        uint8_t b = uint8_t(ReadOrRaise(aReader, 1));
        AddNibble(text, b >> 4);
        if ((b & 0xF) == 0xF) break;
        AddNibble(text, b & 0xF);
    }
    double value = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Text that is not one complete finite number counts as 0 and does not raise. The check on p
    // rejects text with a valid start and a bad rest, such as "1.2.3".
    if (ec != std::errc() || p != text.data() + text.size() || !std::isfinite(value)) return 0;
    return value;
}

// The highest byte goes first: 0x1234 in two bytes is 12 34. Bytes above aSize are dropped, so the
// caller must choose a size that holds its largest offset.
void WriteOffset(foundation::TStream& aStream, uint32_t aValue, int aSize) {
    for (int i = aSize - 1; i >= 0; --i)
        WriteByte(aStream, (aValue >> (8 * i)) & 0xFF);
}

// Reads a DICT number whose first byte is aFirst.
double ReadDictNumber(foundation::TByteReader& aReader, uint8_t aFirst) {
    // The short forms match those of charstrings: 139 is 0, 247 0 is 108 and 251 0 is -108. Here
    // 29 adds a 32-bit integer. IsOperand lets only 30 through to ReadReal.
    if (aFirst >= 32 && aFirst <= 246) return aFirst - 139;
    if (aFirst >= 247 && aFirst <= 250) return (aFirst - 247) * 256 + int(ReadOrRaise(aReader, 1)) + 108;
    if (aFirst >= 251 && aFirst <= 254) return -(aFirst - 251) * 256 - int(ReadOrRaise(aReader, 1)) - 108;
    if (aFirst == 28) return int16_t(ReadOrRaise(aReader, 2));
    if (aFirst == 29) return int32_t(ReadOrRaise(aReader, 4));
    return ReadReal(aReader);
}

// 31 and 255 are left out, so WalkDict passes them on as operators.
bool IsOperand(uint8_t b) {
    return b == 28 || b == 29 || b == 30 || (b >= 32 && b <= 254);
}

// Walks a DICT: operands onto the stack, then aApply(operator) for each operator, where a
// two-byte operator is 1200 + its second byte. aApply answers false to end the walk.
template <class F> void WalkDict(std::string_view aDict, TOperandStack& aStack, bool aPrivate, F&& aApply) {
    foundation::TByteReader r(aDict);
    aStack.Clear();
    while (r.Remaining() > 0) {
        uint8_t b = uint8_t(ReadOrRaise(r, 1));
        if (IsOperand(b)) {
            // A Private DICT with too many operands ends the walk quietly and keeps what was read
            // so far. In a Top DICT, Push raises instead.
            if (aPrivate && aStack.Count() == TOperandStack::kMaxOperands) return;
            aStack.Push(ReadDictNumber(r, b));
            continue;
        }
        int op = b;
        // The offset keeps two-byte operators apart from one-byte ones, which stay below 256: 12 7
        // becomes 1207, while 7 stays 7.
        if (b == 12) op = 1200 + int(ReadOrRaise(r, 1));
        if (!aApply(op)) return;
        // Operands that the operator did not take are dropped, so they cannot pass for operands of
        // the next one.
        aStack.Clear();
    }
}

const int kTopOperators[] = {0,    1,    1200, 2,    3,    4,    1201, 1202, 1203, 1204, 1205, 1206,
                             1207, 13,   5,    1208, 14,   15,   16,   17,   18,   1220, 1221, 1222,
                             1223, 1230, 1231, 1232, 1233, 1234, 1235, 1236, 1237, 1238};
const char* const kTopNames[] = {"Version (0)",
                                 "Notice (1)",
                                 "Copyright (12.0)",
                                 "FullName (2)",
                                 "FamilyName (3)",
                                 "Weight (4)",
                                 "IsFixedPitch (12.1)",
                                 "ItalicAngle (12.2)",
                                 "UnderlinePosition (12.3)",
                                 "UnderlineThickness (12.3)",
                                 "PaintType (12.5)",
                                 "CharstringType (12.6)",
                                 "FontMatrix (12.7)",
                                 "UniqueID (13)",
                                 "FontBBox (5)",
                                 "StrokeWidth (12.8)",
                                 "XUID (14)",
                                 "Charset (15)",
                                 "Encoding (16)",
                                 "CharStrings (17)",
                                 "Private (18)",
                                 "SyntheticBase (12.20)",
                                 "PostScript (12.21)",
                                 "BaseFontName (12.22)",
                                 "BaseFontBlend (12.23)",
                                 "ROS (12.30)",
                                 "CIDFontVersion (12.31)",
                                 "CIDFontRevision (12.32)",
                                 "CIDFontType (12.33)",
                                 "CIDCount (12.34)",
                                 "UIDBase (12.35)",
                                 "FDArray (12.36)",
                                 "FDSelect (12.37)",
                                 "FontName (12.38)",
                                 "ETC",
                                 "NoOperator",
                                 "Unknown"};
// Parallel to kPrivateNames in the same way: position 4 is operator 1209, "BlueScale (12.9)".
const int kPrivateOperators[] = {6,    7,    8,    9,    1209, 1210, 1211, 10, 11, 1212,
                                 1213, 1214, 1215, 1217, 1218, 1219, 19,   20, 21};
const char* const kPrivateNames[] = {
    "BlueValues (6)",   "OtherBlues (7)",        "FamilyBlues (8)",         "FamilyOtherBlue (9)",
    "BlueScale (12.9)", "BlueShift (12.10)",     "BlueFuzz (12.11)",        "StdHW (10)",
    "StdVW (11)",       "StemSnapH (12.12)",     "StemSnapV (12.13)",       "ForceBold (12.14)",
    "12_15 (12.15)",    "LanguageGroup (12.17)", "ExpansionFactor (12.18)", "InitialRandomSeed (12.19)",
    "Subrs (19)",       "DefaultWidthX (20)",    "NominalWidthX (21)",      "NoOperator",
    "Unknown"};

bool Known(const int* aList, size_t aCount, int aOp) {
    return std::find(aList, aList + aCount, aOp) != aList + aCount;
}

} // namespace

std::string TopDictOperatorName(int aOperator) {
    if (aOperator < 0 || size_t(aOperator) >= std::size(kTopNames))
        return foundation::Format("Out of bounds %d", {aOperator});
    return kTopNames[aOperator];
}

std::string PrivateDictOperatorName(int aOperator) {
    if (aOperator < 0 || size_t(aOperator) >= std::size(kPrivateNames))
        return foundation::Format("Out of bounds %d", {aOperator});
    return kPrivateNames[aOperator];
}

// ---- Operand stack -----------------------------------------------------------------------------

void TOperandStack::Push(double aValue) {
    // The live values are the fCount items from fStart on. Shift moves fStart up, so the values
    // can reach the end of the array while there is room in front. They are then moved back to the
    // beginning, and only fCount decides whether the stack is full.
    if (fCount >= kMaxOperands) RaiseFontException("Stack overflow");
    if (fStart + fCount >= kMaxOperands) {
        // The target lies before the source, so a forward copy is correct even where the two
        // overlap.
        std::copy(fItems.begin() + fStart, fItems.begin() + fStart + fCount, fItems.begin());
        fStart = 0;
    }
    fItems[size_t(fStart + fCount++)] = aValue;
}

double TOperandStack::Pop() {
    if (fCount == 0) RaiseFontException("Stack underflow");
    return fItems[size_t(fStart + --fCount)];
}

// Takes the oldest value, where Pop takes the newest. Drawing operators and DICT operators read
// their operands this way, in the order in which they were written.
double TOperandStack::Shift() {
    if (fCount == 0) RaiseFontException("Stack underflow");
    --fCount;
    double v = fItems[size_t(fStart++)];
    // An empty stack starts again at the front, which saves Push from moving values.
    if (fCount == 0) fStart = 0;
    return v;
}

// Reports leftovers but does not remove them. Strict callers get an exception, the others a debug
// message.
void TOperandStack::CheckEmpty(bool aStrict) const {
    if (fCount == 0) return;
    if (aStrict) RaiseFontExceptionFmt("Expected empty stack but still %d items left", {fCount});
    DebugMessageFmt("Expected empty stack but still %d items left", {fCount});
}

// ---- INDEX -------------------------------------------------------------------------------------

void TAbstractCFFIndex::LoadFromReader(foundation::TByteReader& aReader) {
    Clear();
    uint32_t count = ReadOrRaise(aReader, 2);
    // An empty INDEX consists of its count alone. The reader already stands behind it, ready for
    // whatever follows.
    if (count == 0) return;
    int offSize = int(ReadOrRaise(aReader, 1));
    if (offSize < 1 || offSize > 4) offSize = 4;
    // Tested before the offsets are allocated and read. There is one offset more than there are
    // items, since the last one marks the end of the data.
    if (!aReader.CanRead(size_t(count + 1) * size_t(offSize)))
        RaiseFontException("Invalid CFF INDEX: offsets pass the table's end");
    // Offsets count from 1, so base is the byte before the data. With two items, one-byte offsets
    // and the reader at 10, base is 10 + 3 - 1 = 12, and offset 1 is byte 13, the first behind the
    // offsets.
    size_t base = aReader.Position() + size_t(count + 1) * size_t(offSize) - 1;
    std::vector<uint32_t> offsets(count + 1);
    for (auto& o : offsets)
        o = ReadOrRaise(aReader, offSize);
    // Lengths must not be negative and items must lie inside the table.
    if (offsets[0] < 1) RaiseFontException("Invalid CFF INDEX: an item starts before the data");
    // Together with the tests of the first and the last offset, rising offsets prove that each
    // item lies inside the table, so the items need no test of their own.
    for (uint32_t i = 0; i < count; ++i)
        if (offsets[i + 1] < offsets[i])
            RaiseFontException("Invalid CFF INDEX: an item has a negative length");
    if (base + offsets[count] > aReader.Size())
        RaiseFontException("Invalid CFF INDEX: items pass the table's end");
    std::string_view table = BytesOf(aReader);
    for (uint32_t i = 0; i < count; ++i)
        LoadItem(i, table.substr(base + offsets[i], offsets[i + 1] - offsets[i]), aReader);
    // Leaves the reader behind the last item, because the next INDEX may follow directly.
    // LoadFromTable returns this position.
    aReader.Seek(base + offsets[count]);
}

size_t TAbstractCFFIndex::LoadFromTable(std::string_view aTable, size_t aOffset) {
    foundation::TByteReader r = ReaderAt(foundation::TByteReader(aTable), aOffset);
    LoadFromReader(r);
    return r.Position();
}

// Copies the bytes, so the item does not depend on the table's memory.
void TCFFStreamIndex::LoadItem(size_t /*aIndex*/, std::string_view aBytes, const foundation::TByteReader&) {
    fItems.emplace_back(aBytes);
}

void TCFFStreamIndex::SaveItem(size_t aIndex, foundation::TStream& aStream) const {
    const std::string& item = fItems[aIndex];
    aStream.WriteBuffer(item.data(), int64_t(item.size()));
}

// Each item is a Font DICT. The whole table is passed along with it, because the offset of its
// Private DICT counts from the start of the table. The last argument stops the entry after the
// DICT.
void TCFFFDArray::LoadItem(size_t /*aIndex*/, std::string_view aBytes,
                           const foundation::TByteReader& aTable) {
    auto entry = std::make_unique<TCFFFontEntry>(fParent);
    entry->fIsCID = true;
    entry->LoadFromReader(aTable, aBytes, true);
    fEntries.push_back(std::move(entry));
}

void TCFFFDArray::SaveItem(size_t, foundation::TStream&) const {
    Raise("Not supported!");
}

const std::string& TCFFStreamIndex::GetItem(size_t aIndex) const {
    // Raises for a missing item, unlike TCFFStringIndex::GetString, which answers with an empty
    // string.
    if (aIndex >= fItems.size())
        throw EArgumentOutOfRangeException(
            foundation::Format("List index out of bounds (%d)", {int64_t(aIndex)}));
    return fItems[aIndex];
}

void TAbstractCFFIndex::SaveToStream(foundation::TStream& aStream) const {
    size_t n = Count();
    WriteUInt16BE(aStream, uint32_t(n));
    // An empty INDEX is written as its count alone, the form LoadFromReader expects.
    if (n == 0) return;
    uint64_t total = 0;
    for (size_t i = 0; i < n; ++i)
        total += ItemSize(i);
    // The largest offset written is total + 1. With at least one item, each test leaves room for
    // it, sometimes more than needed: three items of 252 bytes in all give 255 and one byte, while
    // 253 bytes give 256 and two bytes, though offset 254 would fit in one.
    int offSize = total + n < 256 ? 1 : total + 2 * n <= 65535 ? 2 : total + 3 * n <= 16777215 ? 3 : 4;
    WriteByte(aStream, uint32_t(offSize));
    uint32_t offset = 1;
    WriteOffset(aStream, offset, offSize);
    for (size_t i = 0; i < n; ++i) {
        // ItemSize must give exactly the number of bytes that SaveItem writes, or all later
        // offsets point to the wrong place.
        offset += uint32_t(ItemSize(i));
        WriteOffset(aStream, offset, offSize);
    }
    for (size_t i = 0; i < n; ++i)
        SaveItem(i, aStream);
}

void TCFFSubroutines::CalculateBias(int aCharstringType) {
    size_t n = Count();
    // The bias is added to the operand of a call, so that short negative numbers are of use too:
    // with 500 subroutines it is 107, and the one-byte operands -107 to 107 reach subroutines 0 to
    // 214. Charstring type 1 uses plain numbers. It has to be set again when the count changes.
    fBias = aCharstringType == 1 ? 0 : n < 1240 ? 107 : n < 33900 ? 1131 : 32768;
}

void TCFFStringIndex::LoadItem(size_t /*aIndex*/, std::string_view aBytes, const foundation::TByteReader&) {
    // Strings are in the system ANSI code page.
    std::u16string units;
    for (char c : aBytes) {
        // The cast to uint8_t matters where char is signed: byte E9 would otherwise arrive as a
        // negative code. A byte for which the lookup gives 0 or less is kept as the character of
        // the same number.
        int32_t u = AnsiCodeToUnicode(uint8_t(c));
        units.push_back(char16_t(u > 0 ? u : uint8_t(c)));
    }
    fStrings.push_back(foundation::Utf16ToUtf8(units));
}

// Equal strings share one entry. The result is a position in this INDEX, not a string identifier;
// SetStringBySID adds the number of standard strings to it.
int TCFFStringIndex::AddUnique(const std::string& aString) {
    for (size_t i = 0; i < fStrings.size(); ++i)
        if (fStrings[i] == aString) return int(i);
    fStrings.push_back(aString);
    return int(fStrings.size()) - 1;
}

std::string TCFFStringIndex::GetString(int aIndex) const {
    return aIndex >= 0 && size_t(aIndex) < fStrings.size() ? fStrings[size_t(aIndex)] : std::string();
}

std::string TCFFStringIndex::AnsiBytes(size_t aIndex) const {
    // Characters outside the ANSI code page cannot be written as one byte: they become "?",
    // and offsets count the bytes written.
    std::string bytes;
    for (char16_t u : foundation::Utf8ToUtf16(fStrings.at(aIndex))) {
        // ASCII is passed through without a lookup. Results of 0 or less, or above 255, do not fit
        // one byte and end up as the question mark below.
        int32_t code = u < 0x80 ? int32_t(u) : UnicodeToCodePageChar(u, platform::kSystemCodePage);
        bytes.push_back(code > 0 && code < 256 ? char(code) : '?');
    }
    return bytes;
}

void TCFFStringIndex::SaveItem(size_t aIndex, foundation::TStream& aStream) const {
    std::string bytes = AnsiBytes(aIndex);
    aStream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
}

// ---- Charset and FDSelect ----------------------------------------------------------------------

std::string TCFFCharset::GetGlyphName(int aIndex) const {
    return aIndex >= 0 && aIndex < Count() ? fGlyphNames[size_t(aIndex)] : std::string();
}

void TCFFCharset::SetGlyphName(int aIndex, const std::string& aName) {
    if (aIndex < 0) return;
    // Names may be set in any order: a gap up to aIndex is filled with empty names. A negative
    // index is ignored.
    if (size_t(aIndex) >= fGlyphNames.size()) fGlyphNames.resize(size_t(aIndex) + 1);
    fGlyphNames[size_t(aIndex)] = aName;
}

int TCFFFDSelect::GetItem(int aIndex) const {
    // A glyph without an entry belongs to Font DICT 0, the value LoadFDSelect also starts from.
    return aIndex >= 0 && size_t(aIndex) < fEntries.size() ? fEntries[size_t(aIndex)] : 0;
}

// ---- Font entry --------------------------------------------------------------------------------

TCFFFontEntry::TCFFFontEntry(TCFFFont* aParent)
    : TCFFObject(aParent, this), fTopDict(aParent, this), fPrivateDict(aParent, this),
      fCharSet(aParent, this), fCharStrings(aParent, this), fEncoding(aParent, this), fSubr(aParent, this),
      fFDSelect(aParent, this), fFDArray(aParent, this) {
    // A font without a FontMatrix operator keeps the identity, and the charstring interpreter then
    // leaves its points unchanged.
    InitIdentityMatrix(Matrix2);
}

TCFFFontEntry::~TCFFFontEntry() = default;

void TCFFFontEntry::SetParent(TCFFFont* aParent) {
    // Each part keeps its own parent pointer, so all of them must change together. The calls go
    // through TCFFObject pointers and rely on SetParent not being virtual: with "this" in the
    // list, a virtual call would recurse without end.
    for (TCFFObject* part :
         std::initializer_list<TCFFObject*>{this, &fTopDict, &fPrivateDict, &fCharSet, &fCharStrings,
                                            &fEncoding, &fSubr, &fFDSelect, &fFDArray})
        part->SetParent(aParent);
    // The loop reaches only the base version for the array. This call runs the array's own
    // SetParent, which also passes the parent on to its entries.
    fFDArray.SetParent(aParent);
}

void TCFFFDArray::SetParent(TCFFFont* aParent) {
    TCFFObject::SetParent(aParent);
    for (auto& entry : fEntries)
        entry->SetParent(aParent);
}

void TCFFTopDICT::LoadFromReader(const foundation::TByteReader& aTable, std::string_view aDict) {
    TCFFFontEntry& e = *fEntry;
    TOperandStack stack;
    // Charset, CharStrings, FDArray and FDSelect offsets are only stored here, for
    // TCFFFontEntry::LoadFromReader to follow; the Private DICT is read at once. An operator with
    // too few operands raises through Shift.
    WalkDict(aDict, stack, false, [&](int op) {
        switch (op) {
        case 0:
            e.fVersion = fParent->GetStringBySID(RoundEven(stack.Shift()));
            break;
        case 1203:
            e.fUnderlinePosition = RoundEven(stack.Shift());
            break;
        case 1204:
            e.fUnderlineThickness = RoundEven(stack.Shift());
            break;
        case 1206:
            e.fCharStringType = RoundEven(stack.Shift());
            break;
        case 1207: {
            double m[6];
            for (double& v : m)
                v = stack.Shift();
            // The six values are stored by column in the font and by row here, so 0.001 0 0 0.001
            // 0 0 puts its scale factors on the diagonal. Scaled by 1000 units per em they become
            // 1. The parent's units per em must therefore be set before the table is loaded.
            e.Matrix2 = {m[0], m[2], m[4], m[1], m[3], m[5], 0, 0, 1};
            ScaleMatrix(e.Matrix2, fParent->fUnitsPerEm, fParent->fUnitsPerEm);
            RoundMatrix(e.Matrix2);
            break;
        }
        case 15:
            // A negative offset becomes 0, which the loader does not follow.
            fOffsetCharSet = uint32_t(std::max(0, RoundEven(stack.Shift())));
            break;
        case 17:
            fOffsetCharStrings = uint32_t(std::max(0, RoundEven(stack.Shift())));
            break;
        case 18: {
            // The size comes before the offset. A size of 0 means that there is no Private DICT to
            // read.
            int32_t size = RoundEven(stack.Shift());
            int32_t offset = RoundEven(stack.Shift());
            if (size != 0) {
                // The signs are tested first, because a negative value cast to size_t would become
                // huge and spoil the sum.
                if (size < 0 || offset < 0 || size_t(offset) + size_t(size) > aTable.Size())
                    RaisePlain("Substream offset is out of range");
                e.fPrivateDict.LoadFromReader(aTable, size_t(offset), size_t(size));
            }
            break;
        }
        case 1230:
            // This operator marks the font as CID. It has to come before FDArray and FDSelect in
            // the DICT, since those raise while the mark is not set.
            e.fIsCID = true;
            e.fRegistry = fParent->GetStringBySID(RoundEven(stack.Shift()));
            e.fOrdering = fParent->GetStringBySID(RoundEven(stack.Shift()));
            e.fSupplement = RoundEven(stack.Shift());
            break;
        case 1236:
        case 1237:
            if (!e.fIsCID)
                RaisePlain("CFF font not marked containing CID data, yet an FDSelect operator exists");
            (op == 1236 ? fOffsetFDArray : fOffsetFDSelect) = uint32_t(std::max(0, RoundEven(stack.Shift())));
            break;
        // Known operators without a case of their own, such as Notice, end here and their operands
        // are dropped. An unknown two-byte operator raises.
        default:
            if (op >= 1200 && !Known(kTopOperators, std::size(kTopOperators), op))
                RaiseFontExceptionFmt("Wrong DICT bytes %d %d", {12, op - 1200});
            // Bytes that are no operator are skipped without ending the operand run.
            if (op < 1200 && !Known(kTopOperators, std::size(kTopOperators), op)) return true;
            break;
        }
        return true;
    });
}

void TCFFFontEntry::LoadFromReader(const foundation::TByteReader& aTable, std::string_view aDict,
                                   bool aFontDict) {
    fTopDict.LoadFromReader(aTable, aDict);
    // A Font DICT is read for its own private data only: what it points to beyond that is
    // never followed, so a hostile FDArray cannot recurse.
    if (aFontDict) return;
    // CFF states the number of glyphs only as the count of the CharStrings INDEX, so this comes
    // before FDSelect and the charset.
    if (fTopDict.fOffsetCharStrings > 0) {
        foundation::TByteReader r = ReaderAt(aTable, fTopDict.fOffsetCharStrings);
        fCharStrings.LoadFromReader(r);
    }
    if (fTopDict.fOffsetFDArray > 0) {
        foundation::TByteReader r = ReaderAt(aTable, fTopDict.fOffsetFDArray);
        fFDArray.LoadFromReader(r);
    }
    if (fTopDict.fOffsetFDSelect > 0) LoadFDSelect(aTable);
    // The values 0 to 2 name predefined charsets and are not offsets, so there is nothing to read
    // for them.
    if (fTopDict.fOffsetCharSet > 2) LoadCharset(aTable);
}

void TCFFPrivateDICT::LoadFromReader(const foundation::TByteReader& aTable, size_t aOffset, size_t aSize) {
    TCFFFontEntry& e = *fEntry;
    fStartOfPrivateDict = aOffset;
    foundation::TByteReader dict;
    if (!aTable.SubWindow(aOffset, aSize, dict)) RaisePlain("Substream offset is out of range");
    TOperandStack stack;
    WalkDict(BytesOf(dict), stack, true, [&](int op) {
        switch (op) {
        case 1209:
            e.fBlueScale = stack.Shift();
            break;
        case 1214:
            e.fForceBold = stack.Shift() != 0;
            break;
        case 1215:
            // This operator is only logged, while one that is missing from kPrivateOperators
            // raises.
            DebugMessageFmt("Invalid DICT bytes %d %d", {12, 15});
            break;
        case 19: {
            int32_t offset = RoundEven(stack.Shift());
            // The Subrs offset counts from the start of the Private DICT, not of the table: a
            // Private DICT at 2000 with an operand of 80 puts the subroutines at 2080.
            if (offset < 0 || aOffset + size_t(offset) >= aTable.Size())
                RaisePlain("Substream offset is out of range");
            foundation::TByteReader r = ReaderAt(aTable, aOffset + size_t(offset));
            e.fSubr.LoadFromReader(r);
            e.fSubr.CalculateBias(e.fCharStringType);
            break;
        }
        case 20:
            e.fDefaultWidthX = RoundEven(stack.Shift());
            break;
        case 21:
            e.fNominalWidthX = RoundEven(stack.Shift());
            break;
        default:
            // Operators that are known but not used pass, and WalkDict drops their operands.
            if (Known(kPrivateOperators, std::size(kPrivateOperators), op)) break;
            if (op >= 1200) RaiseFontExceptionFmt("Wrong DICT bytes %d %d", {12, op - 1200});
            RaiseFontExceptionFmt("Wrong DICT byte %d", {op});
        }
        return true;
    });
}

void TCFFFontEntry::LoadCharset(const foundation::TByteReader& aTable) {
    int glyphs = int(GetGlyphCount());
    fCharSet.Clear();
    if (glyphs == 0) return;
    // Glyph 0 is not in the data, so its name is added by hand and the loops below start with
    // glyph 1.
    fCharSet.Add(".notdef");
    foundation::TByteReader r = ReaderAt(aTable, fTopDict.fOffsetCharSet);
    uint8_t format = uint8_t(ReadOrRaise(r, 1));
    auto name = [&](uint32_t aValue) {
        // In a CID font the charset holds character identifiers, which have no strings: 17 becomes
        // "cid17". In other fonts the same number is a string identifier.
        return fIsCID ? "cid" + std::to_string(aValue) : fParent->GetStringBySID(int(aValue));
    };
    if (format == 0) {
        // Data that ends early does not raise in any of these formats: the glyphs left over get no
        // name.
        for (int g = 1; g < glyphs && r.CanRead(2); ++g)
            fCharSet.Add(name(ReadOrRaise(r, 2)));
    } else if (format == 1 || format == 2) {
        // A range is its first value and the number of values that follow: 100 and 3 name four
        // glyphs, 100 to 103. Formats 1 and 2 differ only in the width of that number, one byte or
        // two.
        while (fCharSet.Count() < glyphs && r.CanRead(format == 1 ? 3 : 4)) {
            uint32_t first = ReadOrRaise(r, 2);
            uint32_t left = ReadOrRaise(r, format == 1 ? 1 : 2);
            // A range never names more glyphs than the font has.
            for (uint32_t k = 0; k <= left && fCharSet.Count() < glyphs; ++k)
                fCharSet.Add(name(first + k));
        }
    }
}

void TCFFFontEntry::LoadFDSelect(const foundation::TByteReader& aTable) {
    size_t glyphs = GetGlyphCount();
    foundation::TByteReader r = ReaderAt(aTable, fTopDict.fOffsetFDSelect);
    uint8_t format = uint8_t(ReadOrRaise(r, 1));
    // Glyphs that no range covers stay with Font DICT 0.
    fFDSelect.fEntries.assign(glyphs, 0);
    if (format == 0) {
        for (size_t g = 0; g < glyphs; ++g)
            fFDSelect.fEntries[g] = uint8_t(ReadOrRaise(r, 1));
    } else if (format == 3) {
        uint32_t ranges = ReadOrRaise(r, 2);
        // Each range ends where the next one starts, so only the first start is read outside the
        // loop. Starting at 0, the pair 1 and 50 gives glyphs 0 to 49 Font DICT 1, and the next
        // range begins at 50.
        uint32_t first = ReadOrRaise(r, 2);
        for (uint32_t i = 0; i < ranges; ++i) {
            uint8_t fd = uint8_t(ReadOrRaise(r, 1));
            uint32_t next = ReadOrRaise(r, 2);
            // The second test keeps a range that runs past the last glyph from writing beyond the
            // entries.
            for (uint32_t g = first; g < next && g < glyphs; ++g)
                fFDSelect.fEntries[g] = fd;
            first = next;
        }
    } else {
        RaisePlain("Unsupported FDSelect format!");
    }
}

const TCFFSubroutines& TCFFFontEntry::LocalSubroutinesOf(size_t aGlyph) const {
    // A CID font has local subroutines for each Font DICT, chosen by the glyph's FDSelect entry.
    // Other fonts have a single set. The result refers to the entry's own data and lasts only as
    // long as that does.
    if (!fIsCID) return fSubr;
    size_t fd = size_t(fFDSelect.GetItem(int(aGlyph)));
    if (fd >= fFDArray.Count())
        RaiseFontExceptionFmt("Invalid CFF data, glyph %d names Font DICT %d",
                              {int64_t(aGlyph), int64_t(fd)});
    return fFDArray.GetItem(fd).fSubr;
}

// ---- Font set ----------------------------------------------------------------------------------

void TCFFFont::Clear() {
    fFonts.clear();
    fNonStdStrings.Clear();
    fSubrsGlobal.Clear();
}

void TCFFFont::LoadFromTable(std::string_view aTable) {
    Clear();
    foundation::TByteReader table(aTable);
    uint8_t major = 0, minor = 0, hdrSize = 0, offSize = 0;
    if (!table.ReadU8(major) || !table.ReadU8(minor) || !table.ReadU8(hdrSize) || !table.ReadU8(offSize))
        RaisePlain("Invalid CFF header");
    if (major > 1 || hdrSize < 4 || offSize > 4) RaisePlain("Invalid CFF header");
    // Starts at the size the header gives for itself, so a header longer than four bytes is
    // skipped correctly.
    foundation::TByteReader r = ReaderAt(table, hdrSize);
    TCFFStringIndex names;
    // These four INDEXes follow one another without offsets. Each load leaves the reader at the
    // start of the next, so none may be left out or moved.
    names.LoadFromReader(r);
    TCFFTopDictIndex topDicts;
    topDicts.LoadFromReader(r);
    fNonStdStrings.LoadFromReader(r);
    fSubrsGlobal.LoadFromReader(r);
    if (names.Count() != topDicts.Count())
        RaisePlain("Invalid CFF data, name index count does not match top dictionary count");
    if (names.Count() == 0) return;
    auto entry = std::make_unique<TCFFFontEntry>(this);
    entry->fFontName = names.GetString(0);
    // The unique_ptr is moved into fFonts on the next line, so the entry is reached through this
    // pointer afterwards. Only the first font of the set is loaded.
    TCFFFontEntry* first = entry.get();
    fFonts.push_back(std::move(entry));
    first->LoadFromReader(table, topDicts.GetItem(0), false);
    // The bias depends on the charstring type, which is known only once the Top DICT has been
    // read.
    fSubrsGlobal.CalculateBias(first->fCharStringType);
}

std::string TCFFFont::GetStringBySID(int aSID) const {
    if (aSID < 0) return {};
    if (size_t(aSID) < kCFFStandardStringCount) return kCFFStandardStrings[size_t(aSID)];
    // Font strings are numbered on from the standard ones: identifier 391 is item 0 of
    // fNonStdStrings. An identifier beyond both gives an empty string.
    return fNonStdStrings.GetString(aSID - int(kCFFStandardStringCount));
}

int TCFFFont::SetStringBySID(const std::string& aString) {
    // Returns the identifier of the string and adds it to the font when it is new. Standard
    // strings are tried first, so they are never stored a second time.
    for (size_t i = 0; i < kCFFStandardStringCount; ++i)
        if (aString == kCFFStandardStrings[i]) return int(i);
    int sid = int(kCFFStandardStringCount) + fNonStdStrings.AddUnique(aString);
    // A string identifier has 16 bits: more strings would wrap onto others.
    if (sid > 0xFFFF) RaiseFontException("Too many strings for a CFF table (more than 65535)");
    return sid;
}

} // namespace fontengine
