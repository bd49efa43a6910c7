// A glyph's records in the model's own streams (the project record, its colour layers and SVG
// document, its expressions) and its production name. The readers take outside bytes: every
// field is checked against the bytes there, and the record is applied only once all of it has
// been read.
#include "fontengine/model/featuresetlink.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/model/glyphnamedata.h"
#include "fontengine/outlines/streamchecks.h"

#include "foundation/strings.h"

#include <cstdio>

namespace fontengine {

using foundation::TStream;
namespace sc = streamcheck;

namespace {

// The limit of 0x7FFF units makes 65534 bytes, the most an even byte count can reach in 16 bits;
// one unit more would be 65536 and would not fit. The check comes before the write, so a name that
// is too long leaves no partial string behind.
void WriteNameBE(TStream& aStream, std::u16string_view aText) {
    // The length field counts bytes in 16 bits.
    if (aText.size() > 0x7FFF) RaiseFontException("A glyph name or note is too long for the stream");
    WriteUTF16BEStringWithLength(aStream, aText);
}

// Walks past an instance record's anchor part without taking it into the font. The record states
// where the part starts but not where it ends, and a reader that takes the layer only must still
// leave the stream after the record. Sets: a cursive flag, a class name unless cursive, the mark
// flag and the anchors (a presence byte, then the two coordinates of a present one).
void SkipInstanceAnchors(TStream& aStream) {
    // Checks before it moves: setting a position alone would not show that the bytes are there.
    auto skip = [&](int64_t aBytes) {
        sc::Need(aStream, aBytes);
        aStream.SetPosition(aStream.Position() + aBytes);
    };
    const int32_t sets = sc::Int32(aStream);
    if (sets < 0) RaiseFontExceptionFmt("A glyph with %d anchor sets", {sets});
    // A set takes at least six bytes: the cursive flag, the mark flag and the anchor count. A
    // count the remaining bytes cannot hold is refused here, before the loop runs on it.
    sc::Need(aStream, sets, 1 + 1 + 4);
    for (int32_t i = 0; i < sets; ++i) {
        if (!sc::Boolean(aStream)) {
            const int32_t units = sc::Int32(aStream);
            // The length counts UTF-16 units of two bytes each. The widening comes before the
            // multiplication, since 0x40000000 units would already overflow 32 bits when doubled.
            // A length of zero or less has no text after it.
            if (units > 0) skip(int64_t(units) * 2);
        }
        skip(1);
        const int32_t anchors = sc::Int32(aStream);
        if (anchors < 0) RaiseFontExceptionFmt("An anchor set with %d anchors", {anchors});
        sc::Need(aStream, anchors, 1);
        for (int32_t a = 0; a < anchors; ++a)
            if (sc::Boolean(aStream)) skip(8);
    }
}

// A colour layer as the project record states it: plain numbers, not yet tested against the font's
// glyphs or palette, so that reading needs no change to the glyph.
struct TColorLayerRead {
    int32_t Glyph;
    int32_t PaletteEntry;
};

std::vector<TColorLayerRead> ReadColorByIndex(TStream& aStream) {
    const int32_t count = sc::Int32(aStream);
    if (count < 0) RaiseFontExceptionFmt("%d colour layers", {count});
    // Each layer is two 32-bit integers, so this one check covers every ReadInteger in the loop.
    sc::Need(aStream, count, 8);
    std::vector<TColorLayerRead> layers;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t glyph = ReadInteger(aStream);
        layers.push_back({glyph, ReadInteger(aStream)});
    }
    return layers;
}

std::vector<std::pair<std::string, int32_t>> ReadColorByName(TStream& aStream) {
    const int count = sc::UInt16BE(aStream);
    // Six bytes is the smallest layer: a two-byte length with no name after it, and a four-byte
    // palette entry. Longer names are checked as they are read.
    sc::Need(aStream, count, 6);
    std::vector<std::pair<std::string, int32_t>> layers;
    for (int i = 0; i < count; ++i) {
        std::string name = foundation::Utf16ToUtf8(sc::UTF16BEStringWithLength(aStream));
        // The entry is written as unsigned bits; the cast brings a negative index back, so
        // 0xFFFFFFFF is read as -1.
        layers.emplace_back(std::move(name), int32_t(sc::UInt32BE(aStream)));
    }
    return layers;
}

std::string ReadSVG(TStream& aStream) {
    const uint32_t size = sc::UInt32BE(aStream);
    return sc::Bytes(aStream, size);
}

// The digit count is a minimum: shorter values are padded with zeros and longer ones are not cut.
// With four digits, 0x41 gives 0041 and 0x1F600 gives 1F600.
std::string Hex(int32_t aCode, int aDigits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", aDigits, unsigned(aCode));
    return text;
}

// Covers the private area of the basic plane. Such a code point says nothing about the character,
// so the naming code below does not build a name from it.
bool IsPrivateUse(int32_t aCode) {
    return aCode >= 0xE000 && aCode <= 0xF8FF;
}

// The list's name for the code point, or u and at least four hexadecimal digits; empty for a
// code point that is not valid or private.
std::string CodepointName(int32_t aCode) {
    if (!IsValidCodepoint(aCode) || IsPrivateUse(aCode)) return {};
    std::string name = ListGlyphNameForCodepoint(aCode);
    return name.empty() ? "u" + Hex(aCode, 4) : name;
}

} // namespace

// No count is written, so readers must take exactly six strings, in the order LSB, RSB, AW, TSB,
// BSB, AH that LoadGlyphDataFromStream gives them.
void TGlyphContainer::SaveExpressionsToStream(TStream& aStream) const {
    for (const std::string& e : fExpressions)
        WriteUnicodeString(aStream, foundation::Utf8ToUtf16(e));
}

void TGlyphContainer::LoadExpressionsFromStream(TStream& aStream) {
    // All six strings are read into locals first. If the fourth one raises, the glyph keeps all
    // its present expressions.
    std::array<std::string, 6> read;
    for (std::string& e : read)
        e = foundation::Utf16ToUtf8(sc::UnicodeString(aStream));
    for (int i = 0; i < 6; ++i)
        StoreExpression(i, read[size_t(i)]);
}

void TGlyphContainer::SaveColorDataToStream(TStream& aStream) const {
    WriteInteger(aStream, ColorLayers().Count());
    for (int i = 0; i < ColorLayers().Count(); ++i) {
        const TColorGlyph& layer = ColorLayers().Items(i);
        // A layer without a glyph is still written, as -1, so that the number of records agrees
        // with the count in front of them.
        WriteInteger(aStream, layer.Glyph() ? layer.Glyph()->GlyphIndex() : -1);
        WriteInteger(aStream, layer.PaletteEntryIndex());
    }
}

// The stored indexes are looked up in this font, so the glyphs and palette entries they refer to
// must exist by now. A layer is dropped if either of its two numbers is not valid; the others keep
// their order.
void TGlyphContainer::LoadColorDataFromStream(TStream& aStream) {
    const std::vector<TColorLayerRead> layers = ReadColorByIndex(aStream);
    // The collection may be null, so it is tested before clearing; ColorGlyphs() is called only
    // once there is a layer to add.
    if (fColorGlyphs) fColorGlyphs->Clear();
    for (const TColorLayerRead& layer : layers)
        if (fFontContainer->ValidGlyphId(layer.Glyph) && fFontContainer->ValidPaletteId(layer.PaletteEntry))
            ColorGlyphs().Add(&fFontContainer->Glyph(layer.Glyph), layer.PaletteEntry);
}

// The layout that refers to glyphs by name, big-endian with a 16-bit count. The count is tested
// before the first write, because a larger one would be cut to its low 16 bits and no longer match
// the records.
void TGlyphContainer::SaveColorDataToStreamCB(TStream& aStream) const {
    if (ColorLayers().Count() > 0xFFFF) RaiseFontException("Too many colour layers for the stream");
    WriteUInt16BE(aStream, uint32_t(ColorLayers().Count()));
    for (int i = 0; i < ColorLayers().Count(); ++i) {
        const TColorGlyph& layer = ColorLayers().Items(i);
        WriteNameBE(aStream, foundation::Utf8ToUtf16(layer.Glyph() ? layer.Glyph()->Name() : std::string()));
        WriteUInt32BE(aStream, uint32_t(layer.PaletteEntryIndex()));
    }
}

void TGlyphContainer::LoadColorDataFromStreamCB(TStream& aStream) {
    const auto layers = ReadColorByName(aStream);
    if (fColorGlyphs) fColorGlyphs->Clear();
    for (const auto& [name, entry] : layers) {
        TGlyphContainer* glyph = nullptr;
        // Differs from the index layout: a name the font does not have drops the layer, but a
        // palette entry it does not have keeps the layer and uses entry 0.
        if (fFontContainer->GlyphByName(name, glyph) && glyph)
            ColorGlyphs().Add(glyph, fFontContainer->ValidPaletteId(entry) ? entry : 0);
    }
}

// The size comes first as 32 bits, so an empty document is just four zero bytes and a reader knows
// where the document ends.
void TGlyphContainer::ColorSVGDocumentToStreamEx(TStream& aStream) const {
    const std::string bytes = ColorSVGDocument.AsBytes();
    WriteUInt32BE(aStream, uint32_t(bytes.size()));
    aStream.WriteBytes(bytes);
}

void TGlyphContainer::ColorSVGDocumentFromStreamEx(TStream& aStream) {
    const uint32_t size = sc::UInt32BE(aStream);
    ColorSVGDocumentFromStream(aStream, size);
}

// Writes the default master's simple outline only. Without a default master, or when its outline
// is not a simple one, a contour count of zero is written, so the section can still be read.
void TGlyphContainer::SaveGlyphContoursToStream(TStream& aStream) const {
    const TGlyphLayerMaster* layer = fLayers.DefaultMaster();
    const TOutlineSimple* simple = layer ? layer->GetOutlineSimple() : nullptr;
    if (!simple) {
        WriteUInt16BE(aStream, 0);
        return;
    }
    if (simple->ContourCount() > 0xFFFF) RaiseFontException("Too many contours for the stream");
    WriteUInt16BE(aStream, uint32_t(simple->ContourCount()));
    for (int i = 0; i < simple->ContourCount(); ++i)
        simple->Contour(i).SaveToStream(aStream);
}

// The record opens with three 32-bit slots: its size, the offset of the layers and the offset of
// the colour section. They are written as zeros and filled in at the end, so the stream must allow
// seeking back. Offsets count from the start of the record: with a start at 1000 and layers at
// 1300, the slot holds 300. The order and width of the fields must stay in step with
// LoadGlyphFromStreamInk14.
void TGlyphContainer::SaveGlyphToStreamInk14(TStream& aStream) const {
    const int64_t start = aStream.Position();
    for (int i = 0; i < 3; ++i)
        WriteInteger(aStream, 0);
    WriteInt64(aStream, DateTimeToLongDateTime(LastChange));
    WriteNameBE(aStream, foundation::Utf8ToUtf16(fName));
    WriteNameBE(aStream, GlyphNote);
    fTagObject.SaveToStream(aStream);
    WriteWord(aStream, uint16_t(fOTType));
    WriteWord(aStream, uint16_t(fLigaCompCount));
    WriteWord(aStream, uint16_t(fExportOptions.Bits()));
    WriteBoolean(aStream, fAutoAttach);
    SaveExpressionsToStream(aStream);
    const int64_t layersAt = aStream.Position();
    fLayers.SaveToStreamInk14(aStream);
    const int64_t colorAt = aStream.Position();
    SaveColorDataToStream(aStream);
    ColorSVGDocumentToStreamEx(aStream);
    const int64_t end = aStream.Position();
    aStream.SetPosition(start);
    WriteInteger(aStream, int32_t(end - start));
    WriteInteger(aStream, int32_t(layersAt - start));
    WriteInteger(aStream, int32_t(colorAt - start));
    // Writing the header left the position just after it; without this, the next record would
    // overwrite this one's body.
    aStream.SetPosition(end);
}

// Reads the header, then the fixed fields, the colour section and last the layers. The fields are
// held in locals until the layers have loaded, so a failure on the way does not leave the glyph
// with half of them replaced. The version decides the layout: expressions exist above 5, and
// colour layers go by index above 7 and by name up to 7.
void TGlyphContainer::LoadGlyphFromStreamInk14(TStream& aStream, int aVersion) {
    const int64_t start = aStream.Position();
    const int32_t size = sc::Int32(aStream);
    const int32_t layersAt = sc::Int32(aStream);
    const int32_t colorAt = sc::Int32(aStream);
    // The record, and both sections, lie inside the stream.
    if (size < 12 || start + size > aStream.Size() || layersAt < 12 || layersAt > size || colorAt < 12 ||
        colorAt > size)
        RaiseFontException("A glyph record's offsets point outside the record");
    // Signed seconds from the start of 1904. That day is number 1462 counted from 1899-12-30, so 0
    // becomes 1462.0 and -126316800, which is 1462 times 86400, becomes 0.
    const int64_t lastChange = sc::Int64(aStream);
    const std::string name = foundation::Utf16ToUtf8(sc::UTF16BEStringWithLength(aStream));
    const std::u16string note = sc::UTF16BEStringWithLength(aStream);
    // One check for thirteen bytes: six for the tag, three words and one boolean.
    sc::Need(aStream, 6 + 2 + 2 + 2 + 1);
    TTagObject tag(&fFontContainer->Tags());
    tag.LoadFromStream(aStream);
    const uint16_t type = ReadWord(aStream);
    const uint16_t components = ReadWord(aStream);
    const uint16_t exportOptions = ReadWord(aStream);
    const bool autoAttach = ReadBoolean(aStream);
    std::array<std::string, 6> expressions;
    if (aVersion > 5)
        for (std::string& e : expressions)
            e = foundation::Utf16ToUtf8(sc::UnicodeString(aStream));

    // The colour section first, so that the layers, which go in place as they finish, come last.
    sc::SeekTo(aStream, start + colorAt);
    std::vector<TColorLayerRead> byIndex;
    std::vector<std::pair<std::string, int32_t>> byName;
    if (aVersion > 7)
        byIndex = ReadColorByIndex(aStream);
    else
        byName = ReadColorByName(aStream);
    const std::string svg = ReadSVG(aStream);

    sc::SeekTo(aStream, start + layersAt);
    fLayers.LoadGlyphFromStreamInk14(aStream, aVersion);

    // All 64 bits of the seconds: the table helper reads the low 32 only, which would turn a date
    // before 1904 (a glyph never changed has 0, 1899-12-30) into one after 2040.
    LastChange = 1462.0 + double(lastChange) / 86400.0;
    fName = name;
    GlyphNote = note;
    fTagObject.Assign(tag);
    // A number above the last known type falls back to gotAuto and is not cast to a value outside
    // the enumeration.
    SetOTType(type <= gotAuto ? TGlyphOpenTypeType(type) : gotAuto);
    SetLigaCompCount(components);
    SetExportOptions(TGlyphExportOptions::FromBits(exportOptions));
    SetAutoAttach(autoAttach);
    // An older record says nothing about expressions, so the glyph's present ones are left alone
    // and not emptied.
    if (aVersion > 5) {
        for (int i = 0; i < 6; ++i)
            StoreExpression(i, expressions[size_t(i)]);
    }
    if (fColorGlyphs) fColorGlyphs->Clear();
    // Only one of the two lists can hold anything, depending on the version, so at most one of
    // these loops adds layers.
    for (const TColorLayerRead& layer : byIndex)
        if (fFontContainer->ValidGlyphId(layer.Glyph) && fFontContainer->ValidPaletteId(layer.PaletteEntry))
            ColorGlyphs().Add(&fFontContainer->Glyph(layer.Glyph), layer.PaletteEntry);
    for (const auto& [glyphName, entry] : byName) {
        TGlyphContainer* glyph = nullptr;
        if (fFontContainer->GlyphByName(glyphName, glyph) && glyph)
            ColorGlyphs().Add(glyph, fFontContainer->ValidPaletteId(entry) ? entry : 0);
    }
    ColorSVGDocument.Clear();
    if (!svg.empty()) ColorSVGDocument.WriteBytes(svg);
    // Writing leaves the position at the end of the document; it goes back to the start for
    // whoever reads it next.
    ColorSVGDocument.SetPosition(0);
    // The layers were read last but lie before the colour section, so the position is now inside
    // the record. The stored size takes it to the next one.
    aStream.SetPosition(start + size);
}

// ---- Glyph-data block -------------------------------------------------------------------------------

void TGlyphContainer::SaveGlyphDataToStream(TStream& aStream) const {
    // The header has nine 32-bit slots, 36 bytes: slot 0 takes the total size and slots 1 to 8 the
    // offsets of the sections. As in the project record, zeros hold the place until the sizes are
    // known.
    const int64_t start = aStream.Position();
    for (int i = 0; i < 9; ++i)
        WriteInteger(aStream, 0);
    std::array<int32_t, 9> header{};
    // Notes where a section starts, counted from the start of the block. It must be called just
    // before the section is written; the first call gives 36, the size of the header.
    auto mark = [&](int aSlot) { header[size_t(aSlot)] = int32_t(aStream.Position() - start); };
    mark(1);
    WriteUnicodeString(aStream, foundation::Utf8ToUtf16(fName));
    mark(2);
    WriteUnicodeString(aStream, GlyphNote);
    fTagObject.SaveToStream(aStream);
    WriteWord(aStream, uint16_t(fExportOptions.Bits()));
    mark(3);
    // The type is a single byte here but a word in the project record; the two layouts cannot
    // share a reader for it.
    WriteByte(aStream, uint8_t(fOTType));
    WriteWord(aStream, uint16_t(fLigaCompCount));
    mark(4);
    WriteBoolean(aStream, fAutoAttach);
    mark(5);
    SaveExpressionsToStream(aStream);
    mark(6);
    WriteInteger(aStream, int32_t(fCodepoints.size()));
    for (int32_t code : fCodepoints)
        WriteInteger(aStream, code);
    mark(7);
    // Layers go by name here, so they can be found in a font that numbers its glyphs differently.
    SaveColorDataToStreamCB(aStream);
    mark(8);
    ColorSVGDocumentToStreamEx(aStream);
    const int64_t end = aStream.Position();
    header[0] = int32_t(end - start);
    aStream.SetPosition(start);
    for (int32_t value : header)
        WriteInteger(aStream, value);
    aStream.SetPosition(end);
}

// Reads and checks the whole block whatever the flags say, then applies only the parts the flags
// ask for. A damaged section therefore raises even when its part was not wanted, and leaves the
// glyph as it was.
void TGlyphContainer::LoadGlyphDataFromStream(TStream& aStream, TGlyphPropertyFlags aGlyphPropertyFlags,
                                              TMetricsPropertyFlags /*aMetricsPropertyFlags*/,
                                              TCharacterPropertyFlag aCharacterPropertyFlag) {
    const auto has = [&](TGlyphPropertyFlag aFlag) {
        return (aGlyphPropertyFlags & GlyphPropertyBit(aFlag)) != 0;
    };
    const int64_t start = aStream.Position();
    std::array<int32_t, 9> header{};
    for (int32_t& value : header)
        value = sc::Int32(aStream);
    if (header[0] < 36 || start + header[0] > aStream.Size())
        RaiseFontException("A glyph-data block claims more than the stream holds");
    // An offset below 36 would point into the header itself, and one above slot 0 past the block.
    // The sections need not be in order, since each one is sought on its own.
    for (int i = 1; i < 9; ++i)
        if (header[size_t(i)] < 36 || header[size_t(i)] > header[0])
            RaiseFontException("A glyph-data block's offsets point outside the block");
    auto section = [&](int aSlot) { sc::SeekTo(aStream, start + header[size_t(aSlot)]); };
    // Every section is read before anything is applied.
    section(1);
    const std::string name = foundation::Utf16ToUtf8(sc::UnicodeString(aStream));
    section(2);
    const std::u16string note = sc::UnicodeString(aStream);
    // Six bytes for the tag and two for the export options.
    sc::Need(aStream, 8);
    TTagObject tag(nullptr);
    tag.LoadFromStream(aStream);
    const uint16_t exportOptions = ReadWord(aStream);
    section(3);
    const uint8_t type = sc::Byte(aStream);
    const uint16_t components = sc::Word(aStream);
    section(4);
    const bool autoAttach = sc::Boolean(aStream);
    section(5);
    std::array<std::string, 6> expressions;
    for (std::string& e : expressions)
        e = foundation::Utf16ToUtf8(sc::UnicodeString(aStream));
    section(6);
    const int32_t count = sc::Int32(aStream);
    if (count < 0) RaiseFontExceptionFmt("%d code points", {count});
    sc::Need(aStream, count, 4);
    TIntegerList codes;
    for (int32_t i = 0; i < count; ++i)
        codes.push_back(ReadInteger(aStream));
    section(7);
    const auto colors = ReadColorByName(aStream);
    // No seek to slot 8: the document is written directly after the last colour layer, where the
    // stream now stands.
    const std::string svg = ReadSVG(aStream);

    // Another glyph of this font may already have the name, so it goes through
    // ForceUniqueGlyphName first.
    if (has(gpfName)) SetName(fFontContainer->ForceUniqueGlyphName(*this, name));
    if (has(gpNoteTagExport)) {
        GlyphNote = note;
        // An index means something only in the tag list it was made for. Such a tag is therefore
        // carried over by its colour, and ForceColor supplies the index for this font's list;
        // other tags are copied as they are.
        if (tag.TagType() == ttIndex)
            fTagObject.SetTagIndex(fFontContainer->Tags().ForceColor(tag.TagColor()));
        else
            fTagObject.Assign(tag);
        SetExportOptions(TGlyphExportOptions::FromBits(exportOptions));
    }
    if (has(gpType)) {
        SetOTType(type <= gotAuto ? TGlyphOpenTypeType(type) : gotAuto);
        SetLigaCompCount(components);
    }
    if (has(gpAllLayers)) SetAutoAttach(autoAttach);
    if (has(gpExpressions)) {
        SetExpressionLSB(expressions[0]);
        SetExpressionRSB(expressions[1]);
        SetExpressionAW(expressions[2]);
        SetExpressionTSB(expressions[3]);
        SetExpressionBSB(expressions[4]);
        SetExpressionAH(expressions[5]);
    }
    // Code points move between glyphs inside an update, as the character map requires.
    struct TUpdate {
        // The destructor ends the update on every way out, also when adding a character raises.
        // The object lives to the end of the function, so the colour changes below fall inside the
        // same update.
        explicit TUpdate(TFontContainer& aFont) : Font(aFont) { Font.BeginUpdate(); }
        ~TUpdate() { Font.EndUpdate(); }
        TFontContainer& Font;
    } update(*fFontContainer);
    // Say the block holds 0x41 and 0x42, another glyph has 0x41 and this one has 0x61. cpfKeep
    // adds only 0x42 and leaves 0x41 where it is. cpfAdd takes both, and this glyph keeps 0x61.
    // cpfOverrule takes both and removes 0x61. Any other value leaves the character map alone.
    switch (aCharacterPropertyFlag) {
    case cpfKeep:
        for (int32_t code : codes) {
            if (!fFontContainer->CharacterByCodepoint(code)) fFontContainer->AddCharacter(code, fGlyphIndex);
        }
        break;
    case cpfOverrule:
        fFontContainer->DeleteCharactersByCodepoint(codes);
        // This runs for an empty list of code points too, so overruling with an unmapped glyph's
        // block removes this glyph's own mappings.
        fFontContainer->DeleteByGlyph(*this);
        for (int32_t code : codes)
            fFontContainer->AddCharacter(code, fGlyphIndex);
        break;
    case cpfAdd:
        fFontContainer->DeleteCharactersByCodepoint(codes);
        for (int32_t code : codes)
            fFontContainer->AddCharacter(code, fGlyphIndex);
        break;
    default:
        break;
    }
    if (has(gpOutlineColor)) {
        if (fColorGlyphs) fColorGlyphs->Clear();
        for (const auto& [glyphName, entry] : colors) {
            TGlyphContainer* glyph = nullptr;
            if (fFontContainer->GlyphByName(glyphName, glyph) && glyph)
                ColorGlyphs().Add(glyph, fFontContainer->ValidPaletteId(entry) ? entry : 0);
        }
        ColorSVGDocument.Clear();
        if (!svg.empty()) ColorSVGDocument.WriteBytes(svg);
        ColorSVGDocument.SetPosition(0);
        // Reported once, after both the layers and the document are in place, so that listeners do
        // not see one without the other.
        DoStateChange({gsPropertyChanged}, {});
    }
    aStream.SetPosition(start + header[0]);
}

// Two offsets, then the layer, then the anchors. The layer offset is 8, the size of the header,
// and is final at once; the anchor offset is filled in after the layer is written. No total size
// is stored, which is why the loader has to work out where the record ends.
void TGlyphContainer::SaveInstanceToUniversalStream(TStream& aStream, const TBaseLayer* aBaseLayer) {
    const int64_t start = aStream.Position();
    WriteInteger(aStream, 8);
    WriteInteger(aStream, 0);
    const std::unique_ptr<TLayerInstance> instance = fLayers.InstanceNeededEx(aBaseLayer);
    if (instance->Layer()) instance->Layer()->SaveToUniversalStream(aStream);
    const int64_t anchorsAt = aStream.Position();
    TOpenTypeFeatureSet* featureSet = fFontContainer->FeatureSet();
    // The function in the link may be unset. Without it, or without a feature set, a count of zero
    // keeps the anchor part readable, and SkipInstanceAnchors passes over just those four bytes.
    if (featureSet && FeatureSetLink().SaveAnchorsToUniversalStreamInstance)
        FeatureSetLink().SaveAnchorsToUniversalStreamInstance(*featureSet, aStream, *this, aBaseLayer);
    else
        WriteInteger(aStream, 0); // no anchor sets
    const int64_t end = aStream.Position();
    aStream.SetPosition(start + 4);
    WriteInteger(aStream, int32_t(anchorsAt - start));
    aStream.SetPosition(end);
}

// Goes over the layer twice: once into a scratch layer to test it and find its end, then, after
// the anchors, into the real one. The stream must therefore allow seeking back.
void TGlyphContainer::LoadInstanceFromUniversalStream(TStream& aStream, TFontMaster* aBaseLayer,
                                                      bool aSameFont, double aScale,
                                                      TGlyphPropertyFlags aGlyphPropertyFlags,
                                                      TMetricsPropertyFlags aMetricsPropertyFlags) {
    const int64_t start = aStream.Position();
    const int32_t layerAt = sc::Int32(aStream);
    const int32_t anchorsAt = sc::Int32(aStream);
    if (layerAt < 8 || start + layerAt > aStream.Size() || anchorsAt < layerAt ||
        start + anchorsAt > aStream.Size())
        RaiseFontException("A glyph instance's offsets point outside the stream");
    // The block is tried on a scratch layer first, so that a bad one changes no layer.
    sc::SeekTo(aStream, start + layerAt);
    {
        TGlyphLayerMaster scratch(nullptr);
        scratch.CreateOutlineEmpty();
        scratch.LoadFromUniversalStream(aStream, aSameFont, aScale, aGlyphPropertyFlags,
                                        aMetricsPropertyFlags);
    }
    const int64_t layerEnd = aStream.Position();
    // The anchor reader changes nothing when it raises, and the layer has been read once already:
    // the anchors go first, so that a bad anchor block leaves the layer too as it was.
    sc::SeekTo(aStream, start + anchorsAt);
    TOpenTypeFeatureSet* featureSet = fFontContainer->FeatureSet();
    // Without the anchor flag, a feature set or the linked function, the part is still walked
    // through, because its end is needed for the final position.
    if ((aGlyphPropertyFlags & GlyphPropertyBit(gpAnchors)) && featureSet &&
        FeatureSetLink().LoadAnchorsFromUniversalStreamInstance) {
        FeatureSetLink().LoadAnchorsFromUniversalStreamInstance(*featureSet, aStream, *this, aBaseLayer);
        DoStateChange({gsAnchorChanged}, {});
    } else {
        SkipInstanceAnchors(aStream);
    }
    const int64_t anchorsEnd = aStream.Position();
    // The master is asked for only after both parts have been read, so a record that fails earlier
    // does not get as far as this call.
    TGlyphLayerMaster& layer = fLayers.ForceMaster(aBaseLayer);
    if (!layer.Outline()) layer.CreateOutlineEmpty();
    sc::SeekTo(aStream, start + layerAt);
    layer.LoadFromUniversalStream(aStream, aSameFont, aScale, aGlyphPropertyFlags, aMetricsPropertyFlags);
    // The last read ended at the layer, which comes before the anchors. With the layer ending at
    // 500 and the anchors at 540, the stream is left at 540, behind the whole record.
    aStream.SetPosition(std::max({aStream.Position(), layerEnd, anchorsEnd}));
}

// Tries one source after another until a name comes out: the code point of a mapped glyph, the
// components in an unmapped glyph's name, the members of a composite, and last the glyph's own
// name made valid.
std::string TGlyphContainer::ReleaseName() {
    // Composites name themselves after their members: a chain of them (or a cycle a hostile font
    // builds) ends in the glyph's own name.
    static thread_local int depth = 0;
    if (depth >= 32) return MakeValidGlyphName(fName);
    // Counts nested calls on this thread. The destructor takes the count down on each return and
    // on an exception; a missed one would bring later calls nearer to the limit for good.
    struct TDepth {
        TDepth() { ++depth; }
        ~TDepth() { --depth; }
    } guard;
    std::string result;
    if (IsMapped()) result = CodepointName(PreferredCodePoint());
    // A mapped glyph with a private code point also has no result yet, but its name is not taken
    // apart; it goes straight on to the composite members.
    if (result.empty() && !IsMapped()) {
        TComplexGlyphName complex(fName);
        if (complex.ComponentCount() == 1) {
            result = CodepointName(GlyphNameToCodepoint(complex.LigatureWithoutSuffix(0)));
        } else if (complex.ComponentCount() > 1) {
            // inUni says that the last part was a uni group, which the next four digits may simply
            // extend. If the list has f and no short name for the others, f, U+0915, U+0937 and
            // U+1F600 give f, then _uni0915, then 0937, then _u1F600: f_uni09150937_u1F600.
            bool inUni = false;
            for (int i = 0; i < complex.ComponentCount() && (i == 0 || !result.empty()); ++i) {
                int32_t code = GlyphNameToCodepoint(complex.LigatureWithoutSuffix(i));
                if (!IsValidCodepoint(code)) code = GlyphNameToCodepoint(complex.Component(i));
                if (!IsValidCodepoint(code) || IsPrivateUse(code)) {
                    // One component without a usable code point discards the whole attempt; a name
                    // for only some of the components would stand for a different text.
                    result.clear();
                    break;
                }
                const std::string listed = ListGlyphNameForCodepoint(code);
                // Only listed names of up to five characters are used in a ligature; longer ones
                // give way to the hexadecimal form.
                if (!listed.empty() && listed.size() < 6) {
                    result += (result.empty() ? "" : "_") + listed;
                    inUni = false;
                } else if (code > 0xFFFF) {
                    result += (result.empty() ? "u" : "_u") + Hex(code, 4);
                    inUni = false;
                } else {
                    if (!inUni) result += result.empty() ? "uni" : "_uni";
                    result += Hex(code, 4);
                    inUni = true;
                }
            }
        }
        if (!result.empty())
            result = TComplexGlyphName::ToGlyphName(result, complex.Script(), complex.Suffixes());
    }
    if (result.empty()) {
        // The composite name: its members' code points, or their own release names.
        if (const TOutlineComposite* composite =
                fLayers.DefaultMaster() ? fLayers.DefaultMaster()->GetOutlineComposite() : nullptr) {
            const TCompositeGlyph& members = composite->Members();
            // Two forms are built side by side: joined, such as u0041_u0301, and uni, such as
            // uni00410301. The second is possible only while every member used has a code point of
            // four digits.
            std::string joined, uni = "uni";
            bool uniPossible = members.Count() > 1;
            for (int i = 0; i < members.Count(); ++i) {
                const int32_t index = members.Get(i).GlyphIndexOrg;
                // Passes over members that are not in the font, and over the glyph itself, which
                // would otherwise ask for its own name again.
                if (!fFontContainer->ValidGlyphId(index) || index == fGlyphIndex) continue;
                TGlyphContainer& member = fFontContainer->Glyph(index);
                const int32_t code = member.PreferredCodePoint();
                std::string part;
                if (!IsValidCodepoint(code) || IsPrivateUse(code)) {
                    // Recurses into the member, which is what the depth limit is for. The suffix
                    // is removed because a dot in the middle of the joined name would turn the
                    // rest of it into a suffix.
                    part = TComplexGlyphName(member.ReleaseName()).GlyphNameWithoutSuffix();
                    uniPossible = false;
                } else {
                    part = "u" + Hex(code, 4);
                    if (code > 0xFFFF)
                        uniPossible = false;
                    else
                        uni += Hex(code, 4);
                }
                joined += (joined.empty() ? "" : "_") + part;
            }
            // Two members give 11 characters in both forms, and the tie goes to uni; three give 17
            // against 15. If skipped members leave just one, u0041 is shorter than uni0041 and
            // joined wins. If none is left, joined is empty and the bare prefix is not taken.
            result = uniPossible && joined.size() >= uni.size() ? uni : joined;
            // A composite of one member would otherwise get a name made from that member alone: a
            // lone member at U+0041 gives u0041.alt.
            if (members.Count() == 1 && !result.empty()) result += ".alt";
        }
    }
    if (result.empty()) result = MakeValidGlyphName(fName);
    return result;
}

} // namespace fontengine
