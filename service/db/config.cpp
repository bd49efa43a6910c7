#include "service/db/config.h"

#include "platform/registry.h"
#include "platform/system.h"

#include <mutex>

namespace service::config {

namespace {

struct TPaths {
    bool Ready = false;
    std::string Data, Vault, Cache, Plugins;
};

std::mutex gLock;
TPaths gPaths;

std::string WithDelimiter(std::string aPath) {
    if (aPath.empty() || aPath.back() != '/') aPath += '/';
    return aPath;
}

TPaths Compute() {
    TPaths paths;
    std::string base = WithDelimiter(platform::MachineRoot()) + "programdata/Orvendal Corvane/";
    paths.Data = base + "data/";
    paths.Vault = base + "vault/";
    paths.Cache = base + "cache/";
    paths.Plugins = base + "plugins/";
    platform::TRegistry reg(platform::TRegHive::LocalMachine);
    if (reg.OpenKeyReadOnly("\\Software\\Orvendal\\Corvane\\")) {
        auto apply = [&reg](const char* aName, std::string& aFolder) {
            std::optional<std::string> value = reg.ReadString(aName);
            if (value && !value->empty()) aFolder = WithDelimiter(*value);
        };
        apply("DataPath", paths.Data);
        apply("VaultPath", paths.Vault);
        apply("CachePath", paths.Cache);
    }
    paths.Ready = true;
    return paths;
}

const TPaths& Paths() {
    std::lock_guard<std::mutex> guard(gLock);
    if (!gPaths.Ready) gPaths = Compute();
    return gPaths;
}

} // namespace

void Initialize() {
    TPaths paths = Compute();
    std::lock_guard<std::mutex> guard(gLock);
    gPaths = std::move(paths);
}

void Finalize() {
    std::lock_guard<std::mutex> guard(gLock);
    gPaths = TPaths();
}

std::string DataFolder() {
    return Paths().Data;
}
std::string VaultFolder() {
    return Paths().Vault;
}
std::string CacheFolder() {
    return Paths().Cache;
}
std::string PluginsFolder() {
    return Paths().Plugins;
}
std::string MainDatabasePath() {
    return DataFolder() + "fonts.db3";
}
std::string ViewsDatabasePath() {
    return DataFolder() + "views.db3";
}
std::string VaultDatabasePath() {
    return VaultFolder() + "vault.vlt";
}

} // namespace service::config
