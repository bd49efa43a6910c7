// A variable font drawn at its instances (tests/data/make_instance_fixture.py): each glyph's
// outline, advance and side bearing, and the mark and cursive anchors, at a named instance on a
// master and between the masters, equal fontTools' instancer; shaping equals hb-shape there; the
// glyph layers keep one interpolator per glyph, and masters that cannot be interpolated give the
// empty glyph where they count, nothing worse.
#include "fontengine/shaping/tests/gposfixture.h"

#include "fontengine/importer/opentypeimporter.h"
#include "fontengine/layout/model/fontanchors.h"
#include "fontengine/outlines/glyphlayerinterpolator.h"
#include "fontengine/outlines/glyphlayers.h"
#include "fontengine/shaping/shapetext.h"

#include <fstream>
#include <map>
#include <sstream>

using namespace fontengine;
using namespace gpostest;

namespace {

const std::string cInstances = FONTENGINE_SHAPING_DIR "/tests/data/instances.ttf";
// The fixture's glyph order.
const std::map<std::string, int> cGlyphIds = {
    {"A", 1}, {"acutecomb", 2}, {"Aacute", 3}, {"kaf", 4}, {"meem", 5}};

struct TExpectedGlyph {
    int Advance = 0, LSB = 0;
    std::vector<std::string> Points;
};

// What the instancer gives at one weight: glyphs by name, anchors by "glyph role".
struct TExpectedLocation {
    std::map<std::string, TExpectedGlyph> Glyphs;
    std::map<std::string, TPoint> Anchors;
};

std::map<int, TExpectedLocation> ReadExpected() {
    std::map<int, TExpectedLocation> result;
    std::ifstream file(FONTENGINE_SHAPING_DIR "/tests/data/instances_expected.txt");
    int weight = 0;
    for (std::string line; std::getline(file, line);) {
        std::istringstream in(line);
        std::string kind, name;
        in >> kind;
        if (kind == "loc") {
            in >> weight;
        } else if (kind == "glyph") {
            TExpectedGlyph glyph;
            in >> name >> glyph.Advance >> glyph.LSB;
            for (std::string point; in >> point;)
                glyph.Points.push_back(point);
            result[weight].Glyphs[name] = glyph;
        } else if (kind == "anchor") {
            std::string role;
            TPoint point;
            in >> name >> role >> point.X >> point.Y;
            result[weight].Anchors[name + " " + role] = point;
        }
    }
    return result;
}

// Points of a simple outline, or the offsets of a composite's members, rounded half up.
std::vector<std::string> PointsOf(const TBaseGlyphLayer& aLayer) {
    std::vector<std::string> out;
    auto add = [&](double aX, double aY) {
        out.push_back(std::to_string(RoundHalfUp(aX)) + "," + std::to_string(RoundHalfUp(aY)));
    };
    if (const TOutlineComposite* composite = aLayer.GetOutlineComposite())
        for (int i = 0; i < composite->Members().Count(); ++i)
            add(composite->Members().Get(i).offsetX, composite->Members().Get(i).offsetY);
    if (const TOutlineSimple* simple = aLayer.GetOutlineSimple())
        for (int c = 0; c < simple->ContourCount(); ++c)
            for (int p = 0; p < simple->Contour(c).Count(); ++p)
                add(simple->Contour(c).Get(p).Coordinate.X, simple->Contour(c).Get(p).Coordinate.Y);
    return out;
}

class Instances : public ::testing::Test {
protected:
    void SetUp() override {
        if (!UnicodeNames) InitializeUnicodeDatabase();
        TOpenTypeImporter importer(font);
        foundation::TMemoryStream stream(FixtureBytes());
        font.BeginUpdate();
        importer.ImportFromStream(stream, false);
        font.EndUpdate();
        ASSERT_TRUE(font.IsVariable());
        ASSERT_NE(font.FeatureSet(), nullptr);
    }
    static std::string FixtureBytes() {
        std::ifstream file(cInstances, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }
    // The layer at a weight as the sample panel picks it: the master there, else the location.
    const TBaseLayer* At(int aWeight) {
        const TVarCoordinates coordinates{float(aWeight)};
        if (TFontMaster* master = font.FontMasters().FindByCoordinates(coordinates)) return master;
        TVarTuple tuple;
        font.VariationAxes().SetTuple(tuple, coordinates);
        locations.push_back(std::make_unique<TLayerInterpolated>(tuple));
        return locations.back().get();
    }
    TGlyphContainer& Glyph(const std::string& aName) { return font.Glyph(cGlyphIds.at(aName)); }
    // The anchor class the glyph has a mark anchor of.
    const TAnchorClass* MarkClassOf(const TGlyphContainer& aGlyph) {
        auto& classes = font.FeatureSet()->AnchorClasses();
        for (int i = 0; i < classes.Count(); ++i)
            if (font.FeatureSet()->Anchors().FindAnchor(&aGlyph, classes.Get(i), true, 0))
                return classes.Get(i);
        return nullptr;
    }
    std::vector<TShapedGlyph> Shape(const std::u16string& aText, const TBaseLayer* aLayer,
                                    const char* aFeature) {
        TOpenTypeFeatureTagRecList tags;
        tags.AddFeature(aFeature);
        TShapingText text(aText);
        TShapeRequest request;
        request.AddInput = [&](TGlyphRun& aRun, const TBaseLayer* aAt) { text.AddTo(aRun, aAt); };
        request.FeatureSet = font.FeatureSet();
        request.Features = &tags;
        request.Layer = aLayer;
        TGlyphRun run(&font);
        EXPECT_TRUE(ShapeText(run, request).Shaped());
        std::vector<TShapedGlyph> out;
        for (auto& segment : run)
            TRealFont::Append(*segment, out, &text);
        return out;
    }

    // A font container makes its layout model only once the layout kinds are known.
    struct TLayoutReady {
        TLayoutReady() { PrepareLayoutImport(); }
    } ready;
    TFontContainer font;
    std::vector<std::unique_ptr<TLayerInterpolated>> locations;
};

} // namespace

// One run holds the same glyphs at every location, the locations taking turns: each positioning
// has its own location's layer and metrics.
TEST_F(Instances, OneRunKeepsEachLocationsMetricsApart) {
    const auto expected = ReadExpected();
    ASSERT_FALSE(expected.empty());
    TGlyphRun run(&font);
    run.ClearAndInit(false);
    std::map<int, const TBaseLayer*> layers;
    for (const auto& entry : expected)
        layers[entry.first] = At(entry.first);
    std::vector<std::pair<TGlyphPositioning*, const TExpectedGlyph*>> added;
    for (int round = 0; round < 2; ++round)
        for (const auto& [weight, location] : expected)
            for (const auto& [name, want] : location.Glyphs)
                added.emplace_back(run.AddGlyph(&Glyph(name), layers.at(weight)), &want);
    for (const auto& [glyph, want] : added) {
        SCOPED_TRACE(glyph->GlyphName());
        ASSERT_NE(glyph->Layer(), nullptr);
        EXPECT_EQ(glyph->LayerAdvanceWidth(), want->Advance);
        EXPECT_EQ(glyph->Layer()->IntValueHmtxLSB(), want->LSB);
        EXPECT_EQ(PointsOf(*glyph->Layer()), want->Points);
    }
}

TEST_F(Instances, GlyphsAndAnchorsEqualFontToolsInstancer) {
    const auto expected = ReadExpected();
    ASSERT_EQ(expected.size(), 4u);
    for (const auto& [weight, location] : expected) {
        const TBaseLayer* layer = At(weight);
        TGlyphRun run(&font);
        run.ClearAndInit(false);
        for (const auto& [name, want] : location.Glyphs) {
            SCOPED_TRACE(name + " at wght " + std::to_string(weight));
            TGlyphPositioning* glyph = run.AddGlyph(&Glyph(name), layer);
            ASSERT_NE(glyph->Layer(), nullptr);
            EXPECT_EQ(glyph->LayerAdvanceWidth(), want.Advance);
            EXPECT_EQ(glyph->Layer()->IntValueHmtxLSB(), want.LSB);
            EXPECT_EQ(PointsOf(*glyph->Layer()), want.Points);
        }
        const TGlyphAnchors& anchors = font.FeatureSet()->Anchors();
        const TAnchorClass* top = MarkClassOf(Glyph("acutecomb"));
        ASSERT_NE(top, nullptr);
        struct TAnchorCase {
            std::string Key;
            std::unique_ptr<TVarAnchorLayerInstance> Instance;
        };
        TAnchorCase cases[] = {
            {"acutecomb mark", anchors.InstanceNeededEx(&Glyph("acutecomb"), top, true, layer)},
            {"A base", anchors.InstanceNeededEx(&Glyph("A"), top, false, layer)},
            {"kaf entry", anchors.InstanceNeededEntry(&Glyph("kaf"), layer)},
            {"kaf exit", anchors.InstanceNeededExit(&Glyph("kaf"), layer)},
            {"meem entry", anchors.InstanceNeededEntry(&Glyph("meem"), layer)},
            {"meem exit", anchors.InstanceNeededExit(&Glyph("meem"), layer)},
        };
        for (const TAnchorCase& c : cases) {
            SCOPED_TRACE(c.Key + " at wght " + std::to_string(weight));
            TOTGPOSAnchor* anchor = nullptr;
            ASSERT_TRUE(c.Instance->Layer()->Anchors().ValidAnchor(0, anchor));
            EXPECT_EQ((TPoint{anchor->XCoord(), anchor->YCoord()}), location.Anchors.at(c.Key));
        }
    }
}

TEST_F(Instances, ShapingEqualsHbShapeAtInstances) {
    struct TCase {
        std::u16string Text;
        std::string Utf8, Feature;
    };
    const TCase cases[] = {{u"A\u0301", "A\xCC\x81", "mark"},
                           {u"\u0643\u0645\u0643", "\xD9\x83\xD9\x85\xD9\x83", "curs"}};
    for (int weight : {400, 550, 620, 700}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Feature + " at wght " + std::to_string(weight));
            std::vector<TShapedGlyph> expected =
                HbShape(cInstances, c.Utf8, c.Feature, "--variations=wght=" + std::to_string(weight));
            ASSERT_FALSE(expected.empty()) << "hb-shape shaped nothing";
            EXPECT_EQ(Shape(c.Text, At(weight), c.Feature.c_str()), expected);
        }
    }
}

// The named instance Bold lies on the bold master: its glyphs are that master's own layers. A
// location between the masters gets layers of its own.
TEST_F(Instances, AnInstanceOnAMasterBorrowsTheMastersLayer) {
    TFontMaster* bold = font.FontMasters().FindByCoordinates({700});
    ASSERT_NE(bold, nullptr);
    TGlyphLayers& layers = Glyph("A").Layers();
    std::unique_ptr<TLayerInstance> atBold = layers.InstanceNeededEx(bold);
    EXPECT_FALSE(atBold->OwnsLayer());
    EXPECT_EQ(atBold->Layer(), layers.FindByMaster(bold));
    std::unique_ptr<TLayerInstance> between = layers.InstanceNeededEx(At(620));
    EXPECT_TRUE(between->OwnsLayer());
    EXPECT_EQ(between->Layer()->Owner(), &layers);
    EXPECT_EQ(layers.InstanceNeededEx(nullptr)->Layer(), layers.DefaultMaster());
    // A disabled master stands for its location only.
    bold->SetEnabled(false);
    EXPECT_TRUE(layers.InstanceNeededEx(bold)->OwnsLayer());
    bold->SetEnabled(true);
}

// Instances come and go with every paint; the glyph keeps one prepared interpolator until its
// layers change, and no instance leaves anything behind in the glyph.
TEST_F(Instances, InstancesShareOneInterpolatorUntilTheLayersChange) {
    TGlyphLayers& layers = Glyph("A").Layers();
    const int count = layers.Count();
    layers.InstanceNeededEx(At(500));
    const TGlyphLayerInterpolator* interpolator = layers.Interpolator();
    ASSERT_NE(interpolator, nullptr);
    const int headers = interpolator->TupleVariationHeaders().Count();
    for (int weight = 401; weight < 700; weight += 3) {
        std::unique_ptr<TLayerInstance> instance = layers.InstanceNeededEx(At(weight));
        ASSERT_TRUE(instance->OwnsLayer());
    }
    EXPECT_EQ(layers.Interpolator(), interpolator);
    EXPECT_EQ(interpolator->TupleVariationHeaders().Count(), headers);
    EXPECT_EQ(layers.Count(), count);

    // A new master outline makes the interpolator stale.
    layers.FindByMaster(font.FontMasters().FindByCoordinates({700}))->CreateOutlineEmpty();
    EXPECT_EQ(layers.Interpolator(), nullptr);
    layers.InstanceNeededEx(At(620));
    EXPECT_NE(layers.Interpolator(), nullptr);
    layers.DeleteMaster(font.FontMasters().FindByCoordinates({700}));
    EXPECT_EQ(layers.Interpolator(), nullptr);
}

// A composite at an instance places its members' layers at that instance, not their defaults.
TEST_F(Instances, ACompositeDrawsItsMembersAtTheSameInstance) {
    const TBaseLayer* layer = At(620);
    std::unique_ptr<TLayerInstance> composite = Glyph("Aacute").Layers().InstanceNeededEx(layer);
    std::unique_ptr<TLayerInstance> member = Glyph("A").Layers().InstanceNeededEx(layer);
    const TGlyphOutlineSource source = composite->Layer()->OutlineSource(&Glyph("Aacute"));
    const TOutlineBase* placed = source(cGlyphIds.at("A"));
    ASSERT_NE(placed, nullptr);
    ASSERT_EQ(placed->GlyphType(), TGlyphType::gtSimple);
    TGlyphLayerMaster copy(nullptr);
    copy.CopyFrom(*member->Layer());
    EXPECT_EQ(PointsOf(copy),
              (std::vector<std::string>{"20,0", "329,700", "653,0", "222,150", "444,150", "333,413"}));
    const auto* simple = static_cast<const TOutlineSimple*>(placed);
    EXPECT_EQ(RoundHalfUp(simple->Contour(0).Get(2).Coordinate.X), 653) << "the member's own instance";
}

// One master whose outline has another structure: where it counts the glyph is empty with the
// default advance (nothing is drawn, nothing fails); at that master its own layer is drawn, and
// on the compatible side the glyph interpolates.
TEST(InstancesHostile, IncompatibleMastersGiveTheEmptyGlyphWhereTheyCount) {
    TFontContainer font;
    TVariationAxis& axis = font.VariationAxes().AddVariationAxis();
    axis.AxisTag = "wght";
    axis.minValue = 100, axis.defaultValue = 400, axis.maxValue = 700;
    TFontMasters& masters = font.FontMasters();
    TFontMaster& regular = masters.AddDefault();
    TFontMaster& bold = masters.ForceMaster({1});
    TFontMaster& light = masters.ForceMaster({-1});
    TGlyphContainer& glyph = font.AddGlyph(TGlyphType::gtSimple);
    TGlyphLayers& layers = glyph.Layers();
    layers.Clear();
    auto polygon = [&](TFontMaster& aMaster, std::vector<TPoint> aPoints, int aAdvance) {
        TGlyphLayerMaster& layer = layers.AddMaster(&aMaster);
        auto contour = std::make_unique<TContour>();
        for (const TPoint& p : aPoints)
            contour->AddNewPoint(p.X, p.Y, true);
        layer.CreateOutlineSimple().AddContour(std::move(contour));
        layer.Metrics().InitMetrics(0, aAdvance);
    };
    polygon(regular, {{0, 0}, {0, 100}, {100, 100}}, 200);
    polygon(bold, {{0, 0}, {0, 100}, {140, 100}}, 240);
    polygon(light, {{0, 0}, {0, 100}, {60, 100}, {60, 0}}, 160);
    struct TCase {
        double Tuple;
        bool Empty;
        int Advance;
    } const cases[] = {{0.5, false, 220}, {-0.5, true, 200}, {-0.25, true, 200}, {1, false, 240}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Tuple);
        TLayerInterpolated location(TVarTuple{c.Tuple});
        TGlyphRun run(&font);
        run.ClearAndInit(false);
        TGlyphPositioning* positioning = run.AddGlyph(&glyph, &location);
        ASSERT_NE(positioning->Layer(), nullptr);
        EXPECT_EQ(positioning->Layer()->OutlineIsEmpty(), c.Empty);
        EXPECT_EQ(positioning->AdvanceWidth(), c.Advance);
    }
    TGlyphRun run(&font);
    run.ClearAndInit(false);
    EXPECT_EQ(run.AddGlyph(&glyph, &light)->Layer(), layers.FindByMaster(&light));
}
