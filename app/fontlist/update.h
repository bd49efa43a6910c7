// The snapshot that carries selection, expansion, focus and scroll offset across a rebuild.
#pragma once

#include "app/fontlist/nodedata.h"

#include <cstdint>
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
    }
    std::unordered_set<int64_t> fCategoryExpand, fCategorySelection;
    std::unordered_set<int64_t> fFamilyExpand, fFamilySelection;
    std::unordered_set<int64_t> fFontSelection;
    int64_t fFocused = 0;
    TNodeKind fFocusType = TNodeKind::nkFont;
    int32_t fFocusedNode = -1;
    int32_t fOffsetY = 0;
};

} // namespace app
