// Test and benchmark support for the desktop program's client layer: an off-screen Qt program
// object, the start-up machine run as the event loop would run it, and a folder of fonts
// catalogued through the library manager module and listed as the font list hands fonts over.
#pragma once

#include "app/client/client.h"
#include "app/client/librarymanager.h"
#include "app/client/log.h"
#include "app/client/starter.h"
#include "app/client/tests/fakelibrary.h"
#include "app/client/tests/startup.h"
#include "app/client/viewgenerator.h"
#include "app/fontlist/basicfontinfo.h"
#include "foundation/mainthread.h"
#include "service/nodes/testing/serviceprocess.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <thread>

namespace app::testing {

// Qt's font database and painting need a program object; one per process, on the off-screen
// platform.
inline void EnsureGuiApplication() {
    static QGuiApplication* app = [] {
        // A test program with widgets has made its QApplication already.
        if (auto* existing = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return existing;
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "lettrix_tests";
        static char* argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
}

// Runs the start-up machine until the point where the main window would open.
inline bool StartUp(TLettrixClient& aClient) { return StartUpAgainstTheService(aClient); }

// Copies aFonts into aFolder, adds it to the library and waits until the catalogue holds them
// all, or its count has stood still for aSettleMs (files that hold the same font make one
// entry); then lists them with id, collection, full name and type.
inline TBasicFontList CatalogueFonts(TLettrixClient& aClient, const std::string& aFolder,
                                     const std::vector<std::string>& aFonts, int aTimeoutMs = 180000,
                                     int aSettleMs = 180000) {
    struct TReplies {
        std::unique_ptr<service::TVirtualResultSet> ViewSet;
        std::unique_ptr<TFontInfoSet> ViewInfo;
        int Answers = 0;
        void ViewReady(TLettrixViewGeneratorReadyParms& aParms, bool& aAccepted) {
            aAccepted = true;
            ViewSet = aParms.TakeStaticSet();
            ViewInfo = aParms.TakeDynamicSet();
            ++Answers;
        }
        void LibraryReady(TLibraryManagerReadyParams&, bool&) { ++Answers; }
        bool Await() {
            const int before = Answers;
            return ServeUntil([&] { return Answers > before; }, 20000);
        }
    } replies;
    TBasicFontList list;
    std::filesystem::create_directories(aFolder);
    for (const auto& font : aFonts)
        std::filesystem::copy_file(font, aFolder + "/" + std::filesystem::path(font).filename().string(),
                                   std::filesystem::copy_options::overwrite_existing);
    TFontLibraryEntry entry;
    entry.Path = aFolder;
    entry.Flags = lfKeepInSync | lfRecursive;
    aClient.LibraryManager().AddEntry(TLibraryManagerReadyCallBack::Of<&TReplies::LibraryReady>(&replies),
                                      entry);
    if (!replies.Await()) return list;
    const auto viewReady = TViewGeneratorReadyCallBack::Of<&TReplies::ViewReady>(&replies);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(aTimeoutMs);
    int lastCount = -1;
    auto lastChange = std::chrono::steady_clock::now();
    do {
        aClient.ViewGenerator().CompileView("all", "[ident]\ndispname=All\n[fields]\n", viewReady);
        if (!replies.Await()) return list;
        const int count = replies.ViewSet->RowCount();
        // Every file in: a collection or a variable font is catalogued with all its faces at
        // once, so its collection shows up whole, while another file may still be on its way.
        std::set<int32_t> files;
        for (size_t r = 0; r < replies.ViewInfo->size(); ++r)
            files.insert(replies.ViewInfo->CollectionId(r));
        if (files.size() >= aFonts.size()) break;
        if (count != lastCount) {
            lastCount = count;
            lastChange = std::chrono::steady_clock::now();
        } else if (count > 0 &&
                   std::chrono::steady_clock::now() - lastChange > std::chrono::milliseconds(aSettleMs)) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } while (std::chrono::steady_clock::now() < deadline);
    std::map<int32_t, int32_t> collections;
    for (size_t r = 0; r < replies.ViewInfo->size(); ++r)
        collections[replies.ViewInfo->FontId(r)] = replies.ViewInfo->CollectionId(r);
    service::TVirtualResultSet& set = *replies.ViewSet;
    const int idColumn = set.GetColumnIndex("font_id"), typeColumn = set.GetColumnIndex("fonttype_id"),
              nameColumn = set.GetColumnIndex("fullfontname");
    set.Rewind();
    service::TDBRow* row = nullptr;
    while (set.FetchRow(row)) {
        const int32_t fontId = row->GetFieldByIndex(idColumn)->GetAsInteger();
        list.push_back(std::make_unique<TBasicFontInfo>(
            fontId, collections[fontId], row->GetFieldByIndex(nameColumn)->GetAsWideString(), std::string(),
            TFontType(row->GetFieldByIndex(typeColumn)->GetAsInteger()), false, 400, false));
    }
    return list;
}

#ifdef CORVANE_PROGRAM
// A test with a service of its own in another process on a fresh root, quiet unless DEBUGLOG is set,
// run from the main thread as the program runs its client layer.
class TServiceProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(fService.Start(CORVANE_PROGRAM, error)) << error;
        if (!getenv("DEBUGLOG")) SetLogSink([](const std::string&, const std::string&) {});
        BecomeMainThread();
        RegisterLettrixVersionInfo();
    }
    void TearDown() override { SetLogSink(nullptr); }

    service::testing::TServiceProcess fService;
};

// The fonts named, catalogued through a started client into a folder of the service's root;
// skipped when a font package is missing.
class TCataloguedFontsTest : public TServiceProcessTest {
protected:
    explicit TCataloguedFontsTest(std::vector<std::string> aFonts) : fFonts(std::move(aFonts)) {}
    void SetUp() override {
        for (const auto& font : fFonts)
            if (!std::filesystem::exists(font)) GTEST_SKIP() << "font package missing: " << font;
        TServiceProcessTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(StartUp(fClient));
        fList = CatalogueFonts(fClient, fService.Root() + "/myfonts", fFonts);
        ASSERT_EQ(fList.size(), fFonts.size());
    }
    void TearDown() override {
        if (fClient.Status() != csDisconnected) fClient.Disconnect();
        TServiceProcessTest::TearDown();
    }

    std::vector<std::string> fFonts;
    TLettrixClient fClient;
    TBasicFontList fList;
};

// A client started against the service as at the program's start, disconnected at the end.
class TClientServiceTest : public TServiceProcessTest {
protected:
    void SetUp() override {
        TServiceProcessTest::SetUp();
        if (HasFatalFailure()) return;
        fClient = std::make_unique<TLettrixClient>();
        ASSERT_TRUE(StartUpAgainstTheService(*fClient));
    }
    void TearDown() override {
        if (fClient) fClient->Disconnect();
        fClient.reset();
        TServiceProcessTest::TearDown();
    }
    TLettrixSettings& Settings() { return fClient->Settings(); }

    std::unique_ptr<TLettrixClient> fClient;
};
#endif

} // namespace app::testing
