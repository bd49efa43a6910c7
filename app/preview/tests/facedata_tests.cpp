// One face out of a collection or a variable font, drawn by the toolkit and compared with
// FreeType's rendering of that face in the original file.
#include "app/preview/facedata.h"
#include "app/preview/testing/faceink.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QRawFont>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace app;
using namespace app::testing;

namespace {

const char* kSansCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
const char* kSerifCjkBold = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Bold.ttc";
const char* kInter = "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf";
const char* kInterRoman = "/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf";

std::string Bytes(const std::string& aPath) {
    std::ifstream in(aPath, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void EnsureApp() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "facedata_tests";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(argc, argv);
}

// The text as the toolkit draws it in the font it was given under that family name.
TInk Drawn(const QString& aFamily, int aPixels, const QString& aText, int aWeight = 400,
           bool aItalic = false) {
    QImage image(aPixels * (aText.size() + 2), aPixels * 3, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QFont font(aFamily);
    font.setPixelSize(aPixels);
    font.setWeight(QFont::Weight(aWeight));
    font.setItalic(aItalic);
    font.setStyleStrategy(QFont::NoFontMerging);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    painter.setFont(font);
    painter.drawText(QPoint(aPixels / 2, aPixels * 2), aText);
    painter.end();
    return InkOf(image, qRgb(255, 255, 255));
}

// Loads the face asked for by that name under a name of its own; "" on failure.
QString Load(const std::string& aData, const std::string& aName, TExtractedFace& aFace) {
    static int counter = 0;
    const std::string loadName = "FACETEST" + std::to_string(++counter);
    if (ExtractFace(aData, aName, loadName, aFace) != TFaceExtractResult::ferOk) return {};
    if (QFontDatabase::addApplicationFontFromData(
            QByteArray(aFace.Data.data(), qsizetype(aFace.Data.size()))) < 0)
        return {};
    return QString::fromStdString(loadName);
}

class FaceData : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* path : {kSansCjk, kSerifCjkBold, kInter, kInterRoman})
            if (!std::filesystem::exists(path)) GTEST_FAIL() << "font package missing: " << path;
        EnsureApp();
    }
};

} // namespace

TEST_F(FaceData, EachMemberOfACollectionIsDrawnInItsOwnFace) {
    for (const char* path : {kSansCjk, kSerifCjkBold}) {
        const std::string data = Bytes(path);
        const std::vector<std::string> names = FaceNames(data);
        ASSERT_GE(names.size(), 5u) << path;
        std::vector<TFaceRef> faces;
        for (size_t i = 0; i < names.size(); ++i)
            faces.push_back({names[i], path, uint32_t(i), -1});
        // Ideographs the regions draw differently, and a Latin letter the monospaced members set
        // differently.
        const std::u32string text = U"a次化骨直";
        for (size_t i = 0; i < faces.size(); ++i) {
            SCOPED_TRACE(names[i]);
            TExtractedFace face;
            const QString family = Load(data, names[i], face);
            ASSERT_FALSE(family.isEmpty());
            EXPECT_EQ(face.FaceIndex, i);
            std::vector<TFaceRef> others = faces;
            others.erase(others.begin() + long(i));
            EXPECT_EQ(
                CheckDrawnFace(Drawn(family, 40, QString::fromStdU32String(text), face.Weight, face.Italic),
                               faces[i], others, text, 40),
                "");
        }
    }
    // The PostScript name finds the member as well.
    TExtractedFace face;
    ASSERT_EQ(ExtractFace(Bytes(kSansCjk), "NotoSansCJKtc-Regular", "X", face), TFaceExtractResult::ferOk);
    EXPECT_EQ(face.FaceIndex, 3u);
}

TEST_F(FaceData, EachNamedInstanceOfAVariableFontIsDrawnInItsOwnWeightAndSlant) {
    for (const char* path : {kInter, kInterRoman}) {
        const std::string data = Bytes(path);
        const std::vector<std::string> names = FaceNames(data);
        // The face's default comes first, then its instances.
        ASSERT_GE(names.size(), 10u) << path;
        std::vector<TFaceRef> instances;
        for (size_t i = 1; i < names.size(); ++i)
            instances.push_back({names[i], path, 0, int32_t(i - 1)});
        const std::u32string text = U"Hamgiv";
        for (size_t i = 0; i < instances.size(); ++i) {
            SCOPED_TRACE(instances[i].Name);
            TExtractedFace face;
            const QString family = Load(data, instances[i].Name, face);
            ASSERT_FALSE(family.isEmpty());
            EXPECT_EQ(face.Instance, int32_t(i));
            std::vector<TFaceRef> others = instances;
            others.erase(others.begin() + long(i));
            EXPECT_EQ(
                CheckDrawnFace(Drawn(family, 40, QString::fromStdU32String(text), face.Weight, face.Italic),
                               instances[i], others, text, 40),
                "");
        }
    }
}

// A CFF2 font's named instance is made static through the engine's CFF writer: each instance
// draws its own weight, as FreeType renders that instance of the variable font.
TEST_F(FaceData, EachNamedInstanceOfACFF2FontIsDrawnInItsOwnWeight) {
    const std::string path = std::string(CORVANE_TEST_DATA) + "/var-cff2.otf";
    const std::string data = Bytes(path.c_str());
    const std::vector<std::string> names = FaceNames(data);
    ASSERT_EQ(names.size(), 4u) << "the default and three instances";
    std::vector<TFaceRef> instances;
    for (size_t i = 1; i < names.size(); ++i)
        instances.push_back({names[i], path, 0, int32_t(i - 1)});
    const std::u32string text = U"Hamgiv";
    for (size_t i = 0; i < instances.size(); ++i) {
        SCOPED_TRACE(instances[i].Name);
        TExtractedFace face;
        const QString family = Load(data, instances[i].Name, face);
        ASSERT_FALSE(family.isEmpty());
        EXPECT_EQ(face.Instance, int32_t(i));
        std::vector<TFaceRef> others = instances;
        others.erase(others.begin() + long(i));
        EXPECT_EQ(CheckDrawnFace(Drawn(family, 40, QString::fromStdU32String(text), face.Weight, face.Italic),
                                 instances[i], others, text, 40),
                  "");
    }
}

TEST_F(FaceData, TheWrongFaceOrAFallbackFailsTheComparison) {
    const std::string data = Bytes(kSansCjk);
    const std::u32string text = U"a次化骨直";
    const TFaceRef tc{"Noto Sans CJK TC", kSansCjk, 3, -1};
    const TFaceRef jp{"Noto Sans CJK JP", kSansCjk, 0, -1};
    // The whole collection handed to the toolkit is its first member.
    QRawFont whole(QByteArray::fromStdString(data), 40);
    const int id = QFontDatabase::addApplicationFontFromData(QByteArray::fromStdString(data));
    ASSERT_GE(id, 0);
    EXPECT_NE(CheckDrawnFace(Drawn(QStringLiteral("Noto Sans CJK JP"), 40, QString::fromStdU32String(text)),
                             tc, {jp}, text, 40),
              "");
    // A fallback for a face the toolkit does not know.
    EXPECT_NE(
        CheckDrawnFace(Drawn(QStringLiteral("No Such Face At All"), 40, QString::fromStdU32String(text)), tc,
                       {jp}, text, 40),
        "");
    // Inter's default drawn for its Bold instance.
    const TFaceRef bold{"Inter Bold", kInterRoman, 0, 6};
    const TFaceRef regular{"Inter Regular", kInterRoman, 0, 3};
    TExtractedFace face;
    const QString family = Load(Bytes(kInterRoman), "Inter", face);
    ASSERT_FALSE(family.isEmpty());
    EXPECT_EQ(face.Instance, -1);
    EXPECT_NE(CheckDrawnFace(Drawn(family, 40, "Hamgiv"), bold, {regular}, U"Hamgiv", 40), "");
}

TEST_F(FaceData, ANameNoFaceHoldsIsRefusedAndStyleWordsMayDiffer) {
    TExtractedFace face;
    EXPECT_EQ(ExtractFace(Bytes(kSansCjk), "Noto Sans CJK XX", "X", face), TFaceExtractResult::ferNoSuchFace);
    EXPECT_EQ(ExtractFace("not a font at all", "X", "X", face), TFaceExtractResult::ferNotSfnt);
    std::string cut = Bytes(kInterRoman).substr(0, 4000);
    EXPECT_EQ(ExtractFace(cut, "Inter Bold", "X", face), TFaceExtractResult::ferDamaged);
    // A style named from the style attributes in another order or spacing finds the instance.
    ASSERT_EQ(ExtractFace(Bytes(kInter), "Inter Italic SemiBold", "X", face), TFaceExtractResult::ferOk);
    EXPECT_EQ(face.Instance, 11);
    EXPECT_EQ(face.Weight, 600);
    EXPECT_TRUE(face.Italic);
    ASSERT_EQ(ExtractFace(Bytes(kInter), "Inter Regular", "X", face), TFaceExtractResult::ferOk);
    EXPECT_EQ(face.Instance, 6);
    EXPECT_FALSE(face.Italic);
}

TEST_F(FaceData, OnlyCollectionsAndVariableFontsHoldSeveralFaces) {
    EXPECT_TRUE(HoldsSeveralFaces(Bytes(kSansCjk)));
    EXPECT_TRUE(HoldsSeveralFaces(Bytes(kInter)));
    EXPECT_FALSE(HoldsSeveralFaces(Bytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")));
    EXPECT_FALSE(HoldsSeveralFaces("not a font"));
    EXPECT_FALSE(HoldsSeveralFaces(Bytes(kInter).substr(0, 100)));
}

// The fuzz target's corpus (seeds and past findings), replayed in every run.
#define CORVANE_FUZZ_REPLAY
#include "../fuzz/facedata_fuzz.cpp"

#include "foundation/tests/support/fuzzcorpus.h"

TEST(FaceDataFuzz, CorpusIsReadOrRefusedCleanly) {
    EXPECT_GT(testsupport::ReplayFuzzCorpus(testsupport::FuzzCorpusDir("facedata"), FaceDataFuzz), 0);
}
