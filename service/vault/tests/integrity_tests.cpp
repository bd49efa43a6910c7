/*
 * Exercises the vault's background integrity check through the time it keeps in the settings under
 * "vault.lastintegritycheck". Each test seeds or clears that time, opens a vault with a chosen
 * wait before the check, then compares the archives walked, the fatal error raised and the time
 * left behind. Entries are added by an earlier vault in an inner scope, so that the vault under
 * test opens an archive already on disk.
 */
#include "vaultfixture.h"

#include "foundation/unix.h"

#include <chrono>
#include <cstring>
#include <thread>

using namespace service;

namespace {

class VaultIntegrity : public vaulttest::VaultFixture {
protected:
    int64_t Stored() { return fSettings.ReadInt64("system", "vault.lastintegritycheck", 0); }
    void Store(int64_t aValue) { fSettings.WriteInt64("system", "vault.lastintegritycheck", aValue); }
    // Polls for up to about ten seconds (2000 sleeps of 5 ms), so a check that hangs fails the
    // test instead of blocking it.
    static bool Ends(TResourceVault& aVault) {
        for (int i = 0; i < 2000 && !aVault.Integrity().Finished(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return aVault.Integrity().Finished();
    }
};

TEST_F(VaultIntegrity, ChecksAtMostOnceAWeek) {
    const int64_t day = 86400;
    {
        auto vault = NewVault();
        for (int i = 0; i < 120; ++i)
            Add(*vault, "entry"); // three slices
    }
    struct Case {
        const char* Name;
        int64_t StoredAgo; // -1: nothing stored
        bool Walks;
    };
    const std::vector<Case> cases = {
        {"first run", -1, false}, {"six days", 6 * day, false}, {"eight days", 8 * day, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Without this the time left by the previous case would remain, and "first run" needs
        // none.
        fSettings.Clear();
        // Taken before the vault opens, so a time recorded by the check cannot be smaller.
        const int64_t now = foundation::UnixTimeNow();
        if (c.StoredAgo >= 0) Store(now - c.StoredAgo);
        auto vault = NewVault(0);
        ASSERT_TRUE(Ends(*vault));
        EXPECT_EQ(vault->Integrity().WalkedArchives(), c.Walks ? 1 : 0);
        // A check that is not yet due leaves the time alone; a first run records one without
        // walking, and a due check records one after its walk.
        if (c.StoredAgo == 6 * day)
            EXPECT_EQ(Stored(), now - c.StoredAgo);
        else
            EXPECT_GE(Stored(), now);
        EXPECT_TRUE(fFatal.empty());
    }
}

TEST_F(VaultIntegrity, ADamagedEntryHeaderMakesTheServiceFatal) {
    uint32_t header;
    {
        auto vault = NewVault();
        Add(*vault, "first");
        // The end marker fills the last 4 bytes, and the next entry's header is written over it,
        // so this is where "second" will begin.
        header = vault->Archive(0).DataSize() - 4;
        Add(*vault, "second");
    }
    const std::string path = VaultFolder() + "vault000.vlt";
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(header);
        // Read as a little-endian number, these bytes give the 0x04030201 expected in the message
        // below.
        f.write("\x01\x02\x03\x04", 4);
    }
    const int64_t stored = foundation::UnixTimeNow() - 8 * 86400;
    Store(stored);
    auto vault = NewVault(0); // opening reads only the meta entry and the end marker
    ASSERT_TRUE(Ends(*vault));
    EXPECT_EQ(fFatal,
              "Vault integrity check failed.\r\n\r\nPlease restore your most recent backup, or contact "
              "customer support.\r\n\r\nThe error returned was: Vault file \"vault000.vlt\" is corrupted "
              "(unexpected signature \"0x04030201\") at offset 0x" +
                  foundation::Format("%.8x", {header}));
    EXPECT_EQ(fFatalCode, 0);
    EXPECT_EQ(Stored(), stored); // checked again at the next start
}

TEST_F(VaultIntegrity, StoppingDuringTheWaitEndsAtOnceWithoutRecording) {
    const int64_t stored = foundation::UnixTimeNow() - 8 * 86400;
    Store(stored);
    auto vault = NewVault(TVaultIntegrityThread::kDefaultWait);
    const auto start = std::chrono::steady_clock::now();
    vault->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(vault->Integrity().Finished());
    EXPECT_EQ(Stored(), stored);
    EXPECT_EQ(vault->Integrity().WalkedArchives(), 0);
}

} // namespace
