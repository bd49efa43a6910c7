// The first phase of a font operation: the request becomes a work queue, and each item is filled
// from the catalogue with its files, its registry names and where an install takes its copy from.
#pragma once

#include "service/fontops/jobcontext.h"

namespace service {

class TDBQuery;

class TFontOperatorJobPrepare : public TFontOperatorJobPart {
public:
    explicit TFontOperatorJobPrepare(TFontOperatorJobContext& aContext) : fContext(aContext) {}
    FOUNDATION_CLASS(TFontOperatorJobPrepare);

    // One item per font, group member, issue or file the request names.
    void ConvertRequest();
    // Fills the queue's items for the request's current operation.
    void PrepareWorkQueue();

private:
    void DoPrepareStdFontOpWorkQueue(TDBQuery* aStatement);
    bool NeedsInstallFile(TFontOperatorWorkQueueItem* aItem, bool aSmart);
    // The install's own copy already in the installed-fonts folder, named by no registry value.
    bool IsLeftInstallCopy(TFontOperatorWorkQueueItem* aItem);
    // The resource row of a vault copy in the temporary cache, or -1.
    int32_t CachedCopyResourceId(int32_t aCollectionId, const std::string& aPath);
    // The .afm beside a lone Type 1 program's catalogued file, written beside the program's copy.
    void CopyMetrics(const std::string& aSource, const std::string& aCopy);

    TFontOperatorJobContext& fContext;
};

} // namespace service
