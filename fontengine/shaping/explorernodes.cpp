/*
 * Fills an explorer group with nodes for the lookup entries that use a given glyph or glyph class,
 * and makes the texts those nodes show. Each subtable's builder first checks that it was handed a
 * real group and otherwise does nothing, then tests its entries and adds a node per match. The
 * nodes store plain pointers to the entries and read them when a name is asked for, so a text
 * follows later edits, and the entries must outlive the nodes.
 */
#include "fontengine/shaping/explorernodes.h"

#include "fontengine/layout/model/glyphclass.h"
#include "fontengine/shaping/basecontext.h"
#include "fontengine/shaping/cursive.h"
#include "fontengine/shaping/gsubsimple.h"
#include "fontengine/shaping/marktobase.h"
#include "fontengine/shaping/pair.h"
#include "fontengine/shaping/revchaincontext.h"
#include "fontengine/shaping/single.h"

namespace fontengine {

using foundation::Format;

namespace {

std::string NameOfClass(const TGlyphClass* aClass) {
    return aClass ? aClass->DisplayName() : std::string();
}

// The node lives on the heap, so the returned reference stays valid after its pointer moves into
// the group and when more nodes are added. Callers use it to fill in the entry.
template <class TNode> TNode& AddNode(TOTLFExplorerGroup& aGroup) {
    auto node = std::make_unique<TNode>(&aGroup);
    TNode& result = *node;
    aGroup.Nodes.push_back(std::move(node));
    return result;
}

// Compares glyphs by identity. Null on either side answers false, so the pair and single builders
// can call it without a glyph or with an entry that lacks a class.
bool Holds(const TGlyphClass* aClass, const TGlyphContainer* aGlyph) {
    if (!aClass || !aGlyph) return false;
    const auto& glyphs = aClass->Glyphs();
    return std::find(glyphs.begin(), glyphs.end(), aGlyph) != glyphs.end();
}

// aGlyph in one of the lists, class 0 entries skipped.
bool ListsHoldGlyph(std::initializer_list<const TGlyphClassReferenceList*> aLists,
                    const TGlyphContainer* aGlyph, const TGlyphClass* aClass0) {
    // Stops at the first hit, so a rule with the glyph in both its backtrack and its input still
    // gets one node.
    for (const auto* list : aLists)
        for (const TGlyphClass* cls : *list)
            if (cls != aClass0 && Holds(cls, aGlyph)) return true;
    return false;
}

// Class 0 is not skipped here, unlike in the glyph search: asking for that class itself finds the
// entries that name it.
bool ListsHoldClass(std::initializer_list<const TGlyphClassReferenceList*> aLists,
                    const TGlyphClass* aClass) {
    for (const auto* list : aLists)
        if (aClass && list->Contains(aClass)) return true;
    return false;
}

} // namespace

// The cast also answers null for a null aGroup, so the builders need just one check.
TOTLFExplorerGroup* ExplorerGroupOf(TOTLFExplorerBase* aGroup) {
    return dynamic_cast<TOTLFExplorerGroup*>(aGroup);
}

std::string TOTLFExplorerGSUBSimple::DisplayName() const {
    if (!GSUBSimple) return std::string();
    return GSUBSimple->Input().Description() + " -> " + GSUBSimple->Output().Description();
}

std::string TOTLFExplorerGPOSPair::DisplayName() const {
    if (!GPOSPair) return std::string();
    // A missing class prints as an empty name, so the separators stay in place.
    return Format("%s %s - %s %s",
                  {NameOfClass(GPOSPair->ClassFirst()), NameOfClass(GPOSPair->ClassSecond()),
                   GPOSPair->ValueFirstObsolete().ToInfoString(), GPOSPair->ValueSecond().ToInfoString()});
}

std::string TOTLFExplorerGPOSSingle::DisplayName() const {
    if (!GPOSSingle) return std::string();
    return Format("%s - %s",
                  {NameOfClass(GPOSSingle->GlyphClass()), GPOSSingle->ValueNoMoreUse().ToInfoString()});
}

std::string TOTLFExplorerContextRule::DisplayName() const {
    if (!ContextRule) return std::string();
    return Format("%s -> Backtrack: %s Input: %s Lookahead: %s",
                  {ContextRule->DisplayName(), ContextRule->BackTrack().DescriptionRev(),
                   ContextRule->Input().Description(), ContextRule->LookAhead().Description()});
}

// ---- The subtables' node builders --------------------------------------------------------------------

void TAbstractGSUBSimpleLookupSub::BuildExplorer(TOTLFExplorerBase* aGroup, TGlyphContainer* aGlyph,
                                                 TGlyphClass* aGlyphClass) {
    TOTLFExplorerGroup* group = ExplorerGroupOf(aGroup);
    if (!group) return;
    const TGlyphClass* class0 = FeatureSet()->GlyphClasses().Class0();
    // Glyph matches come first, class matches in a second pass. When both a glyph and a class are
    // given, an item that matches both ways gets two nodes, one from each pass.
    for (TGSUBSimpleItem* item : *fItems)
        if (aGlyph && ListsHoldGlyph({&item->Input(), &item->Output()}, aGlyph, class0))
            AddNode<TOTLFExplorerGSUBSimple>(*group).GSUBSimple = item;
    for (TGSUBSimpleItem* item : *fItems)
        if (ListsHoldClass({&item->Input(), &item->Output()}, aGlyphClass))
            AddNode<TOTLFExplorerGSUBSimple>(*group).GSUBSimple = item;
}

void TGPOSPairLookupSub::BuildExplorer(TOTLFExplorerBase* aGroup, TGlyphContainer* aGlyph,
                                       TGlyphClass* aGlyphClass) {
    TOTLFExplorerGroup* group = ExplorerGroupOf(aGroup);
    if (!group) return;
    for (TGPOSPair* pair : fItems)
        if (Holds(pair->ClassFirst(), aGlyph) || Holds(pair->ClassSecond(), aGlyph))
            AddNode<TOTLFExplorerGPOSPair>(*group).GPOSPair = pair;
    // The null test is needed because a pair may lack a class: without it, a null aGlyphClass
    // would equal that missing class and list the pair.
    for (TGPOSPair* pair : fItems)
        if (aGlyphClass && (pair->ClassFirst() == aGlyphClass || pair->ClassSecond() == aGlyphClass))
            AddNode<TOTLFExplorerGPOSPair>(*group).GPOSPair = pair;
}

void TGPOSSingleLookupSub::BuildExplorer(TOTLFExplorerBase* aGroup, TGlyphContainer* aGlyph,
                                         TGlyphClass* aGlyphClass) {
    TOTLFExplorerGroup* group = ExplorerGroupOf(aGroup);
    if (!group) return;
    for (TGPOSSingle* single : Items())
        if (Holds(single->GlyphClass(), aGlyph)) AddNode<TOTLFExplorerGPOSSingle>(*group).GPOSSingle = single;
    // As with pairs, the class is compared by identity; another class holding the same glyphs does
    // not match.
    for (TGPOSSingle* single : Items())
        if (aGlyphClass && single->GlyphClass() == aGlyphClass)
            AddNode<TOTLFExplorerGPOSSingle>(*group).GPOSSingle = single;
}

void TGPOSXXXLookupSub::BuildExplorer(TOTLFExplorerBase* aGroup, TGlyphContainer* aGlyph,
                                      TGlyphClass* aGlyphClass) {
    TOTLFExplorerGroup* group = ExplorerGroupOf(aGroup);
    if (!group) return;
    // Bases are listed before marks. A class in both lists gets two nodes, one for each role.
    for (bool bases : {true, false})
        for (TGlyphClass* cls : bases ? fBases : fMarks) {
            // Glyph and class are tested together here, so a class that matches both ways gets one
            // node per list, not two.
            if (!(Holds(cls, aGlyph) || (aGlyphClass && cls == aGlyphClass))) continue;
            // A base fills the node's first side and a mark its second; the other side keeps its
            // initial value. The glyph is stored even when the class alone matched, and may then
            // be null.
            auto& node = AddNode<TOTLFExplorerGPOSXXX>(*group);
            (bases ? node.GlyphClassFirst : node.GlyphClassSecond) = cls;
            (bases ? node.GlyphFirst : node.GlyphSecond) = aGlyph;
        }
}

void TAbstractContextBaseLookupSub::BuildExplorer(TOTLFExplorerBase* aGroup, TGlyphContainer* aGlyph,
                                                  TGlyphClass* aGlyphClass) {
    TOTLFExplorerGroup* group = ExplorerGroupOf(aGroup);
    if (!group) return;
    const TGlyphClass* class0 = FeatureSet()->GlyphClasses().Class0();
    // The three parts of a rule are searched as one, so the node does not tell which part holds
    // the glyph.
    for (TContextRule* rule : fRules)
        if (aGlyph &&
            ListsHoldGlyph({&rule->BackTrack(), &rule->Input(), &rule->LookAhead()}, aGlyph, class0))
            AddNode<TOTLFExplorerContextRule>(*group).ContextRule = rule;
    for (TContextRule* rule : fRules)
        if (ListsHoldClass({&rule->BackTrack(), &rule->Input(), &rule->LookAhead()}, aGlyphClass))
            AddNode<TOTLFExplorerContextRule>(*group).ContextRule = rule;
}

void TGSUBRevChainingContextLookupSub::BuildExplorer(TOTLFExplorerBase* aGroup, TGlyphContainer* aGlyph,
                                                     TGlyphClass* aGlyphClass) {
    TOTLFExplorerGroup* group = ExplorerGroupOf(aGroup);
    if (!group) return;
    // A given class takes precedence: the glyph is then not looked at, unlike in the other
    // builders, which search for both.
    const bool uses = aGlyphClass ? ListsHoldClass({&fRule.BackTrack(), &fRule.LookAhead()}, aGlyphClass)
                                  : ListsHoldGlyph({&fRule.BackTrack(), &fRule.LookAhead(), &fRule.Input()},
                                                   aGlyph, FeatureSet()->GlyphClasses().Class0());
    // This subtable has a single rule, so at most one node is added. It points at a member of the
    // subtable itself and is valid no longer than the subtable.
    if (uses) AddNode<TOTLFExplorerContextRule>(*group).ContextRule = &fRule;
}

} // namespace fontengine
