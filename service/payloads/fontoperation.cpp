#include "service/payloads/fontoperation.h"

namespace service {

const char* WorkItemStatusName(int32_t aStatus) {
    static const char* const kNames[] = {"ifsProcessing",
                                         "ifsSucceeded",
                                         "ifsInstallFailed",
                                         "ifsUninstallFailed",
                                         "ifsLoadFailed",
                                         "ifsUnloadFailed",
                                         "ifsSysProtected",
                                         "ifsUserProtected",
                                         "ifsAlreadyExists",
                                         "ifsNotAvailable",
                                         "ifsNotFound",
                                         "ifsSimilarInstalled",
                                         "ifsDeleteAccessDenied",
                                         "ifsDeleteStillActive",
                                         "ifsDeleteUnknown",
                                         "ifsSimilarLoaded",
                                         "ifsIgnoreSameCollection",
                                         "Unknown",
                                         "Unknown",
                                         "ifsMoveUnknown",
                                         "ifsCopyUnknown",
                                         "ifsNoClientAvailable"};
    if (aStatus < 0 || aStatus > 21) return "Unknown";
    return kNames[aStatus];
}

} // namespace service
