// Small views for the tree's tests: font data and info rows written in the service's wire form and
// read back through the same readers the program uses.
#pragma once

#include "app/fontlist/fonttreeview.h"
#include "foundation/serialization.h"
#include "service/db/virtualset.h"
#include "service/payloads/viewparts.h"

#include <memory>
#include <string>
#include <vector>

namespace app::testing {

struct TFont {
    int32_t Id = 1;
    int32_t Family = 1;
    std::string FamilyName = "Family";
    std::string Style = "Regular";
    int32_t Weight = 400;
    int32_t Width = 5;
    std::string Italic = "N";
    int32_t Type = 2;
    int32_t Rating = 0;
    uint32_t Created = 1600000000;
    bool Available = true;
    bool Loaded = false;
    bool Installed = false;
    int32_t Version = 1000;
    int32_t Embedding = 0;
    int32_t FoundryId = 0;
    std::string Foundry = "--";
    int32_t Collection = -2; // -2: the font id
    std::string FullName = ""; // "": family and style
    int32_t Glyphs = 100;
    std::string Symbol = "N";
    std::string SampleText = "";
};

inline std::string FontDataGrid(const std::vector<TFont>& aFonts) {
    foundation::TBinarySerializer w;
    w.Write(int32_t(26));
    w.Write(uint32_t(aFonts.size()));
    for (int i = 0; i < 26; ++i)
        w.WriteString("c" + std::to_string(i));
    for (const TFont& f : aFonts) {
        w.Write(f.Id);
        w.Write(f.Type);
        w.WriteString(f.FullName.empty() ? f.FamilyName + " " + f.Style : f.FullName);
        w.Write(f.Family);
        w.WriteString(f.FamilyName);
        w.WriteString(f.Style);
        w.WriteString(f.Style == "Regular" ? "Y" : "N");
        w.WriteString(f.Italic);
        w.WriteString(f.Symbol);
        w.WriteString("N");
        w.Write(f.Embedding);
        w.Write(f.Glyphs);
        w.Write(int32_t(90));
        w.Write(f.Width);
        w.Write(f.Weight);
        w.Write(double(f.Version));
        w.Write(int32_t(f.Created));
        w.Write(int32_t(1600000000));
        w.Write(int32_t(1600000000));
        w.Write(int32_t(20000));
        w.WriteString("N");
        w.WriteString("Y");
        w.WriteString("N");
        w.Write(int32_t(2));
        w.Write(int32_t(0));
        w.WriteString(f.SampleText);
    }
    return w.AsRawByteString();
}

inline std::string InfoRows(const std::vector<TFont>& aFonts) {
    foundation::TBinarySerializer w;
    w.Write(int32_t(11));
    w.Write(uint32_t(aFonts.size()));
    for (int i = 0; i < 11; ++i)
        w.WriteString("n");
    for (const TFont& f : aFonts) {
        w.Write(f.Id);
        w.Write(f.Collection == -2 ? f.Id : f.Collection);
        w.WriteString(f.Available ? "Y" : "N");
        w.WriteString(f.Installed ? "Y" : "N");
        w.WriteString(f.Loaded ? "Y" : "N");
        w.Write(f.FoundryId);
        w.WriteString(f.Foundry);
        w.Write(f.Rating);
        w.WriteString("N");
        w.WriteString("");
        w.WriteString("");
    }
    return w.AsRawByteString();
}

inline std::unique_ptr<TFontDataSet> FontData(const std::vector<TFont>& aFonts) {
    auto set = std::make_unique<TFontDataSet>();
    const std::string bytes = FontDataGrid(aFonts);
    set->DeSerialize(bytes.data(), bytes.size());
    return set;
}

inline std::unique_ptr<TFontInfoSet> FontInfo(const std::vector<TFont>& aFonts) {
    auto set = std::make_unique<TFontInfoSet>();
    const std::string bytes = InfoRows(aFonts);
    set->DeSerialize(bytes.data(), uint32_t(bytes.size()));
    return set;
}

inline void SetView(TVirtualFontTreeView& aTree, const std::vector<TFont>& aFonts) {
    aTree.SetViewData(FontData(aFonts), FontInfo(aFonts));
}

// The font ids of the shown rows under aParent, in order.
inline std::vector<int32_t> ShownIds(const TVirtualFontTreeView& aTree, int32_t aParent = -1) {
    std::vector<int32_t> ids;
    for (int32_t node : aTree.ShownChildren(aParent))
        ids.push_back(aTree.Node(node).Info->FontId);
    return ids;
}

// A grid of aColumns values a row cut into the parts of a view's reply as the service sends them:
// the first part the head (of aHeadSize bytes) and its rows, counted alone; the later ones only rows.
// aRows holds each part's row count.
inline std::vector<std::string> GridParts(const std::string& aGrid, size_t aHeadSize, size_t aColumns,
                                          const std::vector<uint32_t>& aRows) {
    std::vector<std::string> parts;
    size_t from = aHeadSize;
    for (size_t k = 0; k < aRows.size(); ++k) {
        size_t to = from;
        if (!SkipGridRows(reinterpret_cast<const uint8_t*>(aGrid.data()), aGrid.size(), to, aRows[k],
                          aColumns))
            to = aGrid.size();
        std::string part = aGrid.substr(from, to - from);
        if (k == 0) {
            part = aGrid.substr(0, aHeadSize) + part;
            service::SetGridRowCount(part.data(), part.size(), aRows[0]);
        }
        parts.push_back(std::move(part));
        from = to;
    }
    return parts;
}

} // namespace app::testing
