#include "fontengine/variations/variationaxes.h"

#include "foundation/strings.h"

namespace fontengine {

TVariationAxis& TVariationAxes::AddVariationAxis(int aIndex) {
    auto axis = std::make_unique<TVariationAxis>();
    TVariationAxis& added = *axis;
    if (aIndex < 0 || aIndex >= Count())
        fAxes.push_back(std::move(axis));
    else
        fAxes.insert(fAxes.begin() + aIndex, std::move(axis));
    RebuildIds();
    return added;
}

TVariationAxis* TVariationAxes::FindByTag(const TTag& aTag) const {
    for (const auto& axis : fAxes)
        if (axis->AxisTag == aTag) return axis.get();
    return nullptr;
}

void TVariationAxes::RebuildIds() {
    int location = 0;
    for (size_t i = 0; i < fAxes.size(); ++i) {
        fAxes[i]->fItemIndex = int32_t(i);
        fAxes[i]->fLocationIndex = fAxes[i]->axisUsed ? location++ : -1;
    }
}

int TVariationAxes::Used() const {
    int used = 0;
    for (const auto& axis : fAxes)
        used += axis->axisUsed;
    return used;
}

TVariationAxis& TVariationAxes::Get(int aIndex) const {
    if (aIndex < 0 || aIndex >= Count())
        throw EArgumentOutOfRangeException(foundation::Format("List index out of bounds (%d)", {aIndex}));
    return *fAxes[size_t(aIndex)];
}

} // namespace fontengine
