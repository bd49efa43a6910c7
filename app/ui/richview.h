// The base of the dialogs that show bracket markup: a header picture over a rich-text view whose
// links open addresses or run the dialog's own commands.
#pragma once

#include "app/ui/resources.h"
#include "app/ui/richviewubb.h"

#include <QDialog>
#include <QTextBrowser>

#include <string>
#include <vector>

class QLabel;

namespace app {

// A text browser that shows a TRichDocument in the numbered styles and keeps embedded controls
// over their place in the text.
class TRichViewBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit TRichViewBrowser(QWidget* aParent);

    TRichDocument Document;
    // The styles, their sizes already scaled for the form.
    void SetStyles(const TRichViewStyle& aStyle) { fStyle = aStyle; }
    // Lays the document out; links arrive through Jump with their number.
    void Format();
    // Height the whole document needs at the current width.
    int ContentHeight();

signals:
    void Jump(int aLinkNumber);

protected:
    void resizeEvent(QResizeEvent* aEvent) override;
    void scrollContentsBy(int aDx, int aDy) override;

private:
    void PlaceControls();
    std::string ItemHtml(const TRichItem& aItem) const;

    TRichViewStyle fStyle = DefaultRichViewStyle();
    std::vector<std::pair<QWidget*, int>> fControls; // control and the block it stands in
};

class TRichViewDialog : public QDialog {
    Q_OBJECT
public:
    explicit TRichViewDialog(QWidget* aOwner);

    // FormCreate: copies the shared styles, then scales and renders.
    void FormCreate();
    // Scale the styles to the form's DPI and render the content (also after a DPI change).
    void ScaleAndRender();
    // Link number n: "$command" runs the dialog's command, anything else opens as an address.
    void ContentJump(int aLinkNumber);

    const std::vector<std::string>& URLs() const { return fURLs; }

    QWidget* pnlHeader;
    QLabel* imgHeader;
    TRichViewBrowser* rvContent;

protected:
    virtual void ApplyDialogTheme();
    virtual void OpenURL(const std::string& aURL);
    virtual void DialogCommand(const std::string& aCommand);
    virtual std::string GetContent();
    // The control a "[control=name]" tag embeds; none in the base.
    virtual QWidget* NeedControl(const std::string& aName);

private:
    void FitHeight();

    std::vector<std::string> fURLs;
    TRichViewStyle fStyles;
};

} // namespace app
