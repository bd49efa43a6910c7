// The whole import over outside bytes: the directory, every table, the outlines, the variation
// tables and the layout tables, as the sample panel's loader runs it. An engine exception is an
// expected answer to bad data; anything else escaping, a crash or a hang is a fault. The panel's
// import, which builds outlines and master layers at their first read, must give what the same
// import building them at once gives.
#include "fontengine/importer/opentypeimporter.h"
#include "fontengine/outlines/outlinesimple.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace fontengine;

namespace {

void Put(std::string& aText, double aValue) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, " %.17g", aValue);
    aText += buffer;
}

// The outcome of a read-only import and every layer's outline and metrics, all points included.
std::string ReadOnlyImport(TMemoryStream& aStream, bool aDeferred) {
    TFontContainer font;
    TOpenTypeImporter importer(font);
    importer.IsReadOnly = true;
    importer.DeferOutlineDecoding = aDeferred;
    importer.FixGlyphNames = fgnNever;
    importer.fCheckIntegrity = false;
    aStream.SetPosition(0);
    std::string text;
    try {
        font.BeginUpdate();
        importer.ImportFromStream(aStream, false);
        font.EndUpdate();
    } catch (const foundation::Exception& e) {
        return std::string("refused: ") + e.what();
    }
    for (int g = 0; g < font.Count(); ++g) {
        const TGlyphLayers& layers = font.Glyph(g).Layers();
        for (int l = 0; l < layers.Count(); ++l) {
            const TGlyphLayerMaster& layer = layers.Get(l);
            text += "\n" + std::to_string(g) + ':' + std::to_string(l);
            if (const TOutlineBase* outline = layer.Outline())
                text += " kind " + std::to_string(int(outline->GlyphType()));
            for (double value :
                 {layer.Metrics().AW(), layer.Metrics().AH(), layer.Metrics().HorizontalOffset()})
                Put(text, value);
            if (const TOutlineSimple* simple = layer.GetOutlineSimple())
                for (int c = 0; c < simple->ContourCount(); ++c) {
                    const TContour& contour = simple->Contour(c);
                    text += " |";
                    for (int p = 0; p < contour.Count(); ++p) {
                        Put(text, contour.Get(p).Coordinate.X);
                        Put(text, contour.Get(p).Coordinate.Y);
                    }
                }
        }
    }
    return text;
}

} // namespace

// The first refused font stores a report that digests the program once; done here, that one-off
// cost is not counted against the first input of each job.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    PrepareLayoutImport();
    TFontContainer font;
    TOpenTypeImporter importer(font);
    TMemoryStream empty;
    try {
        importer.ImportFromStream(empty, false);
    } catch (const foundation::Exception&) {
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    PrepareLayoutImport();
    TMemoryStream stream(std::string(reinterpret_cast<const char*>(aData), aSize));
    for (bool readOnly : {true, false}) {
        TFontContainer font;
        TOpenTypeImporter importer(font);
        importer.IsReadOnly = readOnly;
        importer.FixGlyphNames = readOnly ? fgnNever : fgnAlways;
        importer.fCheckIntegrity = !readOnly;
        stream.SetPosition(0);
        try {
            importer.ImportFromStream(stream, false);
        } catch (const foundation::Exception&) {
            // The engine's own answer to bad data.
        }
    }
    if (ReadOnlyImport(stream, true) != ReadOnlyImport(stream, false)) {
        std::fprintf(stderr, "The read-only import differs from the eager one\n");
        std::abort();
    }
    return 0;
}
