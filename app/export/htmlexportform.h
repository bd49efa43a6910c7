// The HTML export wizard: which fonts, where the template and the catalogue go, how many fonts a
// page holds and how the preview pictures look; kept in the settings section "export.html".
#pragma once

#include "app/export/htmlgenerator.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace app {

class TApplicationProgress;
class TLettrixSettings;
class TSpTBXColorButton;

// The settings store as the wizard reads and writes it.
class IHTMLExportSettings {
public:
    virtual ~IHTMLExportSettings() = default;
    virtual bool ReadBool(const std::string& aName, bool aDefault) = 0;
    virtual int32_t ReadInteger(const std::string& aName, int32_t aDefault) = 0;
    // False when the key does not exist.
    virtual bool ReadString(const std::string& aName, std::string& aValue) = 0;
    virtual void WriteBool(const std::string& aName, bool aValue) = 0;
    virtual void WriteInteger(const std::string& aName, int32_t aValue) = 0;
    virtual void WriteString(const std::string& aName, const std::string& aValue) = 0;
};

class TLettrixHTMLExportSettings : public IHTMLExportSettings {
public:
    explicit TLettrixHTMLExportSettings(TLettrixSettings& aSettings) : fSettings(aSettings) {}
    bool ReadBool(const std::string& aName, bool aDefault) override;
    int32_t ReadInteger(const std::string& aName, int32_t aDefault) override;
    bool ReadString(const std::string& aName, std::string& aValue) override;
    void WriteBool(const std::string& aName, bool aValue) override;
    void WriteInteger(const std::string& aName, int32_t aValue) override;
    void WriteString(const std::string& aName, const std::string& aValue) override;

private:
    TLettrixSettings& fSettings;
};

// The template folder installed with the program (beside it in the build tree).
std::string DefaultTemplateFolder();
// The user's documents folder as the desktop names it (xdg-user-dir DOCUMENTS), else the platform's.
std::string UserDocumentsFolder();
// "<documents>/Lettrix/Web Export"
std::string DefaultOutputFolder();

// What the wizard's controls hold, as texts where the user types.
struct THTMLExportChoices {
    std::string MaxNoFontsText = "50";
    bool UseDefaultTemplate = true;
    std::string FolderInput;
    std::string FolderOutput;
    bool OverwriteFiles = true, OpenMainPage = true;
    std::string WidthText = "740", HeightText = "80", PreviewImageText = "{Font_Name}", FontSizeText = "36",
                LeftMarginText = "12";
    bool PreviewImageTransparent = true;
    uint32_t PreviewImageForeground = 0, PreviewImageBackground = 0xFF000005;

    // The stored choices; a stored template folder that is gone means the default template.
    static THTMLExportChoices Load(IHTMLExportSettings& aSettings);
    void Save(IHTMLExportSettings& aSettings) const;

    int32_t MaxNoFonts() const;
    int32_t PreviewImageDimensionWidth() const;
    int32_t PreviewImageDimensionHeight() const;
    int32_t PreviewImageFontSize() const;
    int32_t PreviewImageLeftMargin() const;
    std::string FolderInputUsed(const std::string& aDefaultTemplate) const;
    THTMLExportOptions Options(const std::string& aDefaultTemplate) const;
};

// The message that keeps the wizard open, or "" when the export may start.
std::string ValidateHTMLExportFolders(const std::string& aTemplateFolder, const std::string& aOutputFolder);

class TExportHTMLForm : public QDialog {
public:
    TExportHTMLForm(IHTMLExportSettings& aSettings, QWidget* aOwner = nullptr);

    void Initialize();
    void Finalize();
    void PrepareScreenshot(int aIndex);
    int Step() const;

    // The choices as the controls hold them now.
    THTMLExportChoices Choices() const;
    bool IncludeAllFonts() const;
    std::string FolderInputUsed() const { return Choices().FolderInputUsed(fDefaultTemplate); }
    THTMLExportOptions Options() const { return Choices().Options(fDefaultTemplate); }

    // Information boxes; tests catch them.
    std::function<void(const std::string& aText)> Inform;
    std::function<bool(std::string& aFolder)> SelectFolder;

    QRadioButton* rbAllFonts;
    QRadioButton* rbSelectedFonts;
    QLineEdit* edFolderOutput;
    QComboBox* cbMaxNoFonts;
    QCheckBox* cbOverwriteFiles;
    QCheckBox* cbUseDefaultTemplate;
    QLineEdit* edFolderInput;
    QPushButton* btnBrowseInput;
    QLineEdit* edPreviewImageText;
    QLineEdit* edPreviewImageDimensionWidth;
    QLineEdit* edPreviewImageDimensionHeight;
    QLineEdit* edPreviewImageFontSize;
    QLineEdit* edPreviewImageLeftMargin;
    TSpTBXColorButton* btnColorF;
    TSpTBXColorButton* btnColorB;
    QCheckBox* cbPreviewImageTransparent;
    QCheckBox* cbOpenMainPage;
    QPushButton* btnBack;
    QPushButton* btnNext;

private:
    void ShowStep(int aStep);
    void Next();
    void Back();
    void UpdateEnabled();
    void Browse(QLineEdit* aEdit);

    IHTMLExportSettings& fSettings;
    std::string fDefaultTemplate;
    QStackedWidget* fSteps;
};

class TScreenshotMacro;
// The wizard's three steps for the manual.
void ShootHTMLExportForms(TScreenshotMacro& aMacro, TLettrixSettings& aSettings, QWidget* aParent);

// The whole command: the wizard, the fonts, the generator under the progress dialog.
struct THTMLExportRun {
    QWidget* Owner = nullptr;
    TLettrixSettings* Settings = nullptr;
    TApplicationProgress* Progress = nullptr;
    TLettrixFontGrabber* Grabber = nullptr;
    TIdsToStrings IdsToStrings;
    // Unset: an error box, the wizard shown modally, the main page opened by the desktop's opener.
    std::function<void(const std::string& aText)> ShowError;
    std::function<bool(TExportHTMLForm& aForm)> Execute;
    std::function<void(const std::string& aPath)> OpenMainPage;
};
// aSelected: the number of selected fonts; aFonts fills the list (all or selected, sorted by
// family name).
void ShowHTMLExportWizard(const THTMLExportRun& aRun, int32_t aSelected,
                          const std::function<void(bool aAll, TBasicFontList& aFonts)>& aFonts);

} // namespace app
