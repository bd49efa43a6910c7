/*
 * Matches a declared identity id exactly against the known four-character ids and picks the client
 * kind; an id that matches none gives sctUnknown.
 */
#include "service/protocol/clienttypes.h"

namespace service {

bool IsPluginIdentId(uint64_t aId) {
    return aId == MakeIdentId("IDPL") || aId == MakeIdentId("AIPL") || aId == MakeIdentId("PSPL");
}

TVQKDXClientType ClientTypeFromIdentId(uint64_t aId) {
    if (aId == MakeIdentId("LXCL")) return sctLettrix;
    if (aId == MakeIdentId("KDXP")) return sctPellmor;
    if (IsPluginIdentId(aId)) return sctPlugin;
    return sctUnknown;
}

} // namespace service
