// libFuzzer target: a backup folder's manifest, as a backup from another medium brings it, read
// and checked against the folder's files.
#include "configutil/copyxxx.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// The temporary folder goes with the process.
struct TTemporaryFolder {
    std::string Path;
    ~TTemporaryFolder() {
        std::error_code ec;
        if (!Path.empty()) std::filesystem::remove_all(Path, ec);
    }
};

const std::string& Folder() {
    static const TTemporaryFolder folder = [] {
        char pattern[] = "/tmp/manifest-fuzz-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        const std::string made = std::string(pattern) + "/";
        std::filesystem::create_directories(made + "data");
        std::filesystem::create_directories(made + "vault");
        for (const char* name : {"data/fonts.db3", "data/views.db3", "vault/vault.vlt"})
            std::ofstream(made + name) << name;
        return TTemporaryFolder{made};
    }();
    return folder.Path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    const std::string& folder = Folder();
    std::ofstream(folder + configutil::kBackupManifestName, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(aData), std::streamsize(aSize));
    std::vector<configutil::TBackupEntry> entries;
    std::string reason;
    if (configutil::ReadBackupManifest(folder, entries, reason))
        for (const configutil::TBackupEntry& entry : entries)
            if (entry.Path.find("..") != std::string::npos) std::abort();
    configutil::IsValidBackup(folder, &reason);
    return 0;
}
