// The font cache against the real corvane in a process of its own: real fonts catalogued through
// the library manager arrive through the font grabber, the font cache and the preview generator
// module, load privately under their unique names, and Qt draws with them.
#include "app/client/client.h"
#include "app/client/fontgrabber.h"
#include "app/client/librarymanager.h"
#include "app/client/log.h"
#include "app/client/starter.h"
#include "app/client/tests/fakelibrary.h"
#include "app/client/viewgenerator.h"
#include "service/nodes/testing/serviceprocess.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <thread>

using namespace app;
using namespace app::testing;
using namespace std::chrono_literals;

namespace {

struct TReplies {
    std::unique_ptr<service::TVirtualResultSet> ViewSet;
    std::unique_ptr<TFontInfoSet> ViewInfo;
    int Answers = 0;
    int32_t Complete = 0;
    void ViewReady(TLettrixViewGeneratorReadyParms& aParms, bool& aAccepted) {
        aAccepted = true;
        ViewSet = aParms.TakeStaticSet();
        ViewInfo = aParms.TakeDynamicSet();
        ++Answers;
    }
    void LibraryReady(TLibraryManagerReadyParams&, bool&) { ++Answers; }
    void CollectionReady(int32_t aId) { Complete = aId; }
    bool Await() {
        const int before = Answers;
        return ServeUntil([&] { return Answers > before; }, 20000);
    }
};

QImage Draw(const QFont& aFont, const QString& aText) {
    QImage image(400, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(aFont);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignLeft | Qt::AlignVCenter, aText);
    return image;
}

class FontCacheOnTheRealService : public ::testing::Test {
protected:
    void SetUp() override {
        static QGuiApplication* gui = [] {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            static int argc = 1;
            static char name[] = "fontcache_service_tests";
            static char* argv[] = {name, nullptr};
            return new QGuiApplication(argc, argv);
        }();
        (void)gui;
        std::string error;
        ASSERT_TRUE(fService.Start(CORVANE_PROGRAM, error)) << error;
        if (!getenv("DEBUGLOG")) SetLogSink([](const std::string&, const std::string&) {});
        BecomeMainThread();
        RegisterLettrixVersionInfo();
    }
    void TearDown() override { SetLogSink(nullptr); }

    bool StartUp(TLettrixClient& aClient) {
        TLettrixStarter starter(aClient, nullptr);
        TStarterStatus last = ssOk;
        starter.OnStatus = [&](const std::string&, TStarterStatus aStatus) { last = aStatus; };
        starter.Start();
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < deadline && last != ssInvalidStep && last != ssFail &&
               last != ssOops) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min<uint32_t>(starter.Interval(), 50)));
            foundation::TMainThread::CheckSynchronize();
            starter.Timer();
        }
        return last == ssInvalidStep;
    }

    service::testing::TServiceProcess fService;
};

TEST_F(FontCacheOnTheRealService, CataloguedFontsLoadPrivatelyAndDrawInTheirOwnFace) {
    const std::vector<std::string> fonts = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                            "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
                                            "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
                                            "/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf"};
    const std::string folder = fService.Root() + "/myfonts";
    std::filesystem::create_directories(folder);
    for (const auto& font : fonts) {
        if (!std::filesystem::exists(font)) GTEST_SKIP() << "font package missing: " << font;
        std::filesystem::copy_file(font, folder + "/" + std::filesystem::path(font).filename().string());
    }
    TLettrixClient client;
    ASSERT_TRUE(StartUp(client));
    TReplies replies;
    TFontLibraryEntry entry;
    entry.Path = folder;
    entry.Flags = lfKeepInSync | lfRecursive;
    client.LibraryManager().AddEntry(TLibraryManagerReadyCallBack::Of<&TReplies::LibraryReady>(&replies), entry);
    ASSERT_TRUE(replies.Await());
    const auto viewReady = TViewGeneratorReadyCallBack::Of<&TReplies::ViewReady>(&replies);
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    do {
        client.ViewGenerator().CompileView("all", "[ident]\ndispname=All\n[fields]\n", viewReady);
        ASSERT_TRUE(replies.Await());
        if (replies.ViewSet->RowCount() == int(fonts.size())) break;
        std::this_thread::sleep_for(200ms);
    } while (std::chrono::steady_clock::now() < deadline);
    ASSERT_EQ(replies.ViewSet->RowCount(), int(fonts.size()));

    // The fonts as the font list hands them over: id, collection, full name and type.
    std::map<int32_t, int32_t> collections;
    for (const auto& row : *replies.ViewInfo) collections[row->FontId] = row->CollectionId;
    TBasicFontList list;
    service::TVirtualResultSet& set = *replies.ViewSet;
    const int idColumn = set.GetColumnIndex("font_id"), typeColumn = set.GetColumnIndex("fonttype_id"),
              nameColumn = set.GetColumnIndex("fullfontname");
    set.Rewind();
    service::TDBRow* row = nullptr;
    while (set.FetchRow(row)) {
        auto info = std::make_unique<TBasicFontInfo>();
        info->fFontId = row->GetFieldByIndex(idColumn)->GetAsInteger();
        info->fCollectionId = collections.at(info->fFontId);
        info->fFullFontName = row->GetFieldByIndex(nameColumn)->GetAsWideString();
        info->fFontType = service::TFontType(row->GetFieldByIndex(typeColumn)->GetAsInteger());
        list.push_back(std::move(info));
    }

    TLettrixFontGrabber& grabber = client.FontGrabber();
    grabber.Callback = TGrabberReadyCallBack::Of<&TReplies::CollectionReady>(&replies);
    const int32_t collectId = grabber.Collect(list, false);
    ASSERT_TRUE(ServeUntil([&] { return replies.Complete == collectId; }, 60000));

    const QFont fallback(QStringLiteral("No Such Face At All"));
    for (const auto& font : list) {
        SCOPED_TRACE(font->fFullFontName);
        TFontGrabInfo* info = grabber.FindFontGrabInfo(font->fFontId);
        ASSERT_NE(info, nullptr);
        ASSERT_TRUE(info->Available());
        ASSERT_TRUE(info->fSummary);
        EXPECT_EQ(info->fCachedInfo.Status, cqrCached);
        const std::string name = info->fCachedInfo.FullNameLoad;
        EXPECT_TRUE(std::regex_match(name, std::regex("TMP" + std::to_string(font->fCollectionId) + "R[0-9]+")))
            << name;
        QFont face(QString::fromStdString(name), 20);
        EXPECT_EQ(QFontInfo(face).family().toStdString(), name);
        // The font draws its own name in its own face, unlike the fallback face.
        const QString text = QString::fromStdString(font->fFullFontName);
        EXPECT_NE(Draw(face, text), Draw(QFont(fallback.family(), 20), text));
    }
    grabber.Flush(collectId);
    EXPECT_EQ(grabber.Count(), 0);
    grabber.Callback = TGrabberReadyCallBack();
    client.Disconnect();
    EXPECT_EQ(client.Status(), csDisconnected);
}

} // namespace
