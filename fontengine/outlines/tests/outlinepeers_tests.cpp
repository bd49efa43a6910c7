// Every glyph of real fonts against fontTools (BoundsPen, ControlBoundsPen, the decomposed
// glyph's points) and FreeType (FT_Outline_Get_BBox, FT_Outline_Get_CBox, point and contour
// counts), as tests/outline_peers.py prints them. Prints one table row per font.
#include "fontengine/importer/opentypeimporter.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/outlines/tests/importfile.h"
#include "foundation/stream.h"
#include "foundation/testing/childoutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <unistd.h>

using namespace fontengine;

namespace {

// One glyph as the peer script printed it. PeerGlyphs fills it from one line of output, Compare
// may move it back with Unshift, and then holds it against the imported layer. HasInk and HasFT
// are false where the script printed none for that box, and the rectangle then carries no
// measurement.
struct TPeerGlyph {
    // Two shifts, because the fontTools figures and the FreeType boxes are moved by separate
    // amounts; Unshift picks the one that belongs to each box.
    double Shift = 0, FTShift = 0;
    bool HasInk = false, HasFT = false;
    TDoubleRect Ink, Ctrl, FTInk, FTCtrl;
    int FTPoints = 0, FTContours = 0;
    // Each entry is x, y and an on-curve flag, where nonzero means on the curve. The points of all
    // contours follow one another in this one list.
    std::vector<std::array<double, 3>> Points;
    // Index in Points of each contour's last point, inclusive: ends 3 and 6 mean points 0 to 3 and
    // then 4 to 6.
    std::vector<int> Ends;
};

// Takes one token for none and four numbers otherwise, so the caller's next read lands on the
// following label either way. On none the box is left as it was and the result is false.
bool ReadBox(std::istream& aIn, TDoubleRect& aBox) {
    std::string first;
    aIn >> first;
    if (first == "none") return false;
    aBox.Left = std::stod(first);
    aIn >> aBox.Top >> aBox.Right >> aBox.Bottom;
    return true;
}

// Reads by position: the labels between the values are read into word and dropped, so the order
// here must match the order the script prints.
std::vector<TPeerGlyph> PeerGlyphs(const std::string& aOutput) {
    std::vector<TPeerGlyph> glyphs;
    std::istringstream lines(aOutput);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string word;
        int index = -1;
        in >> word >> index;
        // A stray or missing line voids the whole result, and Compare rejects an empty list. This
        // keeps a glyph's position in the list equal to its glyph index.
        if (word != "glyph" || index != int(glyphs.size())) return {};
        TPeerGlyph g;
        in >> word >> g.Shift >> g.FTShift >> word;
        g.HasInk = ReadBox(in, g.Ink);
        in >> word;
        // The result is dropped: the control box is compared only for a glyph with ink, which
        // HasInk already tells.
        ReadBox(in, g.Ctrl);
        in >> word;
        g.HasFT = ReadBox(in, g.FTInk);
        in >> word;
        ReadBox(in, g.FTCtrl);
        in >> word >> g.FTPoints >> word >> g.FTContours >> word;
        while (in >> word && word != "ends") {
            // A dash stands for an empty list, so a glyph without points still has something in
            // that place.
            if (word == "-") continue;
            std::array<double, 3> p{};
            // A point is one token such as 10,20,1, without spaces, which is why the stream can
            // split the list at blanks.
            std::sscanf(word.c_str(), "%lf,%lf,%lf", &p[0], &p[1], &p[2]);
            g.Points.push_back(p);
        }
        while (in >> word)
            if (word != "-") g.Ends.push_back(std::stoi(word));
        glyphs.push_back(std::move(g));
    }
    return glyphs;
}

// The peers' figures moved back by the shifts each applied.
void Unshift(TPeerGlyph& aGlyph) {
    // Only the x values change, since the shift is horizontal. The two FreeType boxes are told
    // apart by address and use FTShift; the other two boxes and the points use Shift.
    for (TDoubleRect* box : {&aGlyph.Ink, &aGlyph.Ctrl, &aGlyph.FTInk, &aGlyph.FTCtrl}) {
        const double shift = box == &aGlyph.FTInk || box == &aGlyph.FTCtrl ? aGlyph.FTShift : aGlyph.Shift;
        box->Left -= shift;
        box->Right -= shift;
    }
    for (auto& p : aGlyph.Points)
        p[0] -= aGlyph.Shift;
}

// What FreeType's CFF loader keeps: a lone moveto makes no contour there.
void DropLonePoints(TOutlineContours& aContours) {
    // Runs from the last contour to the first, so a deletion moves only contours already looked
    // at. Lone points of quadratic contours stay.
    for (int c = aContours.Count() - 1; c >= 0; --c)
        if (aContours.Get(c).Count() == 1 && aContours.Get(c).BezierCurve() == bcCubicCFF)
            aContours.Delete(c);
}

// The box over all points, on and off the curve, which makes it a control box. Without points the
// default rectangle comes back.
TDoubleRect PointBox(const TOutlineContours& aContours) {
    TDoubleRect box;
    bool any = false;
    for (int c = 0; c < aContours.Count(); ++c)
        for (int p = 0; p < aContours.Get(c).Count(); ++p) {
            const TCoordinatePoint& q = aContours.Get(c).Get(p).Coordinate;
            const TDoubleRect point{q.X, q.Y, q.X, q.Y};
            // The first point starts the box. Uniting it with the default rectangle instead would
            // pull that rectangle into the result.
            box = any ? UnionDoubleRect(box, point) : point;
            any = true;
        }
    return box;
}

// Each side may differ by the tolerance itself, so a tolerance of 0 asks for equal sides. A side
// that is not a number never counts as near.
bool Near(const TDoubleRect& a, const TDoubleRect& b, double aTolerance) {
    return std::fabs(a.Left - b.Left) <= aTolerance && std::fabs(a.Top - b.Top) <= aTolerance &&
           std::fabs(a.Right - b.Right) <= aTolerance && std::fabs(a.Bottom - b.Bottom) <= aTolerance;
}

// Our contours equal the peer's: the same contours in order, each the same cyclic sequence of
// points (a pen may start a closed contour at another of its points).
bool SamePoints(const TOutlineContours& aOurs, const TPeerGlyph& aPeer) {
    if (int(aPeer.Ends.size()) != aOurs.Count()) return false;
    int start = 0;
    for (int c = 0; c < aOurs.Count(); ++c) {
        const TContour& contour = aOurs.Get(c);
        // With ends 3 and 6 the first contour has 3 - 0 + 1 = 4 points; start then becomes 4 and
        // the second has 6 - 4 + 1 = 3.
        const int count = aPeer.Ends[size_t(c)] - start + 1;
        if (count != contour.Count()) return false;
        bool found = false;
        // Tries each point of our contour as the peer's first. Ours D A B C against the peer's A B
        // C D matches at shift 1, where index (3 + 1) % 4 wraps back to D. The direction is kept,
        // so a reversed contour does not match.
        for (int shift = 0; shift < count && !found; ++shift) {
            // Set again for each shift, and the first differing point ends that attempt. A contour
            // of no points never gets here and so counts as different.
            found = true;
            for (int i = 0; i < count && found; ++i) {
                const TTrueTypePoint& p = contour.Get((i + shift) % count);
                const auto& e = aPeer.Points[size_t(start + i)];
                found = std::fabs(p.Coordinate.X - e[0]) < 1e-3 && std::fabs(p.Coordinate.Y - e[1]) < 1e-3 &&
                        p.OnCurve == (e[2] != 0);
            }
        }
        if (!found) return false;
        start += count;
    }
    return true;
}

std::string Show(const TDoubleRect& aOurs, const TDoubleRect& aTheirs) {
    std::ostringstream out;
    out << "ours " << aOurs.Left << " " << aOurs.Top << " " << aOurs.Right << " " << aOurs.Bottom
        << ", theirs " << aTheirs.Left << " " << aTheirs.Top << " " << aTheirs.Right << " " << aTheirs.Bottom;
    return out.str();
}

// The results for one font: how many glyphs and composites were met, and one fault counter for
// each comparison, printed as the columns of the table row.
struct TTally {
    int Glyphs = 0, Composites = 0, Ink = 0, FTInk = 0, Ctrl = 0, FTCtrl = 0, Points = 0, FTPoints = 0;
    std::string Faults;
    int Listed = 0;
    // The caller passes the counter to raise, so one method serves all columns. The limit of eight
    // listed faults is shared by all counters; later faults are still counted but add no text.
    void Fault(int& aCounter, int aGlyph, const char* aWhat, const std::string& aDetail = {}) {
        ++aCounter;
        if (Listed++ < 8) Faults += "\n  glyph " + std::to_string(aGlyph) + ": " + aWhat + " " + aDetail;
    }
};

class OutlinePeers : public ::testing::Test {
protected:
    // Called once before the first test of the suite, ahead of any import.
    static void SetUpTestSuite() { PrepareLayoutImport(); }

    // aFace >= 0: a face of a collection, which the script writes out as a font of its own.
    void Compare(const std::string& aName, const std::string& aPath, int aFace = -1) {
        // The script always reads the file as given. For a face of a collection it also gets the
        // face number and a path to write to, and the importer then reads that written font.
        std::vector<std::string> args{PYTHON3, FONTENGINE_OUTLINES_DIR "/tests/outline_peers.py", aPath};
        std::string path = aPath;
        if (aFace >= 0) {
            // The process number in the name keeps test processes running side by side from
            // writing to the same file.
            path = ::testing::TempDir() + "outlinepeers_" + std::to_string(getpid()) + ".otf";
            args.push_back(std::to_string(aFace));
            args.push_back(path);
        }
        int exitCode = -1;
        std::vector<TPeerGlyph> peer = PeerGlyphs(testutil::Run(args, exitCode));
        ASSERT_EQ(exitCode, 0) << "the peer script failed on " << aPath;
        ASSERT_FALSE(peer.empty()) << "the peer script printed nothing usable for " << aPath;

        TFontContainer font;
        ASSERT_TRUE(importfile::ImportFontFile(font, path));
        if (aFace >= 0) std::remove(path.c_str());
        // With equal counts, the glyph index can be used on both lists in the loop below.
        ASSERT_EQ(font.Count(), int(peer.size()));

        // The importer moves a simple glyph to its hmtx side bearing unless the head flags say
        // that the side bearing is the box's left (bit 1); the peers always move every glyph.
        const bool lsbAtZero = (uint32_t(font.GlobalMetrics().fFlags) & 2) != 0;
        TTally t;
        for (int i = 0; i < font.Count(); ++i) {
            TPeerGlyph& e = peer[size_t(i)];
            TGlyphLayerMaster* layer = font.Glyph(i).Layers().DefaultMaster();
            ASSERT_NE(layer, nullptr);
            // Where the importer moved the glyph as the peers did, the figures are compared as
            // they are. Otherwise the peer's shift is taken out: a peer left of 50 with a shift of
            // 20 is compared as 30.
            if (lsbAtZero || !layer->OutlineIsSimple()) Unshift(e);
            const TOutlineBase* outline = layer->Outline();
            ++t.Glyphs;
            // Stays empty for a layer that is neither simple nor composite, which then matches a
            // peer glyph without contours.
            TOutlineContours decomposed;
            if (const TOutlineSimple* simple = layer->GetOutlineSimple()) {
                decomposed.AddContours(simple->Contours());
            } else if (const TOutlineComposite* composite = layer->GetOutlineComposite()) {
                ++t.Composites;
                composite->ConvertToSimple(decomposed, 0, 0, 1, 1, 0, 0, false, composite->MemberSource());
            }
            const bool hasInk = outline && outline->GetHasOutlines();
            // If one side has ink and the other none, the boxes and points would only repeat the
            // same fault, so the glyph is counted once and left.
            if (hasInk != e.HasInk) {
                t.Fault(t.Ink, i, "ink presence");
                continue;
            }
            TOutlineContours kept;
            // Two lists are needed: fontTools is compared with all the contours in decomposed,
            // FreeType with those left in kept.
            kept.AddContours(decomposed);
            DropLonePoints(kept);
            if (hasInk) {
                const TDoubleRect ink = outline->BoundingBoxInk(), ctrl = outline->BoundingBox();
                // Where FreeType dropped lone points, its boxes are those of the contours left.
                const bool dropped = kept.Count() != decomposed.Count();
                // Made with the layer because an outline without one does not recompute its boxes
                // when contours are added.
                TOutlineSimple keptOutline(layer);
                keptOutline.Contours().AddContours(kept);
                const TDoubleRect ftInk = dropped ? keptOutline.BoundingBoxInk() : ink;
                const TDoubleRect ftCtrl = dropped ? PointBox(kept) : ctrl;
                // Ink boxes may differ by one unit, as curve extremes are calculated; control
                // boxes come straight from coordinates and get only 1e-3.
                if (!Near(ink, e.Ink, 1)) t.Fault(t.Ink, i, "ink box against BoundsPen", Show(ink, e.Ink));
                // A glyph with ink for which FreeType gave no box is a fault too, not a skipped
                // comparison.
                if (!e.HasFT || !Near(ftInk, e.FTInk, 1))
                    t.Fault(t.FTInk, i, "ink box against FreeType", Show(ftInk, e.FTInk));
                if (!Near(ctrl, e.Ctrl, 1e-3))
                    t.Fault(t.Ctrl, i, "control box against ControlBoundsPen", Show(ctrl, e.Ctrl));
                if (!e.HasFT || !Near(ftCtrl, e.FTCtrl, 1e-3))
                    t.Fault(t.FTCtrl, i, "control box against FreeType", Show(ftCtrl, e.FTCtrl));
            }
            int points = 0;
            for (int c = 0; c < kept.Count(); ++c)
                points += kept.Get(c).Count();
            // Outside the ink check, so the points and counts of glyphs without ink are compared
            // as well.
            if (!SamePoints(decomposed, e)) t.Fault(t.Points, i, "decomposed points against fontTools");
            if (points != e.FTPoints || kept.Count() != e.FTContours)
                t.Fault(t.FTPoints, i, "point or contour count against FreeType",
                        std::to_string(points) + "/" + std::to_string(kept.Count()) + " against " +
                            std::to_string(e.FTPoints) + "/" + std::to_string(e.FTContours));
        }
        // Printed before the check below, so a font with faults still gets its row.
        std::cout << "| " << aName << " | " << t.Glyphs << " | " << t.Composites << " | " << t.Ink << " | "
                  << t.FTInk << " | " << t.Ctrl << " | " << t.FTCtrl << " | " << t.Points << " | "
                  << t.FTPoints << " |\n";
        // The counters only go up, so the sum is 0 exactly when each of them is.
        EXPECT_EQ(t.Ink + t.FTInk + t.Ctrl + t.FTCtrl + t.Points + t.FTPoints, 0)
            << aName << ", faults:" << t.Faults;
    }
};

// Each font test calls this first, so the table head appears once per process, whichever tests are
// selected and in whatever order.
void Header() {
    static bool printed = false;
    if (printed) return;
    printed = true;
    std::cout
        << "| font | glyphs | composites | ink≠BoundsPen | ink≠FreeType | ctrl≠ControlBoundsPen | "
           "ctrl≠FreeType | points≠fontTools | counts≠FreeType |\n|---|---|---|---|---|---|---|---|---|\n";
}

} // namespace

TEST_F(OutlinePeers, DejaVuSans) {
    Header();
    Compare("DejaVu Sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
}

TEST_F(OutlinePeers, DejaVuSerif) {
    Header();
    Compare("DejaVu Serif", "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
}

TEST_F(OutlinePeers, FreeSerifCFF) {
    Header();
    Compare("FreeSerif (CFF)", "/usr/share/fonts/opentype/freefont/FreeSerif.otf");
}

// The file is a collection, so face 0 is written out as a single font and both sides measure that
// one.
TEST_F(OutlinePeers, NotoSansCJK) {
    Header();
    Compare("Noto Sans CJK JP (CFF, face 0)", "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 0);
}

// A composite measures its members moved or scaled along the axes on their own boxes, without
// decomposing them: every composite of real fonts, in every master, has the boxes of its
// decomposition. The ink boxes may differ in the last bits (the curve extremes are solved on
// other coordinates); the point and on-curve boxes are exact.
TEST_F(OutlinePeers, CompositeBoxesAreThoseOfTheDecomposition) {
    const char* paths[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                           "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
                           "/usr/share/fonts/opentype/freefont/FreeSerif.otf",
                           "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf"};
    int total = 0;
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        TFontContainer font;
        ASSERT_TRUE(importfile::ImportFontFile(font, path));
        int composites = 0, faults = 0;
        for (int i = 0; i < font.Count(); ++i)
            for (int m = 0; m < font.Glyph(i).Layers().Count(); ++m) {
                TGlyphLayerMaster& layer = font.Glyph(i).Layers().Get(m);
                const TOutlineComposite* composite = layer.GetOutlineComposite();
                if (!composite) continue;
                ++composites;
                // Tied to the composite's own layer, so that its boxes are computed from the
                // contours added next.
                TOutlineSimple decomposed(&layer);
                composite->ConvertToSimple(decomposed.Contours(), 0, 0, 1, 1, 0, 0, false,
                                           composite->MemberSource());
                const struct {
                    const char* Name;
                    TDoubleRect Ours, Expected;
                    double Tolerance;
                } boxes[] = {
                    {"point", composite->BoundingBox(), decomposed.BoundingBox(), 0},
                    {"on-curve", composite->BoundingBoxOn(), decomposed.BoundingBoxOn(), 0},
                    {"ink", composite->BoundingBoxInk(), decomposed.BoundingBoxInk(), 1e-9},
                    {"upright", composite->BoundingBoxRevSlanted(), decomposed.BoundingBoxRevSlanted(), 1e-9},
                };
                // The fault count rises only when a box is off, because the second condition is
                // not reached otherwise. The first eight per font are shown in detail, and the
                // check after the loops fails on the full count.
                for (const auto& box : boxes)
                    if (!Near(box.Ours, box.Expected, box.Tolerance) && faults++ < 8)
                        ADD_FAILURE() << "glyph " << i << " master " << m << ", " << box.Name
                                      << " box: " << Show(box.Ours, box.Expected);
            }
        EXPECT_EQ(faults, 0) << composites << " composite layers";
        total += composites;
    }
    // Guards against passing with little or nothing compared, for instance if composites were
    // imported as simple outlines. The total counts composite layers, so a glyph with several
    // masters adds more than one.
    EXPECT_GT(total, 1000);
}
