// The lookup registry: registered classes, stand-ins, the unknown class and the extension type
// that reads as unknown inside an extension.
#include "fontengine/layout/readers/readerlookups.h"
#include "fontengine/layout/readers/tests/readertestutil.h"

namespace readertest {
namespace {

// Differs from the abstract lookup in its type code alone; the test recognises it by the address
// of its class object.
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
    // GSUB defines types 1 to 8, so these are the value below the range, two above it and the
    // largest a 16-bit field can hold.
    for (uint16_t type : {0, 9, 10, 0xFFFF}) {
        std::unique_ptr<TAbstractFeatureSetLookup> lookup(TLookupRegistry::CreateLookup(set, ltGSUB, type));
        EXPECT_TRUE(lookup->IsUnknown()) << type;
        EXPECT_TRUE(lookup->IsGSUB());
    }
    std::unique_ptr<TAbstractFeatureSetLookup> gpos(TLookupRegistry::CreateLookup(set, ltGPOS, 9));
    EXPECT_EQ(gpos->GetLookupType(), 255);
    // Type 9 is the GPOS extension type. At the top level it has a class of its own, with code
    // 255; with the last argument true, as inside an extension, it reads as unknown.
    std::unique_ptr<TAbstractFeatureSetLookup> nested(TLookupRegistry::CreateLookup(set, ltGPOS, 9, true));
    EXPECT_TRUE(nested->IsUnknown());
    EXPECT_TRUE(nested->IsGPOS());
    // The type code is the model's own number, not the table's: GPOS type 3 gives 7.
    std::unique_ptr<TAbstractFeatureSetLookup> cursive(TLookupRegistry::CreateLookup(set, ltGPOS, 3));
    EXPECT_EQ(cursive->GetLookupType(), 7);
}

TEST(LayoutReadContext, BoundsAndFields) {
    TReaderFont font(7);
    // The length is passed because the bytes hold zeros, and a string made from the bare literal
    // would end at the first.
    TLayoutReadContext context(*font.FeatureSet, ltGPOS, std::string("\x00\x01\x00\x02\x00\x03", 6));
    EXPECT_EQ(context.Reader().U16At(2), 2);
    EXPECT_EQ(context.Reader().U32At(2), 0x00020003u);
    EXPECT_EQ(context.Reader().U16At(4), 3); // the last whole field
    EXPECT_EQ(context.Reader().U16At(5), 0); // beyond the end
    EXPECT_EQ(context.Reader().U16At(-1), 0);
    // The table has 6 bytes: 2 + 2 * 2 = 6 just fits, 2 + 3 * 2 = 8 does not. In the wrapping case
    // INT64_MAX / 4 * 8 is 2^64 - 8, which reads as -8 in 64 bits, so a check on the plain sum
    // would let it pass.
    const struct {
        int64_t Offset, Count, ItemSize;
        bool Fits;
    } cases[] = {
        {2, 2, 2, true},
        {2, 3, 2, false},
        {-1, 0, 2, false},
        {6, 0, 2, true},              // nothing at the end
        {7, 0, 1, false},             // past the end
        {0, 1000, 0, true},           // records of no bytes
        {0, INT64_MAX, 2, false},     // bytes beyond what a count can say
        {1, INT64_MAX / 4, 8, false}, // the same, the product wrapping
        {0, 1, -1, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(context.Fits(c.Offset, c.Count, c.ItemSize), c.Fits)
            << c.Offset << ' ' << c.Count << ' ' << c.ItemSize;
        if (c.Fits)
            EXPECT_NO_THROW(context.Require(c.Offset, c.Count, c.ItemSize));
        else
            EXPECT_THROW(context.Require(c.Offset, c.Count, c.ItemSize), EOTLFTableReaderException);
    }
    try {
        context.Require(0, int64_t(1) << 40, 6);
        ADD_FAILURE() << "no exception";
    } catch (const EOTLFTableReaderException& e) {
        EXPECT_STREQ(e.what(), "Table data ends early: 1099511627776 records of 6 bytes at offset 0");
    }
    EXPECT_EQ(context.GlyphCount(), 7);
    std::vector<std::string> seen;
    context.SetWarningHandler([&](const std::string& aText) { seen.push_back(aText); });
    context.Warning("note");
    EXPECT_EQ(seen, std::vector<std::string>{"note"});
}

} // namespace
} // namespace readertest
