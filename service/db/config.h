// The service's folders and database files. Worked out once at start-up from the machine root and
// the registry values DataPath, VaultPath and CachePath; every folder ends with "/".
#pragma once

#include <string>

namespace service::config {

// Works the paths out again (the service does so once; tests after changing the machine root).
void Initialize();
void Finalize();

std::string DataFolder();
std::string VaultFolder();
std::string CacheFolder();
std::string PluginsFolder();

std::string MainDatabasePath();  // data folder + "fonts.db3"
std::string ViewsDatabasePath(); // data folder + "views.db3"
std::string VaultDatabasePath(); // vault folder + "vault.vlt"

} // namespace service::config
