// The Print Options decisions without a display, and the dialog offscreen.
#include "app/print/printsettings.h"
#include "app/ui/tests/widgettestapp.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPrinterInfo>
#include <QRadioButton>
#include <QTabWidget>

using namespace app;

// Blanks around the number and a plus sign are accepted. Trailing text, a fraction or a value too
// large for an int gives the default for the whole text, so "12pt" is 18 and not 12.
TEST(PrintSettingsModel, NumbersThatAreNoNumbersFallBackToTheirDefaults) {
    const struct {
        const char* Text;
        int Expected;
    } cases[] = {{"abc", 18}, {"", 18}, {"12", 12}, {" 24 ", 24}, {"+9", 9}, {"12pt", 18}, {"1.5", 18},
                 {"99999999999", 18}};
    for (const auto& c : cases)
        EXPECT_EQ(TPrintSettingsModel::IntegerOrDefault(c.Text, 18), c.Expected) << c.Text;
    TPrintSettingsModel model;
    model.FontSizeText = "abc";
    model.MaxPagesText = "many";
    EXPECT_EQ(model.FontSize(), 18);
    EXPECT_EQ(model.MaxPages(), 2);
    // Writes the parsed values into the global print options, so the unusable text arrives there
    // as 18.
    model.ToRecords();
    EXPECT_EQ(PrintOptionsTexts.FontSize, 18);
}

TEST(PrintSettingsModel, AnUnknownStoredLayoutIsFontInformation) {
    TPrintSettingsModel model;
    for (auto [stored, layout] : {std::pair{0, poFontInformation}, {1, poCharacterSet}, {2, poFontListing},
                                  {3, poFontListingCompact}, {7, poFontInformation}, {-1, poFontInformation}}) {
        model.FromRecords(2, stored);
        EXPECT_EQ(model.Layout, layout) << stored;
    }
    // PrintOptionsFromInteger applies the same fallback as FromRecords. The descriptions are C
    // strings, so EXPECT_STREQ compares their characters and not their addresses.
    EXPECT_STREQ(TPrintSettingsModel::Description(PrintOptionsFromInteger(7)),
                 "Prints one font per page. The page will contain basic font information, ASCII character set and "
                 "both single lines and paragraphs in different font sizes.");
}

// No selection disables the choice, one font enables it but leaves all fonts chosen, and from two
// on the selection is preset.
TEST(PrintSettingsModel, TheSelectionRangeFollowsHowManyFontsAreSelected) {
    TPrintSettingsModel model;
    model.SetSelectedCount(0);
    EXPECT_FALSE(model.SelectedFontsEnabled);
    EXPECT_TRUE(model.IncludeAllFonts);
    model.SetSelectedCount(1);
    EXPECT_TRUE(model.SelectedFontsEnabled);
    EXPECT_TRUE(model.IncludeAllFonts) << "one font keeps the view's fonts as the choice";
    model.SetSelectedCount(2);
    EXPECT_FALSE(model.IncludeAllFonts);
}

TEST(PrintSettingsForm, ShowsTheModelAndReadsTheCheckedLayoutBack) {
    // Qt needs the application object before the first widget is made.
    app::WidgetTestApp();
    TPrintSettingsForm form(nullptr);
    EXPECT_EQ(form.windowTitle(), "Print Options");
    // An ASSERT, because the next line reads the tab at index 3.
    ASSERT_EQ(form.Tabs()->count(), 4);
    EXPECT_EQ(form.Tabs()->tabText(3), "Headers and Footers");
    form.Initialize();
    const auto buttons = form.findChildren<QRadioButton*>();
    // The buttons are found by their text, including the ampersand that marks the shortcut key, so
    // a changed shortcut breaks the match.
    for (QRadioButton* button : buttons)
        if (button->text() == "Co&mpact font listing") button->click();
    // Called after the click on purpose: updating the range must not reset the chosen layout.
    form.SetSelectedCount(3);
    EXPECT_EQ(form.PrintOptions(), poFontListingCompact) << "the choice outlives the range's update";
    EXPECT_FALSE(form.IncludeAllFonts());
    form.SetSelectedCount(0);
    EXPECT_TRUE(form.IncludeAllFonts());
    for (QRadioButton* button : buttons)
        if (button->text() == "F&ont listing") button->click();
    EXPECT_EQ(form.PrintOptions(), poFontListing);
    // Without an installed printer, printing goes into a PDF file.
    if (QPrinterInfo::availablePrinterNames().isEmpty()) {
        EXPECT_EQ(form.findChild<QLabel*>("lblPrinterName")->text(), "PDF file");
    }
    // Puts a fixed printer name into the label, so it has to come after the check of the real one.
    form.PrepareScreenshot();
    EXPECT_TRUE(form.findChild<QComboBox*>("cbMaxPages"));
    EXPECT_EQ(form.findChild<QLabel*>("lblPrinterName")->text(), "HP LaserJet");
}
