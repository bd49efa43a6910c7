/*
 * Turns a parsed markup document into HTML for a text browser, and wraps that browser in a dialog
 * that sizes itself to the content. The dialog's constructor only builds the widgets; FormCreate
 * copies the styles and starts the first rendering. ScaleAndRender then parses the content,
 * collects the link targets, formats the document and fits the height. A click travels back as a
 * link number, which ContentJump uses as an index into the targets collected by the same
 * rendering. Embedded controls are real widgets laid over transparent placeholder images, and they
 * are moved again after each resize or scroll.
 */
#include "app/ui/richview.h"

#include "app/ui/formhelpers.h"
#include "app/ui/thememanager.h"
#include "app/ui/weblinks.h"

#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

namespace app {

namespace {

// Links are written as "rvjump:3", where 3 is the link number. A placeholder image is named
// "control:0", where 0 is the control's index in fControls.
constexpr const char* kJumpScheme = "rvjump";
constexpr const char* kControlPrefix = "control:";

// Takes the lowest byte as red, so 0x0069DD becomes #dd6900.
QString HtmlColor(TColor aColor) {
    return QString::asprintf("#%02x%02x%02x", aColor & 0xFF, (aColor >> 8) & 0xFF, (aColor >> 16) & 0xFF);
}

// A serif or monospace family replaces the font name. Pre-wrap keeps spaces that HTML would
// collapse, such as the single space that stands for a blank line. Underlining is switched off
// explicitly because links would otherwise get it by default.
QString StyleCss(const TRichTextStyle& aStyle) {
    QString family = QString::fromStdString(aStyle.FontName);
    if (aStyle.Family == TRichTextFamily::Serif) family = "serif";
    if (aStyle.Family == TRichTextFamily::Monospace) family = "monospace";
    QString css = QString("white-space:pre-wrap;font-size:%1pt;color:%2;")
                      .arg(aStyle.Size)
                      .arg(HtmlColor(aStyle.Color));
    if (!family.isEmpty()) css += QString("font-family:'%1';").arg(family);
    if (aStyle.Bold) css += "font-weight:bold;";
    if (aStyle.Italic) css += "font-style:italic;";
    css += aStyle.Underline ? "text-decoration:underline;" : "text-decoration:none;";
    return css;
}

} // namespace

TRichViewBrowser::TRichViewBrowser(QWidget* aParent) : QTextBrowser(aParent) {
    // The browser must not follow links itself: their addresses are internal numbers, which the
    // handler below turns into Jump signals.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    document()->setDocumentMargin(10);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& aUrl) {
        if (aUrl.scheme() == kJumpScheme) emit Jump(aUrl.path().toInt());
    });
}

std::string TRichViewBrowser::ItemHtml(const TRichItem& aItem) const {
    const auto& styles = fStyle.TextStyles;
    // A style number outside the array is pulled to the nearest valid one, so -1 gives style 0 and
    // 20 gives style 7.
    const TRichTextStyle& style = styles[size_t(std::clamp(aItem.Style, 0, int(styles.size()) - 1))];
    QString text = QString::fromStdString(aItem.Text).toHtmlEscaped();
    // The text is escaped, so "<" shows as itself. Passing both values in one arg call also keeps
    // a "%1" inside the text from being taken for a placeholder.
    QString span = QString("<span style=\"%1\">%2</span>").arg(StyleCss(style), text);
    if (aItem.Link >= 0)
        span = QString("<a href=\"%1:%2\" style=\"%3\">%4</a>")
                   .arg(kJumpScheme)
                   .arg(aItem.Link)
                   .arg(StyleCss(style), text);
    return span.toStdString();
}

// Rebuilds the whole page from Document. It runs in two passes: the HTML is written with a
// placeholder for each control, and once the text is set the blocks holding the placeholders are
// looked up.
void TRichViewBrowser::Format() {
    // Controls of the previous rendering are only hidden, not deleted; they remain children of the
    // viewport.
    for (auto& [control, block] : fControls)
        control->hide();
    fControls.clear();
    QString html = QString("<body style=\"background-color:%1\">").arg(HtmlColor(fStyle.Color));
    for (const auto& line : Document.Lines) {
        if (line.Items.size() == 1 && line.Items[0].Kind == TRichItem::TKind::Rule) {
            html += "<hr/>";
            continue;
        }
        if (line.Items.size() == 1 && line.Items[0].Kind == TRichItem::TKind::Control) {
            QWidget* control = line.Items[0].Control;
            // The current size of fControls is the index this control gets when it is appended
            // below, so the name leads back to its entry.
            QString name = QString("%1%2").arg(kControlPrefix).arg(fControls.size());
            // A widget without a useful size hint reports -1, hence the lower limit of one pixel
            // for the image.
            QImage room(std::max(control->sizeHint().width(), 1), std::max(control->sizeHint().height(), 1),
                        QImage::Format_ARGB32);
            room.fill(Qt::transparent);
            document()->addResource(QTextDocument::ImageResource, QUrl(name), room);
            html += QString("<p style=\"margin:0\"><img src=\"%1\"/></p>").arg(name);
            // The control leaves its old parent and lives over the text.
            control->setParent(viewport());
            control->resize(control->sizeHint());
            // Block -1 means not found yet; the search after setHtml fills in the real number.
            fControls.emplace_back(control, -1);
            continue;
        }
        html += "<p style=\"margin:0\">";
        for (const auto& item : line.Items)
            html += QString::fromStdString(ItemHtml(item));
        html += "</p>";
    }
    html += "</body>";
    setHtml(html);
    // Find the block each control stands in.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat()) continue;
            QString name = format.toImageFormat().name();
            if (!name.startsWith(kControlPrefix)) continue;
            size_t index = size_t(name.mid(int(strlen(kControlPrefix))).toInt());
            if (index < fControls.size()) fControls[index].second = block.blockNumber();
        }
    }
    PlaceControls();
}

// Converts each block's place in the document to viewport coordinates by subtracting the scroll
// positions.
void TRichViewBrowser::PlaceControls() {
    auto* layout = document()->documentLayout();
    for (auto& [control, blockNumber] : fControls) {
        QTextBlock block = document()->findBlockByNumber(blockNumber);
        // A control whose placeholder was not found still has block -1, for which no block exists,
        // and it stays hidden.
        if (!block.isValid()) continue;
        QRectF rect = layout->blockBoundingRect(block);
        control->move(int(rect.left() + document()->documentMargin()) - horizontalScrollBar()->value(),
                      int(rect.top()) - verticalScrollBar()->value());
        // Needed because giving a widget a new parent hides it.
        control->show();
    }
}

// Wraps the text at the viewport's present width first, since the height depends on it.
int TRichViewBrowser::ContentHeight() {
    document()->setTextWidth(viewport()->width());
    return int(document()->size().height());
}

void TRichViewBrowser::resizeEvent(QResizeEvent* aEvent) {
    // The base class goes first, so the controls are placed by the new layout.
    QTextBrowser::resizeEvent(aEvent);
    PlaceControls();
}

void TRichViewBrowser::scrollContentsBy(int aDx, int aDy) {
    QTextBrowser::scrollContentsBy(aDx, aDy);
    PlaceControls();
}

// ApplyDialogTheme is virtual, but during construction the call reaches this class's version, not
// an override in a derived class.
TRichViewDialog::TRichViewDialog(QWidget* aOwner) : QDialog(aOwner) {
    setObjectName("RichViewDialog");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pnlHeader = new QWidget(this);
    pnlHeader->setObjectName("pnlHeader");
    pnlHeader->setFixedHeight(64);
    pnlHeader->setAutoFillBackground(true);
    QPalette header = pnlHeader->palette();
    header.setColor(QPalette::Window, Qt::white);
    pnlHeader->setPalette(header);
    imgHeader = new QLabel(pnlHeader);
    imgHeader->setObjectName("imgHeader");
    imgHeader->setGeometry(12, 8, 48, 48);
    if (ResourceModule) {
        // An unknown name gives -1, which leads to an empty pixmap and a blank header picture.
        int index = ResourceModule->ImageIndex("Logo-VQ-2_16x16.scale-100");
        imgHeader->setPixmap(ResourceModule->ilIcons48.Pixmap(index));
    }
    layout->addWidget(pnlHeader);
    rvContent = new TRichViewBrowser(this);
    rvContent->setObjectName("rvContent");
    layout->addWidget(rvContent, 1);
    connect(rvContent, &TRichViewBrowser::Jump, this, [this](int aLink) { ContentJump(aLink); });
    ApplyDialogTheme();
    resize(520, 400);
}

void TRichViewDialog::ApplyDialogTheme() {
    ThemeManager().SetDialogTheme(this);
}

void TRichViewDialog::OpenURL(const std::string& aURL) {
    OpenDocument(aURL);
}

void TRichViewDialog::DialogCommand(const std::string&) {}

std::string TRichViewDialog::GetContent() {
    return {};
}

QWidget* TRichViewDialog::NeedControl(const std::string&) {
    return nullptr;
}

void TRichViewDialog::FormCreate() {
    fStyles = ResourceModule ? ResourceModule->rvStyleGlobal : DefaultRichViewStyle();
    UpdateFormThemeType(this);
    ScaleAndRender();
}

// Always scales from the untouched fStyles, so repeated DPI changes do not add up. A size of 10
// with a form DPI of 144 and a screen DPI of 96 becomes 15.
void TRichViewDialog::ScaleAndRender() {
    TRichViewStyle scaled = fStyles;
    int dpi = FormDpi(this), screen = ScreenDpi();
    for (auto& style : scaled.TextStyles)
        style.Size = MulDiv(style.Size, dpi, screen);
    rvContent->SetStyles(scaled);
    fURLs.clear();
    TRichUBBParser parser(&rvContent->Document);
    parser.OnRegisterURL = [this](int aId, const std::string& aURL) {
        // Numbers arrive as 0, 1, 2, so each target lands at the index equal to its link number.
        // The limit keeps the insert position inside the vector.
        fURLs.insert(fURLs.begin() + std::min<ptrdiff_t>(aId, ptrdiff_t(fURLs.size())), aURL);
    };
    parser.OnNeedControl = [this](const std::string& aName) { return NeedControl(aName); };
    // Has to restart together with fURLs, as Parse does not reset it. After a rendering with three
    // links the next numbers would otherwise be 3 to 5, while the targets sit at 0 to 2.
    rvContent->Document.LinkCounter = 0;
    try {
        parser.LoadFromString(GetContent());
        parser.Parse();
    } catch (...) {
        // Shows whatever the document holds at that moment before the error goes on to the caller.
        rvContent->Format();
        FitHeight();
        throw;
    }
    rvContent->Format();
    FitHeight();
}

// Steps the height by 10 until the content just fits. With 400 of content, 64 of chrome, a start
// of 500 and a minimum of 300, it shrinks to 460, where only 396 is left, grows back to 470 and
// ends at 490 with the extra 20.
void TRichViewDialog::FitHeight() {
    // Polishing and activating the layout first gives the viewport its real size; the measurements
    // below rely on it.
    ensurePolished();
    if (auto* layout = this->layout()) layout->activate();
    int content = rvContent->ContentHeight();
    int chrome = height() - rvContent->viewport()->height();
    auto visible = [&](int aHeight) { return content <= aHeight - chrome; };
    int h = height();
    int minimum = ScaleFrom96(300, FormDpi(this));
    int maximum = (screen() ? screen()->availableGeometry().height() : 1024) - 100;
    while (visible(h) && h > minimum)
        h -= 10;
    while (!visible(h) && h < maximum)
        h += 10;
    resize(width(), h + 20);
}

// Numbers without a target and empty targets are ignored. The "$" is cut off, so "$close" reaches
// DialogCommand as "close".
void TRichViewDialog::ContentJump(int aLinkNumber) {
    if (aLinkNumber < 0 || size_t(aLinkNumber) >= fURLs.size()) return;
    const std::string& entry = fURLs[size_t(aLinkNumber)];
    if (entry.empty()) return;
    if (entry[0] == '$')
        DialogCommand(entry.substr(1));
    else
        OpenURL(entry);
}

} // namespace app
