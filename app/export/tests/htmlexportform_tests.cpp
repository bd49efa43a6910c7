// The export wizard's choices: defaults of a fresh store, what is kept, numbers typed as words, the
// folder checks, and the steps as the buttons walk them.
#include "app/export/htmlexportform.h"
#include "app/ui/colorbutton.h"
#include "app/fontlist/tests/qtapp.h"
#include "foundation/shellfolders.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QCheckBox>

#include <filesystem>
#include <fstream>
#include <map>

using namespace app;
namespace fs = std::filesystem;

namespace {

// A store in memory that keeps each value as text. The readers ask count() first, because
// operator[] would add an empty entry for an unknown name and spoil the number of entries checked
// after saving.
class TMapSettings : public IHTMLExportSettings {
public:
    std::map<std::string, std::string> Values;
    bool ReadBool(const std::string& aName, bool aDefault) override {
        return Values.count(aName) ? Values[aName] == "1" : aDefault;
    }
    int32_t ReadInteger(const std::string& aName, int32_t aDefault) override {
        // Read wide and then narrowed, so a colour may be stored signed or unsigned: "4278190085"
        // and "-16777211" both give the bits 0xFF000005.
        return Values.count(aName) ? int32_t(std::stoll(Values[aName])) : aDefault;
    }
    bool ReadString(const std::string& aName, std::string& aValue) override {
        // An unknown name leaves aValue as the caller set it.
        if (!Values.count(aName)) return false;
        aValue = Values[aName];
        return true;
    }
    // Has to agree with ReadBool, which takes "1" for true and any other stored text for false.
    void WriteBool(const std::string& aName, bool aValue) override { Values[aName] = aValue ? "1" : "0"; }
    void WriteInteger(const std::string& aName, int32_t aValue) override { Values[aName] = std::to_string(aValue); }
    void WriteString(const std::string& aName, const std::string& aValue) override { Values[aName] = aValue; }
};

TEST(HTMLExportChoices, AFreshStoreGivesTheDefaultsAndTheyAreWrittenBackWhole) {
    TMapSettings store;
    const THTMLExportChoices c = THTMLExportChoices::Load(store);
    EXPECT_EQ(c.MaxNoFonts(), 50);
    EXPECT_TRUE(c.UseDefaultTemplate);
    EXPECT_EQ(c.FolderOutput, (fs::path(UserDocumentsFolder()) / "Lettrix" / "Web Export").string());
    EXPECT_TRUE(c.OverwriteFiles);
    EXPECT_TRUE(c.OpenMainPage);
    EXPECT_EQ(c.PreviewImageDimensionWidth(), 740);
    EXPECT_EQ(c.PreviewImageDimensionHeight(), 80);
    // The mixed case is harmless, since placeholders are matched in any letter case.
    EXPECT_EQ(c.PreviewImageText, "{Font_Name}");
    EXPECT_EQ(c.PreviewImageFontSize(), 36);
    EXPECT_EQ(c.PreviewImageLeftMargin(), 12);
    EXPECT_TRUE(c.PreviewImageTransparent);
    EXPECT_EQ(c.PreviewImageForeground, 0u);
    EXPECT_EQ(c.PreviewImageBackground, 0xFF000005u);
    EXPECT_EQ(c.FolderInputUsed("/default"), "/default");
    c.Save(store);
    // Values that equal their defaults are written too. A setting added to or removed from Save
    // changes this number.
    EXPECT_EQ(store.Values.size(), 14u);
    // The colour goes through the signed integer writer, so the text in the store is "-16777211".
    EXPECT_EQ(store.Values["preview.bgcolor"], std::to_string(int32_t(0xFF000005)));
}

TEST(HTMLExportChoices, NumbersThatAreNoNumbersTakeTheirDefaults) {
    // The choices keep numbers as the text that was typed and convert them when asked, so the
    // fields can be set directly here.
    THTMLExportChoices c;
    c.MaxNoFontsText = "many";
    c.WidthText = "";
    // A text has to be a number as a whole: "12px" gives the default height 80 and not 12. Blanks
    // around a number do no harm, as " 48 " shows.
    c.HeightText = "12px";
    c.FontSizeText = " 48 ";
    EXPECT_EQ(c.MaxNoFonts(), 50);
    EXPECT_EQ(c.PreviewImageDimensionWidth(), 740);
    EXPECT_EQ(c.PreviewImageDimensionHeight(), 80);
    EXPECT_EQ(c.PreviewImageFontSize(), 48);
}

// Gives each test its own temporary folder with a "tpl" folder that passes the template check, and
// removes it afterwards.
class HTMLExportFolders : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp puts the real name over the X's.
        char root[] = "/tmp/htmlwizard-XXXXXX";
        ASSERT_TRUE(mkdtemp(root));
        fRoot = root;
        fs::create_directories(fRoot / "tpl");
        // One letter is content enough: the checks using these files look for their presence.
        for (const char* name : {"mainpage.htf", "fontpage.htf", "fontitem.htf"})
            std::ofstream(fRoot / "tpl" / name) << "x";
    }
    void TearDown() override { fs::remove_all(fRoot); }
    fs::path fRoot;
};

TEST_F(HTMLExportFolders, TheSameFolderAndMissingTemplatesAreRefused) {
    const std::string tpl = (fRoot / "tpl").string();
    // No folder with the upper-case name was made, so the refusal comes from comparing the paths
    // as text without regard to case, and a closing slash does not count either.
    std::string upper = tpl;
    for (char& ch : upper) ch = char(std::toupper(uint8_t(ch)));
    EXPECT_EQ(ValidateHTMLExportFolders(tpl, upper + "/"),
              "Template folder and Output folder point to the same folder " + tpl + "/.");
    // The slash is now on the template's side, and the message still ends in a single one.
    EXPECT_EQ(ValidateHTMLExportFolders(tpl + "/", tpl), "Template folder and Output folder point to the same folder " + tpl + "/.");
    // The output folder need not exist yet.
    EXPECT_EQ(ValidateHTMLExportFolders(tpl, (fRoot / "out").string()), "");
    fs::remove(fRoot / "tpl" / "fontitem.htf");
    EXPECT_EQ(ValidateHTMLExportFolders(tpl, (fRoot / "out").string()),
              "Template " + tpl + "/fontitem.htf not found.");
    // A missing template folder has no message of its own; it is reported through its first file,
    // mainpage.htf.
    EXPECT_EQ(ValidateHTMLExportFolders((fRoot / "none").string(), (fRoot / "out").string()),
              "Template " + (fRoot / "none").string() + "/mainpage.htf not found.");
}

TEST_F(HTMLExportFolders, AStoredCustomTemplateIsUsedOnlyWhileItsFolderExists) {
    TMapSettings store;
    store.Values["defaulttemplate"] = "0";
    store.Values["template.folder"] = (fRoot / "tpl").string();
    EXPECT_FALSE(THTMLExportChoices::Load(store).UseDefaultTemplate);
    EXPECT_EQ(THTMLExportChoices::Load(store).FolderInputUsed("/default"), (fRoot / "tpl").string());
    // The store still asks for a custom template, but with its folder gone Load goes back to the
    // default one.
    store.Values["template.folder"] = (fRoot / "gone").string();
    EXPECT_TRUE(THTMLExportChoices::Load(store).UseDefaultTemplate);
}

TEST(DefaultTemplate, TheProgramsTemplateFolderHoldsEveryFileTheExportCopies) {
    // The test program stands beside the build's template folder as the program does.
    const fs::path folder = fs::path(CORVANE_BINARY_DIR) / "app" / "template";
    for (const char* file : {"mainpage.htf", "fontpage.htf", "fontitem.htf", "screen.css", "print.css", "favicon.ico",
                             "images/ft-ot-cff.png", "images/ft-ot-cff-var.png", "images/ft-ot-ttf.png",
                             "images/ft-ot-ttf-var.png", "images/ft-ps.png", "images/ft-tt.png", "images/ft-ttc.png",
                             "images/ft-ttc-var.png"})
        EXPECT_TRUE(fs::is_regular_file(folder / file)) << file;
    // The output path only has to differ from the template folder for this check.
    EXPECT_EQ(ValidateHTMLExportFolders(folder.string(), "/tmp/elsewhere"), "");
}

TEST_F(HTMLExportFolders, TheWizardWalksItsStepsAndFinishesOnlyWithUsableFolders) {
    app::testing::EnsureApplication();
    TMapSettings store;
    store.Values["defaulttemplate"] = "0";
    store.Values["template.folder"] = (fRoot / "tpl").string();
    // The same folder as the template on purpose, so that the first attempt to finish is refused.
    store.Values["output.folder"] = (fRoot / "tpl").string();
    TExportHTMLForm form(store);
    std::vector<std::string> told;
    // Collects the messages instead of showing them, so that no message box stops the test.
    form.Inform = [&told](const std::string& aText) { told.push_back(aText); };
    form.Initialize();
    EXPECT_EQ(form.Step(), 0);
    // The form is not shown in this test, so isVisible would be false for all its buttons;
    // isHidden tells whether the button itself was hidden.
    EXPECT_TRUE(form.btnBack->isHidden());
    EXPECT_FALSE(form.btnColorB->isEnabled()); // transparent
    EXPECT_TRUE(form.edFolderInput->isEnabled());
    form.btnNext->click();
    EXPECT_EQ(form.Step(), 1);
    EXPECT_FALSE(form.btnBack->isHidden());
    // Moves to the last step, where the same button becomes "&Finish"; the next click is the
    // attempt to finish.
    form.btnNext->click();
    EXPECT_EQ(form.btnNext->text().toStdString(), "&Finish");
    form.btnNext->click();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], "Template folder and Output folder point to the same folder " + (fRoot / "tpl").string() + "/.");
    // Still 0, so the refused attempt did not accept the dialog.
    EXPECT_EQ(form.result(), 0);
    form.btnBack->click();
    EXPECT_EQ(form.btnNext->text().toStdString(), "&Next >");
    form.edFolderOutput->setText(QString::fromStdString((fRoot / "out").string()));
    // Not a number, so the store must receive the default 50 at the end.
    form.cbMaxNoFonts->setCurrentText("many");
    form.cbPreviewImageTransparent->setChecked(false);
    EXPECT_TRUE(form.btnColorB->isEnabled());
    form.cbUseDefaultTemplate->setChecked(true);
    EXPECT_FALSE(form.edFolderInput->isEnabled());
    form.cbUseDefaultTemplate->setChecked(false);
    // After one step back, the first click returns to the last step and the second finishes; the
    // count of messages stays at one because the folders now differ.
    form.btnNext->click();
    form.btnNext->click();
    EXPECT_EQ(told.size(), 1u);
    EXPECT_EQ(form.result(), int(QDialog::Accepted));
    // The choices are looked up in the store only after this call, which writes them there.
    form.Finalize();
    EXPECT_EQ(store.Values["max.fonts.per.page"], "50");
    EXPECT_EQ(store.Values["output.folder"], (fRoot / "out").string());
    EXPECT_EQ(store.Values["preview.image.transparent"], "0");
    EXPECT_EQ(form.Options().FolderInput, (fRoot / "tpl").string());
    EXPECT_THROW(form.PrepareScreenshot(4), foundation::Exception);
}

} // namespace

// The default output folder is in the user's documents folder as the desktop names it, not under
// the program's machine root; without the desktop's tool it is the platform's documents folder.
TEST(HTMLExportChoices, TheDefaultFolderIsInTheDesktopsDocumentsFolder) {
    char tmp[] = "/tmp/export-home-XXXXXX";
    ASSERT_NE(mkdtemp(tmp), nullptr);
    const std::string home = tmp;
    fs::create_directories(home + "/config");
    // The desktop's own file format: $HOME stands for the home set below, so the folder is
    // "Papiers" under it.
    std::ofstream(home + "/config/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Papiers\"\n";
    // Sets a variable for the length of a block and puts the old state back at its end, even when
    // a failed check leaves early. Had tells a variable that was unset from one that was empty.
    struct TEnv {
        std::string Name, Old;
        bool Had;
        TEnv(const char* aName, const std::string& aValue) : Name(aName), Had(getenv(aName) != nullptr) {
            // Copied before setenv, which may overwrite the text getenv points to.
            if (Had) Old = getenv(aName);
            setenv(aName, aValue.c_str(), 1);
        }
        ~TEnv() {
            if (Had)
                setenv(Name.c_str(), Old.c_str(), 1);
            else
                unsetenv(Name.c_str());
        }
    };
    {
        TEnv homeVar("HOME", home), config("XDG_CONFIG_HOME", home + "/config");
        EXPECT_EQ(DefaultOutputFolder(), home + "/Papiers/Lettrix/Web Export");
        // Points to a folder that does not exist, so the desktop's tool cannot be found and the
        // second lookup takes the other way.
        TEnv path("PATH", home + "/no-tools-here");
        EXPECT_EQ(DefaultOutputFolder(),
                  (fs::path(foundation::DocumentsFolder()) / "Lettrix" / "Web Export").string());
    }
    // The block has ended by now, so HOME no longer names the folder being removed.
    fs::remove_all(home);
}
