// The container's readers of projects in the older form (header version 13 and below), the naming
// block those projects carry, and the palette and glyph colour helpers. Every reader takes outside
// bytes: counts and offsets are checked before anything is read or made for them, and a load that
// raises leaves the font as it was.
//
// A project of the older form has the current header; its glyph section holds the glyph count,
// one name per glyph, the outline section, the properties section, then each glyph's colour
// layers and SVG document.
#include "fontengine/model/fontcontainer.h"
#include "fontengine/outlines/streamchecks.h"
#include "fontengine/variations/fontnaming.h"

namespace fontengine {

using foundation::TStream;
namespace sc = streamcheck;

namespace {

// Closes an update bracket on the way out, also after an exception. A load that failed and put
// the glyphs back closes it without dispatch: the changes it reports were undone.
struct TUpdateBracket {
    TUpdateBracket(TFontContainer& aFont, bool aDispatch) : Font(aFont), Dispatch(aDispatch) {
        Font.BeginUpdate();
    }
    ~TUpdateBracket() { Font.EndUpdate(Dispatch); }
    TFontContainer& Font;
    bool Dispatch;
};

// The first glyphs' records, to put back when a load into them fails half-way.
class TGlyphSnapshot {
public:
    TGlyphSnapshot(TFontContainer& aFont, int aCount) : fFont(aFont) {
        for (int i = 0; i < aCount; ++i)
            fFont.Glyph(i).SaveGlyphToStreamInk14(fRecords);
        fCount = aCount;
    }
    void Restore() {
        fRecords.SetPosition(0);
        for (int i = 0; i < fCount; ++i)
            fFont.Glyph(i).LoadGlyphFromStreamInk14(fRecords, cProjectStreamVersion);
        fFont.InitCompositeConnections();
    }

private:
    TFontContainer& fFont;
    foundation::TMemoryStream fRecords;
    int fCount = 0;
};

void CheckGlyphCount(const TFontContainer& aFont, int64_t aCount) {
    if (aCount < 0 || aCount > aFont.Count())
        RaiseFontExceptionFmt("A section for %d glyphs in a font of %d", {aCount, aFont.Count()});
}

// Runs aLoad; when it raises, aRestore puts back what it changed. The errors of the parts'
// own readers reach the caller as the model's exception.
template <class L, class R> void Guarded(L aLoad, R aRestore) {
    try {
        aLoad();
    } catch (const FontException&) {
        aRestore();
        throw;
    } catch (const foundation::Exception& e) {
        aRestore();
        RaiseFontException(std::string("The stream is damaged: ") + e.what());
    } catch (...) {
        aRestore();
        throw;
    }
}

} // namespace

// ---- Glyph sections of the older form ---------------------------------------------------------------

void TFontContainer::LoadGlyphOutlinesFromStreamInk13(TStream& aRawStream, bool aUpdate) {
    sc::TCheckedReadStream in(aRawStream);
    const int64_t start = in.Position();
    const int32_t version = sc::Int32BE(in);
    if (version < 0) RaiseFontExceptionFmt("Unsupported glyph outline section version %d", {version});
    const uint32_t count = sc::UInt32BE(in);
    CheckGlyphCount(*this, count);
    sc::Need(in, count, 4);
    std::vector<int64_t> ends;
    for (uint32_t i = 0; i < count; ++i) {
        const int64_t end = int32_t(ReadUInt32BE(in));
        if (end < 0 || start + end > in.Size())
            RaiseFontException("A glyph offset points outside the stream");
        ends.push_back(end);
    }
    TUpdateBracket update(*this, aUpdate);
    TGlyphSnapshot snapshot(*this, int(count));
    Guarded(
        [&] {
            for (uint32_t i = 0; i < count; ++i)
                Glyph(int(i)).DoStateChange({gsLoading}, {});
            for (uint32_t i = 0; i < count; ++i) {
                Glyph(int(i)).LoadGlyphOutlineFromProjectStreamInk13(in, uint32_t(version));
                sc::SeekTo(in, start + ends[i]);
            }
            InitCompositeConnections();
        },
        [&] {
            snapshot.Restore();
            update.Dispatch = false;
        });
}

void TFontContainer::LoadGlyphPropsFromStreamInk13(TStream& aRawStream, int aGlyphCount) {
    sc::TCheckedReadStream in(aRawStream);
    if (sc::Int32(in) == 0) return;
    const int32_t version = sc::Int32(in);
    if (version < 0) RaiseFontExceptionFmt("Unsupported glyph properties version %d", {version});
    CheckGlyphCount(*this, aGlyphCount);
    // Every record holds at least its name's length and its tag.
    sc::Need(in, aGlyphCount, 2 + 4);
    TUpdateBracket update(*this, true);
    TGlyphSnapshot snapshot(*this, aGlyphCount);
    Guarded(
        [&] {
            for (int i = 0; i < aGlyphCount; ++i)
                Glyph(i).LoadPropertiesFromStreamInk13(in, uint32_t(version));
        },
        [&] {
            snapshot.Restore();
            update.Dispatch = false;
        });
}

void TFontContainer::LoadGlyphsFromProjectStreamInk13(TStream& aStream) {
    // Called on a font emptied for the load: the caller puts the font back when this raises.
    const int32_t count = sc::Int32(aStream);
    if (count < 0) RaiseFontExceptionFmt("%d glyphs", {count});
    // Every glyph has at least its name's length.
    sc::Need(aStream, count, 2);
    if (!fFontMasters.DefaultMaster()) fFontMasters.AddDefault();
    SetGlyphCount(count);
    LoadGlyphNamesFromStream(aStream);
    LoadGlyphOutlinesFromStreamInk13(aStream, false);
    LoadGlyphPropsFromStreamInk13(aStream, count);
    LoadGlyphColorFromStream(aStream, count);
    LoadGlyphColorSVGFromStream(aStream, count);
    // The older form states left side bearings apart from the outlines: now that the outlines are
    // complete, they move to them.
    FixLSB();
}

// ---- Font names of the older form --------------------------------------------------------------------

void TFontContainer::LoadFontNamesFromStream(TStream& aRawStream) {
    sc::TCheckedReadStream in(aRawStream);
    const int64_t start = in.Position();
    // Read once into scratch lists: the names go in only when the whole block reads.
    try {
        TFontNaming probe;
        TGlobalMetrics metrics;
        TVarInstance instance;
        probe.LoadFromStream(in, metrics, instance);
    } catch (const foundation::EStreamError&) {
        sc::Short();
    }
    in.SetPosition(start);
    ForceDefaultInstance();
    TFontNaming naming;
    naming.LoadFromStream(in, fGlobalMetrics, GetDefaultVarInstance());
    FixFontNames();
}

// ---- Palettes and glyph colours -----------------------------------------------------------------------

void TFontContainer::SavePalettesToStream(TStream& aStream) const {
    fPalettes.SaveToStream(aStream);
}

void TFontContainer::LoadPalettesFromStream(TStream& aRawStream) {
    sc::TCheckedReadStream in(aRawStream);
    const int64_t start = in.Position();
    {
        TPalettesList probe;
        probe.LoadFromStream(in);
    }
    in.SetPosition(start);
    fPalettes.LoadFromStream(in);
    fColorPaletteIndex = 0;
    fColorPaletteEntryIndex = fPalettes.Count() > 0 ? fPalettes.Items(0).FindClosestColor(0xFF0000FF) : 0;
}

void TFontContainer::SaveGlyphColorToStream(TStream& aStream) const {
    for (int i = 0; i < Count(); ++i)
        Glyph(i).SaveColorDataToStream(aStream);
}

void TFontContainer::LoadGlyphColorFromStream(TStream& aRawStream, int aGlyphCount) {
    sc::TCheckedReadStream in(aRawStream);
    CheckGlyphCount(*this, aGlyphCount);
    sc::Need(in, aGlyphCount, 4);
    foundation::TMemoryStream before;
    SaveGlyphColorToStream(before);
    // The caller's bracket reports the change.
    TUpdateBracket update(*this, false);
    Guarded(
        [&] {
            for (int i = 0; i < aGlyphCount; ++i)
                Glyph(i).LoadColorDataFromStream(in);
        },
        [&] {
            update.Dispatch = false;
            before.SetPosition(0);
            for (int i = 0; i < Count(); ++i)
                Glyph(i).LoadColorDataFromStream(before);
        });
}

void TFontContainer::SaveGlyphColorSVGToStream(TStream& aStream) const {
    for (int i = 0; i < Count(); ++i)
        Glyph(i).ColorSVGDocumentToStreamEx(aStream);
}

void TFontContainer::LoadGlyphColorSVGFromStream(TStream& aRawStream, int aGlyphCount) {
    sc::TCheckedReadStream in(aRawStream);
    CheckGlyphCount(*this, aGlyphCount);
    sc::Need(in, aGlyphCount, 4);
    foundation::TMemoryStream before;
    SaveGlyphColorSVGToStream(before);
    TUpdateBracket update(*this, false);
    Guarded(
        [&] {
            for (int i = 0; i < aGlyphCount; ++i)
                Glyph(i).ColorSVGDocumentFromStreamEx(in);
        },
        [&] {
            update.Dispatch = false;
            before.SetPosition(0);
            for (int i = 0; i < Count(); ++i)
                Glyph(i).ColorSVGDocumentFromStreamEx(before);
        });
}

} // namespace fontengine
