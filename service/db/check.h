// The signature pair that ties the catalogue and the vault index together: equal in both files,
// advanced at every start, so a copy of either taken before a start no longer matches.
#pragma once

#include "foundation/exceptions.h"

namespace service {

class TSignatureChecker : public foundation::TObjectEx {
public:
    FOUNDATION_CLASS(TSignatureChecker);
    // True when the pair matched and has been advanced; never raises.
    bool SignaturesValid();
};

} // namespace service
