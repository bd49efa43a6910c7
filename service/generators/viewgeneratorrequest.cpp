#include "service/generators/viewgeneratorrequest.h"

namespace service {

void TViewGeneratorRequest::Done() {
    if (fStaticSet && fDynamicSet && fStaticSet->RowCount() != fDynamicSet->RowCount())
        RaiseFmt("Row count mismatch between static(%d) and dynamic(%d) font data!",
                 {fStaticSet->RowCount(), fDynamicSet->RowCount()});
    fProcessed = true;
    if (fCallBack) fCallBack(this);
}

} // namespace service
