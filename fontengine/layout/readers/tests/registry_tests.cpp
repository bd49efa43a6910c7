// The lookup registry: registered classes, stand-ins, the unknown class and the extension type
// that reads as unknown inside an extension.
#include "fontengine/layout/readers/readerlookups.h"
#include "fontengine/layout/readers/tests/readertestutil.h"

namespace readertest {
namespace {

class TRegisteredLookup : public TAbstractFeatureSetLookup {
public:
    FOUNDATION_CLASS(TRegisteredLookup);
    using TAbstractFeatureSetLookup::TAbstractFeatureSetLookup;
    TLookupTypeCode GetLookupType() const override { return 13; }
};

TEST(LookupRegistry, RegisteredClassesOutrankStandIns) {
    RegisterReaderLookupClasses();
    const auto& registered = LookupClassOf<TRegisteredLookup>();
    EXPECT_TRUE(TLookupRegistry::IsStandIn(ltGSUB, 3));
    TLookupRegistry::Register(ltGSUB, 3, registered, 13);
    RegisterReaderLookupClasses(); // stand-ins never replace a registered class
    EXPECT_EQ(&GetGSUBLookupType(3), &registered);
    EXPECT_FALSE(TLookupRegistry::IsStandIn(ltGSUB, 3));
    // The type code also reaches the feature set's own class table.
    EXPECT_EQ(&TOpenTypeFeatureSet::LookupClassByTypeCode(13), &registered);
    TLookupRegistry::Unregister(ltGSUB, 3);
    RegisterReaderLookupClasses();
    EXPECT_TRUE(TLookupRegistry::IsStandIn(ltGSUB, 3));
}

TEST(LookupRegistry, TypesWithoutAClassReadAsUnknown) {
    RegisterReaderLookupClasses();
    TReaderFont font(1);
    auto* set = font.FeatureSet.get();
    for (uint16_t type : {0, 9, 10, 0xFFFF}) {
        std::unique_ptr<TAbstractFeatureSetLookup> lookup(TLookupRegistry::CreateLookup(set, ltGSUB, type));
        EXPECT_TRUE(lookup->IsUnknown()) << type;
        EXPECT_TRUE(lookup->IsGSUB());
    }
    std::unique_ptr<TAbstractFeatureSetLookup> gpos(TLookupRegistry::CreateLookup(set, ltGPOS, 9));
    EXPECT_EQ(gpos->GetLookupType(), 255);
    std::unique_ptr<TAbstractFeatureSetLookup> nested(TLookupRegistry::CreateLookup(set, ltGPOS, 9, true));
    EXPECT_TRUE(nested->IsUnknown());
    EXPECT_TRUE(nested->IsGPOS());
    std::unique_ptr<TAbstractFeatureSetLookup> cursive(TLookupRegistry::CreateLookup(set, ltGPOS, 3));
    EXPECT_EQ(cursive->GetLookupType(), 7);
}

TEST(LayoutReadContext, BoundsAndFields) {
    TReaderFont font(7);
    TLayoutReadContext context(*font.FeatureSet, ltGPOS, std::string("\x00\x01\x00\x02\x00\x03", 6));
    EXPECT_EQ(context.UInt16At(2), 2);
    EXPECT_EQ(context.UInt32At(2), 0x00020003u);
    EXPECT_EQ(context.UInt16At(5), 0); // beyond the end
    EXPECT_TRUE(context.Fits(2, 2, 2));
    EXPECT_FALSE(context.Fits(2, 3, 2));
    EXPECT_FALSE(context.Fits(-1, 0, 2));
    EXPECT_THROW(context.Require(0, int64_t(1) << 40, 6), EOTLFTableReaderException);
    EXPECT_EQ(context.GlyphCount(), 7);
    std::vector<std::string> seen;
    context.SetWarningHandler([&](const std::string& aText) { seen.push_back(aText); });
    context.Warning("note");
    EXPECT_EQ(seen, std::vector<std::string>{"note"});
}

} // namespace
} // namespace readertest
