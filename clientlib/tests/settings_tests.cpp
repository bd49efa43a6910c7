#include "clientlib/tests/support.h"

#include "foundation/strings.h"
#include "foundation/testing/waituntil.h"
#include "service/host/settings.h"
#include "service/nodes/settings.h"
#include "service/payloads/settings.h"

#include <atomic>
#include <future>

using namespace clientlib;
using namespace clienttest;
using service::MakeTag;

namespace {

class TPlainSettings : public service::TCustomSettings {
public:
    void SaveChanges() override {}
};

std::atomic<int> gCallbacks{0};
void Changed(void* aCount) {
    ++*static_cast<std::atomic<int>*>(aCount);
}

// The settings node against a service node that hands out a prepared store and records saves.
class SettingsNode : public ServiceTest {
protected:
    void AddServiceParts() override { fHost.AddNode<TRecorderNode<MakeTag("SETT")>>(); }
    void SetUp() override {
        ServiceTest::SetUp();
        TPlainSettings store;
        store.WriteString("view", "title", "0123456789");
        store.WriteInt64("view", "big", int64_t(1) << 32);
        store.WriteBool("view", "flag", true);
        // Names beyond ASCII, as the service keeps them (UTF-8).
        store.WriteString("ansicht", "gr\xC3\xB6\xC3\x9F\x65", "12");
        store.WriteString("ansicht", "face\xF0\x9F\x98\x80", "34");
        const std::string full = store.Serialize();
        TRecording::Get().SetAnswer(
            [full](service::TVQKDXCommandNode& aNode, service::TVQKDXCommand* aRequest) {
                if (aRequest->CommandTagAsString() == "GSET") Answer(aNode, aRequest, "GSET", full);
            });
        ConnectClient();
        fSettings = Feature<IGlyphraneSettings>(kSettingsGuid);
        EXPECT_FALSE(fSettings->SettingsLoaded());
        fSettings->LoadSettings();
        ASSERT_TRUE(foundation::testing::WaitUntil([&] { return fSettings->SettingsLoaded(); },
                                                   std::chrono::milliseconds(20000)));
        fSettings->SetNotificationsEnabled(true);
        fSettings->RegisterNotifier(Changed, &fCallbacks);
    }
    // The saves the service received, each read into a store of its own.
    std::vector<std::string> Saves() {
        std::vector<std::string> saves;
        for (const auto& packet : TRecording::Get().Taken())
            if (packet.Tag == "SSET") saves.push_back(packet.Payload);
        return saves;
    }
    IGlyphraneSettings* fSettings = nullptr;
    std::atomic<int> fCallbacks{0};
};

TEST_F(SettingsNode, TypedReadsComeFromTheLoadedStore) {
    EXPECT_EQ(fSettings->ReadInt64(u"view", u"big", 0), int64_t(1) << 32);
    EXPECT_TRUE(fSettings->ReadBool(u"view", u"flag", false));
    int32_t value = 5;
    EXPECT_FALSE(fSettings->ReadIntegerEx(u"view", u"missing", value));
    EXPECT_EQ(value, 5);
    EXPECT_TRUE(fSettings->SectionExists(u"view"));
    EXPECT_FALSE(fSettings->SectionExists(u"other"));
}

// A read finds the entry the store's own lookup finds: names compared exactly, in their UTF-8
// form, and only in the section of that name that is not deleted.
TEST_F(SettingsNode, ReadsFindExactlyTheEntryOfThatName) {
    // A deleted section that is written again is a new section: nothing of the old one is seen.
    fSettings->DeleteSection(u"view");
    EXPECT_FALSE(fSettings->SectionExists(u"view"));
    fSettings->WriteInteger(u"view", u"zoom", 125);
    const struct {
        const char16_t* Section;
        const char16_t* Name;
        bool Found;
        int32_t Value;
    } cases[] = {
        {u"ansicht", u"gr\u00f6\u00dfe", true, 12}, // two-byte UTF-8
        {u"ansicht", u"face\U0001F600", true, 34},  // a surrogate pair: four bytes
        {u"ansicht", u"grosse", false, 0},
        {u"ansicht", u"gr\u00f6\u00df", false, 0},  // a prefix of a stored name
        {u"ANSICHT", u"gr\u00f6\u00dfe", false, 0}, // names are case-sensitive
        {u"view", u"zoom", true, 125},
        {u"view", u"big", false, 0}, // only in the deleted section
        {u"view", u"", false, 0},
        {u"", u"zoom", false, 0},
    };
    for (const auto& c : cases) {
        int32_t value = -1;
        const std::u16string where = std::u16string(c.Section) + u" > " + c.Name;
        EXPECT_EQ(fSettings->ReadIntegerEx(c.Section, c.Name, value), c.Found)
            << foundation::Utf16ToUtf8(where);
        EXPECT_EQ(value, c.Found ? c.Value : -1) << foundation::Utf16ToUtf8(where);
    }
    EXPECT_TRUE(fSettings->SectionExists(u"ansicht"));
    EXPECT_FALSE(fSettings->SectionExists(u"ansich"));

    // A value written under a name beyond ASCII replaces the loaded one, and is what is sent.
    fSettings->WriteInteger(u"ansicht", u"gr\u00f6\u00dfe", 13);
    fSettings->WriteInteger(u"ansicht", u"face\U0001F600", 34); // the stored text: no change
    EXPECT_EQ(fSettings->ReadInteger(u"ansicht", u"gr\u00f6\u00dfe", 0), 13);
    fSettings->SaveChanges();
    ASSERT_TRUE(foundation::testing::WaitUntil([&] { return Saves().size() == 1; },
                                               std::chrono::milliseconds(20000)));
    TPlainSettings applied;
    applied.DeserializeDirty(Saves()[0]);
    EXPECT_EQ(applied.ReadString("ansicht", "gr\xC3\xB6\xC3\x9F\x65", ""), "13");
    EXPECT_EQ(applied.ReadString("ansicht", "face\xF0\x9F\x98\x80", "unsent"), "unsent");
    EXPECT_EQ(applied.ReadString("view", "zoom", ""), "125");
    EXPECT_EQ(applied.ReadString("view", "title", "unsent"), "unsent") << "the old section was not sent";
}

// The local copy is the service's store as last loaded: every load replaces all of it, what the
// host wrote meanwhile included, and calls no change callback. A host that polls the copy while
// the router's thread loads it sees the one or the other copy, whole.
TEST_F(SettingsNode, EveryLoadReplacesTheWholeLocalCopy) {
    for (int round = 0; round < 200; ++round) {
        fSettings->WriteInteger(u"bench", u"mark", round);
        fSettings->WriteString(u"view", u"title", u"local", 5);
        fSettings->DeleteSection(u"ansicht");
        fSettings->LoadSettings();
        // The title is read first: once it is the loaded one, the mark written with it is gone.
        char16_t title[16];
        for (;;) {
            const int32_t length = fSettings->ReadString(u"view", u"title", u"", title, 16);
            int32_t mark = -1;
            const bool marked = fSettings->ReadIntegerEx(u"bench", u"mark", mark);
            if (length == 10) {
                ASSERT_FALSE(marked) << round;
                break;
            }
            ASSERT_EQ(length, 5) << round;
            if (marked) {
                ASSERT_EQ(mark, round);
            }
            std::this_thread::yield();
        }
        ASSERT_EQ(std::u16string(title, 10), u"0123456789");
        ASSERT_EQ(fSettings->ReadInteger(u"ansicht", u"gr\u00f6\u00dfe", 0), 12) << round;
        ASSERT_FALSE(fSettings->SectionExists(u"bench"));
    }
    EXPECT_TRUE(fSettings->SettingsLoaded());
    EXPECT_EQ(fCallbacks.load(), 0);
    fSettings->SaveChanges();
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(Saves().empty()) << "the loaded copy has nothing to send";
}

TEST_F(SettingsNode, LongStoredStringsAreReportedNeverReplacedByTheDefault) {
    char16_t buffer[16] = {};
    EXPECT_EQ(fSettings->ReadString(u"view", u"title", u"dflt", buffer, 5), -10);
    EXPECT_EQ(fSettings->ReadString(u"view", u"title", u"dflt", buffer, 10), 10);
    EXPECT_EQ(std::u16string(buffer, 10), u"0123456789");
    EXPECT_EQ(fSettings->ReadString(u"view", u"missing", u"default", buffer, 3), 3);
    EXPECT_EQ(std::u16string(buffer, 3), u"def");

    int32_t len = 9;
    EXPECT_FALSE(fSettings->ReadStringEx(u"view", u"title", buffer, len));
    EXPECT_EQ(len, 10) << "the room it needs";
    EXPECT_TRUE(fSettings->ReadStringEx(u"view", u"title", buffer, len));
    EXPECT_EQ(len, 10);
    len = 4;
    EXPECT_FALSE(fSettings->ReadStringEx(u"view", u"missing", buffer, len));
    EXPECT_EQ(len, 4);
}

TEST_F(SettingsNode, AnUpdateSendsOneSaveWithEveryChangeAndOneCallbackRound) {
    fSettings->WriteBool(u"view", u"flag", true); // the stored value: no change
    fSettings->SaveChanges();
    fSettings->BeginUpdate();
    fSettings->WriteInteger(u"view", u"zoom", 150);
    fSettings->WriteString(u"other", u"name", u"abc", 3);
    EXPECT_EQ(fCallbacks.load(), 0);
    fSettings->EndUpdate();
    ASSERT_TRUE(foundation::testing::WaitUntil([&] { return Saves().size() == 1; },
                                               std::chrono::milliseconds(20000)));
    std::this_thread::sleep_for(100ms);
    ASSERT_EQ(Saves().size(), 1u);
    EXPECT_EQ(fCallbacks.load(), 1);
    TPlainSettings applied;
    applied.DeserializeDirty(Saves()[0]);
    EXPECT_EQ(applied.ReadInteger("view", "zoom", 0), 150);
    EXPECT_EQ(applied.ReadString("other", "name", ""), "abc");
    EXPECT_EQ(applied.ReadString("view", "flag", "unsent"), "unsent");

    fSettings->EndUpdate(); // unbalanced: refused without an exception, and the next update works
    fSettings->SetNotificationsEnabled(false);
    fSettings->WriteInteger(u"view", u"zoom", 200);
    fSettings->SaveChanges();
    ASSERT_TRUE(foundation::testing::WaitUntil([&] { return Saves().size() == 2; },
                                               std::chrono::milliseconds(20000)));
    EXPECT_EQ(fCallbacks.load(), 1) << "notifications disabled: sent without callbacks";

    EXPECT_FALSE(fSettings->UnregisterNotifier(Changed, nullptr)) << "other user data";
    EXPECT_TRUE(fSettings->UnregisterNotifier(Changed, &fCallbacks));
}

// The desktop program's callback reads the settings on its main thread, which another thread may
// be waiting for: an update's commit calls back outside the store's lock.
TEST_F(SettingsNode, AnUpdatesCallbacksRunOutsideTheStoresLock) {
    struct TContext {
        IGlyphraneSettings* Settings;
        std::future<int32_t> Read;
        bool ReadMeanwhile = false;
    } context{fSettings, {}};
    const TSettingsChangedCallback readElsewhere = [](void* aData) {
        auto& c = *static_cast<TContext*>(aData);
        c.Read = std::async(std::launch::async, [&c] { return c.Settings->ReadInteger(u"view", u"zoom", 0); });
        c.ReadMeanwhile = c.Read.wait_for(5s) == std::future_status::ready;
    };
    fSettings->RegisterNotifier(readElsewhere, &context);
    fSettings->BeginUpdate();
    fSettings->WriteInteger(u"view", u"zoom", 150);
    fSettings->EndUpdate();
    EXPECT_TRUE(context.ReadMeanwhile);
    ASSERT_TRUE(context.Read.valid());
    EXPECT_EQ(context.Read.get(), 150);
    EXPECT_TRUE(fSettings->UnregisterNotifier(readElsewhere, &context));
}

// The settings against the service's own settings store.
class SettingsService : public ServiceTest {
protected:
    void AddServiceParts() override {
        fHost.AddModule<service::TServiceSettings>();
        fHost.AddNode<service::TVQKDXSettingsNode>();
    }
};

TEST_F(SettingsService, AHundredThousandCharacterValueComesBackWhole) {
    std::u16string value(100000, u'x');
    for (size_t i = 0; i < value.size(); i += 7)
        value[i] = char16_t(u'a' + i % 26);
    value[500] = u'\u00e9';
    ConnectClient();
    auto* settings = Feature<IGlyphraneSettings>(kSettingsGuid);
    settings->LoadSettings();
    ASSERT_TRUE(foundation::testing::WaitUntil([&] { return settings->SettingsLoaded(); },
                                               std::chrono::milliseconds(20000)));
    settings->WriteString(u"layout.one", u"dockpositions", value.data(), int32_t(value.size()));
    settings->SaveChanges();

    // A second node loads what the service stored.
    ASSERT_TRUE(foundation::testing::WaitUntil(
        [&] {
            std::string stored;
            return fHost.Module<service::TServiceSettings>().Settings().ReadStringEx("layout.one",
                                                                                     "dockpositions", stored);
        },
        std::chrono::milliseconds(20000)));
    ReleaseClient();
    ResetLibraryForTests();
    ConnectClient();
    settings = Feature<IGlyphraneSettings>(kSettingsGuid);
    settings->LoadSettings();
    ASSERT_TRUE(foundation::testing::WaitUntil([&] { return settings->SettingsLoaded(); },
                                               std::chrono::milliseconds(20000)));
    std::u16string read(100000, u'\0');
    int32_t len = int32_t(read.size());
    ASSERT_TRUE(settings->ReadStringEx(u"layout.one", u"dockpositions", read.data(), len));
    EXPECT_EQ(len, 100000);
    EXPECT_TRUE(read == value);
}

} // namespace
