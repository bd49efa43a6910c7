// The columns of a view reply's two grids, declared once: the view generator selects them in this
// order and the font list reads each at the index its name has here, so neither can shift the other.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace service {

struct TViewColumn {
    const char* Select; // the expression the generator selects
    const char* Name;   // the grid's column name, as the engine gives it for that expression
};

// The font properties (the static set): the view table is T1, its fonts' data T3, families TF.
inline constexpr TViewColumn kFontDataColumns[] = {
    {"T1.font_id", "font_id"},
    {"T3.fonttype_id", "fonttype_id"},
    {"T3.fullfontname", "fullfontname"},
    {"T3.family_id", "family_id"},
    {"IFNULL(TF.name, '') AS family", "family"},
    {"T3.style", "style"},
    {"T3.regular", "regular"},
    {"T3.italic", "italic"},
    {"T3.symbol", "symbol"},
    {"T3.monospaced", "monospaced"},
    {"T3.embedding", "embedding"},
    {"T3.glyphs", "glyphs"},
    {"T3.chars", "chars"},
    {"T3.width", "width"},
    {"T3.weight", "weight"},
    {"T3.version", "version"},
    {"T3.created", "created"},
    {"T3.inserted", "inserted"},
    {"T3.modified", "modified"},
    {"T3.original_size", "original_size"},
    {"T3.variation", "variation"},
    {"T3.kerning", "kerning"},
    {"T3.features", "features"},
    {"T3.classification", "classification"},
    {"T3.color", "color"},
    {"T3.sampletext", "sampletext"},
};

// The state and user data (the dynamic set): fonts T2, user data T4, foundries T5, the font's tag
// rows TG. The tags are gathered per row, so they and the comment come last.
inline constexpr TViewColumn kFontInfoColumns[] = {
    {"T1.font_id", "font_id"},
    {"T2.collection_id", "collection_id"},
    {"T2.available", "available"},
    {"T2.installed", "installed"},
    {"T2.loaded", "loaded"},
    {"T3.foundry_id", "foundry_id"},
    {"IFNULL(T5.name, '--') AS foundry", "foundry"},
    {"IFNULL(T4.rating, 0) AS rating", "rating"},
    {"CASE WHEN T1.font_id IN (SELECT font_id FROM groups_fonts) THEN 'Y' ELSE 'N' END AS grouped",
     "grouped"},
    {"IFNULL(group_concat(TG.tag_id, ','), '') AS tags", "tags"},
    {"IFNULL(T4.comment, '') AS comment", "comment"},
};

// The index of a named column; a name the grid does not have is no constant, so it fails to build.
template <size_t N> consteval int ViewColumn(const TViewColumn (&aColumns)[N], std::string_view aName) {
    for (size_t i = 0; i < N; ++i)
        if (aColumns[i].Name == aName) return int(i);
    throw "the grid has no column of that name";
}

// True when aNames are the grid's column names in its order, for a reader that takes the values
// one after the other.
template <size_t N, size_t M>
consteval bool ViewColumnsAre(const TViewColumn (&aColumns)[N], const std::string_view (&aNames)[M]) {
    if (N != M) return false;
    for (size_t i = 0; i < N; ++i)
        if (aColumns[i].Name != aNames[i]) return false;
    return true;
}

// The select list of the columns [aFirst, aLast), joined by ", ".
template <size_t N>
std::string ViewSelectList(const TViewColumn (&aColumns)[N], size_t aFirst = 0, size_t aLast = N) {
    std::string list;
    for (size_t i = aFirst; i < aLast && i < N; ++i) {
        if (!list.empty()) list += ", ";
        list += aColumns[i].Select;
    }
    return list;
}

} // namespace service
