// A machine root with the service's databases and a vault on it, plus small SQL helpers.
#pragma once

#include "service/payloads/settings.h"
#include "service/db/tests/dbfixture.h"
#include "service/vault/resourcevault.h"

#include "vaulttestsupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vaulttest {

// Settings kept in memory only.
class TMemorySettings : public service::TCustomSettings {
public:
    void SaveChanges() override { ++fSaves; }
    int fSaves = 0;
};

class VaultFixture : public ::testing::Test {
protected:
    void SetUp() override {
        fRoot.Start();
        fIndex = service::TVaultDBMgr::NewConnection("vault_test");
        fInstance = foundation::TThreadEx::Create<service::TCorvaneInstance>();
    }
    void TearDown() override {
        if (fIndex) fIndex->Disconnect();
    }

    std::unique_ptr<service::TResourceVault> NewVault(uint32_t aIntegrityWait = 3600000) {
        service::TResourceVaultHost host;
        host.SetFatalError = [this](const std::string& aMessage, int aCode) {
            fFatal = aMessage;
            fFatalCode = aCode;
        };
        host.AvailableSpace = [this](const std::string&, uint64_t& aAvailable) {
            aAvailable = fAvailable;
            return true;
        };
        auto vault = std::make_unique<service::TResourceVault>(*fInstance, host);
        vault->SetSettings(&fSettings);
        vault->Load();
        vault->Integrity().SetWaitTime(aIntegrityWait);
        vault->Start();
        return vault;
    }

    std::string VaultFolder() const { return service::config::VaultFolder(); }
    std::string Scalar(const std::string& aSQL) { return service::testing::Scalar(*fIndex, aSQL); }
    void Exec(const std::string& aSQL) { service::testing::Exec(*fIndex, aSQL); }

    // Reads a resource back as byte strings; false when the vault refuses it.
    static bool Read(service::TResourceVault& aVault, int32_t aId, std::string& aFirst,
                     std::string& aSecond) {
        void *b1 = nullptr, *b2 = nullptr;
        uint32_t s1 = 0, s2 = 0;
        if (!aVault.GetResourceInMem(aId, b1, b2, s1, s2)) return false;
        aFirst.assign(static_cast<const char*>(b1), s1);
        aSecond = b2 ? std::string(static_cast<const char*>(b2), s2) : std::string();
        service::FreeResourceBlock(b1);
        if (b2) service::FreeResourceBlock(b2);
        return true;
    }

    static int32_t Add(service::TResourceVault& aVault, const std::string& aFirst,
                       const std::string& aSecond = "") {
        return aVault.AddResource(aFirst.data(), aSecond.empty() ? nullptr : aSecond.data(),
                                  uint32_t(aFirst.size()), uint32_t(aSecond.size()));
    }

    service::testing::TDatabaseRoot fRoot;
    foundation::TThreadExPtr<service::TCorvaneInstance> fInstance;
    std::unique_ptr<service::TSQLite3Connection> fIndex;
    TMemorySettings fSettings;
    std::string fFatal;
    int fFatalCode = -1;
    uint64_t fAvailable = uint64_t(1) << 40;
};

} // namespace vaulttest
