/*
 * Counts a request's rows in whichever form they arrived and completes the request.
 */
#include "service/generators/viewgeneratorrequest.h"

namespace service {

namespace {
// A result set takes precedence over a grid; -1 keeps a missing answer apart from an empty one
// with 0 rows.
int RowsOf(const std::unique_ptr<TDBResultSet>& aSet, const TViewGrid& aGrid) {
    if (aSet) return aSet->RowCount();
    return aGrid.Present ? aGrid.RowCount : -1;
}
} // namespace

int TViewGeneratorRequest::StaticRowCount() const {
    return RowsOf(fStaticSet, fStaticGrid);
}

int TViewGeneratorRequest::DynamicRowCount() const {
    return RowsOf(fDynamicSet, fDynamicGrid);
}

void TViewGeneratorRequest::Done() {
    const int staticRows = StaticRowCount(), dynamicRows = DynamicRowCount();
    // Counts of 120 and -1 pass, 120 and 119 raise, and then the request stays unprocessed and the
    // callback is not called.
    if (staticRows >= 0 && dynamicRows >= 0 && staticRows != dynamicRows)
        RaiseFmt("Row count mismatch between static(%d) and dynamic(%d) font data!",
                 {staticRows, dynamicRows});
    fProcessed = true;
    if (fCallBack) fCallBack(this);
}

} // namespace service
