// libFuzzer target: the journal of an interrupted restore, as the next start finds it in the data
// folder. Whatever it says, it may act on the data and vault folders only.
#include "foundation/restoreswap.h"
#include "foundation/testing/fuzzfolder.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

const std::string& Root() {
    static const foundation::testing::TFuzzFolder root("/tmp/journal-fuzz-XXXXXX");
    return root.Path();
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
