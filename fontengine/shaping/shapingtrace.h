// The shaping trace: a tree that records, for every segment of a glyph run, the script and
// language system used, the features, lookups, subtables and contextual rules that were tried,
// what each change did to which glyph, the script shaping steps, and the warnings and errors met
// on the way. Each glyph also lists the actions that touched it; those lists only point into the
// tree, which owns every node.
#pragma once

#include "fontengine/layouttags/opentypetags.h"
#include "foundation/exceptions.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fontengine {

class TAbstractFeatureSetLookup;
class TAbstractFeatureSetLookupSub;
class TAbstractFeatureSetObject;
class TGlyphContainer;
class TGlyphRun;
class TOpenTypeFeature;
class TOpenTypeFeatureLanguage;
class TOpenTypeFeatureScript;
class TOTGPOSAnchor;

enum TOTLFDebugMessageType : uint8_t { dmtPlain, dmtInfo, dmtHint, dmtWarning, dmtError };
enum TBreakPointState : uint8_t { bpsNone, bpsProcessed, bpsAtBreakPoint, bpsIgnored };

// The icon of warnings and errors in the shared image list.
constexpr int cDebugIconWarning = 158;

// Storage of the trace's nodes and of their child lists: blocks from a per-thread pool of freed
// blocks, since every shaping builds the trace anew and the run's clearing frees it.
void* TraceAllocate(size_t aSize);
void TraceFree(void* aBlock, size_t aSize);

template <class T> struct TTraceAllocator {
    using value_type = T;
    TTraceAllocator() = default;
    template <class U> TTraceAllocator(const TTraceAllocator<U>&) {}
    T* allocate(size_t aCount) { return static_cast<T*>(TraceAllocate(aCount * sizeof(T))); }
    void deallocate(T* aBlock, size_t aCount) { TraceFree(aBlock, aCount * sizeof(T)); }
    template <class U> bool operator==(const TTraceAllocator<U>&) const { return true; }
};

class TOTLFDebugBase : public foundation::TObjectEx {
public:
    TOTLFDebugBase(TGlyphRun* aRoot, TOTLFDebugBase* aParent);
    const char* ClassName() const override { return "TOTLFDebugBase"; }

    TGlyphRun* Root() const { return fRoot; }
    TOTLFDebugBase* Parent() const { return fParent; }
    int InternalIndex() const { return fInternalIndex; }
    void SetInternalIndex(int aValue) { fInternalIndex = aValue; }

    virtual std::string DisplayName() const = 0;
    virtual bool IsEmpty() const = 0;
    virtual void RemoveUnused() = 0;
    virtual int GetIcon() const { return -1; }
    TBreakPointState BreakPointState() const;

    static void* operator new(size_t aSize);
    static void operator delete(void* aBlock, size_t aSize);

private:
    TGlyphRun* fRoot;
    TOTLFDebugBase* fParent;
    int fInternalIndex;
};

class TOTLFDebugInfo;

using TOTLFDebugBases =
    std::vector<std::unique_ptr<TOTLFDebugBase>, TTraceAllocator<std::unique_ptr<TOTLFDebugBase>>>;

// A node with children; it owns them.
class TOTLFDebugActions : public TOTLFDebugBase {
public:
    using TOTLFDebugBase::TOTLFDebugBase;
    const TOTLFDebugBases& Actions() const { return fActions; }
    int Count() const { return int(fActions.size()); }
    TOTLFDebugBase* Child(int aIndex) const { return fActions.at(size_t(aIndex)).get(); }

    // The children go to the garbage collector, which frees them on its own thread.
    void Clear();
    bool IsEmpty() const override;
    void RemoveUnused() override;
    TOTLFDebugInfo* StoreInformation(const std::string& aInfo, TOTLFDebugMessageType aMessageType,
                                     bool aInsert);
    TOTLFDebugInfo* StoreRootPlain(const std::string& aInfo) {
        return StoreInformation(aInfo, dmtPlain, false);
    }

    // Appends a child made with this node as parent; answers it.
    template <class T, class... A> T* Add(A&&... aArgs) {
        auto node = std::make_unique<T>(Root(), this, std::forward<A>(aArgs)...);
        T* result = node.get();
        fActions.push_back(std::move(node));
        return result;
    }
    template <class T, class... A> T* InsertFirst(A&&... aArgs) {
        auto node = std::make_unique<T>(Root(), this, std::forward<A>(aArgs)...);
        T* result = node.get();
        fActions.insert(fActions.begin(), std::move(node));
        return result;
    }

private:
    TOTLFDebugBases fActions;
};

class TOTLFDebugInfo : public TOTLFDebugBase {
public:
    TOTLFDebugInfo(TGlyphRun* aRoot, TOTLFDebugBase* aParent, std::string aInfo, TOTLFDebugMessageType aType)
        : TOTLFDebugBase(aRoot, aParent), fInfo(std::move(aInfo)), fMessageType(aType) {}
    const std::string& Info() const { return fInfo; }
    TOTLFDebugMessageType MessageType() const { return fMessageType; }
    std::string DisplayName() const override;
    bool IsEmpty() const override { return false; }
    void RemoveUnused() override {}
    int GetIcon() const override;

private:
    std::string fInfo;
    TOTLFDebugMessageType fMessageType;
};

class TOTLFDebugRoot : public TOTLFDebugActions {
public:
    using TOTLFDebugActions::TOTLFDebugActions;
    std::string DisplayName() const override { return "Glyph Run"; }
};

class TOTLFDebugGeneric : public TOTLFDebugActions {
public:
    TOTLFDebugGeneric(TGlyphRun* aRoot, TOTLFDebugBase* aParent, std::string aDisplayName)
        : TOTLFDebugActions(aRoot, aParent), fDisplayName(std::move(aDisplayName)) {}
    std::string DisplayName() const override { return fDisplayName; }

private:
    std::string fDisplayName;
};

class TOTLFDebugFeature : public TOTLFDebugActions {
public:
    TOTLFDebugFeature(TGlyphRun* aRoot, TOTLFDebugBase* aParent, TOpenTypeFeature* aSource,
                      TOpenTypeFeature* aTarget);
    TOpenTypeFeature* SourceFeature() const { return fSourceFeature; }
    TOpenTypeFeature* TargetFeature() const { return fTargetFeature; }
    std::string DisplayName() const override;
    int GetIcon() const override;

private:
    TOpenTypeFeature* fSourceFeature;
    TOpenTypeFeature* fTargetFeature;
};

class TOTLFDebugLookup : public TOTLFDebugActions {
public:
    TOTLFDebugLookup(TGlyphRun* aRoot, TOTLFDebugBase* aParent, TAbstractFeatureSetLookup* aLookup,
                     int aSequence)
        : TOTLFDebugActions(aRoot, aParent), fLookup(aLookup), fSequence(aSequence) {}
    TAbstractFeatureSetLookup* Lookup() const { return fLookup; }
    int Sequence() const { return fSequence; }
    std::string DisplayName() const override;
    int GetIcon() const override;

private:
    TAbstractFeatureSetLookup* fLookup;
    int fSequence;
};

class TOTLFDebugLookupSub : public TOTLFDebugActions {
public:
    TOTLFDebugLookupSub(TGlyphRun* aRoot, TOTLFDebugBase* aParent, TAbstractFeatureSetLookupSub* aLookupSub)
        : TOTLFDebugActions(aRoot, aParent), fLookupSub(aLookupSub) {}
    TAbstractFeatureSetLookupSub* LookupSub() const { return fLookupSub; }
    std::string DisplayName() const override;

private:
    TAbstractFeatureSetLookupSub* fLookupSub;
};

class TOTLFDebugActionRuleMatch : public TOTLFDebugActions {
public:
    TOTLFDebugActionRuleMatch(TGlyphRun* aRoot, TOTLFDebugBase* aParent, std::string aInfo)
        : TOTLFDebugActions(aRoot, aParent), fInfo(std::move(aInfo)) {}
    const std::string& Info() const { return fInfo; }
    std::string DisplayName() const override { return fInfo; }

private:
    std::string fInfo;
};

// A contextual rule being matched; the rule object is a layout-model object of the contextual
// lookups (none for the rule of a reverse chaining subtable).
class TOTLFDebugContextRule : public TOTLFDebugActions {
public:
    TOTLFDebugContextRule(TGlyphRun* aRoot, TOTLFDebugBase* aParent,
                          const TAbstractFeatureSetObject* aContextRule, bool aFromReverse)
        : TOTLFDebugActions(aRoot, aParent), fContextRule(aContextRule), fFromReverse(aFromReverse) {}
    const TAbstractFeatureSetObject* ContextRule() const { return fContextRule; }
    bool FromReverse() const { return fFromReverse; }
    std::string DisplayName() const override;
    // Also forgets the current nodes, which may be among those removed.
    void RemoveUnused() override;

    TOTLFDebugLookup* LastLookup = nullptr;
    TOTLFDebugLookupSub* LastLookupSub = nullptr;
    TOTLFDebugActionRuleMatch* LastRuleMatch = nullptr;

private:
    const TAbstractFeatureSetObject* fContextRule;
    bool fFromReverse;
};

// A feature variation record; its display name and that of its conditions are given by the caller.
class TOTLFDebugVariation : public TOTLFDebugActions {
public:
    TOTLFDebugVariation(TGlyphRun* aRoot, TOTLFDebugBase* aParent, const void* aVariation, std::string aName,
                        std::string aConditions)
        : TOTLFDebugActions(aRoot, aParent), fVariation(aVariation), fName(std::move(aName)),
          fConditions(std::move(aConditions)) {}
    const void* Variation() const { return fVariation; }
    std::string DisplayName() const override;

private:
    const void* fVariation;
    std::string fName, fConditions;
};

class TOTLFDebugVariationSubstitution : public TOTLFDebugActions {
public:
    TOTLFDebugVariationSubstitution(TGlyphRun* aRoot, TOTLFDebugBase* aParent, TOpenTypeFeature* aFrom,
                                    TOpenTypeFeature* aTo)
        : TOTLFDebugActions(aRoot, aParent), fFeatureFrom(aFrom), fFeatureTo(aTo) {}
    std::string DisplayName() const override;

private:
    TOpenTypeFeature* fFeatureFrom;
    TOpenTypeFeature* fFeatureTo;
};

// ---- Actions: one recorded change each ----------------------------------------------------------

class TOTLFDebugActionBase : public TOTLFDebugBase {
public:
    using TOTLFDebugBase::TOTLFDebugBase;
    bool IsEmpty() const override { return false; }
    void RemoveUnused() override {}
};

class TOTLFDebugActionSingle : public TOTLFDebugActionBase {
public:
    TOTLFDebugActionSingle(TGlyphRun* aRoot, TOTLFDebugBase* aParent, const foundation::TObjectEx* aItem,
                           TGlyphContainer* aGlyph, std::string aInfo, int aIndex)
        : TOTLFDebugActionBase(aRoot, aParent), GPOSSingle(aItem), Glyph(aGlyph), Info(std::move(aInfo)),
          Index(aIndex) {}
    std::string DisplayName() const override;

    const foundation::TObjectEx* GPOSSingle;
    TGlyphContainer* Glyph;
    std::string Info;
    int Index;
};

class TOTLFDebugActionPair : public TOTLFDebugActionBase {
public:
    TOTLFDebugActionPair(TGlyphRun* aRoot, TOTLFDebugBase* aParent, const foundation::TObjectEx* aItem,
                         TGlyphContainer* aGlyphFirst, TGlyphContainer* aGlyphSecond, std::string aInfo,
                         int aIndex, int aNextIndex)
        : TOTLFDebugActionBase(aRoot, aParent), GPOSPair(aItem), GlyphFirst(aGlyphFirst),
          GlyphSecond(aGlyphSecond), Info(std::move(aInfo)), Index(aIndex), NextIndex(aNextIndex) {}
    std::string DisplayName() const override;

    const foundation::TObjectEx* GPOSPair;
    TGlyphContainer* GlyphFirst;
    TGlyphContainer* GlyphSecond;
    std::string Info;
    int Index, NextIndex;
};

class TOTLFDebugActionMark : public TOTLFDebugActionBase {
public:
    TOTLFDebugActionMark(TGlyphRun* aRoot, TOTLFDebugBase* aParent, const foundation::TObjectEx* aItem,
                         const void* aGroupFirst, const void* aGroupSecond, TGlyphContainer* aGlyphFirst,
                         TGlyphContainer* aGlyphSecond, int aComponentIndex, std::string aInfo, int aIndex,
                         int aNextIndex)
        : TOTLFDebugActionBase(aRoot, aParent), GPOSPair(aItem), GroupFirst(aGroupFirst),
          GroupSecond(aGroupSecond), GlyphFirst(aGlyphFirst), GlyphSecond(aGlyphSecond),
          ComponentIndex(aComponentIndex), Info(std::move(aInfo)), Index(aIndex), NextIndex(aNextIndex) {}
    std::string DisplayName() const override;

    const foundation::TObjectEx* GPOSPair;
    const void* GroupFirst;
    const void* GroupSecond;
    TGlyphContainer* GlyphFirst;
    TGlyphContainer* GlyphSecond;
    int ComponentIndex;
    std::string Info;
    int Index, NextIndex;
};

class TOTLFDebugActionSubstitution : public TOTLFDebugActionBase {
public:
    TOTLFDebugActionSubstitution(TGlyphRun* aRoot, TOTLFDebugBase* aParent,
                                 const foundation::TObjectEx* aItem, TGlyphContainer* aGlyphInput,
                                 TGlyphContainer* aGlyphOutput, std::string aInput, std::string aOutput,
                                 int aIndex)
        : TOTLFDebugActionBase(aRoot, aParent), GSUBSimpleItem(aItem), GlyphInput(aGlyphInput),
          GlyphOutput(aGlyphOutput), Input(std::move(aInput)), Output(std::move(aOutput)), Index(aIndex) {}
    std::string DisplayName() const override;

    const foundation::TObjectEx* GSUBSimpleItem;
    TGlyphContainer* GlyphInput;
    TGlyphContainer* GlyphOutput;
    std::string Input, Output;
    int Index;
};

// A glyph's actions, in the order they touched it; the trace owns them.
class TOTLFDebugActionList
    : public std::vector<TOTLFDebugActionBase*, TTraceAllocator<TOTLFDebugActionBase*>> {
public:
    // One of the actions is the node with aNode's number.
    bool Involve(const TOTLFDebugBase* aNode) const;
};

// ---- The segment's node -------------------------------------------------------------------------

// The trace of one script segment and the current nodes that the layout model, the lookups and
// the segment's store operations write to.
class TOTLFDebugData : public TOTLFDebugActions {
public:
    TOTLFDebugData(TGlyphRun* aRoot, TOTLFDebugBase* aParent) : TOTLFDebugActions(aRoot, aParent) {}
    std::string DisplayName() const override;
    int GetIcon() const override;
    // Also forgets the current nodes, which may be among those removed.
    void RemoveUnused() override;

    TOpenTypeFeatureScript* Script() const { return fScript; }
    TOpenTypeFeatureLanguage* Language() const { return fLanguage; }
    TOpenTypeScriptTag ClusterScript() const { return fClusterScript; }
    TOTLFDebugFeature* LastFeature() const { return fLastFeature; }
    TOTLFDebugLookup* LastLookup() const { return fLastLookup; }
    TOTLFDebugLookupSub* LastLookupSub() const { return fLastLookupSub; }
    TOTLFDebugContextRule* LastContextRule() const { return fLastContextRule; }

    // Renumbers the node when the segment's shaping begins.
    void Start();
    void StoreScriptLanguage(TOpenTypeFeatureScript* aScript, TOpenTypeFeatureLanguage* aLanguage,
                             TOpenTypeScriptTag aClusterScript);
    // aTarget is the feature a feature variation put in place of aSource, or null.
    void StoreFeature(TOpenTypeFeature* aSource, TOpenTypeFeature* aTarget = nullptr);
    void StoreLookup(TAbstractFeatureSetLookup* aLookup, int aSequence);
    void StoreLookupSub(TAbstractFeatureSetLookupSub* aLookupSub);
    void StoreLookupDone();
    void StoreBeginContextRule(const TAbstractFeatureSetObject* aContextRule);
    void StoreBeginContextRuleRev();
    void StoreEndContextRule();
    void StoreRuleMatch(const std::string& aInfo);
    void StoreVariation(const void* aVariation, const std::string& aName, const std::string& aConditions);
    void StoreVariationSubstitution(TOpenTypeFeature* aFeatureFrom, TOpenTypeFeature* aFeatureTo);

    void StorePlain(const std::string& aInfo) { StoreMessage(aInfo, dmtPlain); }
    void StoreInfo(const std::string& aInfo) { StoreMessage(aInfo, dmtInfo); }
    void StoreWarning(const std::string& aInfo) { StoreMessage(aInfo, dmtWarning); }
    void StoreError(const std::string& aInfo) { StoreMessage(aInfo, dmtError); }
    void StoreNormalization(const std::string& aInfo) {
        StoreGeneric(fNormalization, "Normalization", aInfo);
    }
    void StoreInvalidCombiningMarks(const std::string& aInfo) {
        StoreGeneric(fInvalidCombiningMarks, "Invalid mark combinations", aInfo);
    }
    void StoreCharacterLevelMirroring(const std::string& aInfo) {
        StoreGeneric(fCharacterLevelMirroring, "Character Level Mirroring", aInfo);
    }

    // The actions of the store operations; each answers the new node, or null (after the error
    // "Failed to store ...") when there is no current subtable node.
    TOTLFDebugActionSingle* StoreSingle(const foundation::TObjectEx* aItem, TGlyphContainer* aGlyph,
                                        const std::string& aInfo, int aIndex);
    TOTLFDebugActionPair* StorePair(const foundation::TObjectEx* aItem, TGlyphContainer* aGlyphFirst,
                                    TGlyphContainer* aGlyphSecond, const std::string& aInfo, int aIndex,
                                    int aNextIndex);
    TOTLFDebugActionMark* StoreMark(const foundation::TObjectEx* aItem, const void* aBase, const void* aMark,
                                    TGlyphContainer* aGlyphFirst, TGlyphContainer* aGlyphSecond,
                                    int aComponentIndex, const std::string& aInfo, int aIndex,
                                    int aNextIndex);
    TOTLFDebugActionSubstitution* StoreSubstitution(const foundation::TObjectEx* aItem,
                                                    TGlyphContainer* aGlyphInput,
                                                    TGlyphContainer* aGlyphOutput, const std::string& aInput,
                                                    const std::string& aOutput, int aIndex);

    // The tag of the current feature node's source feature; 0 when there is none.
    TOpenTypeFeatureTagRec GetCurrentFeatureTag() const;
    // The node messages go to, and the subtable node actions go to (null when none).
    TOTLFDebugActions* CurrentNode();
    TOTLFDebugLookupSub* CurrentLookupSub() const;

private:
    void StoreMessage(const std::string& aInfo, TOTLFDebugMessageType aType);
    void StoreGeneric(TOTLFDebugGeneric*& aNode, const char* aName, const std::string& aInfo);
    void CheckFeature(TOpenTypeFeature* aFeature);

    TOpenTypeFeatureScript* fScript = nullptr;
    TOpenTypeFeatureLanguage* fLanguage = nullptr;
    TOpenTypeScriptTag fClusterScript = TOpenTypeScriptTag::FromSignature(0);
    TOTLFDebugFeature* fLastFeature = nullptr;
    TOTLFDebugLookup* fLastLookup = nullptr;
    TOTLFDebugLookupSub* fLastLookupSub = nullptr;
    TOTLFDebugContextRule* fLastContextRule = nullptr;
    TOTLFDebugVariation* fLastVariation = nullptr;
    TOTLFDebugGeneric* fNormalization = nullptr;
    TOTLFDebugGeneric* fInvalidCombiningMarks = nullptr;
    TOTLFDebugGeneric* fCharacterLevelMirroring = nullptr;
    std::vector<TOTLFDebugContextRule*> fStack;
};

} // namespace fontengine
