/*
 * Cleans up a feature set at fixed moments: after a font is loaded or compiled, before a split and
 * before saving. The Optimize methods at the end are the entry points; each picks from the small
 * passes above them and runs these in an order where one pass prepares the next. The passes share
 * no state but the feature set itself, which they change in place. Loops that delete run from the
 * last index down, so that the indices still to be visited keep their meaning. Reference counts
 * are recomputed before a pass relies on them.
 */
#include "fontengine/layout/writers/featuresetoptimize.h"

#include "fontengine/layout/model/featureparams.h"
#include "fontengine/layout/model/featurescripts.h"
#include "fontengine/layout/model/featurevariations.h"
#include "fontengine/layout/model/fontanchors.h"
#include "fontengine/layout/model/glyphclass.h"
#include "fontengine/model/fontcontainer.h"
#include "foundation/updateguard.h"

namespace fontengine {

using TUpdateGuard = foundation::TUpdateGuard<TOpenTypeFeatureSet>;

// An anchor class name and the marks whose anchor classes it names.
struct TAnchorName {
    // One of these on a mark of the class is enough for the row to apply.
    std::vector<int32_t> Codepoints;
    const char* Name;
};

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Single-glyph classes only and empty classes; marked classes stay.
constexpr TGlyphClassCleanFlags cCleanAfterLoad = 5;

// Used right after a merge; the wider rows below get their turn when all merging is done.
const std::vector<TAnchorName> cMergedNames = {{{0x0301}, "top"}, {{0x0323}, "bottom"}};
const std::vector<TAnchorName> cFirstNames = {{{0x0301, 0x030C, 0x030F}, "top"},
                                              {{0x0323, 0x0347, 0x035F}, "bottom"}};
// Tested in this order, the last that applies winning.
const std::vector<TAnchorName> cOtherNames = {{{0x0326}, "bottom"},
                                              {{0x031B}, "horn"},
                                              {{0x0327}, "cedilla"},
                                              {{0x0328}, "ogonek"},
                                              {{0x0315}, "caronslovak"},
                                              {{0x0309}, "hook"},
                                              {{0x0335, 0x0338}, "overlay"},
                                              {{0x0654}, "top-arab"},
                                              {{0x0655}, "bottom-arab"},
                                              {{0x05BF}, "top-hebr"},
                                              {{0x05B9, 0x05BA, 0x05C2}, "topleft-hebr"},
                                              {{0x05C1}, "topright-hebr"},
                                              {{0x05BC}, "center-hebr"},
                                              {{0x05B0}, "bottom-hebr"}};

} // namespace

// A z, then a digit or another z, then two digits: z012 and zz01 are internal, zero is not.
bool IsInternalTag(const std::array<char, 4>& aTag) {
    return aTag[0] == 'z' && (IsDigit(aTag[1]) || aTag[1] == 'z') && IsDigit(aTag[2]) && IsDigit(aTag[3]);
}

// A script may be left without languages here; DeleteEmptyScripts removes it where the caller
// wants that.
void TOpenTypeFeatureSetOptimizer::DeleteInternalTags() {
    TUpdateGuard bracket(*fFeatureSet);
    auto& scripts = fFeatureSet->Scripts();
    for (int s = scripts.Count() - 1; s >= 0; --s) {
        auto& languages = scripts[s]->Languages();
        for (int l = languages.Count() - 1; l >= 0; --l)
            if (IsInternalTag(languages[l]->Tag.Tag)) languages.Delete(l);
    }
    auto& features = fFeatureSet->Features();
    for (int f = features.Count() - 1; f >= 0; --f)
        if (IsInternalTag(features[f]->Tag.Tag)) fFeatureSet->DeleteFeature(features[f]);
}

void TOpenTypeFeatureSetOptimizer::DeleteEmptyFeatures() {
    TUpdateGuard bracket(*fFeatureSet);
    auto& features = fFeatureSet->Features();
    for (int f = features.Count() - 1; f >= 0; --f) {
        TOpenTypeFeature* feature = features[f];
        if (!feature->Empty()) continue;
        // A feature without lookups of its own can still be one that a variation fills, so it has
        // to stay.
        if (fFeatureSet->FeatureVariations().FeatureInUse(feature)) continue;
        // The optical size feature carries its data in the feature parameters and usually has no
        // lookups, so being empty does not make it useless.
        if (feature->Tag.FeatureParamGroup() == TFeatureParamGroup::fpgOpticalSize &&
            fFeatureSet->FeatureParams().OpticalSize().IncludesContent())
            continue;
        fFeatureSet->DeleteFeature(feature);
    }
}

void TOpenTypeFeatureSetOptimizer::DeleteEmptyLanguages() {
    fFeatureSet->Scripts().DeleteEmptyLanguages();
}

void TOpenTypeFeatureSetOptimizer::DeleteEmptyScripts() {
    fFeatureSet->Scripts().DeleteEmptyScripts();
}

void TOpenTypeFeatureSetOptimizer::DeleteUnreferencedFeatures() {
    fFeatureSet->UpdateReferenceCounters();
    auto& features = fFeatureSet->Features();
    for (int f = features.Count() - 1; f >= 0; --f)
        if (features[f]->RefCount() == 0) fFeatureSet->DeleteFeature(features[f]);
}

void TOpenTypeFeatureSetOptimizer::DeleteUselessVariations() {
    auto& variations = fFeatureSet->FeatureVariations();
    for (int v = variations.Count() - 1; v >= 0; --v)
        if (variations[v]->Substitutions().Useless()) variations.Delete(v);
}

// Looks for the nearest earlier match of each feature. If 1, 4 and 6 are alike, 6 is replaced by 4
// and later 4 by 1, so the first of them remains.
void TOpenTypeFeatureSetOptimizer::OptimizeDuplicateFeatures() {
    TUpdateGuard bracket(*fFeatureSet);
    auto& features = fFeatureSet->Features();
    for (int i = features.Count() - 1; i >= 1; --i) {
        TOpenTypeFeature* later = features[i];
        for (int j = i - 1; j >= 0; --j) {
            TOpenTypeFeature* earlier = features[j];
            // Equal content is not enough: the variations may treat the two features differently,
            // and then both have to stay.
            if (!later->Matches(*earlier) ||
                !fFeatureSet->FeatureVariations().CanReplaceFeature(later, earlier))
                continue;
            LogString(foundation::SafeFormat("OptimizeDuplicateFeatures found, removing %s", {later->Name}));
            // The languages and the variations are moved to the earlier feature before the later
            // one is deleted, or they would lose it or go on naming a deleted object.
            fFeatureSet->ReplaceFeature(later, earlier);
            for (TOpenTypeFeatureVariation* variation : fFeatureSet->FeatureVariations())
                variation->ReplaceFeature(later, earlier);
            fFeatureSet->DeleteFeature(later);
            // The later feature is gone, so it must not be compared any further.
            break;
        }
    }
}

void TOpenTypeFeatureSetOptimizer::DeleteUnreferenced() {
    fFeatureSet->UpdateReferenceCounters();
    auto& features = fFeatureSet->Features();
    for (int f = features.Count() - 1; f >= 0; --f)
        if (features[f]->RefCount() == 0) {
            fFeatureSet->DeleteFeature(features[f]);
        }
    auto& lookups = fFeatureSet->Lookups();
    for (int l = lookups.Count() - 1; l >= 0; --l)
        if (lookups[l]->RefCount() == 0) {
            // Written before the deletion, as the text needs the lookup's name.
            LogString(foundation::SafeFormat("DeleteUnreferenced Lookups found, removing %d %s",
                                             {l, lookups[l]->Name}));
            lookups.Delete(l);
        }
    // These passes go from the inside out: losing its subtables can empty a lookup, which can
    // empty a feature, then a language, then a script. Variations are dropped before the features,
    // because one in use by a variation is kept.
    DeleteEmptySubTables();
    DeleteEmptyLookups();
    DeleteUselessVariations();
    DeleteEmptyFeatures();
    DeleteEmptyLanguages();
    DeleteEmptyScripts();
    auto& classes = fFeatureSet->GlyphClasses();
    // Counted afresh after the lookups have been thinned out, so a class that was used just by
    // deleted lookups ends at 0. Without the clearing, the new references would be added to old
    // counts.
    classes.ClearReferences();
    lookups.ReferenceClasses(true);
    for (int c = classes.Count() - 1; c >= 0; --c) {
        TGlyphClass* cls = classes[c];
        // The GDEF class lists point at their classes without counting them.
        if (cls->RefCount() != 0 || fFeatureSet->AttachClasses().Contains(cls) ||
            fFeatureSet->FilterClasses().Contains(cls))
            continue;
        classes.Delete(c);
    }
}

void TOpenTypeFeatureSetOptimizer::PrepareVariationsForSave() {
    fFeatureSet->FeatureVariations().PrepareForFontSave();
}

void TOpenTypeFeatureSetOptimizer::FinishEditorPass() {
    fFeatureSet->CreatePrettyNamesEx(false, false);
    fFeatureSet->GlyphClasses().CleanClasses(cCleanAfterLoad);
    // Comes after the cleaning, which can itself leave classes for this step to remove.
    fFeatureSet->DeleteEmptyGlyphClasses();
}

// Decides whether two classes stand for the same anchors and, if so, moves those of the earlier
// class to the later one. Nothing is changed before all checks have passed, so false leaves the
// anchors as they were. The caller still has to replace the remaining references and delete the
// earlier class.
bool TOpenTypeFeatureSetOptimizer::TryMergeAnchorClasses(TAnchorClass* aEarlier, TAnchorClass* aLater) {
    if (!aEarlier || !aLater || aEarlier == aLater || aEarlier->IsCursive() || aLater->IsCursive())
        return false;
    TFontContainer* font = fFeatureSet->FontContainer();
    if (!font) return false;
    TGlyphAnchors& anchors = fFeatureSet->Anchors();
    // Index 0 is for anchors on bases, 1 for those on marks. Glyphs of the later class are
    // counted, and those the earlier class has as well.
    int laterCount[2] = {0, 0}, matches[2] = {0, 0};
    for (int side = 0; side < 2; ++side) {
        const bool mark = side == 1;
        for (int g = 0; g < font->Count(); ++g) {
            const TGlyphContainer* glyph = &font->Glyph(g);
            const TOTGPOSAnchorList* later = anchors.Anchors(glyph, aLater, mark);
            if (!later) continue;
            ++laterCount[side];
            const TOTGPOSAnchorList* earlier = anchors.Anchors(glyph, aEarlier, mark);
            if (!earlier) continue;
            // One glyph with differing anchors rules the merge out, however many others agree.
            if (!earlier->Matches(*later)) return false;
            // The other masters must agree too, or the earlier class's variations would be lost.
            for (int m = 0; m < font->FontMasters().Count(); ++m) {
                const TFontMaster* master = &font->FontMasters().Get(m);
                const TOTGPOSAnchorList* a = anchors.Anchors(glyph, aEarlier, mark, master);
                const TOTGPOSAnchorList* b = anchors.Anchors(glyph, aLater, mark, master);
                // Neither class having anchors for a master counts as agreement; one having them
                // alone does not.
                if (bool(a) != bool(b) || (a && !a->Matches(*b))) return false;
            }
            ++matches[side];
        }
    }
    // Classes that share no glyph never contradict each other, but nothing shows that they belong
    // together either.
    if (matches[0] + matches[1] == 0) return false;
    // A tenth on one side is enough. With 40 bases and 30 marks in the later class, 4 common bases
    // allow the merge, while 3 common bases and 2 common marks do not.
    if (!(matches[0] >= 0.1 * laterCount[0] || matches[1] >= 0.1 * laterCount[1])) return false;
    anchors.ReplaceAnchorClass(aEarlier, aLater);
    return true;
}

// Names a class after the marks it holds. The break leaves one row's code points, not the rows, so
// a later row replaces an earlier result: a class with marks for both 0x0301 and 0x0323 becomes
// bottom.
void TOpenTypeFeatureSetOptimizer::NameAnchorClass(TAnchorClass* aClass,
                                                   const std::vector<TAnchorName>& aNames) {
    TFontContainer* font = fFeatureSet->FontContainer();
    if (!font) return;
    std::string name;
    for (const TAnchorName& row : aNames)
        for (int32_t codepoint : row.Codepoints) {
            bool used = false;
            for (int g = 0; g < font->Count() && !used; ++g) {
                const auto& codepoints = font->Glyph(g).CodePoints();
                // Having the code point is not enough; the glyph must also have a mark anchor of
                // this class.
                if (std::find(codepoints.begin(), codepoints.end(), codepoint) != codepoints.end() &&
                    fFeatureSet->Anchors().Anchors(&font->Glyph(g), aClass, true))
                    used = true;
            }
            if (used) {
                name = row.Name;
                break;
            }
        }
    // A name already in use is not given again, so of several classes that fit, the first to be
    // asked gets it and the others keep theirs.
    if (!name.empty() && !fFeatureSet->AnchorClasses().FindByName(name)) aClass->SetName(name);
}

void TOpenTypeFeatureSetOptimizer::SaveRevChainingLookups() {
    // The call goes to every lookup whatever its type; what is stored is up to the lookup.
    for (TAbstractFeatureSetLookup* lookup : fFeatureSet->Lookups())
        lookup->SaveToInternalStream();
}

void TOpenTypeFeatureSetOptimizer::CompactAnchors() {
    fFeatureSet->Anchors().CompactAll();
}

void TOpenTypeFeatureSetOptimizer::MergeAnchorClasses() {
    CompactAnchors();
    auto& classes = fFeatureSet->AnchorClasses();
    // Each class is compared with all earlier ones, even after a merge. With i = 4 and j = 2,
    // class 2 is deleted and the merged class moves to 3; i follows it, and the search goes on
    // with j = 1.
    for (int i = classes.Count() - 1; i >= 1; --i)
        for (int j = i - 1; j >= 0; --j) {
            TAnchorClass* earlier = classes.Get(j);
            TAnchorClass* later = classes.Get(i);
            if (!TryMergeAnchorClasses(earlier, later)) continue;
            // Has to come before the deletion, so that nothing in the set still refers to the
            // earlier class.
            fFeatureSet->ReplaceAnchorClass(earlier, later);
            NameAnchorClass(later, cMergedNames);
            fFeatureSet->DeleteAnchorClass(earlier);
            // The merged class moved down into the place the deleted one left.
            --i;
        }
    // The common names are given out to all classes before the special ones, so top and bottom go
    // first to classes with the usual marks.
    for (int i = 0; i < classes.Count(); ++i)
        NameAnchorClass(classes.Get(i), cFirstNames);
    for (int i = 0; i < classes.Count(); ++i) {
        TAnchorClass* cls = classes.Get(i);
        // A class that is already top or bottom keeps that name even if it also holds, say, a horn
        // mark.
        if (cls->Name() != "top" && cls->Name() != "bottom") NameAnchorClass(cls, cOtherNames);
    }
}

// Internal tags go first, since removing them can leave languages and scripts empty for the passes
// that follow. Anchor classes are merged in this pass alone.
void TOpenTypeFeatureSetOptimizer::OptimizeAfterFontLoad() {
    TUpdateGuard bracket(*fFeatureSet);
    DeleteInternalTags();
    DeleteEmptyLookups();
    DeleteEmptyFeatures();
    DeleteEmptyLanguages();
    DeleteEmptyScripts();
    OptimizeDuplicateFeatures();
    PrepareVariationsForSave();
    MergeAnchorClasses();
    FinishEditorPass();
}

void TOpenTypeFeatureSetOptimizer::OptimizeAfterFontCompile() {
    TUpdateGuard bracket(*fFeatureSet);
    DeleteInternalTags();
    OptimizeDuplicateFeatures();
    CompactAnchors();
    FinishEditorPass();
}

// The lookups store themselves before anything is removed. Duplicates are replaced before the
// unreferenced parts are deleted, so what the replaced features leave behind can go in the same
// run.
void TOpenTypeFeatureSetOptimizer::OptimizeBeforeSplit() {
    TUpdateGuard bracket(*fFeatureSet);
    SaveRevChainingLookups();
    OptimizeDuplicateFeatures();
    DeleteUnreferenced();
    // The guard is released on return, so this message goes out just before the update ends.
    LogString("OptimizeBeforeSplit -> fFeatureSet.EndUpdate");
}

// Touches features alone: lookups and glyph classes stay even when nothing refers to them, unlike
// in OptimizeBeforeSplit.
void TOpenTypeFeatureSetOptimizer::OptimizeForSave() {
    TUpdateGuard bracket(*fFeatureSet);
    DeleteEmptyFeatures();
    DeleteUnreferencedFeatures();
    OptimizeDuplicateFeatures();
}

void TOpenTypeFeatureSetOptimizer::OptimizeGeneric() {
    DeleteUnreferenced();
}

} // namespace fontengine
