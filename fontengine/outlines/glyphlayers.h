// A layer of a glyph: the owner of one outline of a kind that may change.
#pragma once

#include "fontengine/outlines/outlinecomposite.h"
#include "fontengine/outlines/outlineempty.h"
#include "fontengine/outlines/outlinesimple.h"

#include <memory>

namespace fontengine {

class TBaseGlyphLayer {
public:
    TOutlineBase* Outline() const { return fOutline.get(); }
    bool OutlineIsSimple() const { return fOutline && fOutline->GlyphType() == TGlyphType::gtSimple; }
    TOutlineSimple& CreateOutlineSimple() { return Replace<TOutlineSimple>(); }
    TOutlineComposite& CreateOutlineComposite() { return Replace<TOutlineComposite>(); }
    TOutlineEmpty& CreateOutlineEmpty() { return Replace<TOutlineEmpty>(); }
    TOutlineSimple* GetOutlineSimple() const {
        return OutlineIsSimple() ? static_cast<TOutlineSimple*>(fOutline.get()) : nullptr;
    }
    TOutlineComposite* GetOutlineComposite() const {
        return fOutline && fOutline->GlyphType() == TGlyphType::gtComposite
                   ? static_cast<TOutlineComposite*>(fOutline.get())
                   : nullptr;
    }

private:
    template <class T> T& Replace() {
        auto outline = std::make_unique<T>();
        T& result = *outline;
        fOutline = std::move(outline);
        return result;
    }
    std::unique_ptr<TOutlineBase> fOutline;
};

} // namespace fontengine
