// Print output in the faces the font cache loaded: each member of a collection and each named
// instance of a variable font, recorded as the preview records a page and played back, is drawn in
// its own face, compared with FreeType's rendering of that face from the file.
#include "app/client/client.h"
#include "app/client/fontgrabber.h"
#include "app/ui/tests/widgettestapp.h"
// After the widget application: the fixture's own program object is never made here.
#include "app/client/testing/realservice.h"
#include "app/preview/testing/faceink.h"
#include "app/print/printfonts.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPicture>

#include <filesystem>

using namespace app;
using namespace app::testing;

namespace {

const char* kCollection = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
const char* kVariable = "/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf";

class PrintFaces : public TServiceProcessTest {
protected:
    void SetUp() override {
        WidgetTestApp();
        for (const char* font : {kCollection, kVariable})
            if (!std::filesystem::exists(font)) GTEST_FAIL() << "font package missing: " << font;
        TServiceProcessTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(StartUp(fClient));
        fList = CatalogueFonts(fClient, fService.Root() + "/myfonts", {kCollection, kVariable});
    }
    void TearDown() override {
        if (fClient.Status() != csDisconnected) fClient.Disconnect();
        TServiceProcessTest::TearDown();
    }
    TLettrixClient fClient;
    TBasicFontList fList;
};

} // namespace

TEST_F(PrintFaces, EachMemberAndInstanceIsPrintedInItsOwnFace) {
    ASSERT_EQ(fList.size(), 19u) << "ten members and nine instances";
    TLettrixFontGrabber& grabber = fClient.FontGrabber();
    grabber.Collect(fList, false);
    ASSERT_TRUE(ServeUntil(
        [&] {
            for (const auto& font : fList) {
                const TFontGrabInfo* info = grabber.FindFontGrabInfo(font->FontId());
                if (!info || !info->Available()) return false;
            }
            return true;
        },
        120000));
    const TFaceRef fallback{"DejaVu Sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, -1};
    const int pixels = 48;
    for (const auto& font : fList) {
        const std::string name = font->FullFontName();
        SCOPED_TRACE(name);
        const TFontGrabInfo& info = *grabber.FindFontGrabInfo(font->FontId());
        EXPECT_EQ(int(info.fCachedInfo.Status), int(cqrCached));
        const TFaceRef wanted = ExpectedDebianFace(name, kCollection, kVariable);
        const bool collection = wanted.Path == kCollection;
        const std::u32string text = collection ? U"a次化骨直" : U"HamRiv";
        const TPrintFontHandle handle = PrintFontOf(info, *font, pixels);
        // Recorded as a preview page is, then played back.
        QPicture picture;
        QPainter recorder(&picture);
        recorder.setPen(Qt::black);
        recorder.setFont(handle.Font);
        recorder.drawText(QPoint(pixels / 2, pixels * 2), QString::fromStdU32String(text));
        recorder.end();
        QImage page(pixels * 10, pixels * 3, QImage::Format_ARGB32);
        page.fill(Qt::white);
        QPainter player(&page);
        player.drawPicture(0, 0, picture);
        player.end();
        std::vector<TFaceRef> others{fallback};
        for (uint32_t f = 0; f < 10 && collection; ++f)
            if (f != wanted.Face) others.push_back({"member " + std::to_string(f), kCollection, f, -1});
        for (int32_t i = 0; i < 9 && !collection; ++i)
            if (i != wanted.Instance) others.push_back({"instance " + std::to_string(i), kVariable, 0, i});
        EXPECT_EQ(CheckDrawnFace(InkOf(page, qRgb(255, 255, 255)), wanted, others, text, pixels), "");
    }
    grabber.Flush(0);
}
