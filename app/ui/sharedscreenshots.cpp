/*
 * Poses each shared dialog with fixed sample content, renders it to a PNG and collects the names
 * of the files that were written. Every dialog lives in its own block, so it is destroyed before
 * the next one is built. The dialogs go through Save, while the icon sheet is painted straight
 * into an image and needs no window. A picture that fails to save is left out of the returned list
 * and the remaining ones are still attempted.
 */
#include "app/ui/sharedscreenshots.h"

#include "app/ui/progress.h"
#include "app/ui/resources.h"
#include "app/ui/richview.h"
#include "app/ui/warning.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>

namespace app {

namespace {

class TSampleRichDialog : public TRichViewDialog {
public:
    using TRichViewDialog::TRichViewDialog;

protected:
    std::string GetContent() override {
        return "[h1]Welcome to Lettrix[/h1][br]"
               "Lettrix keeps every font of your library in one catalogue: browse them by family, "
               "group and tag, compare them side by side, and install or load them when you need "
               "them.[br][br]"
               "[h2]Getting started[/h2][br]"
               "[li]Add the folders that hold your fonts with [j=addfolder]Add Font Folder[/j]."
               "[li]Tag the fonts you use most and save views for your projects."
               "[li]Read the [j=help]user manual[/j] or visit the [a=https://www.orvendal.com/]web site[/a]."
               "[hr]"
               "[control=showagain]";
    }
    // The name matches the [control=showagain] tag at the end of GetContent; any other name gets
    // null. The box is created without a parent, so it has no owner yet when it is returned.
    QWidget* NeedControl(const std::string& aName) override {
        if (aName != "showagain") return nullptr;
        auto* box = new QCheckBox("Show this dialog when Lettrix starts");
        box->setChecked(true);
        return box;
    }
};

bool Save(QWidget& aForm, const std::string& aFile, std::vector<std::string>& aWritten) {
    aForm.show();
    // Runs the pending show, layout and paint events, so that the grab finds a form that is laid
    // out.
    QApplication::processEvents();
    if (!aForm.grab().save(QString::fromStdString(aFile), "PNG")) return false;
    aWritten.push_back(aFile);
    aForm.hide();
    return true;
}

} // namespace

std::vector<std::string> ShootSharedForms(const std::string& aBase) {
    std::vector<std::string> written;
    {
        TSampleRichDialog dialog(nullptr);
        dialog.setWindowTitle("Welcome");
        dialog.FormCreate();
        Save(dialog, aBase + "-richtext.png", written);
    }
    {
        TWarningDialog dialog(nullptr);
        dialog.setWindowTitle("Confirm install 250 fonts");
        dialog.MessageString = "You are about to install more than 100 fonts. Continue?";
        dialog.DlgType = mtInformation;
        dialog.LayoutDialog();
        dialog.ArrangeButtons(true);
        Save(dialog, aBase + "-warning.png", written);
    }
    {
        // Declared before the dialog, which receives its address, so that it is destroyed after
        // the dialog.
        TApplicationProgress progress;
        TProgressDialog dialog(nullptr, &progress, nullptr);
        dialog.SetCaptionProgress(true);
        dialog.show();
        progress.SetProgress("Copying Cantarell-VF.otf", 40);
        Save(dialog, aBase + "-progress.png", written);
        dialog.done(mrOk);
    }
    if (ResourceModule) {
        // The icon list at 24 pixels, sixteen to a row, so the pictures can be checked by eye.
        const TImageList& icons = ResourceModule->ilIcons24;
        // Rounds the row count up so that a partly filled last row still gets space: 35 icons give
        // (35 + 15) / 16 = 3 rows.
        const int cell = 40, columns = 16, rows = (icons.Count() + columns - 1) / columns;
        QImage sheet(columns * cell, rows * cell, QImage::Format_ARGB32);
        sheet.fill(Qt::white);
        QPainter painter(&sheet);
        QFont small = QApplication::font();
        small.setPixelSize(8);
        painter.setFont(small);
        for (int i = 0; i < icons.Count(); ++i) {
            // Icon 18, for example, falls in column 2 of row 1, so its cell starts at (80, 40).
            QPoint at((i % columns) * cell, (i / columns) * cell);
            // A 24 pixel picture at offset 8 is centred in the 40 pixel cell and ends at height
            // 26, just above its number at 28.
            painter.drawImage(at + QPoint(8, 2), icons.Image(i));
            painter.drawText(QRect(at + QPoint(0, 28), QSize(cell, 10)), Qt::AlignCenter, QString::number(i));
        }
        // Painting has to be finished before the image is saved.
        painter.end();
        std::string file = aBase + "-icons.png";
        if (sheet.save(QString::fromStdString(file), "PNG")) written.push_back(file);
    }
    return written;
}

} // namespace app
