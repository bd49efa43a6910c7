#include "hostfixture.h"

#include "foundation/crc32.h"
#include "service/db/mrewsync.h"
#include "service/db/tests/dbfixture.h"
#include "service/host/settings.h"

#include <functional>

using namespace hosttest;
using service::testing::Exec;
using service::testing::Scalar;

namespace {

// Two names whose signatures (CRC-32 of their UTF-16 code units) are equal.
const std::string kTwinA = "C7YjZFldEb";
const std::string kTwinB = "rAHrhcE5oh";

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fRoot.Start();
        fSync = foundation::TThreadEx::Create<TMREWSynchronizer>(std::string("DBMain"));
        fSync->Start();
        fConn = TMainDBMgr::NewConnection("check");
        // Rows the new catalogue brings along are not the tests' business.
        fFirstId = Scalar(*fConn, "SELECT COALESCE(MAX(id), 0) FROM settings");
    }
    void TearDown() override {
        fConn.reset();
        fSync.reset();
    }
    std::unique_ptr<TCorvaneDBSettings> NewStore() { return std::make_unique<TCorvaneDBSettings>(*fSync); }
    std::string Count(const std::string& aWhere = "1") {
        return Scalar(*fConn, "SELECT COUNT(*) FROM settings WHERE id > " + fFirstId + " AND " + aWhere);
    }

    service::testing::TDatabaseRoot fRoot;
    foundation::TThreadExPtr<TMREWSynchronizer> fSync;
    std::unique_ptr<TSQLite3Connection> fConn;
    std::string fFirstId;
};

} // namespace

TEST_F(SettingsTest, ValueWrittenTwiceIsInsertedOnceAndLaterUpdatedInTheSameRow) {
    auto store = NewStore();
    store->WriteString("vault", "lastcheck", "1033");
    store->WriteString("vault", "lastcheck", "1031");
    store->SaveChanges();
    EXPECT_EQ(Count("section='vault' AND name='lastcheck'"), "1");
    const std::string id = Scalar(*fConn, "SELECT id FROM settings WHERE name='lastcheck'");
    store->WriteInteger("vault", "lastcheck", 1036);
    store->SaveChanges();
    EXPECT_EQ(Scalar(*fConn, "SELECT id FROM settings WHERE name='lastcheck'"), id);
    EXPECT_EQ(Scalar(*fConn, "SELECT value FROM settings WHERE name='lastcheck'"), "1036");

    auto reloaded = NewStore();
    EXPECT_EQ(reloaded->ReadInteger("vault", "lastcheck", 0), 1036);
}

TEST_F(SettingsTest, SignaturesAreStoredSignedAndFoundAgain) {
    // A section name whose signature has the top bit set.
    std::string name;
    for (int i = 0; name.empty(); ++i)
        if (foundation::TCRC32Hash::HashString("section" + std::to_string(i)) >= 0x80000000u)
            name = "section" + std::to_string(i);
    auto store = NewStore();
    store->WriteString(name, "key", "value");
    store->SaveChanges();
    const int32_t stored = int32_t(foundation::TCRC32Hash::HashString(name));
    EXPECT_LT(stored, 0);
    EXPECT_EQ(Scalar(*fConn, "SELECT sectionsig FROM settings WHERE section='" + name + "'"),
              std::to_string(stored));
    store->WriteString(name, "key", "changed");
    store->SaveChanges();
    EXPECT_EQ(Count(), "1");
    EXPECT_EQ(NewStore()->ReadString(name, "key", ""), "changed");
}

TEST_F(SettingsTest, DeletingASectionRemovesEveryRowOfItAndASectionWrittenAgainKeepsItsNewValues) {
    auto store = NewStore();
    store->WriteString("gone", "a", "1");
    store->WriteString("kept", "b", "2");
    store->SaveChanges();
    // A row the store never loaded.
    Exec(*fConn, "INSERT INTO settings (sectionsig, section, namesig, name, value) VALUES (" +
                     std::to_string(int32_t(foundation::TCRC32Hash::HashString("gone"))) +
                     ", 'gone', 0, 'x', 'y')");
    store->DeleteSection("gone");
    store->SaveChanges();
    EXPECT_EQ(Count("section='gone'"), "0");
    EXPECT_EQ(Count("section='kept'"), "1");

    store->DeleteSection("kept");
    store->WriteString("kept", "c", "3");
    store->SaveChanges();
    EXPECT_EQ(Count("section='kept'"), "1");
    auto reloaded = NewStore();
    EXPECT_EQ(reloaded->ReadString("kept", "c", ""), "3");
    EXPECT_EQ(reloaded->ReadString("kept", "b", "none"), "none");
}

TEST_F(SettingsTest, NamesWithTheSameSignatureKeepRowsOfTheirOwn) {
    ASSERT_EQ(foundation::TCRC32Hash::HashString(kTwinA), foundation::TCRC32Hash::HashString(kTwinB));
    auto store = NewStore();
    store->WriteString("twins", kTwinA, "first");
    store->WriteString("twins", kTwinB, "second");
    store->WriteString(kTwinA, "k", "in A");
    store->WriteString(kTwinB, "k", "in B");
    store->SaveChanges();
    EXPECT_EQ(Count(), "4");
    store->DeleteSection(kTwinA);
    store->SaveChanges();

    auto reloaded = NewStore();
    EXPECT_EQ(reloaded->ReadString("twins", kTwinA, ""), "first");
    EXPECT_EQ(reloaded->ReadString("twins", kTwinB, ""), "second");
    EXPECT_FALSE(reloaded->SectionExists(kTwinA));
    EXPECT_EQ(reloaded->ReadString(kTwinB, "k", ""), "in B");
}

TEST_F(SettingsTest, FailedSaveRollsBackKeepsEveryChangeAndWritesItOnTheNextSave) {
    auto store = NewStore();
    Exec(*fConn, "CREATE TRIGGER refuse BEFORE INSERT ON settings WHEN NEW.value='boom' "
                 "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    store->WriteString("a", "x", "ok");
    store->WriteString("b", "y", "boom");
    try {
        store->SaveChanges();
        ADD_FAILURE() << "save succeeded";
    } catch (const ESettingsException& e) {
        EXPECT_EQ(std::string(e.Message()).rfind("Failed to execute query: ", 0), 0u) << e.Message();
    }
    EXPECT_EQ(Count(), "0"); // nothing half-written
    EXPECT_EQ(store->ReadString("a", "x", ""), "ok");

    Exec(*fConn, "DROP TRIGGER refuse");
    store->SaveChanges();
    EXPECT_EQ(Count(), "2");
    EXPECT_EQ(NewStore()->ReadString("b", "y", ""), "boom");
}

TEST_F(SettingsTest, FullFormKeptBetweenRequestsFollowsEveryChange) {
    auto store = NewStore();
    auto other = NewStore();
    other->WriteString("sent", "by", "client");
    const std::string changeForm = other->SerializeDirty();
    // Each step changes what the full form holds; the form handed out must follow at once.
    const std::vector<std::pair<std::string, std::function<void()>>> steps = {
        {"write", [&] { store->WriteString("view", "zoom", "2"); }},
        {"typed write in an update", [&] {
             store->BeginUpdate();
             store->WriteInteger("view", "zoom", 3);
             store->EndUpdate();
         }},
        // A deleted section stays in the form until it has been saved.
        {"delete and save", [&] {
             store->DeleteSection("view");
             store->SaveChanges();
         }},
        {"change form", [&] { store->DeserializeDirty(changeForm); }},
        {"direct change under the lock", [&] {
             store->Acquire();
             store->Sections().clear();
             store->Release();
         }},
    };
    std::string before = store->GetSettingsData();
    for (const auto& [name, change] : steps) {
        change();
        std::string tried;
        ASSERT_TRUE(store->TryGetSettingsData(tried)) << name;
        EXPECT_EQ(tried, store->Serialize()) << name;
        EXPECT_NE(tried, before) << name;
        EXPECT_EQ(store->GetSettingsData(), tried) << name;
        before = tried;
    }
}

namespace {
std::string gSeen;

// Reads, then writes and saves, a key through the settings module, as other modules do.
class TSettingsUser : public TCorvaneModule {
public:
    using TCorvaneModule::TCorvaneModule;
    static const char* StaticClassName() { return "TSettingsUser"; }
    const char* ClassName() const override { return StaticClassName(); }
    void Load() override {
        TCorvaneDBSettings& settings = fService.GetModule<TServiceSettings>().Settings();
        gSeen = settings.ReadString("system", "runs", "none");
        settings.WriteString("system", "runs", gSeen == "none" ? "1" : gSeen + "+1");
        settings.SaveChanges();
    }
};
} // namespace

TEST_F(HostTest, SettingWrittenThroughTheModuleSurvivesARestart) {
    TCorvaneInstance::SetStartupChecks({}); // the real checks create the databases
    TAbstractCorvaneModule::Register<TServiceSettings>();
    TAbstractCorvaneModule::Register<TSettingsUser>();
    std::vector<std::string> seen;
    for (int run = 0; run < 2; ++run) {
        TCorvaneInstance instance;
        instance.StartService();
        ASSERT_TRUE(WaitForStatus(instance, cvsStarted)) << instance.LastError();
        instance.StopService();
        seen.push_back(gSeen);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"none", "1"}));
    FinalizeDatabaseManagers();
}
