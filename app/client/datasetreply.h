// A reply of the modules whose answer is one result grid (ignored fonts, registry issues): the grid
// is read on the library's thread; a receiver that accepts the reply owns DataSet from then on.
#pragma once

#include "service/db/virtualset.h"

#include <cstdint>

namespace app {

template <class TModule> class TDataSetReadyParms {
public:
    TDataSetReadyParms(TModule* aModule, int32_t aRequestId)
        : fModule(aModule), fDataSet(new service::TVirtualResultSet), fRequestId(aRequestId) {}
    ~TDataSetReadyParms() {
        if (!fKeepSet) delete fDataSet;
    }
    TDataSetReadyParms(const TDataSetReadyParms&) = delete;
    TDataSetReadyParms& operator=(const TDataSetReadyParms&) = delete;

    TModule* Module() const { return fModule; }
    service::TVirtualResultSet* DataSet() const { return fDataSet; }
    int32_t RequestId() const { return fRequestId; }

private:
    friend TModule;
    TModule* fModule;
    service::TVirtualResultSet* fDataSet;
    int32_t fRequestId;
    bool fKeepSet = false;
};

} // namespace app
