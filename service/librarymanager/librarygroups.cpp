// Groups built from a library entry's folder tree: the one-off copy into plain groups, and the
// linked groups kept in step with the folders while the entry is indexed.
#include "service/librarymanager/libraryworker.h"

namespace service {

void TLibraryWorker::CreateGroupsFromEntry(int32_t) {}

void TLibraryWorker::SyncEntryGroups(int32_t) {}

} // namespace service
