// The font tree's previews through the desktop program's own font cache, against the real corvane
// in a process of its own: a folder of real fonts is catalogued through the library manager, the
// view generator module delivers the view, and every preview on screen is drawn in the face the
// font cache loaded for that font, not in a stand-in.
#include "app/client/client.h"
#include "app/client/log.h"
#include "app/client/testing/realservice.h"
#include "app/fontlist/fonttreemodel.h"
#include "app/fontlist/fonttreeview.h"
#include "app/fontlist/panel/fontcacheadapter.h"
#include "app/fontlist/panel/fontviewframe.h"
#include "app/fontlist/tests/qtapp.h"
#include "app/preview/testing/faceink.h"
#include "service/nodes/testing/serviceprocess.h"

#include <QFontInfo>
#include <QImage>
#include <QItemSelectionModel>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

using namespace app;

namespace {

struct TViewReply {
    std::unique_ptr<TFontDataSet> Data;
    std::unique_ptr<TFontInfoSet> Info;
    bool Done = false;
    void ViewReady(TLettrixViewGeneratorReadyParms& aParms, bool& aAccepted) {
        aAccepted = true;
        Data = aParms.TakeFontData();
        Info = aParms.TakeDynamicSet();
        Done = true;
    }
};

// DejaVu fonts catalogued by the real corvane in a process of its own; skipped without the fonts.
class FontTreeRealCache : public app::testing::TServiceProcessTest {
protected:
    void SetUp() override {
        for (const auto& font : fFonts)
            if (!std::filesystem::exists(font)) GTEST_SKIP() << "font package missing: " << font;
        app::testing::EnsureApplication();
        TServiceProcessTest::SetUp();
    }
    // Starts the client and catalogues the fonts.
    TBasicFontList Catalogue(TLettrixClient& aClient) {
        if (!app::testing::StartUp(aClient)) return {};
        return app::testing::CatalogueFonts(aClient, fService.Root() + "/myfonts", fFonts);
    }
    // Serves the main thread, the toolkit's events included, until aDone holds.
    static bool Serve(const std::function<bool()>& aDone, int aTimeoutMs) {
        return app::testing::ServeUntil(
            [&] {
                QApplication::processEvents();
                return aDone();
            },
            aTimeoutMs);
    }
    // A panel's context wired to the client's font cache as the main window wires it.
    static TFontViewContext CacheContext(TLettrixClient& aClient, TViewGeneratorSource& aViews) {
        TFontViewContext context;
        context.Views = &aViews;
        context.Settings = &aClient.Settings();
        UseClientFontCache(context, aClient.FontCache());
        return context;
    }
    std::vector<std::string> fFonts;
};

class FontTreeRealCacheFamilies : public FontTreeRealCache {
protected:
    void SetUp() override {
        fFonts = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                  "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                  "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
                  "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"};
        FontTreeRealCache::SetUp();
    }
};

class FontTreeRealCacheFaces : public FontTreeRealCache {
protected:
    void SetUp() override {
        fFonts = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                  "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf",
                  "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
                  "/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf"};
        FontTreeRealCache::SetUp();
    }
};

} // namespace

TEST_F(FontTreeRealCacheFamilies, EachVisiblePreviewIsDrawnInTheFaceTheFontCacheLoaded) {
    const std::vector<std::string>& fonts = fFonts;
    {
        TLettrixClient client;
        const TBasicFontList list = Catalogue(client);
        ASSERT_EQ(list.size(), fonts.size());

        // The view as the font list panel asks for it.
        TViewReply reply;
        client.ViewGenerator().CompileView("all", "[ident]\ndispname=All\n[fields]\n",
                                           TViewGeneratorReadyCallBack::Of<&TViewReply::ViewReady>(&reply));
        ASSERT_TRUE(app::testing::ServeUntil([&] { return reply.Done; }, 20000));
        ASSERT_TRUE(reply.Data && reply.Info);

        // The tree lets go of the font cache before the client disconnects.
        {
            TFontTreeWidget widget;
            TFontTreeCacheAdapter adapter(client.FontCache(), widget);
            widget.resize(900, 400);
            widget.Tree().SetFamilyGrouping(true);
            widget.Tree().SetViewData(std::move(reply.Data), std::move(reply.Info));
            widget.Tree().ExpandFamilies();
            widget.show();
            QApplication::processEvents();
            ASSERT_EQ(widget.Tree().FontCount(), fonts.size());

            // The preview timer's work: the fonts on screen are asked of the cache, which loads them
            // off the main thread and reports them ready.
            widget.RequestPreviews();
            ASSERT_TRUE(app::testing::ServeUntil(
                [&] {
                    QApplication::processEvents();
                    for (const auto& font : list)
                        if (client.FontCache().QueryCache(uint32_t(font->CollectionId())).Status != cqrCached)
                            return false;
                    return true;
                },
                60000));
            QImage image(widget.size(), QImage::Format_ARGB32);
            widget.render(&image);
            for (const auto& font : list) {
                SCOPED_TRACE(font->FullFontName());
                ASSERT_EQ(widget.PreviewRecords().count(font->FontId()), 1u);
                const std::string face = widget.PreviewRecords().at(font->FontId()).Face;
                EXPECT_EQ(face, client.FontCache().QueryCache(uint32_t(font->CollectionId())).FullNameLoad);
                // The toolkit resolves that name to the loaded font itself, not to a substitute.
                QFont drawn(QString::fromStdString(face));
                EXPECT_EQ(QFontInfo(drawn).family().toStdString(), face);
            }
        }
        client.Disconnect();
    }
}

// The font list panel wired to the font cache as the program wires it into its main window: every
// row on screen shows the same preview text, each drawn in its own face and in the text colour,
// not as the grey stand-in of a font the cache never loaded.
TEST_F(FontTreeRealCacheFaces, ThePanelOfTheMainWindowDrawsEachFontsPreviewInItsOwnFace) {
    const std::vector<std::string>& fonts = fFonts;
    {
        TLettrixClient client;
        ASSERT_EQ(Catalogue(client).size(), fonts.size());
        // Also with paints that may make no more than one preview font each: the rows left come
        // with the paints that follow.
        for (const qint64 budget : {qint64(150), qint64(0)}) {
            SCOPED_TRACE("budget " + std::to_string(budget) + " ms");
            TViewGeneratorSource views(client.ViewGenerator());
            TFontViewFrame frame(CacheContext(client, views));
            frame.TreeWidget().SetPreviewFontsBudget(budget);
            frame.resize(700, 400);
            frame.show();
            frame.Controller().SetCompileView("All Fonts", "[fields]\r\n", "", false);
            ASSERT_TRUE(Serve([&] { return frame.FontCount() == fonts.size(); }, 20000));
            TVirtualFontTreeView& tree = frame.Treeview();
            tree.SetFamilyGrouping(false);
            // No row in the selection colours.
            frame.TreeWidget().selectionModel()->clearSelection();
            frame.PreviewTextChanged(-1, "Hamburgefonstiv");
            ASSERT_TRUE(tree.PreviewVisible);
            // The preview timer asks the cache for the rows on screen; the cache loads them on its
            // workers and reports back on the main thread.
            ASSERT_TRUE(Serve([&] { return frame.VisiblePreviewsSettled(); }, 60000));

            TFontTreeWidget& widget = frame.TreeWidget();
            const QImage shot = widget.viewport()->grab().toImage();
            const int disabledGray = qGray(widget.palette().color(QPalette::Disabled, QPalette::Text).rgb());
            // Each row's preview as a mask of the pixels that differ from the cell's background.
            std::map<std::string, std::vector<bool>> inkOf;
            tree.WalkDisplayOrder([&](int32_t aNode) {
                const TTreeNode& node = tree.Node(aNode);
                if (node.Kind != TNodeKind::nkFont) return;
                const std::string name = ColumnText(*node.Data, fdFullName);
                SCOPED_TRACE(name);
                EXPECT_EQ(int(client.FontCache().QueryCache(uint32_t(node.Info->CollectionId)).Status), int(cqrCached));
                const QRect cell = widget.visualRect(widget.Model().IndexOf(aNode, ctPreview));
                ASSERT_TRUE(shot.rect().contains(cell)) << "the row is on screen";
                // The grid lines run along the cell's right and bottom edges: leave them out.
                const QImage preview = shot.copy(cell.adjusted(0, 0, -1, -1));
                const QRgb background = preview.pixel(0, 0);
                std::vector<bool> ink;
                int darkest = 255;
                for (int y = 0; y < preview.height(); ++y)
                    for (int x = 0; x < preview.width(); ++x) {
                        ink.push_back(preview.pixel(x, y) != background);
                        darkest = std::min(darkest, qGray(preview.pixel(x, y)));
                    }
                EXPECT_LT(darkest, disabledGray / 2) << "drawn in the text colour, not the disabled grey";
                inkOf[name] = std::move(ink);
            });
            ASSERT_EQ(inkOf.size(), fonts.size());
            for (auto a = inkOf.begin(); a != inkOf.end(); ++a)
                for (auto b = std::next(a); b != inkOf.end(); ++b)
                    EXPECT_NE(a->second, b->second) << a->first << " and " << b->first << " look the same";
        }
        client.Disconnect();
    }
}

namespace {

class FontTreeRealCacheCollectionsAndInstances : public FontTreeRealCache {
protected:
    void SetUp() override {
        fFonts = {kCollection, kVariable};
        FontTreeRealCache::SetUp();
    }
    static constexpr const char* kCollection = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
    static constexpr const char* kVariable = "/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf";
};

} // namespace

// Every member of a collection and every named instance of a variable font shows its preview in its
// own face: the ink of each row is compared with FreeType's rendering of that face from the file,
// and must be closer to it than to any other member or instance, or to a fallback face.
TEST_F(FontTreeRealCacheCollectionsAndInstances, EachRowsPreviewIsDrawnInItsOwnMemberOrInstance) {
    TLettrixClient client;
    const TBasicFontList list = Catalogue(client);
    // Ten members and nine instances.
    ASSERT_EQ(list.size(), 19u);
    {
        TViewGeneratorSource views(client.ViewGenerator());
        TFontViewFrame frame(CacheContext(client, views));
        frame.resize(900, 1400);
        frame.show();
        frame.Controller().SetCompileView("All Fonts", "[fields]\r\n", "", false);
        ASSERT_TRUE(Serve([&] { return frame.FontCount() == list.size(); }, 20000));
        TVirtualFontTreeView& tree = frame.Treeview();
        tree.SetFamilyGrouping(false);
        tree.SetPreviewSize(20);
        // No row in the selection colours or the current row's frame.
        frame.TreeWidget().selectionModel()->clearSelection();
        frame.TreeWidget().selectionModel()->clearCurrentIndex();
        const app::testing::TFaceRef fallback{"DejaVu Sans",
                                              "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, -1};
        for (const std::u32string& text : {std::u32string(U"a次化骨直"), std::u32string(U"HamRiv")}) {
            frame.PreviewTextChanged(-1, QString::fromStdU32String(text).toStdString());
            ASSERT_TRUE(Serve([&] { return frame.VisiblePreviewsSettled(); }, 120000));
            TFontTreeWidget& widget = frame.TreeWidget();
            const QImage shot = widget.viewport()->grab().toImage();
            if (const char* dump = getenv("LETTRIX_TEST_SHOTS"))
                shot.save(QString(dump) + "/rows" + QString::number(text.size()) + ".png");
            const int pixels = int(std::lround(tree.PreviewSize() * tree.PixelsPerInch / 72.0));
            std::vector<std::pair<std::string, app::testing::TFaceRef>> rows;
            tree.WalkDisplayOrder([&](int32_t aNode) {
                const TTreeNode& node = tree.Node(aNode);
                if (node.Kind != TNodeKind::nkFont) return;
                const std::string name = ColumnText(*node.Data, fdFullName);
                const bool collection = name.find("CJK") != std::string::npos;
                if (collection != (text.size() == 5)) return;
                const QRect cell = widget.visualRect(widget.Model().IndexOf(aNode, ctPreview));
                ASSERT_TRUE(shot.rect().contains(cell)) << name << " is on screen";
                // The grid lines run along the cell's right and bottom edges: leave them out.
                const QImage preview = shot.copy(cell.adjusted(0, 0, -1, -1));
                const app::testing::TInk ink =
                    app::testing::InkOf(preview, preview.pixel(preview.width() - 1, 0));
                const app::testing::TFaceRef wanted =
                    app::testing::ExpectedDebianFace(name, kCollection, kVariable);
                ASSERT_TRUE(wanted.Instance >= 0 || collection) << name;
                std::vector<app::testing::TFaceRef> others{fallback};
                for (uint32_t f = 0; f < 10 && collection; ++f)
                    if (f != wanted.Face)
                        others.push_back({"member " + std::to_string(f), kCollection, f, -1});
                for (int32_t i = 0; i < 9 && !collection; ++i)
                    if (i != wanted.Instance)
                        others.push_back({"instance " + std::to_string(i), kVariable, 0, i});
                EXPECT_EQ(app::testing::CheckDrawnFace(ink, wanted, others, text, pixels), "") << name;
                rows.emplace_back(name, wanted);
            });
            EXPECT_EQ(rows.size(), text.size() == 5 ? 10u : 9u);
        }
    }
    client.Disconnect();
}
