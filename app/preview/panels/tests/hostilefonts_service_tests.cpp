// The preview panels walked through hostile fonts: a committed script writes them (colour fonts
// among them, whole and damaged, beside the desktop's colour bitmap emoji font), the real corvane
// in a process of its own catalogues them, and the main window with its Sample, Characters, Zoom and
// Information panels open shows one after another, as the font list's selection would, and each
// one's preview line is drawn as the font list draws it. Built with the sanitize preset any overflow
// or bad access ends the walk with a report.
#include "app/client/client.h"
#include "app/client/selectedfont.h"
#include "app/ui/main.h"
#include "app/ui/resources.h"
#include "app/ui/shared.h"
#include "app/ui/tests/widgettestapp.h"
// After the widget application: the fixture's own program object is never made here.
#include "app/client/testing/realservice.h"
#include "app/fontlist/fontlibrary.h"
#include "app/preview/panels/charactergrid.h"
#include "app/preview/panels/fontinfo.h"
#include "app/preview/panels/previewpanels.h"
#include "app/preview/panels/sampleframe.h"
#include "app/preview/panels/zoom.h"
#include "foundation/hexutils.h"
#include "service/db/config.h"
#include "service/db/loader.h"
#include "service/db/sqlite3.h"

#include <QComboBox>
#include <QDockWidget>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <set>
#include <sstream>

using namespace app;
using namespace app::testing;

namespace {

// How many colours a widget paints: more than one means it drew something of its own.
size_t Colours(QWidget* aWidget) {
    // Samples every second pixel in both directions, so the count is a lower bound: a colour found
    // just on odd rows or columns is missed.
    const QImage shot = aWidget->grab().toImage();
    std::set<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2)
            colours.insert(shot.pixel(x, y));
    return colours.size();
}

// The script's fonts, one file name a line; empty when it failed.
std::vector<std::string> MakeHostileFonts(const std::string& aFolder) {
    // The single quotes keep a path with spaces together as one argument in the shell that popen
    // starts.
    const std::string command = std::string("/usr/bin/python3 '") + CORVANE_SOURCE_DIR +
                                "/app/preview/panels/tests/make_hostile_fonts.py' '" + aFolder + "'";
    std::vector<std::string> files;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return files;
    std::array<char, 512> line{};
    // fgets leaves the line end in the buffer, so it is stripped before the name is joined to the
    // folder; blank lines add no file.
    while (fgets(line.data(), int(line.size()), pipe)) {
        std::string name = line.data();
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
            name.pop_back();
        if (!name.empty()) files.push_back(aFolder + "/" + name);
    }
    // Names may have been printed before the script failed, so a non-zero exit status discards
    // them and the caller sees an empty list.
    return pclose(pipe) == 0 ? files : std::vector<std::string>{};
}

// One value of the service's catalogue as it stands.
std::string CatalogueScalar(const std::string& aSQL) {
    // Each failure on the way, from loading SQLite to fetching the row, ends in the same "?"
    // instead of a value.
    if (!service::EnsureSQLiteLoaded()) return "?";
    service::TSQLite3Connection db("hostile-test");
    if (!db.Connect(service::config::MainDatabasePath())) return "?";
    // The service works on this database from its own process, so a query may meet a lock and
    // should wait rather than fail at once.
    db.SetBusyTimeOut(5000);
    std::unique_ptr<service::TDBResultSet> rows = db.NewResultSet();
    std::string value = "?";
    service::TDBRow* row;
    if (db.Query(std::string_view(aSQL), rows.get()) && rows->FetchRow(row))
        value = row->GetFieldByIndex(0)->GetAsWideString();
    // The result set goes before its connection is closed. The value is already held in a string
    // of its own.
    rows.reset();
    db.Disconnect();
    return value;
}

// Keeps the latest ready event of the selected font handler. Count tells a new event from an old
// one, and CollectionId tells which font it was for; the summary pointer is not kept.
struct TReadyWatch {
    int Count = 0;
    int32_t CollectionId = 0;
    TFontUsageStatus Status = fsNoFontSelected;
    std::string LoadName;
    void Ready(service::TFontSummary*, int32_t aCollectionId, TFontUsageStatus aStatus,
               const std::string& aLoadName) {
        ++Count;
        CollectionId = aCollectionId;
        Status = aStatus;
        LoadName = aLoadName;
    }
};

// Gives the test a running service, a connected client and a catalogue made from the hostile
// files. SetUp builds these in that order, and TearDown disconnects the client before the base
// class does its own cleaning up.
class HostileFontsThroughThePanels : public TServiceProcessTest {
protected:
    void SetUp() override {
        WidgetTestApp();
        TServiceProcessTest::SetUp();
        // A fatal assertion in the base SetUp leaves that function alone, so without this check
        // the steps below would run with no service.
        if (HasFatalFailure()) return;
        fFiles = MakeHostileFonts(fService.Root() + "/hostile-source");
        // Also catches a failed script, whose list is empty.
        ASSERT_GE(fFiles.size(), 9u) << "make_hostile_fonts.py failed (python3-fonttools is needed)";
        const std::string emoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
        ASSERT_TRUE(std::filesystem::exists(emoji)) << emoji << " is missing (fonts-noto-color-emoji)";
        // The path is added first because the copy takes its destination from fFiles.back(). The
        // emoji font thus counts as one more file in the sums the test makes.
        fFiles.push_back(fService.Root() + "/hostile-source/NotoColorEmoji.ttf");
        std::filesystem::copy_file(emoji, fFiles.back());
        ASSERT_TRUE(StartUp(fClient));
        fList = CatalogueFonts(fClient, fService.Root() + "/hostile", fFiles, 180000, 15000);
    }
    void TearDown() override {
        // TearDown also runs after a SetUp that stopped early, when the client may not have
        // connected.
        if (fClient.Status() != csDisconnected) fClient.Disconnect();
        TServiceProcessTest::TearDown();
    }
    // Handles Qt's events before each look at aDone, so timers, painting and queued calls go on
    // while the test waits for the service.
    bool Serve(const std::function<bool()>& aDone, int aTimeoutMs = 60000) {
        return ServeUntil(
            [&] {
                QApplication::processEvents();
                return aDone();
            },
            aTimeoutMs);
    }

    std::vector<std::string> fFiles;
    TLettrixClient fClient;
    TBasicFontList fList;
};

TEST_F(HostileFontsThroughThePanels, EveryPanelShowsEachFontInTurnWithoutOverflow) {
    // Every file is a font to the service or one of its invalid resources.
    const int catalogued = int(fList.size());
    // std::stoi throws on the "?" of a failed query, so an unreadable catalogue ends the test here
    // instead of passing as zero errors.
    const int invalid = std::stoi(CatalogueScalar("SELECT COUNT(*) FROM resources_error"));
    // No file may vanish: with ten files, eight fonts need two error rows. A crash or a skipped
    // file would leave the sum short.
    EXPECT_EQ(catalogued + invalid, int(fFiles.size()));
    ASSERT_GE(catalogued, 8) << "too few hostile fonts reached the catalogue to walk: "
                             << CatalogueScalar("SELECT COUNT(*) FROM fonts") << " fonts; "
                             << CatalogueScalar(
                                    "SELECT group_concat(file_name || ': ' || error_reason, ' | ') "
                                    "FROM resources_error");

    TResourceModule resources;
    TLettrixSharedSettings sharedSettings(fClient.Settings());
    TSharedModule shared(sharedSettings);
    TMainFormContext context;
    // The context holds plain pointers into fClient. As a fixture member the client outlives the
    // window, which is local to the block below.
    context.Settings = &fClient.Settings();
    context.Statistics = &fClient.Statistics();
    context.ViewGenerator = &fClient.ViewGenerator();
    context.SelectedFont = &fClient.SelectedFontHandler();
    context.CycleManager = &fClient.CycleManager();
    TLettrixSelectedFontHandler& handler = fClient.SelectedFontHandler();
    QTimer selectedFontTimer;
    selectedFontTimer.setSingleShot(true);
    QObject::connect(&selectedFontTimer, &QTimer::timeout, [&handler] { handler.Timer(); });
    // The handler has no timer of its own: it asks for one through this callback, and the timeout
    // calls handler.Timer(). Starting a running QTimer restarts it, so a later request replaces
    // the pending one.
    handler.OnTimerChanged = [&selectedFontTimer](bool aEnabled, uint32_t aInterval) {
        if (aEnabled)
            selectedFontTimer.start(int(aInterval));
        else
            selectedFontTimer.stop();
    };
    TReadyWatch watch;
    handler.RegisterSelectedFontReadyEvent(TOnSelectedFontReady::Of<&TReadyWatch::Ready>(&watch));
    {
        // The inner block destroys the panels, then the window, while the client, shared module
        // and timer still exist.
        TMainFormLettrix window(shared, context);
        shared.OnGetMainWindow = [&window]() -> QWidget* { return &window; };
        window.resize(1280, 800);
        TPreviewPanels previews(window, fClient);
        window.show();
        ASSERT_TRUE(Serve([&] { return window.FirstShowDone(); }, 10000));
        for (const char* name : {"dpSample", "dpCharacters", "dpZoom", "dpInformation"}) {
            QDockWidget* dock = window.Panel(name);
            ASSERT_NE(dock, nullptr) << name;
            dock->show();
            // Raising brings a dock to the front if it shares a tab group with others.
            dock->raise();
        }
        ASSERT_NE(previews.Characters, nullptr);
        TCharacterListView* grid = previews.Characters->CharacterListView();

        std::ostringstream table;
        int walked = 0;
        for (const auto& font : fList) {
            // Taken before the selection changes, so an event that arrives quickly still counts as
            // new. The wait also compares the collection id, because a late event for the previous
            // font raises Count too.
            const int before = watch.Count;
            handler.SetSelectedCount(1, 1, true);
            handler.SetFontId(font->FontId());
            ASSERT_TRUE(Serve([&] {
                return watch.Count > before && watch.CollectionId == font->CollectionId();
            })) << font->FullFontName()
                << " (walked " << walked << ", ready " << watch.Count << " for " << watch.CollectionId
                << " not " << font->CollectionId() << ")";
            // The condition is false on purpose, so this waits out its full timeout and the result
            // means nothing.
            Serve([] { return false; }, 300); // the panels' own queued work
            ++walked;

            // The characters panel, as the user moves through it.
            int64_t cells = 0;
            for (const TCharacterGroup& group : grid->Model().Groups())
                cells += group.Count;
            // Unicode has 0x110000 code points, 0 to 0x10FFFF, so a larger sum means that a
            // damaged character map was counted unchecked or overlapping ranges were counted
            // twice.
            EXPECT_LE(cells, 0x110000) << font->FullFontName();
            grid->setFocus();
            QTest::keyClick(grid, Qt::Key_End);
            // A negative value stands for no selected character and passes the check below; the
            // table prints it as "none".
            const int64_t last = grid->Model().SelectedCharacterCodePoint();
            EXPECT_LE(last, 0x10FFFF) << font->FullFontName();
            // Half of the int range leaves room to add a page or a step to a position without
            // overflow.
            EXPECT_LE(grid->verticalScrollBar()->maximum(), std::numeric_limits<int>::max() / 2);
            QTest::keyClick(grid, Qt::Key_PageUp);
            QTest::keyClick(grid, Qt::Key_Home);
            const size_t charactersPainted = Colours(grid->viewport());
            const size_t samplePainted = Colours(previews.Sample);
            const size_t zoomPainted = Colours(previews.Zoom);
            // The font list's preview line, from the face the font cache loaded, into a bitmap as
            // the list's preview cache holds it.
            std::set<QRgb> listColours;
            // With another status, or no name to load, nothing is drawn and the count stays 0. A
            // font named "Colour ..." then fails the check for four colours, so such a font must
            // also have become available.
            if (watch.Status == fsAvailable && !watch.LoadName.empty()) {
                QImage line(600, 40, QImage::Format_ARGB32_Premultiplied);
                line.fill(Qt::white);
                {
                    QPainter painter(&line);
                    painter.setPen(Qt::black);
                    // The text ends in two characters beyond 0xFFFF, which take surrogate pairs in
                    // a QString, so the drawing also has to handle pairs.
                    CreateFontByPointSize(watch.LoadName, 16, 400, false, 0, 96)
                        ->DrawLine(painter, line.rect(),
                                   QString::fromUtf8("AaBbQq 09 \xF0\x9F\x98\x80\xF0\x9F\x8D\x8E"));
                }
                for (int y = 0; y < line.height(); ++y)
                    for (int x = 0; x < line.width(); ++x)
                        listColours.insert(line.pixel(x, y));
            }
            // Unlike Colours, this count looks at every pixel of the line, so thin strokes are not
            // missed.
            const size_t listPainted = listColours.size();
            // The whole colour fonts show their red, green and blue glyphs beside the white.
            if (font->FullFontName().rfind("Colour ", 0) == 0) {
                EXPECT_GE(listPainted, 4u) << font->FullFontName();
            }
            QAbstractItemModel* info = previews.Information->Tree()->model();
            int infoRows = 0;
            // The information tree has sections at the top level and their rows beneath, so the
            // rows are summed over the sections.
            for (int s = 0; s < info->rowCount(); ++s)
                infoRows += info->rowCount(info->index(s, 0));
            const std::string firstGroup =
                grid->Model().Groups().empty() ? std::string() : grid->Model().Groups()[0].Caption;
            static const char* const kStatus[] = {"no font", "unknown", "available", "failed", "too complex"};
            // The status is capped at 4, the last index of the five names, so a higher value
            // cannot read past the array.
            table << font->FullFontName() << ": " << kStatus[std::min<int>(watch.Status, 4)]
                  << ", characters " << grid->Model().Groups().size() << " groups / " << cells
                  << " cells (first \"" << firstGroup << "\", last "
                  << (last < 0 ? std::string("none") : foundation::FormatHexOrDecimal(last, true))
                  << "), colours characters " << charactersPainted << " sample " << samplePainted << " zoom "
                  << zoomPainted << " list " << listPainted << ", information rows " << infoRows << "\n";
        }
        // Printed on success as well, so the log records what each font did even where no
        // expectation covers it.
        std::printf("Walked %d hostile fonts (%d files, %d invalid resources: %s):\n%s", walked,
                    int(fFiles.size()), invalid,
                    CatalogueScalar("SELECT coalesce(group_concat(file_name || ': ' || error_reason, ' | '), "
                                    "'none') FROM resources_error")
                        .c_str(),
                    table.str().c_str());
        EXPECT_EQ(walked, catalogued);
        // Stops the panels while the window and the connected client they were built on still
        // exist.
        previews.Stop();
    }
    // The handler belongs to the fixture's client and outlives this function, while watch and the
    // timer do not. Both callbacks must go before the return, or the disconnect in TearDown could
    // call into dead locals. The event is given up with the same method and object it was
    // registered with.
    handler.UnRegisterSelectedFontReadyEvent(TOnSelectedFontReady::Of<&TReadyWatch::Ready>(&watch));
    handler.OnTimerChanged = nullptr;
}

} // namespace
