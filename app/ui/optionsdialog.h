// The options dialog: every preference of the desktop program on six pages. What it reads, writes
// and how it edits the preview and sample lists lives in TOptionsModel, which tests drive alone.
#pragma once

#include "app/client/previews.h"
#include "app/client/samples.h"

#include <QDialog>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

namespace app {

class TLettrixSettings;

enum TOptionsFormTab { ofAppearance, ofFontViews, ofPreviewTexts, ofTextSample, ofCharacter, ofWarningsAndNotifications };

struct TOptionCheck {
    const char* Caption;
    const char* Key;
    bool Default;
};
// Rows of the check lists: Font Lists ("fontlist"), Warnings ("warnings"), Notifications
// ("notifications").
const std::vector<TOptionCheck>& FontListChecks();
const std::vector<TOptionCheck>& WarningChecks();
const std::vector<TOptionCheck>& NotificationChecks();

// Base64 (RFC 2045 alphabet, padded) in lines of 76 characters separated by CR LF.
std::string EncodeBase64Lines(const std::vector<uint8_t>& aBytes);
// Line breaks and other characters outside the alphabet are skipped.
std::vector<uint8_t> DecodeBase64(const std::string& aText);
// A section's sample list: "data2" when it holds anything, else the legacy "data".
void LoadSampleList(TLettrixSettings& aSettings, const char* aSection, TSampleList& aList);

struct TOptionsValues {
    int PreviewQuality = 0;
    bool ValuesInHex = true;
    bool ShowWelcome = true;
    bool MinimizeToTray = false;
    int Complexity = 2;
    std::vector<bool> FontList, Warnings, Notifications;
    bool GridCodePoint = true, GridAsciiChar = true;
    int ZoomPopupMode = 0;
    bool CopyIncludeRtf = true;
    int ImageWidth = 400, ImageHeight = 300;
    bool InsertAsPlain = false;
    bool ZoomCodePoint = true, ZoomAsciiChar = true, ZoomCharName = true;
};

class TOptionsModel {
public:
    explicit TOptionsModel(TLettrixSettings& aSettings) : fSettings(aSettings) {}
    // Every value from the settings, defaults where none is stored, and both lists ("data2", or
    // the legacy "data" when "data2" is empty).
    void Load();
    // Every value in one update of the settings; the lists as "data2", the legacy "data" emptied.
    void Save();

    // List editing; each returns the row to select (-1: none).
    int AddPreview();
    int DeletePreview(int aRow);
    int AddSample();
    int DeleteSample(int aRow);
    bool CanDeletePreview() const { return Previews.Count() > 1; }
    bool CanDeleteSample() const { return Samples.Count() > 1; }
    void SetPreviewText(int aRow, const std::string& aText);
    void SetSampleText(int aRow, const std::string& aText);

    TOptionsValues Values;
    TPreviewList Previews;
    TSampleList Samples{atLettrix};

private:
    TLettrixSettings& fSettings;
};

class TOptionsForm : public QDialog {
    Q_OBJECT
public:
    TOptionsForm(TLettrixSettings& aSettings, QWidget* aParent = nullptr);
    // Creates the dialog on the page, shows it modally and frees it.
    static void ShowModalEx(TLettrixSettings& aSettings, TOptionsFormTab aTab, QWidget* aParent = nullptr);

    void ShowTab(TOptionsFormTab aTab);
    void LoadSettings();
    void SaveSettings();
    void UpdateUI();
    TOptionsModel& Model() { return fModel; }

private:
    QWidget* BuildAppearance();
    QWidget* BuildFontLists();
    QWidget* BuildPreviews();
    QWidget* BuildSamples();
    QWidget* BuildCharacters();
    QWidget* BuildWarnings();
    void ShowValues();
    void ReadControls();
    void ShowPreviewRow(int aRow);
    void ShowSampleRow(int aRow);
    void FillPreviewList(int aSelect);
    void FillSampleList(int aSelect);

    TOptionsModel fModel;
    bool fFilling = false;
    std::string fSampleFolder;
    QTabWidget* fPages = nullptr;
    QComboBox *fQuality = nullptr, *fFormat = nullptr, *fComplexity = nullptr, *fZoomPopup = nullptr;
    QCheckBox *fShowWelcome = nullptr, *fTray = nullptr;
    QListWidget *fFontListChecks = nullptr, *fWarnings = nullptr, *fNotifications = nullptr;
    QListWidget *fPreviewList = nullptr, *fSampleList = nullptr;
    QLineEdit *fPreviewTitle = nullptr, *fSampleTitle = nullptr;
    QPlainTextEdit *fPreviewText = nullptr, *fSampleText = nullptr;
    QPushButton *fPreviewDelete = nullptr, *fSampleDelete = nullptr;
    QCheckBox *fGridCodePoint = nullptr, *fGridAscii = nullptr, *fZoomCodePoint = nullptr, *fZoomAscii = nullptr,
              *fZoomName = nullptr;
    QRadioButton *fCopyRtf = nullptr, *fCopyPlain = nullptr, *fInsertRtf = nullptr, *fInsertPlain = nullptr;
    QSpinBox *fImageWidth = nullptr, *fImageHeight = nullptr;
};

} // namespace app
