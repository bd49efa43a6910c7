// libFuzzer target: the journal of an interrupted restore, as the next start finds it in the data
// folder. Whatever it says, it may act on the data and vault folders only.
#include "foundation/restoreswap.h"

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

const std::string& Root() {
    static const TTemporaryFolder root = [] {
        char pattern[] = "/tmp/journal-fuzz-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        return TTemporaryFolder{std::string(pattern) + "/"};
    }();
    return root.Path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    const std::string data = Root() + "data/", vault = Root() + "vault/";
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(vault);
    std::ofstream(data + foundation::kRestoreJournalName, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(aData), std::streamsize(aSize));
    std::string error;
    foundation::FinishInterruptedRestore(data, vault, error);
    std::error_code ec;
    std::filesystem::remove(data + foundation::kRestoreJournalName, ec);
    return 0;
}
