/*
 * Turns a four-character sfnt tag into a kind number, and that kind into the factory that builds
 * the table's object. The registry supplies the kind, the kind selects a row of cTableClasses, and
 * CreateFontTableOfTag runs the factory found there or falls back to TTableUnknown. The two lists
 * are separate, so a tag can be registered and still have no class: cmap has kind 1, no class row
 * carries 1, and the fallback object is built. A new parsed table therefore needs a row in both
 * lists.
 */
#include "fontengine/model/tables/tableregistry.h"

#include "fontengine/model/tables/tableavar.h"
#include "fontengine/model/tables/tablecolr.h"
#include "fontengine/model/tables/tablecpal.h"
#include "fontengine/model/tables/tablefvar.h"
#include "fontengine/model/tables/tablegasp.h"
#include "fontengine/model/tables/tableglyf.h"
#include "fontengine/model/tables/tablegvar.h"
#include "fontengine/model/tables/tablehead.h"
#include "fontengine/model/tables/tablehhea.h"
#include "fontengine/model/tables/tablehinting.h"
#include "fontengine/model/tables/tablehmtx.h"
#include "fontengine/model/tables/tablehvar.h"
#include "fontengine/model/tables/tablekern.h"
#include "fontengine/model/tables/tableloca.h"
#include "fontengine/model/tables/tablemaxp.h"
#include "fontengine/model/tables/tablemeta.h"
#include "fontengine/model/tables/tablemvar.h"
#include "fontengine/model/tables/tableos_2.h"
#include "fontengine/model/tables/tableotbase.h"
#include "fontengine/model/tables/tablepost.h"
#include "fontengine/model/tables/tablestat.h"
#include "fontengine/model/tables/tablesvg.h"
#include "fontengine/model/tables/tabletsiv.h"
#include "fontengine/model/tables/tableunknown.h"
#include "fontengine/model/tables/tablevhea.h"
#include "fontengine/model/tables/tablevmtx.h"

#include <cstring>
#include <string_view>
#include <unordered_map>

namespace fontengine {

// A row's position says nothing about its kind: post sits at index 7 with kind 14, so rows are
// looked up and never indexed by kind. Tags are compared byte for byte, which is why short ones
// are padded with spaces ("cvt ") and why feat (48) and Feat (92) are different tables. Kind 0
// must stay unused because it means "not registered". cKnownTableCount has to grow with the list;
// a count larger than the rows would leave entries with a null Tag, which the map built in
// TableKindOfTag cannot take as a key.
const TKnownTable cKnownTables[cKnownTableCount] = {
    {"cmap", 1, "Character to glyph mapping"},
    {"head", 6, "Font header"},
    {"hhea", 7, "Horizontal header"},
    {"hmtx", 8, "Horizontal metrics"},
    {"maxp", 11, "Maximum profile"},
    {"name", 13, "Naming table"},
    {"OS/2", 19, "OS/2 and Windows specific metrics"},
    {"post", 14, "PostScript information"},
    {"cvt ", 2, "Control Value Table"},
    {"fpgm", 3, "Font program"},
    {"glyf", 5, "Glyph data"},
    {"loca", 10, "Index to location"},
    {"prep", 15, "CVT Program"},
    {"CFF ", 20, "Compact Font Format 1.0"},
    {"CFF2", 21, "Compact Font Format 2.0"},
    {"VORG", 39, "Vertical Origin"},
    {"MMSD", 17, "Multiple master supplementary data"},
    {"MMFX", 18, "Multiple master font metrics"},
    {"BASE", 23, "Baseline data"},
    {"GDEF", 24, "Glyph definition data"},
    {"GPOS", 25, "Glyph positioning data"},
    {"GSUB", 26, "Glyph substitution data"},
    {"JSTF", 27, "Justification data"},
    {"MATH", 28, "Math layout data"},
    {"EBDT", 29, "Embedded bitmap data"},
    {"EBLC", 30, "Embedded bitmap location data"},
    {"EBSC", 31, "Embedded bitmap scaling data"},
    {"DSIG", 32, "Digital signature"},
    {"gasp", 4, "Grid-fitting/Scan-conversion"},
    {"hdmx", 33, "Horizontal device metrics"},
    {"kern", 9, "Kerning"},
    {"LTSH", 34, "Linear threshold data"},
    {"PCLT", 35, "PCL 5 data"},
    {"VDMX", 36, "Vertical device metrics"},
    {"vhea", 37, "Vertical Metrics header"},
    {"vmtx", 38, "Vertical Metrics"},
    {"acnt", 40, "Accent attachment"},
    {"ankr", 95, "Anchor point"},
    {"bdat", 42, "Bitmap data"},
    {"bhed", 43, "Bitmap font header"},
    {"bloc", 44, "Bitmap location"},
    {"bsln", 45, "Baseline"},
    {"fdsc", 47, "Font descriptors"},
    {"fmtx", 49, "Font metrics"},
    {"fond", 96, "Font family compatibility"},
    {"hsty", 56, "Horizontal style"},
    {"just", 57, "Justification"},
    {"lcar", 58, "Ligature caret"},
    {"opbd", 61, "Optical bounds"},
    {"prop", 62, "Glyph properties"},
    {"feat", 48, "Feature name"},
    {"mort", 59, "Glyph metamorphosis"},
    {"morx", 60, "Extended glyph metamorphosis"},
    {"sbix", 94, "Standard bitmap graphics"},
    {"trak", 63, "Tracking"},
    {"xref", 97, "Cross-reference"},
    {"Zapf", 64, "Glyph reference"},
    {"PfEd", 65, "FontForge extensions table"},
    {"TeX ", 66, "TeX information"},
    {"BDF ", 67, "BDF properties"},
    {"FFTM", 68, "FontForge time stamp table"},
    {"COLR", 69, "Color table"},
    {"CPAL", 70, "Color palette"},
    {"CBDT", 71, "Color bitmap data"},
    {"CBLC", 72, "Color bitmap location data"},
    {"SVG ", 93, "Scalable vector graphics"},
    {"Silf", 86, "Graphite \"Silf\" table"},
    {"Sile", 87, "Graphite \"Sile\" table"},
    {"Sill", 88, "Graphite \"Sill\" table"},
    {"Silt", 89, "Graphite \"Silt\" table"},
    {"Gloc", 90, "Graphite \"Gloc\" table"},
    {"Glat", 91, "Graphite \"Glat\" table"},
    {"Feat", 92, "Graphite \"Feat\" table"},
    {"TSI0", 73, "Microsoft VTT data 0"},
    {"TSI1", 74, "Microsoft VTT data 1"},
    {"TSI2", 75, "Microsoft VTT data 2"},
    {"TSI3", 76, "Microsoft VTT data 3"},
    {"TSI4", 77, "Microsoft VTT data 4"},
    {"TSI5", 78, "Microsoft VTT data 5"},
    {"TSIB", 79, "Microsoft VOLT BASE table"},
    {"TSID", 80, "Microsoft VOLT GDEF table"},
    {"TSIJ", 81, "Microsoft VOLT JSTF table"},
    {"TSIP", 82, "Microsoft VOLT GPOS table"},
    {"TSIS", 83, "Microsoft VOLT GSUB table"},
    {"TSIV", 84, "Microsoft VOLT table"},
    {"TSI\xA9", 85, "Microsoft VTT data"},
    {"meta", 12, "Metadata"},
    {"avar", 41, "Axis variations"},
    {"cvar", 46, "CVT variations (TrueType outlines only)"},
    {"fvar", 22, "Font variations"},
    {"gvar", 50, "Glyph variations (TrueType outlines only)"},
    {"HVAR", 51, "Horizontal metrics variations"},
    {"MVAR", 52, "Metrics variations"},
    {"STAT", 53, "Style attributes"},
    {"VVAR", 54, "Vertical metrics variations"},
    {"MERG", 55, "Merge"},
};

// The map is built on the first call and reused afterwards; C++ guarantees that a function-local
// static is initialised once even when threads race to it. The cost of filling it is paid only
// then, and later calls just hash the tag.
uint8_t TableKindOfTag(const TTag& aTag) {
    // Every table a font lists, and every copy of one, asks: one lookup rather than a walk of the
    // registry comparing strings. The registry's tags are unique.
    static const std::unordered_map<std::string_view, uint8_t> kinds = [] {
        // The keys are views and own no characters. That works because each Tag points at a string
        // literal, which lives as long as the program; a registry filled from temporary strings
        // would leave the keys dangling.
        std::unordered_map<std::string_view, uint8_t> map;
        // emplace keeps the first row when a tag occurs twice, so a duplicate added lower down
        // would be ignored without any error.
        for (const TKnownTable& row : cKnownTables)
            map.emplace(row.Tag, row.Kind);
        return map;
    }();
    // Only the first four characters count, so a longer tag is looked up by its prefix. A shorter
    // one is not padded: "cvt" finds nothing and gives 0, while "cvt " gives 2.
    const auto it = kinds.find(std::string_view(aTag).substr(0, 4));
    return it == kinds.end() ? 0 : it->second;
}

namespace {
// Joins a registry kind to the factory of its class. Several kinds may share one class, as 2, 3
// and 15 (cvt, fpgm and prep) do with TTableHinting, but a kind should have one row only, since
// the search stops at the first match.
struct TTableClassRow {
    // Must equal the Kind of the wanted tag in cKnownTables. Nothing ties the two numbers together
    // at compile time, so renumbering the registry means changing this list as well.
    uint8_t Kind;
    // Called with the tag itself, so a class that serves several tags can still be told which one
    // it is being built for.
    TFontTableClass Class;
};

// The one list of the table classes of the model, by kind.
constexpr TTableClassRow cTableClasses[] = {
    {2, CreateTableOf<TTableHinting>}, {3, CreateTableOf<TTableHinting>}, {15, CreateTableOf<TTableHinting>},
    {4, CreateTableOf<TTableGasp>},    {5, CreateTableOf<TTableGlyf>},    {6, CreateTableOf<TTableHead>},
    {7, CreateTableOf<TTableHhea>},    {8, CreateTableOf<TTableHmtx>},    {9, CreateTableOf<TTableKern>},
    {10, CreateTableOf<TTableLoca>},   {11, CreateTableOf<TTableMaxp>},   {12, CreateTableOf<TTableMeta>},
    {14, CreateTableOf<TTablePost>},   {19, CreateTableOf<TTableOS_2>},   {21, CreateTableOf<TStreamTable>},
    {22, CreateTableOf<TTableFvar>},   {41, CreateTableOf<TTableAvar>},   {50, CreateTableOf<TTableGvar>},
    {51, CreateTableOf<TTableHVAR>},   {52, CreateTableOf<TTableMVAR>},   {53, CreateTableOf<TTableSTAT>},
    {24, CreateTableOf<TTableGDEF>},   {25, CreateTableOf<TTableGPOS>},   {26, CreateTableOf<TTableGSUB>},
    {37, CreateTableOf<TTableVhea>},   {38, CreateTableOf<TTableVmtx>},   {84, CreateTableOf<TTableTSIV>},
    {69, CreateTableOf<TTableCOLR>},   {70, CreateTableOf<TTableCPAL>},   {93, CreateTableOf<TTableSVG>},
};
} // namespace

// Resolves the tag in two steps. GPOS, for example, becomes kind 25, and the row with 25 yields
// the factory of TTableGPOS. A registered tag without a class row, such as name (13), ends at
// nullptr just like a tag the registry does not hold.
TFontTableClass TableClassOfTag(const TTag& aTag) {
    const uint8_t kind = TableKindOfTag(aTag);
    // A plain walk is enough for this short list. The test for a nonzero kind keeps unregistered
    // tags, which share kind 0, from ever matching a row.
    for (const TTableClassRow& row : cTableClasses)
        if (row.Kind == kind && kind != 0) return row.Class;
    return nullptr;
}

std::unique_ptr<TFontTable> CreateFontTableOfTag(const TTag& aTag) {
    TFontTableClass cls = TableClassOfTag(aTag);
    // The tag is passed on in both branches, so the fallback object still knows which table its
    // bytes belong to.
    return cls ? cls(aTag) : std::make_unique<TTableUnknown>(aTag);
}

} // namespace fontengine
