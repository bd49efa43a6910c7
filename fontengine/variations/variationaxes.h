// The design axes of a variable font, in axis order; only used axes have a place in tuples and
// coordinate lists.
#pragma once

#include "fontengine/charmap/singlenamelist.h"
#include "fontengine/model/fontdatatypes.h"

#include <memory>
#include <vector>

namespace fontengine {

struct TAxisValueMap {
    double fromCoordinate = 0; // user space
    double toCoordinate = 0;   // design space
};

class TVariationAxis {
public:
    int32_t fItemIndex = 0;
    int32_t fLocationIndex = -1;
    bool fSelected = false;
    bool fMarkedForDeletion = false;
    TTag AxisTag;
    uint16_t axisNameID = 0;
    TSingleNameList Names;
    uint16_t axisOrdering = 0;
    bool axisUsed = true;
    double minValue = 0, defaultValue = 0, maxValue = 0;
    bool axisHidden = false;
    std::vector<TAxisValueMap> AxisValueMaps;

    int32_t ItemIndex() const { return fItemIndex; }
    int32_t LocationIndex() const { return fLocationIndex; }
    bool MarkedForDeletion() const { return fMarkedForDeletion; }
    uint16_t Flags() const { return axisHidden ? 1 : 0; }
};

class TVariationAxes {
public:
    // aIndex -1 appends; the ids are rebuilt.
    TVariationAxis& AddVariationAxis(int aIndex = -1);
    TVariationAxis* FindByTag(const TTag& aTag) const;
    void RebuildIds();
    int Used() const;
    int Count() const { return int(fAxes.size()); }
    TVariationAxis& Get(int aIndex) const;

private:
    std::vector<std::unique_ptr<TVariationAxis>> fAxes;
};

} // namespace fontengine
