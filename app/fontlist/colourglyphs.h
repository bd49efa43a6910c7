// The colour glyphs of one face, drawn from the face's own tables: PNG bitmaps (sbix, CBDT/CBLC)
// and layered outlines (COLR version 0 records with the first CPAL palette). The toolkit's glyph
// cache must never draw a bitmap colour face: Qt 6.4 copies a colour bitmap into a buffer sized for
// a one-bit or grey mask and writes past it. Such faces are drawn here, glyph by glyph, from their
// decoded images, and their outline glyphs as paths.
#pragma once

#include "foundation/bytereader.h"

#include <QByteArray>
#include <QColor>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace app {

class TColourGlyphs {
public:
    enum class TKind { ckNone, ckSbix, ckCbdt, ckColr };

    // Reads what the face's bytes hold; a damaged or missing table gives no colour glyph for the
    // glyphs it should hold, never a read outside the bytes. nullptr when the face has no colour
    // table at all.
    static std::unique_ptr<TColourGlyphs> Read(const QByteArray& aFace);

    TKind Kind() const { return fKind; }
    // Bitmap colour faces go through DrawRun only.
    bool IsBitmap() const { return fKind == TKind::ckSbix || fKind == TKind::ckCbdt; }

    // The run's glyphs at their positions from aOrigin (on the baseline), in colour where the face
    // has colour for them; other glyphs in the painter's pen.
    void DrawRun(QPainter& aPainter, const QPointF& aOrigin, const QGlyphRun& aRun) const;

    // The face's ascent and descent (positive below the baseline) in pixels at the size, from its
    // horizontal header; false when it has none. The toolkit's own can be those of a strike.
    bool LineMetrics(double aPixelSize, double& aAscent, double& aDescent) const;

    // The glyph's decoded bitmap for the pixel size, and where its top left lies from the glyph's
    // origin in those pixels (y down); a null image when the face holds none for it.
    QImage Bitmap(uint32_t aGlyph, double aPixelSize, QPointF* aTopLeft) const;

private:
    struct TTable {
        uint32_t Offset = 0;
        uint32_t Length = 0;
    };
    struct TCbdtStrike {
        uint32_t ArrayOffset = 0; // from the start of CBLC
        uint32_t SubTables = 0;
        uint16_t First = 0, Last = 0;
        uint8_t Ppem = 0;
    };
    struct TLayer {
        uint16_t Glyph;
        uint16_t Palette;
    };

    QImage SbixBitmap(uint32_t aGlyph, double aPixelSize, QPointF* aTopLeft) const;
    QImage CbdtBitmap(uint32_t aGlyph, double aPixelSize, QPointF* aTopLeft) const;
    bool ColrLayers(uint32_t aGlyph, std::vector<TLayer>& aLayers) const;
    QColor PaletteColour(uint16_t aIndex, const QColor& aPen) const;
    void ReadCbdtStrikes();
    // Bytes of the face at a table's offset, checked against the table and the face.
    bool Has(const TTable& aTable, uint64_t aOffset, uint64_t aLength) const;
    foundation::TByteReader Window(const TTable& aTable) const;
    uint8_t U8(const TTable& aTable, uint64_t aOffset) const;
    uint16_t U16(const TTable& aTable, uint64_t aOffset) const;
    uint32_t U32(const TTable& aTable, uint64_t aOffset) const;

    QByteArray fFace; // shares the bytes the font handle holds
    TKind fKind = TKind::ckNone;
    bool fScalable = false;
    uint16_t fGlyphCount = 0;
    TTable fSbix, fCblc, fCbdt, fColr, fCpal, fHead, fHhea;
    std::vector<TCbdtStrike> fStrikes;
    // Decoded images by glyph, for the size last asked: a grid cell paints the same glyph often.
    mutable std::map<uint32_t, std::pair<QImage, QPointF>> fDecoded;
    mutable double fDecodedSize = 0;
};

} // namespace app
