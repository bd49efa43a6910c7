/*
 * Finds and draws the coloured glyphs of one font face held in memory. Reading the face locates
 * its tables and settles on one kind of colour data, bitmaps or coloured layers, and drawing a
 * glyph run then follows that kind glyph by glyph. Offsets and counts come from the font itself,
 * so table values pass through readers that check the range, and larger blocks are checked before
 * use. Decoded bitmaps are kept for one pixel size at a time. A glyph without colour data falls
 * back to its ordinary shape in the pen's colour.
 */
#include "app/fontlist/colourglyphs.h"

#include "platform/sfnt.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace app {

namespace {

// Larger strikes or images than this are not decoded: no colour font needs them, and a damaged
// header must not make the reader allocate for them.
constexpr int kLargestImage = 2048;
// Drawn images are scaled to at most this many pixels a side.
constexpr double kLargestDrawn = 4096;

using platform::SfntTag;

// Gives a null image for anything that cannot be decoded or is too large. The premultiplied format
// is the one QPainter blends quickly.
QImage Decode(const QByteArray& aBytes) {
    QBuffer buffer;
    buffer.setData(aBytes);
    if (!buffer.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&buffer);
    // The size is taken from the image header before any pixels are decoded, so an oversized
    // picture is refused without memory for it. It is checked again after reading, when the real
    // size is known.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kLargestImage || size.height() > kLargestImage) return {};
    QImage image = reader.read();
    if (image.isNull() || image.width() > kLargestImage || image.height() > kLargestImage) return {};
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

// The length is compared with what remains after the offset, since adding the two could wrap
// around. In a table of 100 bytes, offset 90 with length 20 fails because 10 remain. The offset
// has to be tested first, or the subtraction could wrap.
bool TColourGlyphs::Has(const TTable& aTable, uint64_t aOffset, uint64_t aLength) const {
    return aOffset <= aTable.Length && aLength <= aTable.Length - aOffset;
}

// This is a view into fFace and not a copy, so it is valid as long as the face bytes are.
foundation::TByteReader TColourGlyphs::Window(const TTable& aTable) const {
    // Tables are cut to the face when the directory is read.
    return {fFace.constData() + aTable.Offset, aTable.Length};
}

// A value past its table's end reads as 0, which every caller takes as "nothing there".
uint8_t TColourGlyphs::U8(const TTable& aTable, uint64_t aOffset) const {
    // The comparison matters where size_t has 32 bits: a larger offset would be shortened by the
    // cast and read some other place in the table.
    return aOffset <= SIZE_MAX ? Window(aTable).U8At(size_t(aOffset)) : 0;
}

uint16_t TColourGlyphs::U16(const TTable& aTable, uint64_t aOffset) const {
    return aOffset <= SIZE_MAX ? Window(aTable).U16At(size_t(aOffset)) : 0;
}

uint32_t TColourGlyphs::U32(const TTable& aTable, uint64_t aOffset) const {
    return aOffset <= SIZE_MAX ? Window(aTable).U32At(size_t(aOffset)) : 0;
}

// Returns null when the directory cannot be read or the face has no usable colour tables, so a
// caller that gets an object knows its kind is set.
std::unique_ptr<TColourGlyphs> TColourGlyphs::Read(const QByteArray& aFace) {
    auto glyphs = std::unique_ptr<TColourGlyphs>(new TColourGlyphs);
    glyphs->fFace = aFace;
    // The whole face is treated as one table, because the directory counts its offsets from the
    // start of the face.
    const TTable whole{0, uint32_t(std::min<qsizetype>(aFace.size(), 0xFFFFFFFF))};
    platform::TSfntDirectory directory;
    if (!platform::ReadSfntDirectory(glyphs->Window(whole), 0, directory)) return nullptr;
    bool sbix = false, cblc = false, cbdt = false, colr = false, cpal = false;
    TTable maxp;
    for (const platform::TSfntTableRecord& record : directory.Tables) {
        const uint32_t tag = record.Tag;
        TTable table{record.Offset, record.Length};
        // A table that reaches past the face is kept only as far as the face goes.
        if (table.Offset > whole.Length) table = {};
        // In a face of 1000 bytes, a table at 900 with length 300 is cut to 100. The offset was
        // checked just before, so the subtraction cannot wrap.
        table.Length = std::min(table.Length, whole.Length - table.Offset);
        // Presence is noted apart from the table, because a table that was cut to nothing still
        // decides the kind.
        if (tag == SfntTag("sbix")) glyphs->fSbix = table, sbix = true;
        if (tag == SfntTag("CBLC")) glyphs->fCblc = table, cblc = true;
        if (tag == SfntTag("CBDT")) glyphs->fCbdt = table, cbdt = true;
        if (tag == SfntTag("COLR")) glyphs->fColr = table, colr = true;
        if (tag == SfntTag("CPAL")) glyphs->fCpal = table, cpal = true;
        if (tag == SfntTag("maxp")) maxp = table;
        if (tag == SfntTag("head")) glyphs->fHead = table;
        if (tag == SfntTag("hhea")) glyphs->fHhea = table;
        if (tag == SfntTag("glyf") || tag == SfntTag("CFF ") || tag == SfntTag("CFF2"))
            glyphs->fScalable = true;
    }
    // This waits until the loop is done, as maxp may stand anywhere in the directory. Without maxp
    // the count is 0 and SbixBitmap finds no glyph.
    glyphs->fGlyphCount = glyphs->U16(maxp, 4);
    // The toolkit reads a bitmap table whatever else the face holds, so its presence decides.
    if (sbix)
        glyphs->fKind = TKind::ckSbix;
    else if (cblc || cbdt)
        glyphs->fKind = TKind::ckCbdt;
    else if (colr && cpal)
        glyphs->fKind = TKind::ckColr;
    else
        return nullptr;
    // With CBDT but no CBLC this finds no strikes, and the glyphs are then drawn from their
    // outlines if there are any.
    if (glyphs->fKind == TKind::ckCbdt) glyphs->ReadCbdtStrikes();
    return glyphs;
}

// The strike records of 48 bytes follow a header of 8. The count comes from the font, so the loop
// also ends at the first record that does not fit into the table.
void TColourGlyphs::ReadCbdtStrikes() {
    const uint32_t sizes = U32(fCblc, 4);
    for (uint64_t i = 0; i < sizes && Has(fCblc, 8 + i * 48, 48); ++i) {
        const uint64_t at = 8 + i * 48;
        TCbdtStrike strike;
        strike.ArrayOffset = U32(fCblc, at);
        strike.SubTables = U32(fCblc, at + 8);
        strike.First = U16(fCblc, at + 40);
        strike.Last = U16(fCblc, at + 42);
        strike.Ppem = U8(fCblc, at + 45);
        // A strike of 0 pixels is dropped because the scale is later divided by this value. The
        // whole list of subtables must lie in the table, so CbdtBitmap can walk it without
        // checking each entry.
        if (strike.Ppem > 0 && Has(fCblc, strike.ArrayOffset, uint64_t(strike.SubTables) * 8))
            fStrikes.push_back(strike);
    }
}

// Both results are distances in pixels, with the descent turned positive: at 1000 units per em,
// 800 and -200 give 16 and 4 for size 20. On false the outputs are left as they were.
bool TColourGlyphs::LineMetrics(double aPixelSize, double& aAscent, double& aDescent) const {
    // Without a head table this reads 0 and is refused below, which also keeps the division from
    // meeting a zero.
    const uint16_t unitsPerEm = U16(fHead, 18);
    if (unitsPerEm < 16 || !Has(fHhea, 4, 4)) return false;
    const auto ascender = int16_t(U16(fHhea, 4)), descender = int16_t(U16(fHhea, 6));
    if (ascender - descender <= 0) return false;
    aAscent = ascender * aPixelSize / unitsPerEm;
    aDescent = -descender * aPixelSize / unitsPerEm;
    return true;
}

// Although const, this fills the cache in fDecoded. Null results are cached too, so a glyph
// without an image is not searched for again at the same size.
QImage TColourGlyphs::Bitmap(uint32_t aGlyph, double aPixelSize, QPointF* aTopLeft) const {
    // Written as a negation so that a size that is not a number is refused as well.
    if (!(aPixelSize > 0) || aPixelSize > kLargestDrawn) return {};
    // The cached images are already scaled, so another size makes them all useless.
    if (aPixelSize != fDecodedSize) {
        fDecoded.clear();
        fDecodedSize = aPixelSize;
    }
    auto found = fDecoded.find(aGlyph);
    if (found == fDecoded.end()) {
        QPointF at;
        QImage image = fKind == TKind::ckSbix   ? SbixBitmap(aGlyph, aPixelSize, &at)
                       : fKind == TKind::ckCbdt ? CbdtBitmap(aGlyph, aPixelSize, &at)
                                                : QImage();
        // Clearing comes before the insertion; the other way round, found would point to an entry
        // that is gone.
        if (fDecoded.size() >= 512) fDecoded.clear();
        found = fDecoded.emplace(aGlyph, std::make_pair(image, at)).first;
    }
    if (aTopLeft) *aTopLeft = found->second.second;
    return found->second.first;
}

namespace {

// The image at the scale, its top left from the glyph origin given in strike pixels.
QImage Scaled(const QImage& aImage, double aScale, QPointF aTopLeft, QPointF* aOut) {
    if (aImage.isNull()) return {};
    // Rounding could bring a very small image down to 0, so one pixel is the least. An image 128
    // wide from a strike of 109 becomes 19 wide at size 16.
    const int width = std::max(1, int(std::lround(aImage.width() * aScale)));
    const int height = std::max(1, int(std::lround(aImage.height() * aScale)));
    if (width > kLargestDrawn || height > kLargestDrawn) return {};
    if (aOut) *aOut = aTopLeft * aScale;
    // An image that already has the right size is returned as it is, which spares it the blur of
    // resampling.
    if (width == aImage.width() && height == aImage.height()) return aImage;
    return aImage.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

// Picks one strike for the size, looks up the glyph's data there and decodes it. Offsets to
// strikes count from the table's start, offsets to glyphs from the strike's start.
QImage TColourGlyphs::SbixBitmap(uint32_t aGlyph, double aPixelSize, QPointF* aTopLeft) const {
    if (aGlyph >= fGlyphCount) return {};
    // The smallest strike at least as large as the size, else the largest.
    const uint32_t strikes = U32(fSbix, 4);
    uint64_t best = 0;
    int bestPpem = 0;
    for (uint64_t i = 0; i < strikes && Has(fSbix, 8 + i * 4, 4); ++i) {
        const uint32_t at = U32(fSbix, 8 + i * 4);
        const int ppem = U16(fSbix, at);
        // The offset list has one entry more than there are glyphs, because a glyph's data ends
        // where the next one's begins. Checking the whole list here lets the lookups below read it
        // freely.
        if (ppem == 0 || ppem > kLargestImage || !Has(fSbix, at, 4 + (uint64_t(fGlyphCount) + 1) * 4))
            continue;
        // For size 40 and strikes of 20, 32, 64 and 128, the choice moves from 20 to 32 and then
        // to 64, which is the first large enough; 128 is larger than needed and is passed over.
        const bool better = bestPpem == 0 || (ppem >= aPixelSize ? bestPpem < aPixelSize || ppem < bestPpem
                                                                 : bestPpem < aPixelSize && ppem > bestPpem);
        if (better) best = at, bestPpem = ppem;
    }
    if (bestPpem == 0) return {};
    uint32_t glyph = aGlyph;
    // A 'dupe' entry names the glyph whose image it shares; a few steps at most, so no loop.
    for (int step = 0; step < 4; ++step) {
        const uint32_t start = U32(fSbix, best + 4 + uint64_t(glyph) * 4);
        const uint32_t end = U32(fSbix, best + 4 + uint64_t(glyph + 1) * 4);
        // Equal offsets mean that the glyph has no image in this strike. The 8 bytes are the least
        // an entry needs for its two offsets and its type.
        if (end <= start || end - start < 8 || !Has(fSbix, best + start, end - start)) return {};
        const uint64_t data = best + start;
        const uint32_t type = U32(fSbix, data + 4);
        // The loop goes round with the new glyph in the same strike. A chain that is still a dupe
        // after four steps ends without an image.
        if (type == SfntTag("dupe")) {
            glyph = U16(fSbix, data + 8);
            if (glyph >= fGlyphCount) return {};
            continue;
        }
        if (type != SfntTag("png ") && type != SfntTag("jpg ") && type != SfntTag("tiff")) return {};
        // Qt counts y downwards, so the top is the negated sum of offset and height: offset -10
        // with an image 100 high puts it at -90, which is 90 strike pixels above the baseline.
        const auto offsetX = int16_t(U16(fSbix, data));
        const auto offsetY = int16_t(U16(fSbix, data + 2));
        const QImage image =
            Decode(fFace.mid(qsizetype(fSbix.Offset + data + 8), qsizetype(end - start - 8)));
        if (image.isNull()) return {};
        // The offsets place the image's lower left corner, y up, from the glyph origin.
        return Scaled(image, aPixelSize / bestPpem, QPointF(offsetX, -(offsetY + image.height())), aTopLeft);
    }
    return {};
}

// The way to an image goes from a strike to the subtable that covers the glyph, from there to a
// byte range in CBDT, and then to the PNG within that range. The index format decides how the
// range is found, the image format where metrics and PNG lie.
QImage TColourGlyphs::CbdtBitmap(uint32_t aGlyph, double aPixelSize, QPointF* aTopLeft) const {
    const TCbdtStrike* best = nullptr;
    for (const TCbdtStrike& strike : fStrikes) {
        // Strikes that do not cover the glyph are left out first, so glyphs of one face may come
        // from different strikes.
        if (aGlyph < strike.First || aGlyph > strike.Last) continue;
        const bool better =
            !best || (strike.Ppem >= aPixelSize ? best->Ppem < aPixelSize || strike.Ppem < best->Ppem
                                                : best->Ppem < aPixelSize && strike.Ppem > best->Ppem);
        if (better) best = &strike;
    }
    if (!best) return {};
    for (uint64_t i = 0; i < best->SubTables; ++i) {
        const uint64_t entry = uint64_t(best->ArrayOffset) + i * 8;
        const uint16_t first = U16(fCblc, entry), last = U16(fCblc, entry + 2);
        if (aGlyph < first || aGlyph > last) continue;
        // Subtable offsets count from the start of the strike's list, not from the start of CBLC.
        const uint64_t sub = uint64_t(best->ArrayOffset) + U32(fCblc, entry + 4);
        if (!Has(fCblc, sub, 8)) return {};
        const uint16_t indexFormat = U16(fCblc, sub);
        const uint16_t imageFormat = U16(fCblc, sub + 2);
        const uint64_t imageData = U32(fCblc, sub + 4);
        const uint32_t index = aGlyph - first;
        uint64_t start = 0, end = 0;
        uint64_t metrics = 0; // the big metrics of the subtable (formats 2 and 5), from CBLC
        switch (indexFormat) {
        // One 32-bit offset per glyph, with the next entry as the end. That is why 8 bytes are
        // checked, which covers the last glyph of the range too.
        case 1:
            if (!Has(fCblc, sub + 8 + uint64_t(index) * 4, 8)) return {};
            start = U32(fCblc, sub + 8 + uint64_t(index) * 4);
            end = U32(fCblc, sub + 12 + uint64_t(index) * 4);
            break;
        case 3:
            if (!Has(fCblc, sub + 8 + uint64_t(index) * 2, 4)) return {};
            start = U16(fCblc, sub + 8 + uint64_t(index) * 2);
            end = U16(fCblc, sub + 10 + uint64_t(index) * 2);
            break;
        // All images have the same size and need no offsets: with size 500, index 3 covers 1500 to
        // 2000.
        case 2: {
            const uint32_t size = U32(fCblc, sub + 8);
            if (!Has(fCblc, sub + 12, 8)) return {};
            metrics = sub + 12;
            start = uint64_t(size) * index;
            end = start + size;
            break;
        }
        // Lists pairs of glyph and offset for a sparse range. The end is the offset of the
        // following pair, so there is one closing pair more than glyphs.
        case 4: {
            const uint32_t glyphs = U32(fCblc, sub + 8);
            if (!Has(fCblc, sub + 12, (uint64_t(glyphs) + 1) * 4)) return {};
            for (uint64_t g = 0; g < glyphs; ++g)
                if (U16(fCblc, sub + 12 + g * 4) == aGlyph) {
                    start = U16(fCblc, sub + 14 + g * 4);
                    end = U16(fCblc, sub + 18 + g * 4);
                    break;
                }
            break;
        }
        // Images have equal sizes but the glyphs are listed, so the position in the list counts
        // and not the distance from the first glyph.
        case 5: {
            const uint32_t size = U32(fCblc, sub + 8);
            const uint32_t glyphs = U32(fCblc, sub + 20);
            if (!Has(fCblc, sub + 24, uint64_t(glyphs) * 2)) return {};
            metrics = sub + 12;
            for (uint64_t g = 0; g < glyphs; ++g)
                if (U16(fCblc, sub + 24 + g * 2) == aGlyph) {
                    start = uint64_t(size) * g;
                    end = start + size;
                    break;
                }
            break;
        }
        default:
            return {};
        }
        // A glyph that formats 4 and 5 do not list leaves both values at 0 and is refused here as
        // well.
        if (end <= start || !Has(fCbdt, imageData + start, end - start)) return {};
        const uint64_t at = imageData + start, length = end - start;
        int bearingX = 0, bearingY = 0;
        uint64_t png = 0, pngLength = 0;
        // Five bytes of small metrics and a four-byte length precede the PNG, which makes 9.
        // Format 18 has eight bytes of big metrics instead, hence 12.
        if (imageFormat == 17 && length >= 9) {
            bearingX = int8_t(U8(fCbdt, at + 2));
            bearingY = int8_t(U8(fCbdt, at + 3));
            png = at + 9;
            pngLength = U32(fCbdt, at + 5);
        } else if (imageFormat == 18 && length >= 12) {
            bearingX = int8_t(U8(fCbdt, at + 2));
            bearingY = int8_t(U8(fCbdt, at + 3));
            png = at + 12;
            pngLength = U32(fCbdt, at + 8);
        } else if (imageFormat == 19 && length >= 4 && metrics) {
            bearingX = int8_t(U8(fCblc, metrics + 2));
            bearingY = int8_t(U8(fCblc, metrics + 3));
            png = at + 4;
            pngLength = U32(fCbdt, at);
        } else {
            return {};
        }
        // The PNG's length is a number of its own in the font and must fit what is left of the
        // entry: of 1000 bytes in format 17, at most 991 can be PNG.
        if (pngLength > length || png + pngLength > at + length) return {};
        const QImage image = Decode(fFace.mid(qsizetype(fCbdt.Offset + png), qsizetype(pngLength)));
        // The bearings place the image's upper left corner from the origin, y up.
        return Scaled(image, aPixelSize / best->Ppem, QPointF(bearingX, -bearingY), aTopLeft);
    }
    return {};
}

// Returns false for a glyph without layers, which the caller then draws plainly. The list is
// emptied first, so no layers of the glyph before remain in it.
bool TColourGlyphs::ColrLayers(uint32_t aGlyph, std::vector<TLayer>& aLayers) const {
    aLayers.clear();
    const uint16_t bases = U16(fColr, 2);
    const uint32_t baseOffset = U32(fColr, 4), layerOffset = U32(fColr, 8);
    const uint16_t layers = U16(fColr, 12);
    if (!Has(fColr, baseOffset, uint64_t(bases) * 6) || !Has(fColr, layerOffset, uint64_t(layers) * 4))
        return false;
    // The base glyph records are sorted by glyph.
    uint32_t low = 0, high = bases;
    // The search keeps the glyph, if it is there, in the range from low up to but not including
    // high, and ends when that is empty.
    while (low < high) {
        const uint32_t middle = (low + high) / 2;
        const uint16_t glyph = U16(fColr, baseOffset + uint64_t(middle) * 6);
        if (glyph == aGlyph) {
            // The 16-bit values are widened so that the sum with the count cannot wrap and pass
            // the check.
            const uint32_t firstLayer = U16(fColr, baseOffset + uint64_t(middle) * 6 + 2);
            const uint32_t count = U16(fColr, baseOffset + uint64_t(middle) * 6 + 4);
            if (firstLayer + count > layers) return false;
            for (uint32_t l = firstLayer; l < firstLayer + count; ++l)
                aLayers.push_back({U16(fColr, layerOffset + uint64_t(l) * 4),
                                   U16(fColr, layerOffset + uint64_t(l) * 4 + 2)});
            return !aLayers.empty();
        }
        if (glyph < aGlyph)
            low = middle + 1;
        else
            high = middle;
    }
    return false;
}

// The first palette is used. When it has no such entry, or the table is too short, the pen's
// colour takes the place of the palette colour.
QColor TColourGlyphs::PaletteColour(uint16_t aIndex, const QColor& aPen) const {
    // 0xFFFF stands for the text's own colour.
    if (aIndex == 0xFFFF) return aPen;
    const uint16_t entries = U16(fCpal, 2);
    const uint16_t palettes = U16(fCpal, 4);
    const uint32_t records = U32(fCpal, 8);
    if (palettes == 0 || aIndex >= entries) return aPen;
    // The number at offset 12 says at which record the first palette starts, and a record has 4
    // bytes. A start of 10 with index 2 reads the record 48 bytes after the first.
    const uint64_t record = uint64_t(records) + (uint64_t(U16(fCpal, 12)) + aIndex) * 4;
    if (!Has(fCpal, record, 4)) return aPen;
    // Colour records are blue, green, red, alpha.
    return QColor(U8(fCpal, record + 2), U8(fCpal, record + 1), U8(fCpal, record), U8(fCpal, record + 3));
}

// The run has to come from the same face, because its glyph numbers are looked up directly in
// these tables.
void TColourGlyphs::DrawRun(QPainter& aPainter, const QPointF& aOrigin, const QGlyphRun& aRun) const {
    const QRawFont raw = aRun.rawFont();
    const QList<quint32> glyphs = aRun.glyphIndexes();
    const QList<QPointF> positions = aRun.positions();
    // Taken before the loop, since drawing changes the painter's pen from glyph to glyph.
    const QColor pen = aPainter.pen().color();
    const double pixels = raw.pixelSize();
    aPainter.save();
    aPainter.setRenderHint(QPainter::SmoothPixmapTransform);
    aPainter.setRenderHint(QPainter::Antialiasing);
    std::vector<TLayer> layers;
    for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
        const quint32 glyph = glyphs[i];
        const QPointF at = aOrigin + positions[i];
        if (IsBitmap()) {
            QPointF topLeft;
            const QImage image = Bitmap(glyph, pixels, &topLeft);
            if (!image.isNull()) {
                aPainter.drawImage(at + topLeft, image);
                continue;
            }
            // A glyph without an image is drawn from its outline, never through the toolkit's
            // glyph cache; a face without outlines has nothing more to draw for it.
            if (fScalable) {
                aPainter.setPen(Qt::NoPen);
                aPainter.setBrush(pen);
                aPainter.drawPath(raw.pathForGlyph(glyph).translated(at));
            }
            continue;
        }
        QGlyphRun one;
        one.setRawFont(raw);
        one.setPositions({QPointF(0, 0)});
        // The pen is set again here because the glyph before may have left it at the colour of its
        // last layer.
        if (!ColrLayers(glyph, layers)) {
            aPainter.setPen(pen);
            one.setGlyphIndexes({glyph});
            aPainter.drawGlyphRun(at, one);
            continue;
        }
        // Layers are listed from bottom to top, so this order lets later ones cover earlier ones.
        for (const TLayer& layer : layers) {
            aPainter.setPen(PaletteColour(layer.Palette, pen));
            one.setGlyphIndexes({layer.Glyph});
            aPainter.drawGlyphRun(at, one);
        }
    }
    // Gives the caller back its pen, brush and render hints.
    aPainter.restore();
}

} // namespace app
