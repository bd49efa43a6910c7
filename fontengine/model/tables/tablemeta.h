// The metadata table (meta): the design and supported language lists.
#pragma once

#include "fontengine/base/tablebase.h"

namespace fontengine {

class TGlobalMetrics;

class TTableMeta : public TFontTable {
public:
    explicit TTableMeta(const TTag& aTableTag) : TFontTable(aTableTag) { CheckTag("meta"); }
    FOUNDATION_CLASS(TTableMeta);
    // Reads the dlng and slng maps of at most 10000 bytes; other maps are dropped.
    void LoadFromStream(TStream& aStream) override;
    void SaveToStream(TStream& aStream) const override;
    bool IsEmpty() const override { return fDataDlng.empty() && fDataSlng.empty(); }
    int NumDataMaps() const { return !fDataDlng.empty() + !fDataSlng.empty(); }
    void GlobalMetricsImport(TGlobalMetrics& aGlobalMetrics) const;
    void GlobalMetricsExport(const TGlobalMetrics& aGlobalMetrics);

    uint32_t fVersion = 1;
    uint32_t fFlags = 0;
    std::string fDataDlng, fDataSlng;
};

} // namespace fontengine
