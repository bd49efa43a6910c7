#include "fontengine/base/streamhelpers.h"
#include "fontengine/base/warningcollector.h"
#include "fontengine/outlines/outlinecomposite.h"
#include "fontengine/outlines/outlinesimple.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

using namespace fontengine;
using foundation::TMemoryStream;

namespace {

std::string Hex(const std::string& aBytes) {
    static const char* digits = "0123456789abcdef";
    std::string result;
    for (unsigned char c : aBytes) {
        result += digits[c >> 4];
        result += digits[c & 15];
    }
    return result;
}

std::string FromHex(const std::string& aHex) {
    std::string result;
    for (size_t i = 0; i + 1 < aHex.size(); i += 2)
        result += char(std::stoi(aHex.substr(i, 2), nullptr, 16));
    return result;
}

std::string Bytes(std::initializer_list<int> aBytes) {
    std::string result;
    for (int b : aBytes)
        result += char(b);
    return result;
}

// "x,y,on" per point, contours separated by "|".
std::string Points(const TOutlineContours& aContours, bool aOnCurve = true) {
    std::string result;
    for (int c = 0; c < aContours.Count(); ++c) {
        if (c > 0) result += aOnCurve ? "|" : " ";
        for (int p = 0; p < aContours.Get(c).Count(); ++p) {
            const TTrueTypePoint& point = aContours.Get(c).Get(p);
            if (p > 0) result += " ";
            result += std::to_string(RoundHalfUp(point.Coordinate.X)) + "," +
                       std::to_string(RoundHalfUp(point.Coordinate.Y));
            if (aOnCurve) result += point.OnCurve ? ",1" : ",0";
        }
    }
    return result;
}

std::string WriteSimple(TOutlineSimple& aOutline) {
    TMemoryStream stream;
    aOutline.SaveToStreamTTF(stream, true);
    return stream.AsBytes();
}

// A square contour of quadratic points.
TOutlineSimple& AddPoints(TOutlineSimple& aOutline, std::initializer_list<std::pair<double, double>> aPoints,
                          TBezierCurve aCurve = bcQuadraticTTF) {
    auto contour = std::make_unique<TContour>(aCurve);
    for (auto [x, y] : aPoints)
        contour->AddNewPointDouble(x, y, true);
    aOutline.AddContour(std::move(contour));
    return aOutline;
}

struct TFixture {
    std::map<int, std::string> Records;
    std::map<int, std::string> Contours;  // fontTools' points, as Points() writes them
    std::map<int, std::string> Decomposed;
};

TFixture LoadFixture() {
    TFixture result;
    std::ifstream in(std::string(FONTENGINE_OUTLINES_DIR) + "/tests/data/glyf_records.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind, rest;
        int gid = 0;
        fields >> kind >> gid;
        std::getline(fields, rest);
        rest = rest.substr(1);
        if (kind == "R") result.Records[gid] = FromHex(rest);
        if (kind == "K") result.Contours[gid] += (result.Contours[gid].empty() ? "" : "|") + rest;
        if (kind == "D") result.Decomposed[gid] = rest;
    }
    return result;
}

TEST(GlyfRecords, FixtureRecordsReadAsFontToolsAndWriteBackTheSameBytes) {
    const TFixture fixture = LoadFixture();
    ASSERT_GE(fixture.Records.size(), 8u);
    std::map<int, std::unique_ptr<TOutlineBase>> outlines;
    for (const auto& [gid, record] : fixture.Records) {
        TMemoryStream stream(record);
        if (int16_t(uint16_t(uint8_t(record[0]) << 8 | uint8_t(record[1]))) == -1) {
            auto composite = std::make_unique<TOutlineComposite>();
            composite->LoadFromStream(stream, 0, int64_t(record.size()));
            outlines[gid] = std::move(composite);
            continue;
        }
        auto simple = std::make_unique<TOutlineSimple>();
        simple->LoadFromStream(stream, 0, int64_t(record.size()));
        EXPECT_EQ(Points(simple->Contours()), fixture.Contours.at(gid)) << "glyph " << gid;
        // The table pads records to an even length.
        std::string written = WriteSimple(*simple);
        EXPECT_EQ(Hex(written), Hex(record.substr(0, written.size()))) << "glyph " << gid;
        EXPECT_LE(record.size() - written.size(), 3u);
        outlines[gid] = std::move(simple);
    }
    const TGlyphOutlineSource source = [&](int32_t aIndex) -> const TOutlineBase* {
        auto found = outlines.find(aIndex);
        return found == outlines.end() ? nullptr : found->second.get();
    };
    ASSERT_FALSE(fixture.Decomposed.empty());
    for (const auto& [gid, points] : fixture.Decomposed) {
        auto& composite = static_cast<TOutlineComposite&>(*outlines.at(gid));
        TOutlineContours contours;
        composite.ConvertToSimple(contours, 0, 0, 1, 1, 0, 0, false, source);
        EXPECT_EQ(Points(contours, false), points) << "glyph " << gid;
        TMemoryStream written;
        composite.SaveToStreamTTF(written, true, true);
        const std::string& record = fixture.Records.at(gid);
        EXPECT_EQ(Hex(written.AsBytes()), Hex(record.substr(0, size_t(written.Size())))) << "glyph " << gid;
    }
}

TEST(GlyfRecords, SimpleWriterEncodings) {
    struct TCase {
        const char* Name;
        std::vector<std::pair<double, double>> Points;
        std::string FlagsAndCoordinates;  // everything after the (empty) instructions
    };
    std::vector<std::pair<double, double>> same300(300, {0, 0});
    std::vector<std::pair<double, double>> runOf256(256, {0, 0});
    runOf256.push_back({1, 0});
    const TCase cases[] = {
        {"300 equal flags", same300, Bytes({0x39, 255, 0x39, 43})},
        {"256 equal flags then another", runOf256, Bytes({0x39, 255, 0x33, 1})},
        {"x 255 is one positive byte", {{255, 0}}, Bytes({0x33, 255})},
        {"x -255 is one byte", {{-255, 0}}, Bytes({0x03 | 0x20, 255})},
        {"x 256 is a word", {{256, 0}}, Bytes({0x21, 0x01, 0x00})},
        {"x -256 is a word", {{-256, 0}}, Bytes({0x21, 0xFF, 0x00})},
        {"x 40000.4 clamps", {{40000.4, 0}}, Bytes({0x21, 0x7F, 0xFF})},
        {"x -40000 clamps", {{-40000, 0}}, Bytes({0x21, 0x80, 0x00})},
    };
    for (const TCase& c : cases) {
        TOutlineSimple outline;
        auto contour = std::make_unique<TContour>(bcQuadraticTTF);
        for (auto [x, y] : c.Points)
            contour->AddNewPointDouble(x, y, true);
        outline.AddContour(std::move(contour));
        outline.SetHasOverlap(THasOverlap::hoNo);
        const std::string written = WriteSimple(outline);
        EXPECT_EQ(Hex(written.substr(14)), Hex(c.FlagsAndCoordinates)) << c.Name;
    }
}

TEST(GlyfRecords, SimpleReaderFaultsAndWarnings) {
    // One contour ending at 0xFFFF: 65536 points wrap to 0.
    TMemoryStream wrapped(Bytes({0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0}));
    TOutlineSimple outline;
    try {
        outline.LoadFromStream(wrapped, 0, -1);
        ADD_FAILURE() << "no exception";
    } catch (const FontException& e) {
        EXPECT_EQ(e.Message(), "Simple Glyph with 0 number of points");
    }

    // Three contours with end points 1, 1, 2: the empty middle one takes no point.
    TMemoryStream empty(Bytes({0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 2, 0, 0,
                               0x41 | 0x10 | 0x20, 0x01 | 0x12 | 0x20, 0x01 | 0x10 | 0x24, 5, 7}));
    outline.LoadFromStream(empty, 0, -1);
    EXPECT_EQ(Points(outline.Contours()), "0,0,1 5,0,1|5,7,1");
    EXPECT_EQ(outline.HasOverlap(), THasOverlap::hoYes);

    // The same record with a repeat count past the points, then too short for its boundary.
    TWarningCapture warnings;
    TMemoryStream repeat(Bytes({0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0x39, 5}));
    outline.LoadFromStream(repeat, 0, -1);
    EXPECT_EQ(Points(outline.Contours()), "0,0,1 0,0,1");
    repeat.SetPosition(0);
    outline.LoadFromStream(repeat, 0, 15);
    EXPECT_EQ(outline.ContourCount(), 0);
    ASSERT_EQ(warnings.Warnings().size(), 3u);
    EXPECT_EQ(warnings.Warnings()[0], "Invalid repeat count in glyf data! Pos 16");
    EXPECT_EQ(warnings.Warnings()[2], "Invalid outline data, as it exceeds boundary 16, 15");
}

TEST(GlyfRecords, SimpleWriterOverlapAndCubic) {
    TOutlineSimple outline;
    AddPoints(outline, {{0, 0}, {0, 10}});
    outline.SetHasOverlap(THasOverlap::hoYes);
    EXPECT_EQ(uint8_t(WriteSimple(outline)[14]), 0x40 | 0x31);
    AddPoints(outline, {{0, 0}, {5, 5}}, bcCubicCFF);
    TMemoryStream stream;
    try {
        outline.SaveToStreamTTF(stream, true);
        ADD_FAILURE() << "no exception";
    } catch (const FontException& e) {
        EXPECT_EQ(e.Message(), "Can not save cubic outlines in glyf table");
    }
    EXPECT_EQ(stream.Size(), 0);
}

std::string WriteMember(const TCompositeMember& aMember) {
    TMemoryStream stream;
    aMember.SaveToGlyfRecord(stream, 0);
    return Hex(stream.AsBytes());
}

TEST(GlyfRecords, ComponentRecords) {
    TCompositeMember member;
    TMemoryStream words(Bytes({0x00, 0x03, 0x00, 0x07, 0xFF, 0x38, 0x00, 0x05}));
    EXPECT_EQ(member.LoadFromGlyfRecord(words), 0x0003);
    EXPECT_EQ(member.offsetX, -200);
    EXPECT_EQ(member.offsetY, 5);
    EXPECT_EQ(WriteMember(member), "00030007ff380005");

    struct TCase {
        const char* Name;
        double OffsetX, OffsetY, XScale, YScale, Scale01;
        const char* Record;
    };
    const TCase cases[] = {
        {"byte offsets", 127.4, -128, 1, 1, 0, "00020000" "7f80"},
        {"127.5 takes words", 127.5, 0, 1, 1, 0, "00030000" "00800000"},
        {"uniform scale", 0, 0, 0.5, 0.5, 0, "000a0000" "0000" "2000"},
        {"x and y scale", 0, 0, 0.5, 1, 0, "00420000" "0000" "20004000"},
        {"tiny 2x2 is none", 0, 0, 1, 1, 0.00000005, "00020000" "0000"},
        {"2x2", 0, 0, 1, 1, 0.5, "00820000" "0000" "4000200000004000"},
    };
    for (const TCase& c : cases) {
        TCompositeMember m;
        m.offsetX = c.OffsetX;
        m.offsetY = c.OffsetY;
        m.xScale = c.XScale;
        m.yScale = c.YScale;
        m.scale01 = c.Scale01;
        EXPECT_EQ(WriteMember(m), c.Record) << c.Name;
    }

    TWarningCapture warnings;
    // Scale and 2x2 both set: one value, read as the uniform scale.
    TMemoryStream both(Bytes({0x00, 0x8A, 0, 1, 0, 0, 0x20, 0x00, 0x40, 0x00}));
    member.LoadFromGlyfRecord(both);
    EXPECT_EQ(member.xScale, 0.5);
    EXPECT_EQ(member.yScale, 0.5);
    EXPECT_EQ(member.scale01, 0);
    EXPECT_EQ(both.Position(), 8);
    // Point 300 of the base with point 2 of the member.
    TMemoryStream matched(Bytes({0x00, 0x01, 0, 1, 0x01, 0x2C, 0x00, 0x02}));
    member.LoadFromGlyfRecord(matched);
    EXPECT_FALSE(member.AreXYValues);
    EXPECT_EQ(member.Match1, 300);
    EXPECT_EQ(member.Match2, 2);
    // Off-diagonals of +-1 pass silently; others warn.
    for (auto quad : {std::array<int, 4>{0, 0x4000, 0xC000, 0}, std::array<int, 4>{0x4000, 0, 0, 0x4000}}) {
        TMemoryStream twoByTwo(Bytes({0x00, 0x82, 0, 1, 0, 0, quad[0] >> 8, 0, quad[1] >> 8, 0, quad[2] >> 8, 0,
                                      quad[3] >> 8, 0}));
        member.LoadFromGlyfRecord(twoByTwo);
    }
    ASSERT_EQ(warnings.Warnings().size(), 2u);
    EXPECT_EQ(warnings.Warnings()[0], "no flagXYValues");
    EXPECT_EQ(warnings.Warnings()[1], "Composite glyph member with rare scale (0.00, 0.00)");
}

TEST(GlyfRecords, CompositeOverlapBitFollowsTheOutline) {
    TOutlineComposite composite;
    TMemoryStream record(Bytes({0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0x04, 0x22, 0, 1, 0, 0, 0x00, 0x02, 0, 2, 0, 0}));
    composite.LoadFromStream(record, 0, -1);
    ASSERT_EQ(composite.Members().Count(), 2);
    EXPECT_EQ(composite.HasOverlap(), THasOverlap::hoYes);
    composite.SetHasOverlap(THasOverlap::hoNo);
    TMemoryStream written;
    composite.SaveToStreamTTF(written, true, false);
    EXPECT_EQ(Hex(written.AsBytes()), "ffff0000000000000000" "0022000100000002000200" "00");
}

// Glyph 0 is a square; the composites are built per case.
class Decomposition : public ::testing::Test {
protected:
    void SetUp() override {
        auto square = std::make_unique<TOutlineSimple>();
        AddPoints(*square, {{0, 0}, {0, 10}, {10, 10}, {10, 0}});
        outlines.push_back(std::move(square));
    }
    TOutlineComposite& AddComposite(std::initializer_list<int32_t> aMembers, double aOffsetX = 0) {
        auto composite = std::make_unique<TOutlineComposite>();
        for (int32_t member : aMembers) {
            TCompositeMember& m = composite->Members().Add();
            m.GlyphIndexOrg = member;
            m.offsetX = aOffsetX;
        }
        outlines.push_back(std::move(composite));
        return static_cast<TOutlineComposite&>(*outlines.back());
    }
    int ContoursOf(int32_t aGlyph) {
        TOutlineContours contours;
        static_cast<TOutlineComposite&>(*outlines.at(size_t(aGlyph)))
            .ConvertToSimple(contours, 0, 0, 1, 1, 0, 0, false, source);
        return contours.Count();
    }
    std::vector<std::unique_ptr<TOutlineBase>> outlines;
    TGlyphOutlineSource source = [this](int32_t aIndex) -> const TOutlineBase* {
        return aIndex >= 0 && size_t(aIndex) < outlines.size() ? outlines[size_t(aIndex)].get() : nullptr;
    };
};

TEST_F(Decomposition, SelfReferenceCyclesAndDeepChainsEnd) {
    AddComposite({0, 1});     // 1: the square and itself
    AddComposite({0, 3});     // 2 and 3 refer to each other
    AddComposite({0, 2});
    EXPECT_EQ(ContoursOf(1), 1);
    EXPECT_EQ(ContoursOf(2), 2);
    // A chain 10,000 deep: each refers to the one before it, the first to the square.
    const int32_t first = int32_t(outlines.size());
    for (int i = 0; i < 10000; ++i)
        AddComposite({i == 0 ? 0 : first + i - 1}, 1);
    EXPECT_EQ(ContoursOf(first + 9999), 0);
    EXPECT_EQ(ContoursOf(first + 10), 1);
    // Members that fan out level after level are cut at the placement budget.
    for (int i = 0; i < 40; ++i) {
        const int32_t below = i == 0 ? 0 : int32_t(outlines.size()) - 1;
        AddComposite({below, below});
    }
    EXPECT_LE(ContoursOf(int32_t(outlines.size()) - 1), TOutlineComposite::cMaxMemberPlacements);
}

TEST_F(Decomposition, PointMatchingAndNestedTransforms) {
    // Base: point 5 at (100, 20). The member's point 0 is at (10, 0).
    auto base = std::make_unique<TOutlineSimple>();
    AddPoints(*base, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {100, 20}});
    outlines.push_back(std::move(base));
    auto mark = std::make_unique<TOutlineSimple>();
    AddPoints(*mark, {{10, 0}, {10, 5}});
    outlines.push_back(std::move(mark));
    TOutlineComposite& composite = AddComposite({1, 2});
    TCompositeMember& matched = composite.Members().Get(1);
    matched.AreXYValues = false;
    matched.Match1 = 5;
    matched.Match2 = 0;
    composite.FixAllNotAreXYValues(source);
    EXPECT_TRUE(matched.AreXYValues);
    EXPECT_EQ(matched.offsetX, 90);
    EXPECT_EQ(matched.offsetY, 20);

    // The inner transform applies first: scale 2 inside, then moved by 5.
    TOutlineComposite& inner = AddComposite({0});
    inner.Members().Get(0).xScale = inner.Members().Get(0).yScale = 2;
    TOutlineComposite& outer = AddComposite({int32_t(outlines.size()) - 1}, 5);
    TOutlineContours contours;
    outer.ConvertToSimple(contours, 0, 0, 1, 1, 0, 0, false, source);
    EXPECT_EQ(Points(contours, false), "5,0 5,20 25,20 25,0");
}

} // namespace

namespace {

// What a reader sees of a simple outline loaded from aRecord (ending at aEnd), eagerly or
// checked now and decoded at the first read: the warnings and exception of the load, the counts
// read before the points, the instructions, the overlap state, the stored point box (for a
// deferred load; the eager one's is the record header's until measured, so its points' box
// stands in for it once it has contours) and the points.
std::string LoadedRecord(const std::string& aRecord, int64_t aEnd, bool aDeferred) {
    TWarningCapture warnings;
    TOutlineSimple outline;
    std::string text;
    try {
        if (aDeferred) {
            outline.LoadFromBytesDeferred(std::make_shared<const std::string>(aRecord), 0, aEnd);
        } else {
            TMemoryStream stream(aRecord);
            outline.LoadFromStream(stream, 0, aEnd);
        }
    } catch (const FontException& e) {
        text += "raised " + e.Message() + "\n";
    }
    for (const std::string& warning : warnings.Warnings())
        text += "warning " + warning + "\n";
    text += "counts " + std::to_string(outline.ContourCount()) + " " +
            std::to_string(outline.NumberOfPoints()) + " instructions " +
            Hex(outline.InstructionStream().AsBytes()) + " " + std::to_string(outline.SizeOfInstructions()) +
            " overlap " + std::to_string(int(outline.HasOverlap()));
    const TDoubleRect box =
        aDeferred || outline.ContourCount() == 0 ? outline.BoundingBoxPoint() : outline.PointBoxNow();
    text += " box " + std::to_string(box.Left) + " " + std::to_string(box.Top) + " " +
            std::to_string(box.Right) + " " + std::to_string(box.Bottom) + "\n";
    return text + Points(std::as_const(outline).Contours()) + "\n";
}

} // namespace

// One reader reads a record for both loads: the deferred load through its checking sink, which
// counts and measures the points, the eager one through the sink that builds the contours. At each
// edge where a record stops being well formed, both loads must agree on the warnings, counts,
// instructions, overlap, box and points, and the warnings must be the ones that edge gives.
TEST(GlyfRecords, DeferredCheckAgreesWithTheEagerReadAtEveryEdge) {
    // Two contours (end points 2 and 5), three instruction bytes, a repeat run, short and long
    // deltas of both signs, and the overlap bit on the first flag.
    // The last y delta is a long one, so that a cut through it is a cut through the last read.
    const std::string flags = Bytes({0x77, 0x09, 1, 0x00, 0x31, 0x03});
    const std::string xs = Bytes({10, 0x01, 0x2C, 0xFF, 0xCE, 0xFE, 0x70, 7});
    const std::string ys = Bytes({20, 0xFC, 0x18, 0x01, 0xF4, 0x00, 0x1E, 0, 9});
    const std::string head = Bytes({0, 2, 0xFF, 0xFB, 0xFF, 0xFD, 1, 0x2C, 1, 0x90, 0, 2, 0, 5});
    const std::string record = head + Bytes({0, 3, 0xB0, 1, 2}) + flags + xs + ys;
    const int64_t size = int64_t(record.size());
    // A repeat count past the points, and one that is the last byte of the record.
    const std::string longRepeat = head + Bytes({0, 0}) + Bytes({0x77, 0x09, 9}) + std::string(22, '\x01');
    const std::string lastRepeat = head + Bytes({0, 0, 0x77, 0x09});
    // The instruction length runs past the record; the end point wraps to no points.
    const std::string longInstructions = head + Bytes({0x40, 0, 0xB0});
    const std::string wrapped = Bytes({0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0x37});
    // The next glyph's bytes follow the record.
    const std::string followed = record + Bytes({0x01, 0x02, 0x03, 0x04});
    const struct {
        const char* Name;
        std::string Record;
        int64_t End;
        // The tail of the one warning the load gives, if any.
        const char* Warning;
    } cases[] = {
        {"whole", record, size, ""},
        {"followed by the next glyph", followed, size, ""},
        {"y deltas cut by one byte", record, size - 1, "boundary 42, 41"},
        {"in the x deltas", record, size - 9, "boundary 42, 33"},
        {"in the flags", record, int64_t(head.size()) + 7, "boundary 22, 21"},
        {"in the instructions", record, int64_t(head.size()) + 3, "boundary 19, 17"},
        {"in the end points", record, 12, "boundary 14, 12"},
        {"header only", record, 10, "boundary 14, 10"},
        {"end past the bytes", record.substr(0, size_t(size - 3)), size, ""},
        {"end before the start", record, -1, ""},
        {"repeat past the points", longRepeat, int64_t(longRepeat.size()),
         "Invalid repeat count in glyf data! Pos 19"},
        {"repeat count as the last byte", lastRepeat, int64_t(lastRepeat.size()), "boundary 18, 18"},
        {"instructions past the end", longInstructions, int64_t(longInstructions.size()),
         "boundary 16400, 17"},
        {"no points", wrapped, int64_t(wrapped.size()), ""},
    };
    for (const auto& c : cases) {
        const std::string eager = LoadedRecord(c.Record, c.End, false);
        EXPECT_EQ(LoadedRecord(c.Record, c.End, true), eager) << c.Name;
        const size_t warning = eager.find("warning ");
        if (*c.Warning == 0) {
            EXPECT_EQ(warning, std::string::npos) << c.Name << ": " << eager;
        } else {
            EXPECT_EQ(eager.substr(warning, eager.find('\n', warning) - warning).ends_with(c.Warning), true)
                << c.Name << ": " << eager;
            EXPECT_EQ(eager.find("warning ", warning + 1), std::string::npos) << c.Name << ": " << eager;
        }
    }
    // A short stream reads zeros: the last y deltas, cut off, move nothing.
    EXPECT_NE(LoadedRecord(record.substr(0, size_t(size - 3)), size, true)
                  .find("-140,-480,0 -140,-480,1 -147,-480,1"),
              std::string::npos);
    // The whole record as decoded, so that agreeing on nothing cannot pass.
    EXPECT_EQ(Points(TOutlineContours()), "");
    const std::string whole = LoadedRecord(record, size, true);
    EXPECT_NE(whole.find("counts 2 6 instructions b00102 3 overlap 1"), std::string::npos) << whole;
    EXPECT_NE(whole.find("10,20,1 310,-980,1 260,-480,1|-140,-450,0 -140,-450,1 -147,-441,1"),
              std::string::npos)
        << whole;
    // A record with bytes after it is read in one pass over both axes, one that ends with its
    // bytes axis by axis: the two must give the same points and box, however many bytes follow.
    for (size_t extra = 1; extra <= 3; ++extra)
        for (const bool deferred : {false, true})
            EXPECT_EQ(LoadedRecord(record + std::string(extra, '\x7F'), size, deferred), whole)
                << extra << " bytes after, deferred " << deferred;
}

// The instructions of a deferred record wait in the file's bytes until read. Editing them before
// that must act on them as on those of an eager load: removed they stay removed, appended bytes
// come after them.
TEST(GlyfRecords, HintingEditsOfADeferredRecordActOnItsInstructions) {
    const std::string head = Bytes({0, 1, 0, 0, 0, 0, 0, 10, 0, 10, 0, 2});
    // Three on-curve points at the origin, their deltas two bytes each.
    const std::string record = head + Bytes({0, 3, 0xB0, 1, 2}) + Bytes({1, 1, 1}) + std::string(12, '\0');
    const auto edited = [&](bool aDeferred, int aEdit) {
        TOutlineSimple outline;
        if (aDeferred) {
            outline.LoadFromBytesDeferred(std::make_shared<const std::string>(record), 0,
                                          int64_t(record.size()));
        } else {
            TMemoryStream stream(record);
            outline.LoadFromStream(stream, 0, int64_t(record.size()));
        }
        TMemoryStream more(Bytes({0x4B, 0x4C}));
        if (aEdit == 0) outline.RemoveHintingData();
        if (aEdit == 1) {
            EXPECT_EQ(outline.HintingDataCopyFrom(more, 2), 2);
        }
        const std::string size = std::to_string(outline.SizeOfInstructions()) + " ";
        return size + Hex(std::as_const(outline).InstructionStream().AsBytes());
    };
    for (int edit : {0, 1}) {
        SCOPED_TRACE(edit);
        EXPECT_EQ(edited(true, edit), edited(false, edit));
    }
    EXPECT_EQ(edited(false, 0), "0 ");
}

// Every kind of delta on both axes, after every other kind and at the record's end, with the
// flags' other bits on and off: the one-pass
// read of a record with bytes after it gives what the byte-by-byte read of the same record gives.
TEST(GlyfRecords, OnePassReadGivesTheByteByByteRead) {
    // The four kinds of an axis: a word, a negative and a positive byte, and the same value.
    const uint8_t xKinds[] = {0x00, 0x02, 0x12, 0x10}, yKinds[] = {0x00, 0x04, 0x24, 0x20};
    std::string flags, xs, ys;
    int points = 0;
    const auto add = [&](int aX, int aY, bool aOn) {
        // The reserved bit, and the overlap bit past the first flag, say nothing of the deltas.
        flags += char(xKinds[aX] | yKinds[aY] | (aOn ? 0x01 : 0x00) | (points % 3 == 2 ? 0x80 : 0x00) |
                      (points % 5 == 4 ? 0x40 : 0x00));
        xs += aX == 0 ? Bytes({0x81, uint8_t(0x10 + points)}) : aX < 3 ? Bytes({uint8_t(200 - points)}) : "";
        ys += aY == 0 ? Bytes({0x7E, uint8_t(0xF0 - points)}) : aY < 3 ? Bytes({uint8_t(100 + points)}) : "";
        ++points;
    };
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
            for (int x2 = 0; x2 < 4; ++x2)
                add(x, y, (x + y) % 2 == 0), add(x2, (y + 1) % 4, x2 % 2 == 0);
    const std::string record =
        Bytes({0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(points - 1), 0, 0}) + flags + xs + ys;
    ASSERT_LT(points, 256);
    const int64_t size = int64_t(record.size());
    const std::string byteByByte = LoadedRecord(record, size, false);
    EXPECT_EQ(byteByByte.find("warning"), std::string::npos) << byteByByte;
    EXPECT_NE(byteByByte.find("counts 1 " + std::to_string(points)), std::string::npos) << byteByByte;
    for (const bool deferred : {false, true})
        EXPECT_EQ(LoadedRecord(record + Bytes({0xFF, 0xFF}), size, deferred), byteByByte) << deferred;
}

namespace {

// A memory stream's rules behind the plain stream interface, so that a composite record is read
// through the stream's calls rather than from the bytes in place.
class TForwardingStream : public foundation::TStream {
public:
    explicit TForwardingStream(TMemoryStream& aTarget) : fTarget(aTarget) {}
    int64_t Read(void* aBuffer, int64_t aCount) override { return fTarget.Read(aBuffer, aCount); }
    int64_t Write(const void* aBuffer, int64_t aCount) override { return fTarget.Write(aBuffer, aCount); }
    int64_t Seek(int64_t aOffset, foundation::TSeekOrigin aOrigin) override {
        return fTarget.Seek(aOffset, aOrigin);
    }
    int64_t GetSize() override { return fTarget.Size(); }

private:
    TMemoryStream& fTarget;
};

// All a composite read leaves: members in their stream form, box, overlap, instructions, the
// position after the record, warnings and the error, if any.
std::string LoadedComposite(const std::string& aBytes, int64_t aStart, int64_t aEnd, bool aInPlace) {
    TMemoryStream bytes(aBytes);
    TForwardingStream forwarded(bytes);
    TStream& stream = aInPlace ? static_cast<TStream&>(bytes) : forwarded;
    TWarningCapture warnings;
    TOutlineComposite composite;
    std::string text;
    try {
        composite.LoadFromStream(stream, aStart, aEnd);
    } catch (const FontException& e) {
        text += std::string("error ") + e.what() + '\n';
    }
    text += "position " + std::to_string(bytes.Position()) + " box";
    const TDoubleRect box = composite.BoundingBoxPoint();
    for (double side : {box.Left, box.Top, box.Right, box.Bottom})
        text += ' ' + std::to_string(side);
    text += " overlap " + std::to_string(int(composite.HasOverlap())) + " instructions " +
            Hex(composite.InstructionStream().AsBytes()) + '\n';
    for (int i = 0; i < composite.Members().Count(); ++i) {
        TMemoryStream member;
        composite.Members().Get(i).SaveToStream(member);
        text += "member " + Hex(member.AsBytes()) + '\n';
    }
    for (const std::string& warning : warnings.Warnings())
        text += "warning " + warning + '\n';
    return text;
}

} // namespace

// The glyf reader takes a composite's fields from the table's bytes in place; at every edge of a
// record it must leave what the read through the stream leaves.
TEST(GlyfRecords, CompositeReadInPlaceAgreesWithTheStreamRead) {
    const std::string head = Bytes({0xFF, 0xFF, 0xFF, 0xF6, 0x00, 0x14, 0x01, 0x2C, 0x02, 0x58});
    // Word offsets with a scale and the overlap bit; byte offsets with x and y scales; matched
    // points in bytes with a rare 2x2; then three instruction bytes.
    const std::string first = Bytes({0x04, 0x2B, 0x00, 0x05, 0xFF, 0x38, 0x01, 0x00, 0x20, 0x00});
    const std::string second = Bytes({0x00, 0x62, 0x00, 0x06, 0x80, 0x7F, 0x40, 0x00, 0xE0, 0x00});
    const std::string third =
        Bytes({0x01, 0x80, 0x01, 0x07, 0x03, 0x02, 0x40, 0x00, 0x10, 0x00, 0x00, 0x00, 0xC0, 0x00});
    const std::string record = head + first + second + third + Bytes({0x00, 0x03, 0xB0, 0x01, 0x02});
    const int64_t size = int64_t(record.size());
    const std::string placed = std::string(7, '\x55') + record + Bytes({0x01, 0x02});
    const struct {
        const char* Name;
        std::string Bytes;
        int64_t Start, End;
    } cases[] = {
        {"whole", record, 0, size},
        {"placed in the table", placed, 7, 7 + size},
        {"past its end", record, 0, size - 1},
        {"without a given end", record, 0, -1},
        {"cut in the first member", record.substr(0, 13), 0, size},
        {"cut with three bytes of a member left", record.substr(0, 23), 0, size},
        {"cut in the instruction length", record.substr(0, size_t(size) - 4), 0, size},
        {"instructions longer than the rest", record.substr(0, size_t(size) - 1), 0, size},
        {"cut in the header", record.substr(0, 5), 0, size},
        {"not a composite", Bytes({0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}), 0, 10},
        {"start past the bytes", record, size + 4, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoadedComposite(c.Bytes, c.Start, c.End, true),
                  LoadedComposite(c.Bytes, c.Start, c.End, false))
            << c.Name;
    // The whole record as read, so that agreeing on nothing cannot pass.
    const std::string whole = LoadedComposite(record, 0, size, true);
    EXPECT_NE(whole.find(
                  "position 49 box -10.000000 20.000000 300.000000 600.000000 overlap 1 instructions b00102"),
              std::string::npos)
        << whole;
    size_t members = 0;
    for (size_t at = whole.find("\nmember "); at != std::string::npos; at = whole.find("\nmember ", at + 1))
        ++members;
    EXPECT_EQ(members, 3u) << whole;
    EXPECT_NE(
        whole.find("warning no flagXYValues\nwarning Composite glyph member with rare scale (0.25, 0.00)"),
        std::string::npos)
        << whole;
}
