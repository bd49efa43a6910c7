// A small font of named glyphs with a feature set, and fake lookup classes that stand in for the
// concrete lookups of the shaping subsystem: each subtable holds a list of glyph classes.
#pragma once

#include "fontengine/base/streamhelpers.h"
#include "fontengine/layout/model/glyphclass.h"
#include "fontengine/layout/model/tests/layouttestutil.h"

#include <gtest/gtest.h>

#include <string>

namespace layouttest {

using namespace fontengine;

// A subtable whose items are glyph classes.
class TFakeSub : public TAbstractFeatureSetLookupSub {
public:
    FOUNDATION_CLASS(TFakeSub);
    TFakeSub(TOpenTypeFeatureSet* aFeatureSet, TAbstractFeatureSetLookup* aParent)
        : TAbstractFeatureSetLookupSub(aFeatureSet, aParent), Classes(aFeatureSet) {}

    // Saving, undo, deletion and the empty test all go through this list; the two counters below
    // take no part in them.
    TGlyphClassReferenceList Classes;
    // GetFullItemCount returns this as it stands, whatever Classes holds, so a test can set it
    // apart from the real item count.
    int FullCount = -1;
    int SplitInto = 1; // SplitSubTable leaves this many subtables in its place
    // Shared by every instance and not reset here: a test that checks it has to clear it first or
    // compare with its earlier value.
    inline static int ReferenceAnchorsCalls = 0;

    void BreakClass(TGlyphClass*) override {}
    void RemoveClass(TGlyphClass* aClass) override { Classes.RemoveAll(aClass); }
    int GetItemCount() const override { return Classes.Count(); }
    int GetFullItemCount() const override { return FullCount; }
    void DeleteMarkedGlyphs() override { Classes.DeleteMarkedGlyphs(); }
    void ReferenceClasses(bool aIncludeSingle) override { Classes.ReferenceClasses(aIncludeSingle); }
    void ReferenceAnchors() override { ++ReferenceAnchorsCalls; }
    // With SplitInto at 3 the loop runs twice and puts two subtables from CreateSubTable directly
    // after this one. The classes stay here; nothing is shared out among the new subtables.
    void SplitSubTable() override {
        auto& list = Parent()->SubTables();
        for (int i = 1; i < SplitInto; ++i)
            list.Insert(list.IndexOf(this) + 1, Parent()->CreateSubTable());
        // Back to one, so a second call inserts nothing.
        SplitInto = 1;
    }
    void BuildExplorer(TOTLFExplorerBase*, TGlyphContainer*, TGlyphClass*) override {}
    // The cast is to a reference, so a source that is not a TFakeSub throws std::bad_cast, after
    // the base part has been assigned.
    void AssignInk14(const TAbstractFeatureSetObject& aSource) override {
        TAbstractFeatureSetLookupSub::AssignInk14(aSource);
        Classes.AssignInk14(dynamic_cast<const TFakeSub&>(aSource).Classes);
    }
    // The base class writes first and the classes follow; LoadFromProjectStreamInk13 reads in the
    // same order.
    void SaveToProjectStreamInk14(TStream& aStream) override {
        TAbstractFeatureSetLookupSub::SaveToProjectStreamInk14(aStream);
        Classes.SaveToProjectStream(aStream);
    }
    void LoadFromProjectStreamInk13(TStream& aStream) override {
        TAbstractFeatureSetLookupSub::LoadFromProjectStreamInk13(aStream);
        Classes.LoadFromProjectStream(aStream);
    }
    // Undo carries the classes alone, without the base part that the project stream has, and
    // leaves FullCount and SplitInto as they are.
    void SaveToUndoStream(TStream& aStream) override { Classes.SaveToUndoStream(aStream); }
    void LoadFromUndoStream(TStream& aStream) override { Classes.LoadFromUndoStream(aStream); }

protected:
    bool GetEmpty() const override { return Classes.Count() == 0; }
};

// The code is a template argument so that each lookup type gets a class of its own to register,
// while they all share TFakeSub as subtable.
template <TLookupTypeCode Code> class TFakeLookup : public TAbstractFeatureSetLookup {
public:
    FOUNDATION_CLASS(TFakeLookup);
    using TAbstractFeatureSetLookup::TAbstractFeatureSetLookup;
    TLookupTypeCode GetLookupType() const override { return Code; }
    const TAbstractFeatureSetLookupSubClass* GetSubTableClass() const override {
        return &SubTableClassOf<TFakeSub>();
    }
};

using TFakeSingleLookup = TFakeLookup<11>;
using TFakeLigatureLookup = TFakeLookup<14>;
using TFakePairLookup = TFakeLookup<2>;
using TFakeChainedLookup = TFakeLookup<15>;

// The codes must be those of the aliases above, since GetLookupType answers with the template
// argument and not with the code registered here.
inline void RegisterFakeLookups() {
    TOpenTypeFeatureSet::RegisterLookupClass(11, &LookupClassOf<TFakeSingleLookup>());
    TOpenTypeFeatureSet::RegisterLookupClass(14, &LookupClassOf<TFakeLigatureLookup>());
    TOpenTypeFeatureSet::RegisterLookupClass(2, &LookupClassOf<TFakePairLookup>());
    TOpenTypeFeatureSet::RegisterLookupClass(15, &LookupClassOf<TFakeChainedLookup>());
}

// A font of aGlyphCount glyphs named g0, g1, ... with a feature set; glyph i maps the code point
// given for it, if any.
class TTestFont {
public:
    explicit TTestFont(int aGlyphCount, const std::vector<std::pair<int, int>>& aCodePoints = {}) {
        Font.SetGlyphCount(aGlyphCount);
        for (int i = 0; i < aGlyphCount; ++i)
            Glyph(i)->SetNameDirect("g" + std::to_string(i));
        // An index may come up in several pairs, which gives that glyph several code points.
        for (auto [index, code] : aCodePoints)
            Glyph(index)->CodePoints().Add(code);
        FeatureSet = std::make_unique<TOpenTypeFeatureSet>(&Font);
        // Comes before the constructor ends, so the fake classes are registered before a test can
        // ask the feature set for a lookup.
        RegisterFakeLookups();
    }
    TGlyphContainer* Glyph(int aIndex) { return &Font.Glyph(aIndex); }
    void Rename(int aIndex, const std::string& aName) { Glyph(aIndex)->SetNameDirect(aName); }
    void MarkPendingDeletion(int aIndex) { Glyph(aIndex)->MarkForDeletion(); }
    TGlyphClassList& Classes() { return FeatureSet->GlyphClasses(); }
    // A class of the given source holding the glyphs of these indices, appended to the list.
    TGlyphClass* AddClass(const std::string& aName, std::initializer_list<int> aGlyphs,
                          TGlyphClassSource aSource = gcsUser) {
        // The list and the caller get the same object, so a test can go on changing the class
        // after it was added.
        auto* cls = new TGlyphClass(FeatureSet.get(), aSource);
        cls->Name = aName;
        for (int id : aGlyphs)
            cls->AddGlyphByID(id);
        Classes().Add(cls);
        return cls;
    }

    // Declared before FeatureSet, which was given its address: members are destroyed in reverse
    // order, so the feature set goes first.
    TFontContainer Font;
    std::unique_ptr<TOpenTypeFeatureSet> FeatureSet;
};

// Glyphs g0 and g2 give "g0 g2", in the order of the class; a class without glyphs gives an empty
// text.
inline std::string GlyphNames(const TGlyphClass& aClass) {
    std::string out;
    for (auto* glyph : aClass.Glyphs())
        out += (out.empty() ? "" : " ") + glyph->Name();
    return out;
}

} // namespace layouttest
