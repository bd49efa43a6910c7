// The snapshot that carries selection, expansion, focus and scroll offset across a rebuild.
#pragma once

#include "app/fontlist/nodedata.h"

#include <cstdint>
#include <string>
#include <unordered_set>

namespace app {

class TFontTreeViewUpdate {
public:
    void Clear() {
        fCategoryExpand.clear();
        fCategorySelection.clear();
        fFamilyExpand.clear();
        fFamilySelection.clear();
        fFontSelection.clear();
        fUnknownSelection.clear();
        fKnownFonts.clear();
    }
    std::unordered_set<int64_t> fCategoryExpand, fCategorySelection;
    std::unordered_set<int64_t> fFamilyExpand, fFamilySelection;
    std::unordered_set<int64_t> fFontSelection;
    // Fonts not in the catalogue (no id yet: the session's fonts before the first indexing) by
    // their full names, so that they stay selected and focused when the catalogue comes to know them.
    std::unordered_set<std::string> fUnknownSelection;
    std::string fFocusedUnknown;
    // The ids the view held: a font known before keeps its own state, never one taken by name.
    std::unordered_set<int64_t> fKnownFonts;
    int64_t fFocused = 0;
    TNodeKind fFocusType = TNodeKind::nkFont;
    int32_t fFocusedNode = -1;
    int32_t fOffsetY = 0;
};

} // namespace app
