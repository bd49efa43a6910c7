// The table directory and every table reader of the model over outside bytes: the input is read
// as a font (each table with the set-up the importer gives it, then written back and copied), and
// the whole input is offered to each table class as that table's bytes, to the SVG document
// rewriter, to the variation-sequence text reader and, as an axis undo stream, to a small variable
// font. A font exception (or, for the undo stream, a stream or index error) is an expected answer
// to bad data; anything else escaping, or a crash, is a fault.
#include "fontengine/model/fontcontainer.h"
#include "fontengine/model/tables/tablehmtx.h"
#include "fontengine/model/tables/tableloca.h"
#include "fontengine/model/tables/tableregistry.h"
#include "fontengine/model/tables/tablesvg.h"
#include "fontengine/model/tables/tablevmtx.h"
#include "fontengine/model/tests/sfntfile.h"

#include <algorithm>

using namespace fontengine;

namespace {

// Assign writes the table and reads the bytes into the copy, so the writer runs there first.
void WriteAndCopy(const TFontTable& aTable) {
    try {
        auto copy = CreateFontTableOfTag(aTable.TableTag());
        copy->Assign(aTable);
        (void)copy->Equals(aTable);
    } catch (const FontException&) {
    }
}

void EveryReader(const std::string& aBytes) {
    // The first bytes choose the counts a reader is given before it loads.
    TMemoryStream counts(aBytes);
    // Counts stay within a few times what the input could hold, so a short input still reads as a
    // short table (its missing records as zero) at a cost that follows its size; the font pass
    // above gives the readers maxp's counts, however large.
    const uint16_t bound = uint16_t(std::min<size_t>(0xFFF, 16 + aBytes.size()));
    const uint16_t glyphs = std::min<uint16_t>(ReadUInt16BE(counts) & 0xFFF, bound);
    const uint16_t longMetrics = std::min<uint16_t>(ReadUInt16BE(counts) & 0xFFF, bound);
    for (const TKnownTable& row : cKnownTables) {
        auto table = CreateFontTableOfTag(row.Tag);
        if (auto* hmtx = dynamic_cast<TTableHmtx*>(table.get())) {
            hmtx->InitializeNumGlyphs(glyphs);
            hmtx->SetNumberOfHMetrics(longMetrics);
        } else if (auto* vmtx = dynamic_cast<TTableVmtx*>(table.get())) {
            vmtx->InitializeNumGlyphs(glyphs);
            vmtx->SetNumOfLongVerMetrics(longMetrics);
        } else if (auto* loca = dynamic_cast<TTableLoca*>(table.get())) {
            loca->NumGlyphs = glyphs;
            loca->indexToLocFormat = int16_t(longMetrics & 1);
        }
        TMemoryStream stream(aBytes);
        try {
            table->LoadFromStream(stream);
        } catch (const FontException&) {
            continue;
        }
        WriteAndCopy(*table);
    }
}

// Every SVG document the table gave, and the whole input, through the DOM rewrite of the writer.
void SvgDocuments(const TFontTables& aTables, const std::string& aBytes) {
    TTableSVG rewritten("SVG ");
    if (const auto* svg = aTables.Table<TTableSVG>("SVG "))
        for (auto& document : svg->SVGDocuments)
            rewritten.AddDocument(document->StartGlyphID, document->Document);
    rewritten.AddDocument(0, TMemoryStream(aBytes));
}

void VariationSequenceText(const std::string& aBytes) {
    TFontContainer font;
    font.BeginUpdate();
    font.AddGlyph(TGlyphType::gtEmpty).SetName("A");
    font.UniVarSequences().LoadFromText(aBytes);
    font.EndUpdate(false);
}

// Two axes, three masters, three instances and four STAT values, as the axis undo tests build
// them; the seed axis-undo.bin is that font's stream after its width axis was deleted.
void AxisUndo(const std::string& aBytes) {
    TFontContainer font;
    for (const char* tag : {"wght", "wdth"}) {
        TVariationAxis& axis = font.AddVariationAxis(-1, false);
        axis.AxisTag = tag, axis.minValue = 50, axis.defaultValue = 100, axis.maxValue = 900;
    }
    font.ForceDefaultInstance();
    font.AddFontMaster(-1).SetCoordinates(TVarCoordinates{900, 50});
    font.AddFontMaster(-1).SetCoordinates(TVarCoordinates{100, 100});
    font.AddVarInstance().fCoordinates = TVarCoordinates{600, 100};
    font.AddVarInstance().fCoordinates = TVarCoordinates{400, 75};
    for (int i = 0; i < 4; ++i)
        font.StyleAttributes().StatAxisValues.AddStatAxisValue().AddAxisValue(
            &font.VariationAxes().Get(i % 2), 75);
    TMemoryStream stream(aBytes);
    try {
        font.LoadFromUndoStreamAxis(stream);
    } catch (const foundation::Exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    if (aSize > 0x100000) return 0;
    const std::string bytes(reinterpret_cast<const char*>(aData), aSize);
    TFontTables tables;
    testutil::ReadTables(bytes, tables);
    for (int i = 0; i < tables.Count(); ++i)
        WriteAndCopy(*tables[i]);
    tables.InitialisePreferredTableOffsetOrder({"head", "hhea", "maxp", "OS/2"});
    tables.RemoveEmptyTables();
    EveryReader(bytes);
    SvgDocuments(tables, bytes);
    VariationSequenceText(bytes);
    AxisUndo(bytes);
    return 0;
}
