// The font cache against the real corvane in a process of its own: real fonts catalogued through
// the library manager arrive through the font grabber, the font cache and the preview generator
// module, load privately under their unique names, and Qt draws with them.
#include "app/client/client.h"
#include "app/client/fontgrabber.h"
#include "app/client/log.h"
#include "app/client/testing/realservice.h"
#include "app/client/tests/fakelibrary.h"
#include "service/nodes/testing/serviceprocess.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QRawFont>

#include <chrono>
#include <filesystem>
#include <regex>

using namespace app;
using namespace app::testing;
using namespace std::chrono_literals;

namespace {

struct TReplies {
    int32_t Complete = 0;
    void CollectionReady(int32_t aId) { Complete = aId; }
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

class FontCacheOnTheRealService : public app::testing::TServiceProcessTest {
protected:
    void SetUp() override {
        EnsureGuiApplication();
        TServiceProcessTest::SetUp();
    }

    TBasicFontList Catalogue(TLettrixClient& aClient, const std::vector<std::string>& aFonts) {
        return CatalogueFonts(aClient, fService.Root() + "/myfonts", aFonts);
    }
    int CollectAndDraw(TLettrixClient& aClient, const TBasicFontList& aList);

};

// Collects the fonts through the grabber and checks that each is loaded under its own name and
// draws its own name (the characters of it that the font has) in its own face. Returns how many
// fonts were compared with a fallback face.
int FontCacheOnTheRealService::CollectAndDraw(TLettrixClient& aClient, const TBasicFontList& aList) {
    TReplies replies;
    TLettrixFontGrabber& grabber = aClient.FontGrabber();
    grabber.Callback = TGrabberReadyCallBack::Of<&TReplies::CollectionReady>(&replies);
    const int32_t collectId = grabber.Collect(aList, false);
    EXPECT_TRUE(ServeUntil([&] { return replies.Complete == collectId; }, 120000));
    grabber.Callback = TGrabberReadyCallBack();
    int compared = 0;
    for (const auto& font : aList) {
        SCOPED_TRACE(font->FullFontName());
        TFontGrabInfo* info = grabber.FindFontGrabInfo(font->FontId());
        if (!info) {
            ADD_FAILURE() << "no entry";
            continue;
        }
        EXPECT_TRUE(info->Available());
        EXPECT_TRUE(info->fSummary);
        EXPECT_EQ(info->fCachedInfo.Status, cqrCached);
        const std::string name = info->fCachedInfo.FullNameLoad;
        if (name.rfind("TMP", 0) == 0)
            EXPECT_TRUE(
                std::regex_match(name, std::regex("TMP" + std::to_string(font->CollectionId()) + "R[0-9]+")))
                << name;
        else
            EXPECT_EQ(name, font->FullFontName())
                << "only fonts whose names are tied to their axes keep them";
        QFont face(QString::fromStdString(name), 20);
        EXPECT_EQ(QFontInfo(face).family().toStdString(), name);
        // Both faces draw only their own glyphs, so a font installed in the system never stands in.
        face.setStyleStrategy(QFont::NoFontMerging);
        QFont fallback(font->FullFontName().rfind("DejaVu Sans Mono", 0) == 0
                           ? QStringLiteral("DejaVu Serif")
                           : QStringLiteral("DejaVu Sans Mono"),
                       20);
        fallback.setStyleStrategy(QFont::NoFontMerging);
        // Its own name, or for a font without those letters the first characters it has.
        QString text;
        const QRawFont raw = QRawFont::fromFont(face);
        for (QChar c : QString::fromStdString(font->FullFontName()))
            if (c != u' ' && raw.supportsCharacter(c)) text += c;
        for (char32_t c = 0x21, found = 0; found < 3 && text.size() < 3 && c < 0x30000; ++c)
            if ((c < 0xD800 || c > 0xDFFF) && QChar::isPrint(c) && !QChar::isSpace(c) &&
                raw.supportsCharacter(uint(c))) {
                text += QString::fromUcs4(&c, 1);
                ++found;
            }
        if (text.isEmpty()) continue;
        EXPECT_NE(Draw(face, text), Draw(fallback, text));
        ++compared;
    }
    grabber.Flush(collectId);
    EXPECT_EQ(grabber.Count(), 0);
    return compared;
}

TEST_F(FontCacheOnTheRealService, CataloguedFontsLoadPrivatelyAndDrawInTheirOwnFace) {
    const std::vector<std::string> fonts = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                            "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
                                            "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
                                            "/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf"};
    for (const auto& font : fonts)
        if (!std::filesystem::exists(font)) GTEST_SKIP() << "font package missing: " << font;
    TLettrixClient client;
    ASSERT_TRUE(StartUp(client));
    TBasicFontList list = Catalogue(client, fonts);
    ASSERT_EQ(list.size(), fonts.size());
    EXPECT_EQ(CollectAndDraw(client, list), int(fonts.size()));
    client.Disconnect();
    EXPECT_EQ(client.Status(), csDisconnected);
}

TEST_F(FontCacheOnTheRealService, TwoHundredCataloguedFontsLoadWithinTheCachesLimit) {
    std::vector<std::string> fonts;
    if (std::filesystem::exists("/usr/share/fonts/truetype/noto"))
        for (const auto& entry : std::filesystem::directory_iterator("/usr/share/fonts/truetype/noto"))
            if (entry.path().extension() == ".ttf") fonts.push_back(entry.path().string());
    if (fonts.size() < 200) GTEST_SKIP() << "fonts-noto-core is not installed";
    std::sort(fonts.begin(), fonts.end());
    fonts.resize(200);
    TLettrixClient client;
    ASSERT_TRUE(StartUp(client));
    TBasicFontList list = Catalogue(client, fonts);
    ASSERT_EQ(list.size(), fonts.size());
    const int compared = CollectAndDraw(client, list);
    EXPECT_EQ(compared, 200);
    TFontCachePool& pool = client.FontCache().Pool();
    EXPECT_LE(pool.Count(), pool.MaxSize());
    EXPECT_GT(pool.TotalMemory(), 0u);
    client.Disconnect();
}

} // namespace
