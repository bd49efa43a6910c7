/*
 * Keeps a layer's single outline through its whole life. A replacement frees the old object,
 * stores the new one together with its kind, then wires it to the layer and reports the change.
 * Creating, decomposing and normalizing all end in ReplaceOutline, while PutOutline and
 * TakeOutline only keep fKind in step with fOutline and report no change.
 */
#include "fontengine/outlines/outlinedata.h"

#include "fontengine/outlines/outlinecomposite.h"
#include "fontengine/outlines/outlineempty.h"
#include "fontengine/outlines/outlinesimple.h"

namespace fontengine {

TOutlineData::TOutlineData(TBaseGlyphLayer* aOwner) : fMetrics(aOwner) {}

namespace {

template <class T> T& Make(TOutlineData& aData, TBaseGlyphLayer* aOwner) {
    auto outline = std::make_unique<T>(aOwner);
    // The reference survives the move below, because only the ownership passes to the holder; the
    // next replacement ends it.
    T& result = *outline;
    aData.ReplaceOutline(std::move(outline));
    return result;
}

} // namespace

TOutlineSimple& TOutlineData::CreateOutlineSimple() {
    return Make<TOutlineSimple>(*this, Owner());
}

TOutlineComposite& TOutlineData::CreateOutlineComposite() {
    return Make<TOutlineComposite>(*this, Owner());
}

TOutlineEmpty& TOutlineData::CreateOutlineEmpty() {
    return Make<TOutlineEmpty>(*this, Owner());
}

void TOutlineData::ReplaceOutline(std::unique_ptr<TOutlineBase> aOutline) {
    FreeOutline();
    PutOutline(std::move(aOutline));
    if (!fOutline) return;
    // Parent and wiring come before Changed, so that this first change already reaches the layer.
    fOutline->SetParent(Owner());
    fOutline->SetWired(true);
    fOutline->Changed();
}

void TOutlineData::PutOutline(std::unique_ptr<TOutlineBase> aOutline) {
    fOutline = std::move(aOutline);
    fKind = fOutline ? fOutline->GlyphType() : TGlyphType::gtEmpty;
}

std::unique_ptr<TOutlineBase> TOutlineData::TakeOutline() {
    if (fOutline) fOutline->SetWired(false);
    fKind = TGlyphType::gtEmpty;
    return std::move(fOutline);
}

void TOutlineData::Decompose(const TGlyphSelection* aGlyphSelection, TContourSelection* aContourSelection) {
    const auto* composite = dynamic_cast<const TOutlineComposite*>(fOutline.get());
    if (!composite) return;
    // The new outline is filled before the swap, because ReplaceOutline frees the composite being
    // read.
    auto simple = std::make_unique<TOutlineSimple>(Owner());
    composite->ConvertToSimple(simple->Contours(), 0, 0, 1, 1, 0, 0, false, composite->MemberSource(),
                               aGlyphSelection, aContourSelection);
    ReplaceOutline(std::move(simple));
}

void TOutlineData::Normalize() {
    // An outline that is already empty is left alone, so no needless change is told.
    if (fOutline && fOutline->GlyphType() != TGlyphType::gtEmpty && fOutline->NumberOfContours() == 0 &&
        fOutline->NumberOfComponentsElements() == 0)
        CreateOutlineEmpty();
}

} // namespace fontengine
