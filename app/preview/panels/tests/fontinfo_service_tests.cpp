// The information panel against the real corvane in a process of its own: real fonts catalogued
// through the library manager are dropped on the panel, their summaries arrive through the summary
// generator, and a rating given in the catalogue reaches the shown column as a change notice.
#include "app/client/changenotifier.h"
#include "app/client/client.h"
#include "app/client/settings.h"
#include "app/client/tagmanager.h"
#include "app/ui/tests/widgettestapp.h"
// After the widget application: the fixture's own program object is never made here.
#include "app/client/testing/realservice.h"
#include "app/preview/panels/fontinfo.h"

#include <QTreeView>

#include <gtest/gtest.h>

#include <filesystem>

using namespace app;
using namespace app::fontinfo;
using namespace app::testing;

namespace {

const std::vector<std::string> kFonts = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                         "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"};

class FontInfoOnTheRealService : public TCataloguedFontsTest {
protected:
    FontInfoOnTheRealService() : TCataloguedFontsTest(kFonts) {}
    void SetUp() override {
        WidgetTestApp();
        TCataloguedFontsTest::SetUp();
    }
    bool Serve(const std::function<bool()>& aDone) {
        return ServeUntil(
            [&] {
                QApplication::processEvents();
                return aDone();
            },
            60000);
    }
    uint32_t IdOf(const std::string& aFullName) {
        for (const auto& font : fList)
            if (font->FullFontName() == aFullName) return uint32_t(font->FontId());
        ADD_FAILURE() << "not catalogued: " << aFullName;
        return 0;
    }
};

TEST_F(FontInfoOnTheRealService, DroppedFontsShowTheirSummariesAndFollowTheCatalogue) {
    TGeneratorSummaries summaries(fClient.SummaryGenerator());
    TFontInfoFrame frame({&summaries, &fClient.ChangeNotifier(), &fClient.TagManager(), &fClient.Settings()});
    frame.resize(800, 600);
    frame.show();
    const uint32_t sans = IdOf("DejaVu Sans"), serif = IdOf("DejaVu Serif");
    frame.DropFonts({sans, serif}, 0);
    TFontComparison& comparison = frame.Comparison();
    ASSERT_TRUE(Serve([&] { return comparison.ItemAt(1).Summary() && comparison.ItemAt(2).Summary(); }));

    // The rows as the panel shows them: the label, then one text per font column.
    QAbstractItemModel* model = frame.Tree()->model();
    auto row = [&](int aSection, int aRow) {
        const QModelIndex section = model->index(aSection, 0, {});
        std::vector<std::string> texts;
        for (int c = 0; c < 3; ++c)
            texts.push_back(model->index(aRow, c, section).data().toString().toStdString());
        return texts;
    };
    EXPECT_EQ(row(0, 0), (std::vector<std::string>{"Full Font Name", "DejaVu Sans", "DejaVu Serif"}));
    EXPECT_EQ(row(0, 1), (std::vector<std::string>{"Family", "DejaVu Sans", "DejaVu Serif"}));
    EXPECT_EQ(row(0, 2), (std::vector<std::string>{"Style", "Book", "Book"}));
    const std::vector<std::string> type = row(0, 3);
    EXPECT_EQ(type[1], "OpenType TT");
    EXPECT_EQ(type[2], "OpenType TT");
    EXPECT_EQ(row(2, 2)[0], "Weight");
    EXPECT_EQ(row(2, 2)[1], "Normal");
    EXPECT_GT(std::stoi(row(2, 8)[1]), 1000) << "glyphs";
    EXPECT_EQ(row(2, 11)[1], "2048") << "units per em";
    EXPECT_NE(row(1, 5)[1].find(" bytes) "), std::string::npos) << "file size";
    const std::vector<std::string> files = GetSummaryFieldLines(comparison.ItemAt(1).Summary(), sfResources);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(files[0].find("DejaVuSans.ttf"), std::string::npos);
    EXPECT_NE(row(7, 0)[1].find("Copyright"), std::string::npos) << "the extended naming arrived";

    const auto& rows = comparison.Rows();
    auto compare = [&](TSummaryField aField) {
        for (const auto& node : rows)
            if (node.Field == aField) return node.Compare;
        return ntIgnore;
    };
    EXPECT_EQ(compare(sfFamily), ntLargerThan);
    EXPECT_EQ(compare(sfStyle), ntEqual);
    EXPECT_EQ(compare(sfUnitsPerEm), ntEqual);

    // A rating given in the catalogue reaches the column through the change notices.
    fClient.TagManager().RateFont(serif, 60);
    ASSERT_TRUE(Serve([&] { return comparison.FieldText(2, sfRating) == "60"; }));
    EXPECT_EQ(comparison.FieldText(1, sfRating), "0");

    // Collapsed sections are kept in the settings for the next panel.
    frame.Tree()->collapse(model->index(7, 0, {}));
    frame.Stop();
    EXPECT_EQ(fClient.Settings().ReadString("fontinfo", "sections.collapsed", ""), "Naming\r\n");
    TFontInfoFrame again({&summaries, nullptr, nullptr, &fClient.Settings()});
    again.Loaded();
    EXPECT_FALSE(again.Tree()->isExpanded(again.Tree()->model()->index(7, 0, {})));
    EXPECT_TRUE(again.Tree()->isExpanded(again.Tree()->model()->index(0, 0, {})));
}

} // namespace
