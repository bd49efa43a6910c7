// libFuzzer target: a backup folder's manifest, as a backup from another medium brings it, read
// and checked against the folder's files.
#include "configutil/copyxxx.h"
#include "foundation/testing/fuzzfolder.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Both statics are made on the first call and reused for later inputs. Names are appended to
// Path() directly, so it has to end in a separator.
const std::string& Folder() {
    static const foundation::testing::TFuzzFolder folder("/tmp/manifest-fuzz-XXXXXX");
    static const bool made = [] {
        const std::string& path = folder.Path();
        std::filesystem::create_directories(path + "data");
        std::filesystem::create_directories(path + "vault");
        for (const char* name : {"data/fonts.db3", "data/views.db3", "vault/vault.vlt"})
            std::ofstream(path + name) << name;
        return true;
    }();
    (void)made;
    return folder.Path();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    const std::string& folder = Folder();
    // The temporary stream closes at the end of this statement, so the manifest is on disk before
    // it is read; truncating drops the tail of a longer earlier input.
    std::ofstream(folder + configutil::kBackupManifestName, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(aData), std::streamsize(aSize));
    std::vector<configutil::TBackupEntry> entries;
    std::string reason;
    // An accepted entry with ".." in its path aborts, which libFuzzer records as a finding.
    if (configutil::ReadBackupManifest(folder, entries, reason))
        for (const configutil::TBackupEntry& entry : entries)
            if (entry.Path.find("..") != std::string::npos) std::abort();
    // Run even when the reading failed; its answer does not matter here.
    configutil::IsValidBackup(folder, &reason);
    return 0;
}
