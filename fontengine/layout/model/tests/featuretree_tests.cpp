// Scripts, language systems and features: names, searches, sorts, project records, and how the
// feature set adds lookups to features across a script's language systems.
#include "layoutfixture.h"
#include "layouttestutil.h"

#include "fontengine/base/streamhelpers.h"
#include "fontengine/layout/model/featurearray.h"
#include "fontengine/layout/model/featurescripts.h"

using namespace fontengine;
using namespace layouttest;

namespace {

// Reaches a script's default language system through ForceLanguage; that system is held in
// DefaultLanguage() and is not listed in Languages().
const TOpenTypeLanguageTag kDefault = TOpenTypeFeatureLanguage::DefaultLanguageTag();

// Joins the tags in list order, so one string comparison checks content, count and order together.
// An empty list gives an empty string.
std::string Tags(TOpenTypeFeatureScriptList& aList) {
    std::string out;
    for (auto* script : aList)
        out += (out.empty() ? "" : ",") + ScriptTagToTrimmedString(script->Tag);
    return out;
}

// The comma depends on whether anything has been written yet, so a leading empty name leaves no
// trace: the names "" and "a" give "a", while "a" and "" give "a,".
std::string Names(TOpenTypeFeatureList& aList) {
    std::string out;
    for (auto* feature : aList)
        out += (out.empty() ? "" : ",") + feature->Name;
    return out;
}

} // namespace

TEST(FeatureScripts, DefaultLanguageAndDisplayNames) {
    TTestFont font(1);
    auto* latn = font.FeatureSet->AddScript("latn");
    EXPECT_TRUE(latn->Empty());
    auto* dflt = latn->ForceLanguage(kDefault);
    EXPECT_EQ(latn->DefaultLanguage(), dflt);
    // The default language system does not count as a listed one, yet it is enough to make the
    // script non-empty below.
    EXPECT_EQ(latn->Languages().Count(), 0);
    // Forcing a language system that exists returns the same object, so callers may repeat the
    // call without creating a second one.
    EXPECT_EQ(latn->ForceLanguage(kDefault), dflt);
    EXPECT_FALSE(latn->Empty());
    EXPECT_EQ(dflt->DisplayName(), "Default");
    // The tag is passed with its padding space, four characters in all; the display name shows it
    // trimmed.
    EXPECT_EQ(latn->ForceLanguage("NLD ")->DisplayName(), "Dutch (NLD)");
    EXPECT_EQ(latn->DisplayName(), "Latin (latn)");
    EXPECT_EQ(font.FeatureSet->AddScript("zzzz")->DisplayName(), "Unknown (zzzz)");
    auto& scripts = font.FeatureSet->Scripts();
    EXPECT_EQ(scripts.FindByDisplayName("Latin (latn)"), latn);
    // The search by display name is case-sensitive, down to the first letter of the script's name.
    EXPECT_EQ(scripts.FindByDisplayName("latin (latn)"), nullptr);
    // Empty language systems go, the default one included.
    latn->DeleteEmptyLanguages();
    EXPECT_EQ(latn->DefaultLanguage(), nullptr);
    EXPECT_TRUE(latn->Empty());
    // Two scripts go here: latn, emptied just above, and zzzz, which never had a language system.
    scripts.DeleteEmptyScripts();
    EXPECT_EQ(scripts.Count(), 0);
}

// Tags compare by character code, so "D" (0x44) and "K" (0x4B) come before "a" (0x61). That is why
// DFLT leads the scripts and Kern the features, although neither was added first.
TEST(FeatureScripts, TagOrderPutsUpperCaseFirst) {
    TTestFont font(1);
    auto& scripts = font.FeatureSet->Scripts();
    for (const char* tag : {"latn", "arab", "DFLT", "cyrl"})
        scripts.ForceByEnum(tag);
    scripts.SortByTag();
    EXPECT_EQ(Tags(scripts), "DFLT,arab,cyrl,latn");
    // AddScript keeps the list in that order.
    font.FeatureSet->AddScript("grek");
    EXPECT_EQ(Tags(scripts), "DFLT,arab,cyrl,grek,latn");
    auto& features = font.FeatureSet->Features();
    // The name is set to the tag so that Names can show the tag order.
    for (const char* tag : {"liga", "aalt", "Kern"})
        font.FeatureSet->AddFeature(tag, false)->Name = tag;
    features.SortByTag();
    EXPECT_EQ(Names(features), "Kern,aalt,liga");
}

TEST(FeatureScripts, ProjectRecordsRoundTrip) {
    TTestFont font(1);
    auto* feature = font.FeatureSet->AddFeature("liga", false);
    auto* other = font.FeatureSet->AddFeature("kern", false);
    auto* latn = font.FeatureSet->AddScript("latn");
    // The default language system and NLD both list kern, so reading back has to restore a shared
    // reference and not a copy.
    latn->ForceLanguage(kDefault)->Features().Add(other);
    auto* nld = latn->ForceLanguage("NLD ");
    nld->Name = "nl";
    nld->Features().Add(feature);
    nld->Features().Add(other);
    font.FeatureSet->AddScript("arab");
    // Ids are refreshed once everything has been added and before anything is written, so the
    // saved records match the final lists.
    font.FeatureSet->UpdateIds();
    foundation::TMemoryStream out;
    font.FeatureSet->Scripts().SaveToProjectStream(out);
    // An empty script is its tag, flags 0 and count 0.
    EXPECT_EQ(out.AsBytes().substr(4, 12), Bytes({'a', 'r', 'a', 'b', 0, 0, 0, 0, 0, 0, 0, 0}));

    // The second list hangs on the same feature set, which lets the checks below compare feature
    // pointers with the originals instead of comparing contents.
    TOpenTypeFeatureScriptList back(font.FeatureSet.get(), true);
    // Writing left the position at the end of the stream, so it is rewound before reading.
    out.SetPosition(0);
    back.LoadFromProjectStream(out);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_TRUE(back[0]->Empty());
    auto* latnBack = back[1];
    ASSERT_NE(latnBack->DefaultLanguage(), nullptr);
    EXPECT_EQ(latnBack->DefaultLanguage()->Features()[0], other);
    ASSERT_EQ(latnBack->Languages().Count(), 1);
    EXPECT_EQ(latnBack->Languages()[0]->Name, "nl");
    EXPECT_EQ(latnBack->Languages()[0]->Features().Count(), 2);
    // Saving the loaded list again and comparing the bytes covers the fields that the checks above
    // do not look at one by one.
    foundation::TMemoryStream again;
    back.SaveToProjectStream(again);
    EXPECT_EQ(again.AsBytes(), out.AsBytes());
}

TEST(FeatureScripts, RemovingAFeatureListedTwiceLeavesNoReference) {
    TTestFont font(1);
    auto& fs = *font.FeatureSet;
    auto* rqd = fs.AddFeature("rlig", false);
    auto* kern = fs.AddFeature("kern", false);
    auto* latn = fs.AddScript("latn");
    // A required feature that the language also lists: two references to one feature.
    for (auto* language : {latn->ForceLanguage(kDefault), latn->ForceLanguage("NLD ")})
        for (auto* feature : {rqd, kern, rqd})
            language->Features().Add(feature);
    // RemoveFeature takes the references out of the language systems but keeps the feature in the
    // set; the last check of this test still finds rqd there.
    fs.RemoveFeature(rqd);
    latn->ForEachLanguage([&](TOpenTypeFeatureLanguage& aLanguage) {
        ASSERT_EQ(aLanguage.Features().Count(), 1);
        EXPECT_EQ(aLanguage.Features()[0], kern);
    });
    // Puts a second kern directly before the first. A loop that deletes by index and then steps
    // forward would skip the second of two neighbours.
    for (auto* language : {latn->DefaultLanguage(), latn->Languages()[0]})
        language->Features().Insert(0, kern);
    // DeleteFeature also takes the feature out of the set, so rqd is the one left. The language
    // systems stay, now empty.
    fs.DeleteFeature(kern);
    latn->ForEachLanguage([](TOpenTypeFeatureLanguage& aLanguage) { EXPECT_TRUE(aLanguage.Empty()); });
    ASSERT_EQ(fs.Features().Count(), 1);
    EXPECT_EQ(fs.Features()[0], rqd);
}

TEST(Features, MatchesDisplayNamesAndUniqueNames) {
    TTestFont font(1);
    auto* a = font.FeatureSet->AddLookup(11);
    auto* b = font.FeatureSet->AddLookup(14);
    auto* k1 = font.FeatureSet->AddFeature("kern", false);
    auto* k2 = font.FeatureSet->AddFeature("kern", false);
    // The two features list the same lookups in opposite order, and Matches still accepts them: it
    // compares which lookups are present, not their order.
    k1->Lookups().Add(a), k1->Lookups().Add(b);
    k2->Lookups().Add(b), k2->Lookups().Add(a);
    EXPECT_TRUE(k1->Matches(*k2));
    // Removes b from k2, which leaves two lookups against one.
    k2->Lookups().Delete(0);
    EXPECT_FALSE(k1->Matches(*k2));
    auto* liga = font.FeatureSet->AddFeature("liga", false);
    EXPECT_EQ(liga->DisplayName(), "Standard Ligatures (liga)");
    auto& features = font.FeatureSet->Features();
    // A name of spaces counts as no name and so cannot be unique.
    liga->Name = "   ";
    EXPECT_FALSE(features.HasUniqueName(liga));
    // With no name to keep, the new one is built from the tag's description without its spaces,
    // plus the first free number. Once a name is set, the display name shows it in place of the
    // description.
    liga->Name = "";
    features.ForceUniqueName(liga);
    EXPECT_EQ(liga->Name, "StandardLigatures1");
    EXPECT_EQ(liga->DisplayName(), "StandardLigatures1 (liga)");
    // Differs from liga's name in case and in a trailing space, and still counts as the same name.
    k1->Name = "standardligatures1 ";
    EXPECT_FALSE(features.HasUniqueName(liga));
    // The replacement comes from k1's own tag, kern, and not from the name it had, hence Kerning1.
    features.ForceUniqueName(k1);
    EXPECT_EQ(k1->Name, "Kerning1");
    EXPECT_TRUE(features.IncludesLookup(b));
    // By now k1 alone still lists b, as k2 lost it above, so removing it there is enough to make
    // IncludesLookup false.
    features.RemoveLookup(b);
    EXPECT_FALSE(features.IncludesLookup(b));
}

TEST(Features, PrettyNames) {
    struct TCase {
        std::vector<std::pair<const char*, const char*>> Features; // tag, name before
        // When true, existing names are replaced too: "Mine" becomes StandardLigatures in the
        // fourth case. When false, a usable name is kept, as in the third.
        bool Force;
        const char* Expected;
    };
    // A number is added where a tag repeats: one ss01 gives StylisticSet1, two give
    // StylisticSet1_1 and StylisticSet1_2, with an underscore because the base name already ends
    // in a digit. In the third case "mine" equals "Mine" apart from case, so it counts as a
    // duplicate and is renamed, taking number 2.
    const TCase cases[] = {
        {{{"ss01", ""}, {"ss01", ""}}, true, "StylisticSet1_1,StylisticSet1_2"},
        {{{"ss01", ""}}, true, "StylisticSet1"},
        {{{"liga", ""}, {"liga", "Mine"}, {"liga", "mine"}}, false, "StandardLigatures1,Mine,StandardLigatures2"},
        {{{"liga", "Mine"}, {"kern", " "}}, true, "StandardLigatures,Kerning"},
        {{{"trak", ""}, {"xyz ", ""}}, false, "Trak_Deprecated,Unknown_xyz"},
    };
    for (const TCase& c : cases) {
        TTestFont font(1);
        for (auto [tag, name] : c.Features)
            font.FeatureSet->AddFeature(tag, false)->Name = name;
        font.FeatureSet->Features().CreatePrettyNames(c.Force);
        EXPECT_EQ(Names(font.FeatureSet->Features()), c.Expected);
    }
}

// Runs of digits compare as numbers, so Set2 comes before Set10, which a plain character
// comparison would reverse. Case only breaks ties: Set2 precedes set2 although it was added later,
// and set2 still precedes Set10.
TEST(Features, NaturalNameSort) {
    TTestFont font(1);
    for (const char* name : {"Set10", "set2", "Set1", "Set2"})
        font.FeatureSet->AddFeature("ss01", false)->Name = name;
    font.FeatureSet->Features().SortByNaturalName();
    EXPECT_EQ(Names(font.FeatureSet->Features()), "Set1,Set2,set2,Set10");
}

TEST(Features, ProjectRecordsAndParameterBlocks) {
    TTestFont font(1);
    auto* lookup = font.FeatureSet->AddLookup(11);
    auto* feature = font.FeatureSet->AddFeature("ss01", false);
    feature->Name = "n";
    feature->Lookups().Add(lookup);
    feature->FeatureParams().WriteBytes(Bytes({0, 0, 1, 0x2C}));
    font.FeatureSet->UpdateIds();
    foundation::TMemoryStream out;
    feature->SaveToProjectStreamInk14(out);
    // The parameter size is big-endian, then the bytes.
    EXPECT_EQ(out.AsBytes().substr(out.AsBytes().size() - 8), Bytes({0, 0, 0, 4, 0, 0, 1, 0x2C}));

    // Starts with another tag, so the tag check below shows that loading replaces it.
    TOpenTypeFeature back(font.FeatureSet.get(), "zzzz");
    out.SetPosition(0);
    back.LoadFromProjectStreamInk13(out);
    EXPECT_EQ(back.Tag, TOpenTypeFeatureTagRec("ss01"));
    // The lookup comes back as the same object, found in the feature set that both features belong
    // to.
    EXPECT_EQ(back.Lookups()[0], lookup);
    EXPECT_EQ(back.FeatureParams().AsBytes(), Bytes({0, 0, 1, 0x2C}));
    TOpenTypeFeature copy(font.FeatureSet.get(), "zzzz");
    copy.Assign(&back);
    EXPECT_EQ(copy.FeatureParams().AsBytes(), back.FeatureParams().AsBytes());
    EXPECT_TRUE(copy.Matches(back));

    // Before version 9 there is no parameter block.
    const std::string withoutParams = out.AsBytes().substr(0, out.AsBytes().size() - 8);
    // Loading takes the format version from the feature set, so changing it here decides whether a
    // parameter block is expected. The stream was cut by 8 bytes, the size field and the four
    // parameter bytes, to match.
    font.FeatureSet->Version = 8;
    foundation::TMemoryStream old(withoutParams);
    TOpenTypeFeature oldFeature(font.FeatureSet.get(), "zzzz");
    oldFeature.LoadFromProjectStreamInk13(old);
    // The whole record was consumed and nothing was read past its end.
    EXPECT_EQ(old.Position(), old.Size());
    EXPECT_EQ(oldFeature.FeatureParams().Size(), 0);
    // A parameter size beyond the stream is a read error, not an allocation.
    font.FeatureSet->Version = 11;
    // The size field says 0x7FFFFFFF, or 2147483647 bytes, and one byte follows. With the version
    // back above 8, the block is read again.
    foundation::TMemoryStream huge(withoutParams + Bytes({0x7F, 0xFF, 0xFF, 0xFF, 1}));
    EXPECT_THROW(oldFeature.LoadFromProjectStreamInk13(huge), foundation::EReadError);
}

TEST(FeatureSetTree, AddLookupToFeatureAcrossLanguageSystems) {
    TTestFont font(1);
    auto& fs = *font.FeatureSet;
    auto* l1 = fs.AddLookup(11);
    auto* l2 = fs.AddLookup(11);
    // No DFLT script: nothing outside latn.
    auto* latn = fs.AddScript("latn");
    // NLD lists nothing and TRK gets a liga of its own below, so the two show both ways a lookup
    // reaches a language system.
    auto* nld = latn->ForceLanguage("NLD ");
    auto* trk = latn->ForceLanguage("TRK ");
    auto* own = fs.AddFeature("liga", false);
    trk->Features().Add(own);
    // latn has no default language system yet; the call creates it together with a new liga
    // feature. Repeating the call must change nothing.
    fs.AddLookupToFeature("latn", "liga", l1);
    fs.AddLookupToFeature("latn", "liga", l1);
    ASSERT_EQ(fs.Scripts().Count(), 1);
    auto* shared = latn->DefaultLanguage()->Features().FindByTag("liga");
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->Lookups().Count(), 1); // added once
    // TRK's own liga has no name, so it does not take number 1 from the new feature.
    EXPECT_EQ(shared->Name, "StandardLigatures1");
    EXPECT_EQ(nld->Features()[0], shared);   // shares the new feature
    EXPECT_EQ(trk->Features()[0], own);      // keeps its own and gains the lookup
    EXPECT_EQ(own->Lookups()[0], l1);
    // A DFLT script without a default language system gets one, sharing latn's feature.
    auto* dflt = fs.AddScript("DFLT");
    // The lookup goes into the feature latn already uses. DFLT then refers to that same object, so
    // both scripts see two lookups.
    fs.AddLookupToFeature("latn", "liga", l2);
    ASSERT_NE(dflt->DefaultLanguage(), nullptr);
    EXPECT_EQ(dflt->DefaultLanguage()->Features()[0], shared);
    EXPECT_EQ(shared->Lookups().Count(), 2);
    // Another script leaves DFLT alone.
    fs.AddLookupToFeature("grek", "kern", l1);
    EXPECT_EQ(dflt->DefaultLanguage()->Features().FindByTag("kern"), nullptr);
    EXPECT_EQ(fs.FindFeature("grek", kDefault, "kern")->Lookups()[0], l1);
    // FindFeature only searches: a script that does not exist gives null.
    EXPECT_EQ(fs.FindFeature("cyrl", kDefault, "kern"), nullptr);
}

TEST(FeatureSetTree, DeletionsAndReferencePasses) {
    TTestFont font(1);
    auto& fs = *font.FeatureSet;
    auto* lookup = fs.AddLookup(11);
    // Creates the script, its default language system and the feature in one call, which is why
    // index 0 finds them below.
    fs.AddLookupToFeature("latn", "liga", lookup);
    auto* latn = fs.Scripts()[0];
    auto* liga = fs.Features()[0];
    fs.UpdateReferenceCounters();
    EXPECT_EQ(liga->RefCount(), 1);
    EXPECT_EQ(lookup->RefCount(), 1);
    // Inside the bracket the counters wait for the end.
    fs.BeginUpdate();
    fs.RemoveFeature(liga);
    EXPECT_EQ(liga->RefCount(), 1);
    fs.EndUpdate();
    EXPECT_EQ(liga->RefCount(), 0);
    // The lookup's counter falls with the feature's: a lookup counts through features that a
    // language system refers to.
    EXPECT_EQ(lookup->RefCount(), 0);
    auto* replacement = fs.AddFeature("liga", false);
    latn->DefaultLanguage()->Features().Add(liga);
    // Swaps the reference in the language system; liga itself stays in the set until it is deleted
    // further down.
    fs.ReplaceFeature(liga, replacement);
    EXPECT_EQ(latn->DefaultLanguage()->Features()[0], replacement);
    fs.DeleteFeature(replacement);
    EXPECT_EQ(latn->DefaultLanguage()->Features().Count(), 0);
    // Deletion runs from the outside in: language system, script, feature, lookup. The set counts
    // as empty once all of them are gone.
    fs.DeleteLanguage(latn->DefaultLanguage());
    EXPECT_EQ(latn->DefaultLanguage(), nullptr);
    fs.DeleteScript(latn);
    fs.DeleteFeature(liga);
    fs.DeleteLookup(lookup);
    EXPECT_TRUE(fs.IsEmpty());
}

TEST(FeatureArray, RowsAndFilters) {
    TTestFont font(1);
    auto& fs = *font.FeatureSet;
    // In the filters below, 2 is a GPOS lookup type, while 11 and 14 are GSUB types.
    auto* pair = fs.AddLookup(2);
    auto* single = fs.AddLookup(11);
    auto* kern = fs.AddFeature("kern", false);
    kern->Lookups().Add(pair);
    auto* liga = fs.AddFeature("liga", false);
    liga->Lookups().Add(single);
    auto* kernSub = fs.AddFeature("kern", false); // a GSUB lookup under a kern tag
    kernSub->Lookups().Add(single);
    auto* latn = fs.AddScript("latn");
    for (auto* language : {latn->ForceLanguage(kDefault), latn->ForceLanguage("NLD "), latn->ForceLanguage("TRK ")})
        language->Features().Add(kern);
    // Index 1 is TRK, because NLD was forced first and the default system is not in this list.
    latn->Languages()[1]->Features().Add(liga);
    fs.AddScript("grek")->ForceLanguage("ELL ")->Features().Add(kernSub);

    // Writes a row as the first three letters of the language's display name and the feature's
    // tag, in array order.
    auto rows = [](const TOpenTypeFeatureArray& aArray) {
        std::string out;
        for (const auto& e : aArray.Entries())
            out += (out.empty() ? "" : " ") + e.Language->DisplayName().substr(0, 3) + ":" +
                   FeatureTagToTrimmedString(e.Feature->Tag);
        return out;
    };
    // Built with one row for each feature a language system refers to, so kern, shared by three
    // systems of latn, gives three rows.
    TOpenTypeFeatureArray array(&fs);
    // grek has no default language system, so it gives only its list's rows.
    EXPECT_EQ(rows(array), "Gre:kern Def:kern Dut:kern Tur:kern Tur:liga");
    array.RemoveAllFeaturesExcept("kern");
    EXPECT_EQ(rows(array), "Gre:kern Def:kern Dut:kern Tur:kern");
    // The three latn rows for kern lead to the same lookup, so the first stays and the other two
    // go. The grek row has the same tag but another lookup, and stays.
    array.RemoveDuplicateLookups();
    EXPECT_EQ(rows(array), "Gre:kern Def:kern");
    // Goes by the type of the lookups and not by the tag, so the grek row disappears although it
    // is called kern.
    array.RemoveGSUB();
    EXPECT_EQ(rows(array), "Def:kern");
    EXPECT_TRUE(array.LookupExists(pair));
    // The lookup is still in the feature set; LookupExists looks at the rows that are left.
    EXPECT_FALSE(array.LookupExists(single));

    struct TCase {
        void (TOpenTypeFeatureArray::*Filter)(TLookupTypeCode);
        TLookupTypeCode Code;
        int Rows;
    };
    // Of the five rows, three lead to the type 2 lookup and two to the type 11 one. A filter for
    // one table leaves the other's rows alone: keeping only GPOS type 1 drops the three kern rows
    // and leaves 2, and keeping only GSUB type 14 drops the two GSUB rows and leaves 3.
    const TCase cases[] = {{&TOpenTypeFeatureArray::RemoveAllGPOSLookupsExcept, 2, 5},
                           {&TOpenTypeFeatureArray::RemoveAllGPOSLookupsExcept, 1, 2},
                           {&TOpenTypeFeatureArray::RemoveGPOSLookupType, 2, 2},
                           {&TOpenTypeFeatureArray::RemoveAllGSUBLookupsExcept, 14, 3},
                           {&TOpenTypeFeatureArray::RemoveGSUBLookupType, 11, 3}};
    for (const TCase& c : cases) {
        // Filters remove rows for good, so each case first rebuilds all five.
        array.Update();
        (array.*c.Filter)(c.Code);
        EXPECT_EQ(int(array.Entries().size()), c.Rows) << int(c.Code);
    }
    // Rows are a snapshot until Update.
    array.Update();
    fs.DeleteScript(fs.Scripts().FindByTag("grek"));
    // Only the count is read here, since one row still points to a language system of the deleted
    // script.
    EXPECT_EQ(array.Entries().size(), 5u);
    array.Update();
    EXPECT_EQ(array.Entries().size(), 4u);
    array.RemoveGPOS();
    EXPECT_EQ(rows(array), "Tur:liga");
}

TEST(FeatureSetTree, PrettyNamesSortAndLookupOrder) {
    TTestFont font(1);
    auto& fs = *font.FeatureSet;
    auto* first = fs.AddLookup(11);
    auto* second = fs.AddLookup(14);
    // ss02 receives its lookups in the reverse of their order in the set, and latn is added before
    // arab, so the sorting steps below have something to change.
    fs.AddLookupToFeature("latn", "ss02", second);
    fs.AddLookupToFeature("latn", "ss02", first);
    fs.AddLookupToFeature("arab", "ss01", first);
    fs.Features()[0]->Name = "b";
    fs.Features()[1]->Name = "a";
    // The first argument replaces existing names, the second sorts. Here the names b and a are
    // kept and the features change places.
    fs.CreatePrettyNamesEx(false, true);
    EXPECT_EQ(Tags(fs.Scripts()), "arab,latn");
    EXPECT_EQ(Names(fs.Features()), "a,b");
    // Now the names are replaced without sorting. The previous sort already put ss01 first, so
    // StylisticSet1 leads. Lookups receive names as well.
    fs.CreatePrettyNamesEx(true, false);
    EXPECT_EQ(Names(fs.Features()), "StylisticSet1,StylisticSet2");
    EXPECT_EQ(first->Name, "SingleSubstitution1");
    auto* ss02 = fs.Features()[1];
    EXPECT_EQ(ss02->Lookups()[0], second);
    // Until now the feature kept its lookups in the order they were added; this puts them in the
    // order of the set's lookup list.
    fs.ForceFeatureLookupOrder();
    EXPECT_EQ(ss02->Lookups()[0], first);
}
