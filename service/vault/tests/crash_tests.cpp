// A process adding resources is killed at an arbitrary moment; the vault it leaves behind opens and
// serves every resource whose add had returned, or whose batch of adds had been flushed.
#include "vaultfixture.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <random>
#include <sstream>
#include <unistd.h>
#include <vector>

using namespace service;
using vaulttest::Pattern;

namespace {

uint32_t SizeOf(int aIndex) {
    return 20000 + uint32_t(aIndex) * 7919u % 200000u;
}

// The child's side: runs only when started by the test below, on the root it was given.
TEST(VaultChild, AddsResourcesUntilKilled) {
    const char* fd = std::getenv("CORVANE_VAULT_CHILD_FD");
    if (!fd) GTEST_SKIP() << "started only by the crash test";
    FILE* out = fdopen(std::atoi(fd), "w");
    ASSERT_NE(out, nullptr);
    EnsureSQLiteLoaded();
    config::Initialize();
    FinalizeDatabaseManagers();
    TResourceVaultHost host;
    host.AvailableSpace = [](const std::string&, uint64_t& aAvailable) {
        aAvailable = uint64_t(1) << 40;
        return true;
    };
    auto instance = foundation::TThreadEx::Create<TCorvaneInstance>();
    TResourceVault vault(*instance, host);
    vault.Start();
    // Adds one by one, or in batches of seven that share one flush, their bytes written there and then
    // or behind by the vault's writer.
    const char* modeText = std::getenv("CORVANE_VAULT_CHILD_MODE");
    const int mode = modeText ? std::atoi(modeText) : 0;
    const int batch = mode == 0 ? 0 : 7;
    std::vector<std::pair<int32_t, int>> pending;
    for (int i = 0;; ++i) {
        auto bytes = std::make_shared<std::pair<std::string, std::string>>(
            Pattern(SizeOf(i), unsigned(i)), i % 3 == 0 ? Pattern(777, unsigned(i) + 1000) : "");
        const std::string &first = bytes->first, &second = bytes->second;
        const void* data2 = second.empty() ? nullptr : second.data();
        if (batch == 0) {
            pending.emplace_back(
                vault.AddResource(first.data(), data2, uint32_t(first.size()), uint32_t(second.size())), i);
        } else {
            pending.emplace_back(vault.AddResourceDeferred(first.data(), data2, uint32_t(first.size()),
                                                           uint32_t(second.size()), std::nullopt, std::nullopt,
                                                           mode == 2 ? bytes : nullptr),
                                 i);
            if (pending.size() < size_t(batch)) continue;
            vault.FlushResources();
        }
        // Reported only once the index rows are committed.
        for (const auto& [id, index] : pending)
            std::fprintf(out, "%d %d\n", id, index);
        std::fflush(out);
        pending.clear();
    }
}

// The child's mode: 0 for adds that each flush, 1 for batches, 2 for batches written behind.
class VaultCrash : public vaulttest::VaultFixture, public ::testing::WithParamInterface<int> {};

TEST_P(VaultCrash, ResourcesCommittedBeforeAKillSurviveIt) {
    NewVault().reset(); // the first archive exists before the child starts
    std::mt19937 random(std::random_device{}());
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeFds[0]);
        setenv("CORVANE_VAULT_CHILD_FD", std::to_string(pipeFds[1]).c_str(), 1);
        setenv("CORVANE_VAULT_CHILD_MODE", std::to_string(GetParam()).c_str(), 1);
        execl(self.c_str(), self.c_str(), "--gtest_filter=VaultChild.AddsResourcesUntilKilled", nullptr);
        _exit(127);
    }
    close(pipeFds[1]);
    FILE* in = fdopen(pipeFds[0], "r");
    std::vector<std::pair<int32_t, int>> committed;
    int id, index;
    const size_t killAfter = 10 + random() % 20;
    while (committed.size() < killAfter && std::fscanf(in, "%d %d", &id, &index) == 2)
        committed.emplace_back(id, index);
    usleep(useconds_t(random() % 3000)); // somewhere inside a later add
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    while (std::fscanf(in, "%d %d", &id, &index) == 2)
        committed.emplace_back(id, index);
    std::fclose(in);
    ASSERT_GE(committed.size(), killAfter);

    auto vault = NewVault();
    for (const auto& [vaultId, i] : committed) {
        SCOPED_TRACE(i);
        std::string a, b;
        ASSERT_TRUE(Read(*vault, vaultId, a, b));
        EXPECT_EQ(a, Pattern(SizeOf(i), unsigned(i)));
        EXPECT_EQ(b, i % 3 == 0 ? Pattern(777, unsigned(i) + 1000) : "");
    }
    // The archive is whole again and keeps growing.
    const int32_t next = Add(*vault, "after the crash");
    std::string a, b;
    ASSERT_TRUE(Read(*vault, next, a, b));
    EXPECT_EQ(a, "after the crash");
    bool abort = false, eod = false;
    uint32_t offset = 0;
    for (int i = 0; i < 100 && !eod; ++i)
        ASSERT_TRUE(vault->Archive(0).CheckIntegrity(abort, offset, 50, eod));
    EXPECT_TRUE(eod);
    EXPECT_EQ(offset, vault->Archive(0).DataSize() - 4);
}

INSTANTIATE_TEST_SUITE_P(OneByOneOrInBatches, VaultCrash, ::testing::Values(0, 1, 2));

} // namespace
