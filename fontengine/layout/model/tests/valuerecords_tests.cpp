#include "fontengine/base/streamhelpers.h"
#include "fontengine/layout/model/featureset.h"
#include "fontengine/layout/model/valuerecords.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/variations/variationaxes.h"
#include "fontengine/variations/variationstore.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace fontengine;

namespace {

std::string Be16(std::initializer_list<int> aValues) {
    std::string bytes;
    for (int v : aValues) {
        bytes += char((v >> 8) & 0xFF);
        bytes += char(v & 0xFF);
    }
    return bytes;
}

// A font with the given axes (normalised -1..1) and a layout model; only the default master.
struct TValueFont {
    TFontContainer Font;
    std::unique_ptr<TOpenTypeFeatureSet> FeatureSet;

    explicit TValueFont(int aAxisCount) {
        static const char* const tags[] = {"wght", "wdth", "opsz"};
        for (int i = 0; i < aAxisCount; ++i) {
            TVariationAxis& axis = Font.VariationAxes().AddVariationAxis();
            axis.AxisTag = tags[i];
            axis.minValue = -1, axis.defaultValue = 0, axis.maxValue = 1;
        }
        Font.FontMasters().AddDefault().SetName("Regular");
        FeatureSet = std::make_unique<TOpenTypeFeatureSet>(&Font);
    }
    TFontMaster& Master(const TVarTuple& aTuple) { return Font.FontMasters().ForceMaster(aTuple); }
    TFontMaster& Default() { return *Font.FontMasters().DefaultMaster(); }
};

TOTGPOSValue Value(int aXPla, int aYPla, int aXAdv, int aYAdv) {
    TOTGPOSValue value;
    value.SetValues(int16_t(aXPla), int16_t(aYPla), int16_t(aXAdv), int16_t(aYAdv));
    return value;
}

const TGPOSValueHeader* PeakHeader(const TGPOSValueHeaders& aHeaders, const TVarTuple& aPeak) {
    for (const auto& header : aHeaders)
        if (header->fPeakTuple.Equals(aPeak)) return header.get();
    return nullptr;
}

} // namespace

TEST(GPOSValue, FormatHelpersAndInfoTexts) {
    EXPECT_EQ(ValueFormatToString(0x0011), "[XPlacement,XPlaDevice]");
    EXPECT_EQ(ValueFormatToString(0), "[]");
    EXPECT_EQ(ValueFormatToString(0xFF00), "[]");
    EXPECT_EQ(ValueFormatSize(0x00FF), 16);
    EXPECT_EQ(ValueFormatSize(0xFF05), 4);

    const std::tuple<TOTGPOSValue, const char*> infos[] = {
        {Value(0, 0, 0, 0), "no change"},
        {Value(5, 0, 0, 0), "xy (5, 0)"},
        {Value(0, 0, 30, 0), "wh (30, 0)"},
        {Value(1, -2, 3, 4), "xy (1, -2) wh (3, 4)"},
    };
    for (const auto& [value, text] : infos)
        EXPECT_EQ(value.ToInfoString(), text);

    TOTGPOSValue a = Value(10, 0, 20, 0), b = Value(11, 0, 19, 0);
    EXPECT_FALSE(a.HasEqualValues(b, 0));
    EXPECT_TRUE(a.HasEqualValues(b, 1));
    EXPECT_FALSE(a.Matches(nullptr));
    EXPECT_TRUE(a.Matches(&a));
    EXPECT_EQ(a.ValueFormats(), ValueFormatBit(vfXPlacement) | ValueFormatBit(vfXAdvance));
    EXPECT_EQ(a.ValueByFormat(vfXPlaDevice), 0);

    TMemoryStream stream;
    Value(1, -2, 300, -32768).SaveToStreamInk14(stream);
    EXPECT_EQ(stream.GetSize(), 8);
    stream.SetPosition(0);
    TOTGPOSValue back;
    back.LoadFromStreamInk14(stream);
    EXPECT_EQ(back.ToInfoString(), "xy (1, -2) wh (300, -32768)");
}

TEST(GPOSValueLayers, ReadsOnlyTheFieldsOfTheFormatAndStopsAfterTheRecord) {
    TValueFont font(0);
    TGPOSValueLayers layers(font.FeatureSet.get());
    // 0x0005: XPlacement and XAdvance, 4 bytes.
    TMemoryStream a(Be16({-7 & 0xFFFF, 40, 0x7777}));
    layers.ReadValueRecord(a, 0, 0x0005);
    EXPECT_EQ(a.Position(), 4);
    ASSERT_EQ(layers.Count(), 1);
    EXPECT_EQ(layers.Get(0).Value().ToInfoString(), "xy (-7, 0) wh (40, 0)");
    // 0x00F4: XAdvance and four device offsets, 10 bytes; in a font that does not vary the
    // offsets are dropped.
    TMemoryStream b(Be16({25, 12, 14, 16, 18, 0x7777}));
    layers.ReadValueRecord(b, 0, 0x00F4);
    EXPECT_EQ(b.Position(), 10);
    ASSERT_EQ(layers.Count(), 1);
    EXPECT_EQ(layers.Get(0).Value().ToInfoString(), "wh (25, 0)");
    EXPECT_EQ(layers.GetValueFormats(), ValueFormatBit(vfXAdvance));
}

TEST(GPOSValueLayers, VariationIndexTablesGiveALayerPerMasterAtTheRegionPeaks) {
    TValueFont font(1);
    // One region 0..1 (peak 1) and one -1..0 (peak -1); row 0 moves +20 / -10, row 1 nothing.
    TItemVariationStore& store = font.Font.ItemVariationStore();
    store.VariationRegionList().push_back(
        std::make_unique<TVariationRegion>(TVarTuple{0}, TVarTuple{1}, TVarTuple{1}, nullptr));
    store.VariationRegionList().push_back(
        std::make_unique<TVariationRegion>(TVarTuple{-1}, TVarTuple{-1}, TVarTuple{0}, nullptr));
    auto subtable = std::make_unique<TItemVariationDataSubtable>();
    subtable->RegionIndexes = {0, 1};
    subtable->AddDeltaSet() = TDeltaSet{20, -10};
    subtable->AddDeltaSet() = TDeltaSet{0, 0};
    store.ItemVariationDataSubtables().push_back(std::move(subtable));

    // XAdvance 100 with an XAdvDevice at offset 6: a VariationIndex (0, 0); then a record whose
    // XPlaDevice is a size-specific device table (format 1), which is ignored.
    const std::string record = Be16({100, 6, 0xABCD, 0, 0, 0x8000});
    TGPOSValueLayers layers(font.FeatureSet.get());
    TMemoryStream stream(record);
    layers.ReadValueRecord(stream, 0, ValueFormatBit(vfXAdvance) | ValueFormatBit(vfXAdvDevice));
    EXPECT_EQ(stream.Position(), 4);
    ASSERT_EQ(font.Font.FontMasters().Count(), 3);
    ASSERT_EQ(layers.Count(), 3);
    EXPECT_EQ(layers.DefaultMaster()->Master(), &font.Default());
    auto advanceAt = [&](double aLocation) {
        TFontMaster* master = nullptr;
        EXPECT_TRUE(font.Font.FontMasters().FindByTuple(TVarTuple{aLocation}, master));
        return layers.FindByLayer(master)->Value().XAdvance();
    };
    EXPECT_EQ(advanceAt(0), 100);
    EXPECT_EQ(advanceAt(1), 120);
    EXPECT_EQ(advanceAt(-1), 90);
    EXPECT_EQ(layers.GetValueFormats(), ValueFormatBit(vfXAdvance) | ValueFormatBit(vfXAdvDevice));

    // A row of zero deltas still makes the layers, all at the default value.
    TMemoryStream zero(Be16({100, 6, 0, 0, 1, 0x8000}));
    layers.ReadValueRecord(zero, 0, ValueFormatBit(vfXAdvance) | ValueFormatBit(vfXAdvDevice));
    EXPECT_EQ(layers.Count(), 3);
    EXPECT_EQ(advanceAt(1), 100);
    EXPECT_EQ(layers.GetValueFormats(), ValueFormatBit(vfXAdvance));

    // Device offsets beyond the data read zeros, and indexes outside the store are no variation.
    for (const std::string& bytes : {Be16({100, 0x4000}), Be16({100, 6, 0, 7, 0, 0x8000})}) {
        TMemoryStream bad(bytes);
        layers.ReadValueRecord(bad, 0, ValueFormatBit(vfXAdvance) | ValueFormatBit(vfXAdvDevice));
        EXPECT_EQ(layers.Count(), 1);
        EXPECT_EQ(bad.Position(), 4);
    }
}

// The readers of the kerning and single adjustment tables read a record's fields in place and
// only its device tables through the stream: each layer, master and value must be the stream
// reader's, for records with and without device tables and with damaged ones.
TEST(GPOSValueLayers, InPlaceReadGivesWhatTheStreamReadGives) {
    TValueFont font(1);
    TItemVariationStore& store = font.Font.ItemVariationStore();
    store.VariationRegionList().push_back(
        std::make_unique<TVariationRegion>(TVarTuple{0}, TVarTuple{1}, TVarTuple{1}, nullptr));
    store.VariationRegionList().push_back(
        std::make_unique<TVariationRegion>(TVarTuple{-1}, TVarTuple{-0.5}, TVarTuple{0}, nullptr));
    auto subtable = std::make_unique<TItemVariationDataSubtable>();
    subtable->RegionIndexes = {0, 1};
    subtable->AddDeltaSet() = TDeltaSet{20, -10};
    subtable->AddDeltaSet() = TDeltaSet{-32000, 32000};
    store.ItemVariationDataSubtables().push_back(std::move(subtable));
    const TValueFormats all = 0x00FF;
    const std::tuple<TValueFormats, std::string> records[] = {
        {0x0005, Be16({-7 & 0xFFFF, 40})},
        {0x000F, Be16({1, 2, 3, 4})},
        {0x0000, ""},
        // Device bits with null offsets, a VariationIndex for the advance, then one for each field.
        {0x00F4, Be16({25, 0, 0, 0, 0})},
        {0x0044, Be16({100, 6, 0xABCD, 0, 0, 0x8000})},
        {all, Be16({1, 2, 3, 4, 16, 16, 22, 16, 0, 0, 0x8000, 0, 1, 0x8000})},
        // Extreme deltas, an index outside the store, a size device table, an offset past the end.
        {0x0084, Be16({-30000 & 0xFFFF, 6, 0xABCD, 0, 1, 0x8000})},
        {0x0044, Be16({100, 6, 0xABCD, 0, 9, 0x8000})},
        {0x0014, Be16({5, 6, 0xABCD, 0, 0, 0x0001})},
        {0x0014, Be16({5, 0x4000})},
    };
    auto dump = [](const TGPOSValueLayers& aLayers) {
        std::string text;
        for (int i = 0; i < aLayers.Count(); ++i) {
            const TGPOSValueLayerMasterPrimary& layer = aLayers.Get(i);
            text += layer.Master()->GetName() + '=' + std::to_string(layer.Value().XPlacement()) + ',' +
                    std::to_string(layer.Value().YPlacement()) + ',' +
                    std::to_string(layer.Value().XAdvance()) + ',' +
                    std::to_string(layer.Value().YAdvance()) + ' ';
        }
        return text;
    };
    for (const auto& [format, bytes] : records) {
        TGPOSValueLayers byStream(font.FeatureSet.get()), inPlace(font.FeatureSet.get());
        TMemoryStream stream(bytes);
        byStream.ReadValueRecord(stream, 0, format);
        TMemoryStream table(bytes);
        table.SetPosition(1);
        inPlace.ReadValueRecord(reinterpret_cast<const uint8_t*>(bytes.data()), table, 0, format);
        EXPECT_EQ(dump(inPlace), dump(byStream)) << "format " << format << ": " << dump(byStream);
        // The records of one table share a cache: a second record naming the same device tables
        // is made from what the first made.
        TValueRecordReadCache cache;
        for (int read = 0; read < 2; ++read) {
            TGPOSValueLayers cached(font.FeatureSet.get());
            cached.ReadValueRecord(reinterpret_cast<const uint8_t*>(bytes.data()), table, 0, format, &cache);
            EXPECT_EQ(dump(cached), dump(byStream)) << "format " << format << ", read " << read;
        }
        if (format == 0) {
            TGPOSValueLayers empty(font.FeatureSet.get());
            empty.ReadEmptyValueRecord(cache);
            EXPECT_EQ(dump(empty), dump(byStream));
        }
    }
    // The regions' start, peak and end locations, each a master.
    EXPECT_EQ(font.Font.FontMasters().Count(), 4);
}

TEST(GPOSValueLayers, TheDeviceTablesOfATableAreFoundAgainHoweverManyThereAre) {
    TValueRecordReadCache cache;
    auto key = [](int64_t aAt) { return TValueRecordReadCache::TDeviceKey{aAt, -1, aAt * 7, -1}; };
    // Enough entries to grow the index several times; each keeps what it was given.
    for (int64_t at = 0; at < 300; ++at) {
        EXPECT_EQ(cache.FindDevices(key(at)), nullptr) << at;
        cache.AddDevices(key(at), {{nullptr, {int32_t(at), 0, 0, 0}}});
    }
    for (int64_t at = 0; at < 300; ++at) {
        const auto* found = cache.FindDevices(key(at));
        ASSERT_NE(found, nullptr) << at;
        EXPECT_EQ(found->front().Deltas[0], at);
    }
    EXPECT_EQ(cache.FindDevices(TValueRecordReadCache::TDeviceKey{5, -1, 36, -1}), nullptr);
    // The first layers given for a key stay.
    cache.AddDevices(key(3), {{nullptr, {99, 0, 0, 0}}});
    EXPECT_EQ(cache.FindDevices(key(3))->front().Deltas[0], 3);
}

TEST(GPOSValueLayers, ValueFormatsAddTheDeviceBitOfEveryVaryingField) {
    TValueFont font(1);
    TGPOSValueLayers layers(font.FeatureSet.get());
    layers.AddMaster(&font.Default()).Value().Assign(Value(5, 0, 0, 0));
    EXPECT_EQ(layers.GetValueFormats(), ValueFormatBit(vfXPlacement));
    layers.AddMaster(&font.Master({1})).Value().Assign(Value(5, 0, 20, 0));
    EXPECT_EQ(layers.GetValueFormats(), ValueFormatBit(vfXPlacement) | ValueFormatBit(vfXAdvDevice));
}

TEST(GPOSValueLayers, InstancesUseTheMastersOwnLayerOrInterpolate) {
    TValueFont font(1);
    TGPOSValueLayers layers(font.FeatureSet.get());
    TFontMaster& bold = font.Master({1});
    layers.AddMaster(&font.Default()).Value().Assign(Value(0, 0, 100, 0));
    layers.AddMaster(&bold).Value().Assign(Value(0, 0, 0, 0));

    // An empty value of a master's own layer still stands.
    EXPECT_EQ(layers.InstanceNeededEx(bold)->Layer(), layers.FindByLayer(&bold));
    layers.FindByLayer(&bold)->Value().SetXAdvance(151);
    TLayerInterpolated half(TVarTuple{0.5});
    auto instance = layers.InstanceNeededEx(half);
    EXPECT_TRUE(instance->OwnsLayer());
    EXPECT_EQ(instance->Layer()->Value().XAdvance(), 126); // 100 + 25.5, halves to even
    // Extrapolation follows the axis range only.
    bold.SetEnabled(false);
    EXPECT_EQ(layers.InstanceNeededEx(bold)->Layer()->Value().XAdvance(), 100);
    bold.SetEnabled(true);

    // A new master between them takes the interpolated value.
    TFontMaster& light = font.Master({0.5});
    EXPECT_EQ(layers.ForceMaster(&light, true).Value().XAdvance(), 126);
    EXPECT_EQ(layers.Count(), 3);
    EXPECT_EQ(&layers.ForceMaster(&light, true), layers.FindByLayer(&light));

    // Reinterpolating a master with a layer of its own recomputes it from the others.
    layers.FindByLayer(&light)->Value().SetXAdvance(999);
    EXPECT_EQ(layers.Reinterpolate(&light).Value().XAdvance(), 126);
    EXPECT_FALSE(layers.FindByLayer(&light)->Ignore());
}

TEST(GPOSValueLayers, AssignStreamsAndDeletion) {
    TValueFont font(1);
    TFontMaster& bold = font.Master({1});
    bold.SetName("Bold");
    TGPOSValueLayers layers(font.FeatureSet.get());
    layers.AddMaster(&font.Default()).Value().Assign(Value(1, 2, 3, 4));
    layers.AddMaster(&bold).Value().Assign(Value(5, 6, 7, 8));

    TGPOSValueLayers copy(font.FeatureSet.get());
    copy.Assign(layers);
    EXPECT_TRUE(copy.Matches(layers));

    TMemoryStream stream;
    layers.SaveToStreamInk14(stream);
    EXPECT_EQ(stream.GetSize(), 4 + 2 * (4 + 8));
    stream.SetPosition(0);
    TGPOSValueLayers loaded(font.FeatureSet.get());
    loaded.LoadFromStreamInk14(stream);
    EXPECT_TRUE(loaded.Matches(layers));

    // A master index outside the font's list is the list's index error.
    TMemoryStream bad;
    WriteInteger(bad, 1);
    WriteInteger(bad, 7);
    bad.SetPosition(0);
    EXPECT_ANY_THROW(loaded.LoadFromStreamInk14(bad));

    // Another font with the same master names receives the values by name.
    TValueFont other(1);
    other.Master({1}).SetName("Bold");
    TGPOSValueLayers foreign(other.FeatureSet.get());
    foreign.Assign(layers);
    ASSERT_EQ(foreign.Count(), 2);
    EXPECT_EQ(foreign.Get(1).Value().ToInfoString(), "xy (5, 6) wh (7, 8)");

    EXPECT_EQ(layers.ContainsMasterMarkedForDeletion(), TDeleteRange::drNone);
    bold.MarkForDeletion();
    EXPECT_EQ(layers.ContainsMasterMarkedForDeletion(), TDeleteRange::drSome);
    layers.DeleteVarLayers();
    EXPECT_EQ(layers.Count(), 1);
    TGPOSValueLayers none(font.FeatureSet.get());
    EXPECT_EQ(none.ContainsMasterMarkedForDeletion(), TDeleteRange::drAll);
    EXPECT_TRUE(none.AllEmpty());
    none.SetEmpty();
    EXPECT_EQ(none.Count(), 1);
}

// A list's first layer lives in the list itself, the others on their own: removing one never moves
// or changes another, and the place a removed layer leaves is taken by the next new one.
TEST(GPOSValueLayers, ALayerStaysWhereItIsWhateverIsRemovedBesideIt) {
    TValueFont font(1);
    TFontMaster& bold = font.Master({1});
    TFontMaster& light = font.Master({-1});
    TGPOSValueLayers layers(font.FeatureSet.get());
    for (int round = 0; round < 3; ++round) {
        layers.AddMaster(&font.Default()).Value().Assign(Value(1, 0, 10, 0));
        layers.AddMaster(&bold).Value().Assign(Value(2, 0, 20, 0));
        layers.AddMaster(&light).Value().Assign(Value(3, 0, 30, 0));
        const TGPOSValueLayerMasterPrimary* boldLayer = layers.FindByLayer(&bold);
        const TGPOSValueLayerMasterPrimary* lightLayer = layers.FindByLayer(&light);
        layers.DeleteMaster(&font.Default());
        ASSERT_EQ(layers.Count(), 2);
        EXPECT_EQ(layers.FindByLayer(&bold), boldLayer);
        EXPECT_EQ(layers.FindByLayer(&light), lightLayer);
        EXPECT_EQ(layers.Get(0).Value().XAdvance(), 20);
        EXPECT_EQ(layers.Get(1).Value().XAdvance(), 30);
        TGPOSValueLayerMasterPrimary& again = layers.ForceMaster(&font.Default(), false);
        EXPECT_TRUE(again.Value().Empty());
        again.Value().SetXAdvance(11);
        layers.DeleteMaster(&bold);
        EXPECT_EQ(layers.FindByLayer(&light), lightLayer);
        EXPECT_EQ(layers.FindByLayer(&font.Default())->Value().XAdvance(), 11);
        EXPECT_EQ(layers.GetValueFormats(),
                  ValueFormatBit(vfXAdvance) | ValueFormatBit(vfXPlaDevice) | ValueFormatBit(vfXAdvDevice));
        // Rounds alternate between a list cleared whole and one emptied layer by layer.
        if (round % 2) {
            TMemoryStream nothing;
            layers.ReadValueRecord(nothing, 0, 0);
            ASSERT_EQ(layers.Count(), 1);
        } else {
            layers.DeleteVarLayers();
        }
        layers.DeleteMaster(&font.Default());
        ASSERT_EQ(layers.Count(), 0);
    }
}
// Regions derived from where the masters stand, seen through the value interpolator.
TEST(Interpolators, RegionsFromMasters) {
    struct TCase {
        int Axes;
        std::vector<TVarTuple> Masters; // besides the default
        // The header regions: start, peak, end.
        std::vector<std::array<TVarTuple, 3>> Regions;
    };
    const TCase cases[] = {
        {1, {{1}}, {{TVarTuple{0}, TVarTuple{1}, TVarTuple{1}}}},
        {1, {{1}, {0.5}}, {{TVarTuple{0}, TVarTuple{0.5}, TVarTuple{1}}, {TVarTuple{0.5}, TVarTuple{1}, TVarTuple{1}}}},
        {1, {{1}, {-1}}, {{TVarTuple{0}, TVarTuple{1}, TVarTuple{1}}, {TVarTuple{-1}, TVarTuple{-1}, TVarTuple{0}}}},
        {2,
         {{1, 0}, {0, 1}, {1, 1}},
         {{TVarTuple{0, 0}, TVarTuple{1, 0}, TVarTuple{1, 0}},
          {TVarTuple{0, 0}, TVarTuple{0, 1}, TVarTuple{0, 1}},
          {TVarTuple{0, 0}, TVarTuple{1, 1}, TVarTuple{1, 1}}}},
    };
    for (const TCase& c : cases) {
        TValueFont font(c.Axes);
        TGPOSValueLayers layers(font.FeatureSet.get());
        layers.AddMaster(&font.Default()).Value().SetXAdvance(100);
        int n = 1;
        for (const TVarTuple& tuple : c.Masters)
            layers.AddMaster(&font.Master(tuple)).Value().SetXAdvance(int16_t(100 + 10 * n * n)), ++n;
        // Distinct deltas everywhere so that no header is useless or combined away.
        TGPOSValueInterpolator interpolator(font.Font.VariationAxes(), layers);
        interpolator.Prepare();
        const TGPOSValueHeaders& headers = interpolator.Headers();
        ASSERT_EQ(headers.Count(), int(c.Regions.size()));
        for (const auto& region : c.Regions) {
            const TGPOSValueHeader* header = PeakHeader(headers, region[1]);
            ASSERT_TRUE(header) << region[1].ToLogString();
            EXPECT_TRUE(header->fStartTuple.Equals(region[0])) << region[1].ToLogString();
            EXPECT_TRUE(header->fEndTuple.Equals(region[2])) << region[1].ToLogString();
        }
        // Every master's own value comes back at its location.
        for (int i = 0; i < layers.Count(); ++i) {
            TGPOSValueLayerInterpolated at(layers.Get(i).BaseLayer().GetTuple());
            interpolator.Generate(at);
            EXPECT_EQ(at.Value().XAdvance(), layers.Get(i).Value().XAdvance()) << i;
        }
    }
}

TEST(Interpolators, CornerDeltasAreTakenAgainstThePredictionAndValueFieldsMapToDeltas) {
    TValueFont font(2);
    TGPOSValueLayers layers(font.FeatureSet.get());
    layers.AddMaster(&font.Default()).Value().Assign(Value(0, 0, 100, 0));
    layers.AddMaster(&font.Master({1, 0})).Value().Assign(Value(0, 0, 120, 0));
    layers.AddMaster(&font.Master({0, 1})).Value().Assign(Value(0, 0, 110, 0));
    layers.AddMaster(&font.Master({1, 1})).Value().Assign(Value(3, 0, 135, 0));
    TGPOSValueInterpolator interpolator(font.Font.VariationAxes(), layers);
    interpolator.Prepare();
    ASSERT_EQ(interpolator.Headers().Count(), 3);
    const TGPOSValueHeader& corner = *PeakHeader(interpolator.Headers(), {1, 1});
    // Both edge headers are fully active at the corner: 135 - (100 + 20 + 10).
    EXPECT_EQ(corner.GetSingleValue(vfXAdvDevice), 5);
    EXPECT_EQ(corner.GetSingleValue(vfXPlaDevice), 3);
    EXPECT_EQ(corner.GetSingleValue(vfXPlacement), 0);
    // A master whose value equals the prediction makes no header.
    TGPOSValueLayers flat(font.FeatureSet.get());
    flat.AddMaster(&font.Default()).Value().SetXAdvance(100);
    flat.AddMaster(&font.Master({1, 0})).Value().SetXAdvance(100);
    TGPOSValueInterpolator none(font.Font.VariationAxes(), flat);
    none.Prepare();
    EXPECT_EQ(none.Headers().Count(), 0);
}
