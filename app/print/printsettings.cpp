/*
 * Carries the user's print choices between the settings, the global print records, the model and
 * the dialog's controls. Initialize loads the settings into the records, copies those into the
 * model and shows the model; Finalize goes back the same way, from the controls to the settings.
 * Typed numbers stay text in the model and are parsed when MaxPages or FontSize asks for them. The
 * constructor builds the controls without filling them, so Initialize has to run before anything
 * is read back from the form.
 */
#include "app/print/printsettings.h"

#include "app/client/settings.h"
#include "app/print/printpreview.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPainter>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <charconv>

namespace app {

// The model -------------------------------------------------------------------------------------------

int TPrintSettingsModel::IntegerOrDefault(const std::string& aText, int aDefault) {
    // Cuts blanks and tabs off both ends, then wants a number that fills the rest: " 18 " gives 18
    // and "+5" gives 5, while "12pt", an empty text or a number too large for int gives aDefault.
    size_t begin = aText.find_first_not_of(" \t");
    size_t end = aText.find_last_not_of(" \t");
    // One search fails exactly when the other does, so this test guards both offsets before they
    // are used.
    if (begin == std::string::npos) return aDefault;
    const char* first = aText.data() + begin;
    const char* last = aText.data() + end + 1;
    // from_chars takes a minus sign but no plus, so a plus has to be stepped over.
    if (*first == '+') ++first;
    int value = 0;
    const auto result = std::from_chars(first, last, value);
    // from_chars stops at the first foreign character without an error; comparing ptr with last is
    // what turns "12pt" down instead of reading it as 12.
    return result.ec == std::errc() && result.ptr == last ? value : aDefault;
}

// The default branch takes font information and any value not named above it, so the result is
// never null.
const char* TPrintSettingsModel::Description(TPrintOptions aLayout) {
    switch (aLayout) {
    case poCharacterSet:
        return "Prints the full character set for all fonts. Depending on the size of the character set each font "
               "can take up to several hundred pages.";
    case poFontListing: return "Prints several fonts per page.";
    case poFontListingCompact: return "Prints several fonts per page in two columns.";
    default:
        return "Prints one font per page. The page will contain basic font information, ASCII character set and both "
               "single lines and paragraphs in different font sizes.";
    }
}

// Copies the records as they stand, so they must have been loaded beforehand if stored values are
// wanted. IncludeAllFonts and SelectedFontsEnabled keep their values, since the range is not part
// of the records.
void TPrintSettingsModel::FromRecords(int aMaxPages, int aLayout) {
    MaxPagesText = std::to_string(aMaxPages);
    Layout = PrintOptionsFromInteger(aLayout);
    Margins = PrintOptionsMargins;
    HeadersAndFooters = PrintOptionsHeadersAndFooters;
    Texts = PrintOptionsTexts;
    FontSizeText = std::to_string(Texts.FontSize);
}

// Const because it changes the global records and not the model.
void TPrintSettingsModel::ToRecords() const {
    PrintOptionsMargins = Margins;
    PrintOptionsHeadersAndFooters = HeadersAndFooters;
    PrintOptionsTexts = Texts;
    // Has to follow the copy of Texts, which still holds the size that FromRecords took over. With
    // 18 loaded and "24" typed, the copy brings 18 and this line makes it 24.
    PrintOptionsTexts.FontSize = FontSize();
}

int TPrintSettingsModel::MaxPages() const {
    return IntegerOrDefault(MaxPagesText, printkeys::kDefaultMaxPages);
}

int TPrintSettingsModel::FontSize() const {
    return IntegerOrDefault(FontSizeText, printkeys::kDefaultFontSize);
}

void TPrintSettingsModel::Initialize(TLettrixSettings& aSettings) {
    const int maxPages = aSettings.ReadInteger(printkeys::kSection, printkeys::kMaxPages, printkeys::kDefaultMaxPages);
    const int layout = aSettings.ReadInteger(printkeys::kSection, printkeys::kLayout, 0);
    // Fills the records that FromRecords copies from, so the two calls cannot change places.
    LoadPrintOptions(aSettings);
    FromRecords(maxPages, layout);
}

void TPrintSettingsModel::Finalize(TLettrixSettings& aSettings) {
    // SavePrintOptions receives no model, so the model's values have to be in the records before
    // it runs.
    ToRecords();
    aSettings.BeginUpdate();
    SavePrintOptions(aSettings);
    aSettings.WriteInteger(printkeys::kSection, printkeys::kMaxPages, MaxPages());
    // Saved as the enum's number and read back through PrintOptionsFromInteger; renumbering
    // TPrintOptions would change the meaning of settings already saved.
    aSettings.WriteInteger(printkeys::kSection, printkeys::kLayout, int(Layout));
    aSettings.EndUpdate();
}

// A count of 0 forces all fonts, 2 or more switches to the selection, and exactly 1 leaves the
// current choice alone while keeping the selection available.
void TPrintSettingsModel::SetSelectedCount(int aCount) {
    SelectedFontsEnabled = aCount > 0;
    if (!SelectedFontsEnabled) IncludeAllFonts = true;
    else if (aCount > 1) IncludeAllFonts = false;
}

// The layout pictures --------------------------------------------------------------------------------

QImage PrintLayoutPicture(TPrintOptions aLayout, const QSize& aSize) {
    QImage image(aSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it is cleared before the painter blends into it.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // An A4 sheet as large as fits, with a shadow.
    const double h = aSize.height() - 4, w = h * 210.0 / 297.0;
    // The width follows from the height alone, so aSize needs a width of at least about 0.71 times
    // its height. The form's 96 by 128 gives h = 124 and w = 87.7, which puts the sheet 4.2 from
    // the left. The 4 taken off the height leaves room for the shadow, shifted by 2.
    const QRectF page((aSize.width() - w) / 2, 1, w, h);
    p.fillRect(page.translated(2, 2), QColor(0, 0, 0, 60));
    p.fillRect(page, Qt::white);
    p.setPen(QColor(150, 150, 150));
    p.drawRect(page);
    // The content area every layout draws in. At 96 by 128 it is about 70 wide and 104 high, and
    // the offsets below are fixed pixels chosen against such a height, not shares of it.
    const QRectF c = page.adjusted(w * 0.1, h * 0.08, -w * 0.1, -h * 0.08);
    const QColor ink(60, 60, 60), light(170, 170, 170);
    p.setPen(QPen(light, 0.6));
    p.drawLine(c.topLeft(), c.topRight());
    p.drawLine(c.bottomLeft(), c.bottomRight());
    const auto bar = [&](double x, double y, double bw, double bh, const QColor& aColor) {
        p.fillRect(QRectF(x, y, bw, bh), aColor);
    };
    switch (aLayout) {
    case poFontInformation: {
        bar(c.left() + c.width() * 0.2, c.top() + 3, c.width() * 0.6, 4, ink);
        // Six rows, 4 apart, of a short label bar and a longer value bar. The last starts at 32
        // below c.top(), clear of the table at 38.
        for (int i = 0; i < 6; ++i) {
            bar(c.left(), c.top() + 12 + i * 4, c.width() * 0.3, 1.5, light);
            bar(c.left() + c.width() * 0.35, c.top() + 12 + i * 4, c.width() * 0.5, 1.5, light);
        }
        const double top = c.top() + 38;
        p.setPen(QPen(light, 0.5));
        // Five horizontal and eleven vertical lines make a table of 4 rows by 10 columns, 16 high.
        for (int i = 0; i <= 4; ++i) p.drawLine(QPointF(c.left(), top + i * 4), QPointF(c.right(), top + i * 4));
        for (int i = 0; i <= 10; ++i)
            p.drawLine(QPointF(c.left() + i * c.width() / 10, top), QPointF(c.left() + i * c.width() / 10, top + 16));
        double y = top + 22;
        // Sample lines in two columns grow from 0.8 to 4.8 in height, and y advances by that
        // height plus 3. Below c.top() they start at 60, 63.8, 68.4, 73.8, 80 and 87, so all six
        // fit at 96 by 128; the test on y drops the later ones from a lower picture.
        for (int i = 1; i <= 6 && y < c.bottom() - 2; ++i) {
            bar(c.left(), y, c.width() * 0.45, i * 0.8, ink);
            bar(c.center().x() + 2, y, c.width() * 0.45, i * 0.8, ink);
            y += i * 0.8 + 3;
        }
        break;
    }
    case poCharacterSet: {
        bar(c.left() + c.width() * 0.2, c.top() + 3, c.width() * 0.6, 4, ink);
        // Eight rows share what the title leaves over: at 96 by 128 that is (104.2 - 12) / 8,
        // about 11.5 each.
        const double top = c.top() + 12, rowH = (c.bottom() - top) / 8;
        p.setPen(QPen(light, 0.5));
        for (int r = 0; r < 8; ++r) {
            // The first and sixth rows carry a grey strip in their top 30 percent. The character
            // bars start at 45 percent of the row, so the two do not overlap.
            if (r == 0 || r == 5) bar(c.left(), top + r * rowH, c.width(), rowH * 0.3, QColor(0xE0, 0xE0, 0xE0));
            // A bar 0.3 of a cell wide that starts at 0.35 leaves 0.35 on its other side, which
            // centres it in the cell.
            for (int col = 0; col < 8; ++col)
                bar(c.left() + (col + 0.35) * c.width() / 8, top + r * rowH + rowH * 0.45, c.width() / 8 * 0.3,
                    rowH * 0.35, ink);
            p.drawLine(QPointF(c.left(), top + (r + 1) * rowH), QPointF(c.right(), top + (r + 1) * rowH));
        }
        break;
    }
    case poFontListing:
    case poFontListingCompact: {
        const int columns = aLayout == poFontListingCompact ? 2 : 1;
        // Takes the gap of 4 between columns off before dividing: two columns in a width of 70 get
        // 33 each, a single one gets all 70.
        const double colW = (c.width() - (columns - 1) * 4) / columns;
        // A single-column entry has a second sample line and so needs a step of 13 instead of 9.
        // At 96 by 128 that gives 8 entries in one column, or 11 in each of two.
        for (int col = 0; col < columns; ++col)
            for (double y = c.top() + 3; y < c.bottom() - 8; y += columns == 1 ? 13 : 9) {
                const double x = c.left() + col * (colW + 4);
                bar(x, y, colW * 0.4, 1.2, light);
                bar(x, y + 3, colW * 0.9, 3, ink);
                if (columns == 1) bar(x, y + 8, colW * 0.75, 2.5, ink);
            }
        break;
    }
    }
    // A layout that matches no case comes back as the bare sheet with its two lines.
    return image;
}

// The form ---------------------------------------------------------------------------------------------

namespace {

QComboBox* EditableBox(const QStringList& aItems) {
    auto* box = new QComboBox;
    box->setEditable(true);
    // Without NoInsert, pressing Return would add the typed text to the list.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->addItems(aItems);
    return box;
}

// Setting the layout makes the group the parent of the widgets in it. That is why the controls can
// be created without a parent, and why each set of radio buttons ends up exclusive within its own
// group.
QGroupBox* Group(const QString& aTitle, QLayout* aLayout) {
    auto* group = new QGroupBox(aTitle);
    group->setLayout(aLayout);
    return group;
}

// Suggestions for editable boxes; as the last entry shows, placeholders can be mixed with plain
// text.
const QStringList kHeaderItems = {"{Title}", "{Date_Time}", "{Date}", "{Time}", "{Page_Number}", "{Number_Of_Pages}",
                                  "Page {Page_Number} of {Number_Of_Pages}"};

} // namespace

TPrintSettingsForm::TPrintSettingsForm(TLettrixSettings* aSettings, QWidget* aParent)
    : QDialog(aParent), fSettings(aSettings) {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    // With no default printer on the machine, QPrinter is constructed without a printer info.
    fPrinter = info.isNull() ? std::make_unique<QPrinter>() : std::make_unique<QPrinter>(info);
    ApplyRememberedPrinterSetup(*fPrinter);
    Build();
}

// Defined here because the header merely forward-declares QPrinter, and unique_ptr needs the
// complete type to delete it.
TPrintSettingsForm::~TPrintSettingsForm() = default;

// Creates controls without values; ShowModel fills them. Widgets made without a parent get one
// when their layout is set on a widget.
void TPrintSettingsForm::Build() {
    setWindowTitle("Print Options");
    setObjectName("TPrintSettingsForm");
    auto* root = new QVBoxLayout(this);

    auto* printer = new QHBoxLayout;
    printer->addWidget(new QLabel("Name:"));
    fPrinterName = new QLabel;
    fPrinterName->setObjectName("lblPrinterName");
    fPrinterName->setMinimumWidth(200);
    printer->addWidget(fPrinterName, 1);
    auto* setup = new QPushButton("Set&up...");
    setup->setObjectName("btnSetup");
    connect(setup, &QPushButton::clicked, this, [this] { Setup(); });
    printer->addWidget(setup);
    root->addWidget(Group("Printer", printer));

    fTabs = new QTabWidget;
    root->addWidget(fTabs, 1);

    // General.
    auto* general = new QWidget;
    auto* generalLayout = new QVBoxLayout(general);
    auto* what = new QGridLayout;
    // The order has to match the numbers of TPrintOptions: ShowModel compares the index with the
    // model's layout, and PrintOptions uses the enum values as indexes.
    const char* captions[4] = {"&Font information", "C&haracter set (max. 10 fonts)", "F&ont listing",
                               "Co&mpact font listing"};
    auto* buttons = new QVBoxLayout;
    for (int i = 0; i < 4; ++i) {
        fLayoutButtons[i] = new QRadioButton(captions[i]);
        // clicked comes from the user and not from setChecked, so filling the form does not run
        // this handler.
        connect(fLayoutButtons[i], &QRadioButton::clicked, this, [this] { LayoutClicked(); });
        buttons->addWidget(fLayoutButtons[i]);
    }
    buttons->addStretch();
    fDescription = new QLabel;
    fDescription->setWordWrap(true);
    fDescription->setMinimumWidth(180);
    fDescription->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    fPicture = new QLabel;
    fPicture->setFixedSize(96, 128);
    what->addLayout(buttons, 0, 0);
    what->addWidget(fDescription, 0, 1);
    what->addWidget(fPicture, 0, 2);
    what->setColumnStretch(1, 1);
    generalLayout->addWidget(Group(" Print What ", what));
    auto* range = new QVBoxLayout;
    // These two sit in a different group box from the layout buttons, so picking a range does not
    // clear the layout.
    fAllFonts = new QRadioButton("&All fonts from selected view");
    fSelectedFonts = new QRadioButton("&Selected fonts");
    range->addWidget(fAllFonts);
    range->addWidget(fSelectedFonts);
    generalLayout->addWidget(Group(" Range ", range));
    auto* print = new QGridLayout;
    fMaxPages = EditableBox({"1", "2", "3", "4", "5", "6", "7", "8", "10", "25", "100", "999", "9999"});
    fMaxPages->setObjectName("cbMaxPages");
    print->addWidget(new QLabel("Start a new print job after"), 0, 0);
    print->addWidget(fMaxPages, 0, 1);
    print->addWidget(new QLabel("pages."), 0, 2);
    print->setColumnStretch(3, 1);
    auto* note = new QLabel("This should prevent your printer from running out of memory.");
    note->setWordWrap(true);
    print->addWidget(note, 1, 0, 1, 4);
    generalLayout->addWidget(Group(" Print ", print));
    generalLayout->addStretch();
    fTabs->addTab(general, "General");

    // Text.
    auto* text = new QWidget;
    auto* textLayout = new QVBoxLayout(text);
    auto* lines = new QVBoxLayout;
    const QStringList lineItems = {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz",
                                   "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
                                   "abcdefghijklmnopqrstuvwxyz",
                                   "!\"#$%&'()*+,-./0123456789:;<=>?@",
                                   "The quick brown fox jumps over the lazy dog.",
                                   "Jackdaws love my big sphinx of quartz.",
                                   "Cozy lummox gives smart squid who asks for job pen.",
                                   "How razorback-jumping frogs can level six piqued gymnasts!",
                                   "Pack my box with five dozen liquor jugs.",
                                   "{Font_Name}"};
    // Stacks a label above its control and makes the control its buddy, so the Alt key with the
    // underlined letter moves the focus there. The font size has its label beside it and is
    // therefore laid out by hand.
    const auto labelled = [&](const QString& aCaption, QWidget* aControl) {
        auto* label = new QLabel(aCaption);
        label->setBuddy(aControl);
        lines->addWidget(label);
        lines->addWidget(aControl);
    };
    fLine1 = EditableBox(lineItems);
    labelled("&Line used with Font Information and both Font Listings:", fLine1);
    fLine2 = EditableBox(lineItems);
    labelled("L&ine used with Font Listing:", fLine2);
    fParagraph = new QPlainTextEdit;
    fParagraph->setMinimumHeight(70);
    labelled("&Paragraph used with Font Information:", fParagraph);
    fFontSize = EditableBox({"8", "9", "10", "11", "12", "14", "16", "18", "20", "22", "24", "26", "28", "36"});
    fFontSize->setObjectName("cbFontSize");
    auto* size = new QHBoxLayout;
    auto* sizeLabel = new QLabel("&Font size used with both Font Listings:");
    sizeLabel->setBuddy(fFontSize);
    size->addWidget(sizeLabel);
    size->addWidget(fFontSize);
    size->addStretch();
    lines->addLayout(size);
    textLayout->addWidget(Group(" Lines and Paragraph ", lines));
    textLayout->addStretch();
    fTabs->addTab(text, "Text");

    // Margins.
    auto* margins = new QWidget;
    auto* marginsLayout = new QVBoxLayout(margins);
    auto* grid = new QGridLayout;
    // Top, bottom, left, right: ShowModel and ReadControls rely on the same order of indexes.
    const char* marginCaptions[4] = {"&Top:", "&Bottom:", "&Left:", "&Right:"};
    for (int i = 0; i < 4; ++i) {
        fMargins[i] = new QDoubleSpinBox;
        // The box also limits what is loaded: setValue clamps to this range and rounds to one
        // decimal, so a stored margin of 12.34 is read back as 12.3.
        fMargins[i]->setRange(0, 500);
        fMargins[i]->setDecimals(1);
        fMargins[i]->setSuffix(" mm");
        auto* label = new QLabel(marginCaptions[i]);
        label->setBuddy(fMargins[i]);
        grid->addWidget(label, i, 0);
        grid->addWidget(fMargins[i], i, 1);
    }
    grid->setColumnStretch(2, 1);
    marginsLayout->addWidget(Group(" Margins ", grid));
    marginsLayout->addStretch();
    fTabs->addTab(margins, "Margins");

    // Headers and footers.
    auto* hf = new QWidget;
    auto* hfLayout = new QVBoxLayout(hf);
    // Builds one group for headers or footers. The three box parameters are references to
    // pointers, so the new controls land directly in the members named in the call.
    const auto band = [&](const QString& aTitle, const QString& aLeft, const QString& aRight, const QString& aLine,
                          QComboBox*& aLeftBox, QComboBox*& aRightBox, QCheckBox*& aLineBox) {
        auto* layout = new QGridLayout;
        aLeftBox = EditableBox(kHeaderItems);
        aRightBox = EditableBox(kHeaderItems);
        aLineBox = new QCheckBox(aLine);
        auto* left = new QLabel(aLeft);
        left->setBuddy(aLeftBox);
        auto* right = new QLabel(aRight);
        right->setBuddy(aRightBox);
        layout->addWidget(left, 0, 0);
        layout->addWidget(aLeftBox, 0, 1);
        layout->addWidget(right, 1, 0);
        layout->addWidget(aRightBox, 1, 1);
        layout->addWidget(aLineBox, 2, 0, 1, 2);
        layout->setColumnStretch(1, 1);
        hfLayout->addWidget(Group(aTitle, layout));
    };
    band(" Headers ", "&Left:", "&Right:", "&Line between headers and page content", fHeaderLeft, fHeaderRight,
         fHeaderLine);
    band(" Footers ", "L&eft:", "R&ight:", "Li&ne between footers and page content", fFooterLeft, fFooterRight,
         fFooterLine);
    hfLayout->addStretch();
    fTabs->addTab(hf, "Headers and Footers");

    auto* row = new QHBoxLayout;
    auto* help = new QPushButton("&Help");
    help->setObjectName("btnHelp");
    fOk = new QPushButton("OK");
    fOk->setObjectName("btnOk");
    fOk->setDefault(true);
    auto* cancel = new QPushButton("Cancel");
    cancel->setObjectName("btnCancel");
    // Accepting or rejecting just ends the dialog. Neither stores anything, so the caller has to
    // run Finalize to keep the choices.
    connect(fOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(help);
    row->addStretch();
    row->addWidget(fOk);
    row->addWidget(cancel);
    root->addLayout(row);
    resize(560, 470);
}

void TPrintSettingsForm::Initialize() {
    fTabs->setCurrentIndex(0);
    // Without settings, the print records already in memory are the source, with the default page
    // count and layout number 0.
    if (fSettings) fModel.Initialize(*fSettings);
    else fModel.FromRecords(printkeys::kDefaultMaxPages, 0);
    ShowModel();
    ShowPrinterName();
}

void TPrintSettingsForm::ShowModel() {
    // Qt ignores setChecked(false) on the checked button of an exclusive set; the change happens
    // when the new button is checked and releases the old one. With button 0 checked and layout 2,
    // the call for 0 does nothing and the call for 2 clears it. The two range buttons below work
    // the same way.
    for (int i = 0; i < 4; ++i)
        fLayoutButtons[i]->setChecked(i == int(fModel.Layout));
    fAllFonts->setChecked(fModel.IncludeAllFonts);
    fSelectedFonts->setChecked(!fModel.IncludeAllFonts);
    fSelectedFonts->setEnabled(fModel.SelectedFontsEnabled);
    // Sets the text instead of an index, so a value missing from the list, such as "50", is shown
    // as well.
    fMaxPages->setEditText(QString::fromStdString(fModel.MaxPagesText));
    fLine1->setEditText(QString::fromStdString(fModel.Texts.Line1));
    fLine2->setEditText(QString::fromStdString(fModel.Texts.Line2));
    // The memo shows the stored line breaks as its lines.
    fParagraph->setPlainText(QString::fromStdString(fModel.Texts.Paragraph).replace("\r\n", "\n"));
    fFontSize->setEditText(QString::fromStdString(fModel.FontSizeText));
    const double margins[4] = {fModel.Margins.Top, fModel.Margins.Bottom, fModel.Margins.Left, fModel.Margins.Right};
    for (int i = 0; i < 4; ++i)
        fMargins[i]->setValue(margins[i]);
    fHeaderLeft->setEditText(QString::fromStdString(fModel.HeadersAndFooters.HeaderLeft));
    fHeaderRight->setEditText(QString::fromStdString(fModel.HeadersAndFooters.HeaderRight));
    fHeaderLine->setChecked(fModel.HeadersAndFooters.HeaderLine);
    fFooterLeft->setEditText(QString::fromStdString(fModel.HeadersAndFooters.FooterLeft));
    fFooterRight->setEditText(QString::fromStdString(fModel.HeadersAndFooters.FooterRight));
    fFooterLine->setChecked(fModel.HeadersAndFooters.FooterLine);
    // Setting the buttons from code does not emit clicked, so the description and picture are
    // brought up to date here.
    LayoutClicked();
}

// The reverse of ShowModel. SelectedFontsEnabled is not read back; it stays as SetSelectedCount
// left it.
void TPrintSettingsForm::ReadControls() {
    fModel.Layout = PrintOptions();
    fModel.IncludeAllFonts = IncludeAllFonts();
    fModel.MaxPagesText = fMaxPages->currentText().toStdString();
    fModel.Texts.Line1 = fLine1->currentText().toStdString();
    fModel.Texts.Line2 = fLine2->currentText().toStdString();
    // toPlainText separates lines with "\n", and the model keeps "\r\n": "a\nb" goes back as
    // "a\r\nb", undoing the replacement in ShowModel.
    fModel.Texts.Paragraph = fParagraph->toPlainText().replace("\n", "\r\n").toStdString();
    fModel.FontSizeText = fFontSize->currentText().toStdString();
    fModel.Margins.Top = fMargins[0]->value();
    fModel.Margins.Bottom = fMargins[1]->value();
    fModel.Margins.Left = fMargins[2]->value();
    fModel.Margins.Right = fMargins[3]->value();
    fModel.HeadersAndFooters.HeaderLeft = fHeaderLeft->currentText().toStdString();
    fModel.HeadersAndFooters.HeaderRight = fHeaderRight->currentText().toStdString();
    fModel.HeadersAndFooters.HeaderLine = fHeaderLine->isChecked();
    fModel.HeadersAndFooters.FooterLeft = fFooterLeft->currentText().toStdString();
    fModel.HeadersAndFooters.FooterRight = fFooterRight->currentText().toStdString();
    fModel.HeadersAndFooters.FooterLine = fFooterLine->isChecked();
}

void TPrintSettingsForm::Finalize() {
    ReadControls();
    if (fSettings) fModel.Finalize(*fSettings);
    else fModel.ToRecords();
}

// Font information is the answer when none of the other three is checked, which includes a form
// not yet filled.
TPrintOptions TPrintSettingsForm::PrintOptions() const {
    if (fLayoutButtons[poFontListingCompact]->isChecked()) return poFontListingCompact;
    if (fLayoutButtons[poFontListing]->isChecked()) return poFontListing;
    if (fLayoutButtons[poCharacterSet]->isChecked()) return poCharacterSet;
    return poFontInformation;
}

bool TPrintSettingsForm::IncludeAllFonts() const {
    return fAllFonts->isChecked();
}

void TPrintSettingsForm::SetSelectedCount(int aCount) {
    // Saves edits made so far, which ShowModel would otherwise overwrite with older model values.
    // Call this after Initialize: before it neither range button is checked, and that would be
    // read as a choice of the selected fonts.
    ReadControls();
    fModel.SetSelectedCount(aCount);
    ShowModel();
}

void TPrintSettingsForm::SetOkCaption(const QString& aCaption) {
    fOk->setText(aCaption);
}

void TPrintSettingsForm::LayoutClicked() {
    const TPrintOptions layout = PrintOptions();
    fDescription->setText(TPrintSettingsModel::Description(layout));
    fPicture->setPixmap(QPixmap::fromImage(PrintLayoutPicture(layout, fPicture->size())));
}

void TPrintSettingsForm::ShowPrinterName() {
    // Without an installed printer, printing goes into a PDF file.
    fPrinterName->setText(QPrinterInfo::availablePrinterNames().isEmpty() ? QString(kPdfPrinterName)
                                                                          : fPrinter->printerName());
}

// The dialog works on fPrinter itself. An accepted setup is remembered at once, so cancelling
// Print Options afterwards does not take it back.
void TPrintSettingsForm::Setup() {
    QPageSetupDialog dialog(fPrinter.get(), this);
    if (dialog.exec() == QDialog::Accepted) RememberPrinterSetup(*fPrinter);
    ShowPrinterName();
}

// Changes the controls and leaves the model alone, so a later ShowModel brings the range back,
// while Finalize would store the range shown here in the model.
void TPrintSettingsForm::PrepareScreenshot() {
    // The help pages show a named printer rather than this machine's.
    fPrinterName->setText("HP LaserJet");
    fSelectedFonts->setEnabled(true);
    fSelectedFonts->setChecked(true);
    // Removes the highlight from the text so that it does not show in the picture.
    if (fMaxPages->lineEdit()) fMaxPages->lineEdit()->deselect();
    fOk->setText("Print");
    fOk->setFocus();
}

} // namespace app
