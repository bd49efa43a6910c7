// The dialog that asks for the name under which the current arrangement is saved.
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QComboBox;

namespace app {

class TLayoutManager;

class TSaveDockLayout : public QDialog {
public:
    TSaveDockLayout(const std::vector<std::string>& aLayoutNames, QWidget* aParent = nullptr);

    // The name typed, with "|" (the separator of the stored list) replaced by "-".
    std::string GetLayoutName() const;
    static std::string CleanLayoutName(const std::string& aText);
    void btnOkClick();

    QComboBox* NameBox() const { return fName; }
    // The overwrite question: Yes, No or Cancel (QMessageBox values); tests answer it.
    std::function<int(const std::string& aText)> AskOverwrite;

    // "S&ave Layout": asks for the name and saves the current arrangement under it.
    static bool Execute(TLayoutManager& aManager, QWidget* aParent = nullptr);

private:
    QComboBox* fName;
};

} // namespace app
