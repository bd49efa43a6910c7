// The explorer nodes that stand for lookup entries: a substitution, a pair or single adjustment
// and a contextual rule. They name objects of the lookups, so they live beside them; the nodes
// of classes and attachment entries are those of the layout model's explorer.
#pragma once

#include "fontengine/layout/display/explorer.h"

namespace fontengine {

class TContextRule;
class TGPOSPair;
class TGPOSSingle;
class TGSUBSimpleItem;

// Input description " -> " output description.
class TOTLFExplorerGSUBSimple : public TOTLFExplorerAction {
public:
    FOUNDATION_CLASS(TOTLFExplorerGSUBSimple);
    using TOTLFExplorerAction::TOTLFExplorerAction;
    TGSUBSimpleItem* GSUBSimple = nullptr;
    std::string DisplayName() const override;
};

// "%s %s - %s %s": both classes, then the default values of both sides.
class TOTLFExplorerGPOSPair : public TOTLFExplorerAction {
public:
    FOUNDATION_CLASS(TOTLFExplorerGPOSPair);
    using TOTLFExplorerAction::TOTLFExplorerAction;
    TGPOSPair* GPOSPair = nullptr;
    std::string DisplayName() const override;
};

// "%s - %s": the class and its default value.
class TOTLFExplorerGPOSSingle : public TOTLFExplorerAction {
public:
    FOUNDATION_CLASS(TOTLFExplorerGPOSSingle);
    using TOTLFExplorerAction::TOTLFExplorerAction;
    TGPOSSingle* GPOSSingle = nullptr;
    std::string DisplayName() const override;
};

// "%s -> Backtrack: %s Input: %s Lookahead: %s", the backtrack in reading order.
class TOTLFExplorerContextRule : public TOTLFExplorerAction {
public:
    FOUNDATION_CLASS(TOTLFExplorerContextRule);
    using TOTLFExplorerAction::TOTLFExplorerAction;
    TContextRule* ContextRule = nullptr;
    std::string DisplayName() const override;
};

// The group a subtable's BuildExplorer adds to; null when aGroup is no group.
TOTLFExplorerGroup* ExplorerGroupOf(TOTLFExplorerBase* aGroup);

} // namespace fontengine
