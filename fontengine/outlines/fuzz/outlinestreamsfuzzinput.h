// The model's own stream readers driven by one fuzz input, and the small font they read into.
// The first input byte picks the reader; the rest is its stream. A FontException (or the
// stream's read error) is the expected answer to bad bytes; anything else is a fault.
#pragma once

#include "fontengine/model/fontcontainer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace fontengine {

// The readers, in the order of the selector byte.
enum TStreamFuzzReader : uint8_t {
    sfrProject,            // the font's project stream
    sfrMastersUndo,        // the masters undo stream
    sfrLayers,             // glyph 1's layer set, project form
    sfrGlyphRecord,        // glyph 1's project record
    sfrOutlineBlock,       // a layer's outline block (kind byte and precise form)
    sfrMask,               // a layer's mask
    sfrUniversal,          // a composite's universal form, then a simple outline's
    sfrCharactersUndo,     // the characters undo form
    sfrLayerUniversal,     // a layer's copy-and-paste block, every property applied
    sfrLayerSetUniversal,  // a glyph's layers in the copy-and-paste form
    sfrGlyphData,          // the glyph-data block, every section applied
    sfrInstance,           // a glyph instance in the copy-and-paste form
    sfrAnchorsUniversal,   // a glyph's anchors in the copy-and-paste form
    sfrProjectInk13,       // a project of the older form
    sfrGlyphOutlinesInk13, // the older form's outline section
    sfrGlyphPropsInk13,    // the older form's property section
    sfrFontNames,          // the older form's naming block
    sfrPalettes,           // the palettes, then the glyphs' colour layers and SVG documents
    sfrAnchorClassesInk13, // the previous project form of the anchor class list
    sfrHintingData,        // an outline's instructions as a sized block
    sfrReaderCount
};

// A small font of two masters: a simple glyph with two contours and instructions, a composite of
// it, an empty glyph, code points, expressions, a colour layer and a variation sequence. The
// second master is marked for deletion. Anchors of both masters, a cursive one among them.
std::unique_ptr<TFontContainer> MakeStreamFixtureFont();

// The stream a reader takes, as the fixture's writers make it (the seeds of the corpus).
std::string StreamFixtureSeed(TStreamFuzzReader aReader);

// Projects of the older form have no writer in the model; these follow that form field by field.
// The outline section (version 4) and property section (version 6) of the font's glyphs, each
// glyph's left side bearing stated aShiftLSB units away from its outline's; a naming block; and a
// whole project of header version 13 holding them.
constexpr int32_t cInk13OutlineVersion = 4;
constexpr int32_t cInk13PropsVersion = 6;
void WriteInk13GlyphOutlines(foundation::TStream& aStream, TFontContainer& aFont);
void WriteInk13GlyphProps(foundation::TStream& aStream, TFontContainer& aFont, int aShiftLSB);
void WriteInk13FontNames(foundation::TStream& aStream);
std::string WriteInk13Project(TFontContainer& aFont, int aShiftLSB);

// Runs one fuzz input; answers 0.
int OutlineStreamsFuzzOneInput(const uint8_t* aData, size_t aSize);

} // namespace fontengine
