// Dumps what the engine reads from a font's cmap, name and CFF tables as plain lines, for the
// comparison with fontTools (compare_fonttools.py beside the tests).
//   charmapdump cmap <font> <face>            every record's raw mappings and sequences
//   charmapdump cmapwrite <font> <face> <out> the cmap table as the engine writes it back
//   charmapdump names <font> <face>           the best name of IDs 0 to 25
//   charmapdump cff <font> <face>             every glyph's name and contours
#include "../testutil.h"
#include "fontengine/charmap/tablecff.h"
#include "fontengine/charmap/tablecmap.h"
#include "fontengine/charmap/tablename.h"
#include "fontengine/outlines/glyphlayerpen.h"
#include "fontengine/outlines/glyphlayers.h"

#include <cstdio>
#include <fstream>
#include <iostream>

using namespace fontengine;
using foundation::TMemoryStream;

namespace {

// Walks the encoding records itself instead of loading the whole table, so a subtable that fails
// gives one error line and the others are still dumped. An empty table makes Be throw, which main
// reports.
int DumpCmap(const std::string& aTable) {
    TMemoryStream stream(aTable);
    uint32_t count = charmaptest::Be(aTable, 2, 2);
    // The header takes 4 bytes and each record 8. The second condition stops at the last record
    // that lies whole in the table, whatever the count says: 20 bytes hold two records even if the
    // count is 10.
    for (uint32_t i = 0; i < count && 4 + 8 * i + 8 <= aTable.size(); ++i) {
        uint32_t platform = charmaptest::Be(aTable, 4 + 8 * i, 2),
                 encoding = charmaptest::Be(aTable, 6 + 8 * i, 2);
        uint32_t offset = charmaptest::Be(aTable, 8 + 8 * i, 4);
        TCmapEncodingSubTable sub;
        // Offsets count from the start of the table and may come in any order, so the position is
        // set afresh for each record rather than carried on from the last read.
        stream.SetPosition(offset);
        try {
            sub.LoadFromStream(stream, 0);
        } catch (const std::exception& e) {
            printf("R %u %u error\n", platform, encoding);
            continue;
        }
        printf("R %u %u %u\n", platform, encoding, sub.SubTableFormat());
        for (size_t k = 0; k < sub.Count(); ++k)
            printf("M %d %u\n", sub.Get(k).Character, sub.Get(k).GlyphIndex);
        // Any negative glyph index is printed as -1, so the output has a single mark for a
        // sequence without a glyph of its own.
        for (const auto& v : sub.UnicodeVariationSequences().Items())
            printf("V %u %u %d\n", v.Selector, v.Base, v.GlyphIndex < 0 ? -1 : v.GlyphIndex);
    }
    return 0;
}

// The table is built in memory first; when reading or saving throws, the output file has not been
// opened and an existing one is untouched.
int WriteCmap(const std::string& aTable, const std::string& aOut) {
    TTableCmap cmap;
    TMemoryStream in(aTable);
    cmap.LoadFromStream(in);
    TMemoryStream out;
    cmap.SaveToStream(out);
    std::ofstream(aOut, std::ios::binary)
        .write(reinterpret_cast<const char*>(out.Memory()), std::streamsize(out.Size()));
    return 0;
}

int DumpNames(const std::string& aTable) {
    TTableName name;
    TMemoryStream in(aTable);
    name.LoadFromStream(in);
    for (uint16_t id = 0; id < 26; ++id) {
        // One line a name: line ends and backslashes are escaped.
        std::string text;
        // Escaping the backslash as well keeps a real line end apart from a name that contains a
        // backslash followed by n.
        for (char c : name.GetBestNameString(false, id))
            text += c == '\n' ? "\\n" : c == '\r' ? "\\r" : c == '\\' ? "\\\\" : std::string(1, c);
        printf("N %u %s\n", id, text.c_str());
    }
    return 0;
}

// The cmap is optional: for an empty string a default-constructed one is handed to the outline
// reader.
int DumpCFF(const std::string& aTable, const std::string& aCmap) {
    TTableCmap cmap;
    if (!aCmap.empty()) {
        TMemoryStream in(aCmap);
        cmap.LoadFromStream(in);
    }
    TTableCFF cff;
    TMemoryStream in(aTable);
    try {
        // A table that cannot be loaded is a result to compare, so its message goes to standard
        // output as the F line and the exit code stays 0. A glyph that fails below gets an E line
        // and the loop goes on.
        cff.LoadFromStream(in);
    } catch (const std::exception& e) {
        printf("F %s\n", e.what());
        return 0;
    }
    printf("F %zu\n", cff.GetGlyphCount());
    for (size_t g = 0; g < cff.GetGlyphCount(); ++g) {
        printf("G %zu %s\n", g, cff.GetGlyphName(int(g)).c_str());
        // A new layer for each glyph keeps one glyph's contours out of the next one's output.
        TBaseGlyphLayer layer;
        try {
            cff.GetGlyphOutlines(g, &cmap, TGlyphLayerPen(layer));
        } catch (const std::exception& e) {
            printf("E %s\n", e.what());
            continue;
        }
        // Either pointer may be null, and a glyph with neither outline prints just its G line.
        if (TOutlineSimple* simple = layer.GetOutlineSimple())
            for (int c = 0; c < simple->ContourCount(); ++c) {
                printf("C\n");
                const TContour& contour = simple->Contour(c);
                for (int p = 0; p < contour.Count(); ++p)
                    printf("P %.6f %.6f %d\n", contour[p].Coordinate.X, contour[p].Coordinate.Y,
                           contour[p].OnCurve ? 1 : 0);
            }
        if (TOutlineComposite* composite = layer.GetOutlineComposite())
            for (int m = 0; m < composite->Members().Count(); ++m)
                printf("K %d %g %g\n", composite->Members().Get(m).GlyphIndexOrg,
                       composite->Members().Get(m).offsetX, composite->Members().Get(m).offsetY);
    }
    return 0;
}

} // namespace

// Exit code 2 stands for wrong usage, which includes an unknown mode and cmapwrite without an
// output path; 1 is for an exception that reached this function, and 0 for a finished dump.
int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: charmapdump cmap|cmapwrite|names|cff <font> <face> [out]\n");
        return 2;
    }
    std::string mode = argv[1];
    std::string font = charmaptest::ReadFile(argv[2]);
    int face = atoi(argv[3]);
    try {
        if (mode == "cmap") return DumpCmap(charmaptest::TableBytes(font, "cmap", face));
        if (mode == "cmapwrite" && argc > 4)
            return WriteCmap(charmaptest::TableBytes(font, "cmap", face), argv[4]);
        if (mode == "names") return DumpNames(charmaptest::TableBytes(font, "name", face));
        // Table tags have four characters and TableBytes compares all four, so the space in "CFF "
        // is needed to find the table.
        if (mode == "cff")
            return DumpCFF(charmaptest::TableBytes(font, "CFF ", face),
                           charmaptest::TableBytes(font, "cmap", face));
    } catch (const std::exception& e) {
        fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 2;
}
