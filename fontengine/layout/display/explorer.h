// The explorer nodes: display objects that say where a glyph or a glyph class is used in the
// layout model. The font editor's explorer group collects them; nodes never own what they name.
#pragma once

#include "foundation/exceptions.h"

#include <memory>
#include <string>
#include <vector>

namespace fontengine {

class TGlyphClass;
class TGlyphClassList;
class TGlyphContainer;

class TOTLFExplorerBase : public foundation::TObjectEx {
public:
    FOUNDATION_CLASS(TOTLFExplorerBase);
    explicit TOTLFExplorerBase(TOTLFExplorerBase* aParent) : fParent(aParent) {}

    TOTLFExplorerBase* Parent() const { return fParent; }
    virtual std::string DisplayName() const = 0;
    virtual bool IsEmpty() const { return false; }
    virtual void RemoveUnused() {}
    // No node has an icon of its own.
    virtual int GetIcon() const { return -1; }

private:
    TOTLFExplorerBase* fParent;
};

// The least a node builder needs of the editor's explorer group: a parent with a node list.
class TOTLFExplorerGroup : public TOTLFExplorerBase {
public:
    FOUNDATION_CLASS(TOTLFExplorerGroup);
    using TOTLFExplorerBase::TOTLFExplorerBase;
    std::string Caption;
    std::vector<std::unique_ptr<TOTLFExplorerBase>> Nodes;
    std::string DisplayName() const override { return Caption; }
};

class TOTLFExplorerClass : public TOTLFExplorerBase {
public:
    FOUNDATION_CLASS(TOTLFExplorerClass);
    using TOTLFExplorerBase::TOTLFExplorerBase;
    TGlyphClass* GlyphClass = nullptr;
    std::string DisplayName() const override;
};

// Base of the nodes that stand for a lookup entry.
class TOTLFExplorerAction : public TOTLFExplorerBase {
public:
    FOUNDATION_CLASS(TOTLFExplorerAction);
    using TOTLFExplorerBase::TOTLFExplorerBase;
};

// An entry of a cursive or mark attachment subtable: one side is a glyph class, the other is not
// shown.
class TOTLFExplorerGPOSXXX : public TOTLFExplorerAction {
public:
    FOUNDATION_CLASS(TOTLFExplorerGPOSXXX);
    using TOTLFExplorerAction::TOTLFExplorerAction;
    TGlyphClass* GlyphClassFirst = nullptr;
    TGlyphContainer* GlyphFirst = nullptr;
    TGlyphClass* GlyphClassSecond = nullptr;
    TGlyphContainer* GlyphSecond = nullptr;
    std::string DisplayName() const override;
};

// A class node under aGroup for every multi-glyph class of the list that holds aGlyph.
void BuildGlyphClassExplorer(TOTLFExplorerGroup& aGroup, const TGlyphClassList& aClasses,
                             const TGlyphContainer* aGlyph);

} // namespace fontengine
