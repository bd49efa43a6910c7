// The small dialog that asks for a new name of a tag or a view; the caller checks the name.
#pragma once

#include <QDialog>

#include <functional>
#include <string>

class QGroupBox;
class QLineEdit;

namespace app {

using TValidateMethod = std::function<bool(const std::string& aName)>;

class TRenameTagForm : public QDialog {
public:
    explicit TRenameTagForm(QWidget* aOwner = nullptr);
    // The old name selected in the edit box; caption "Rename " + word, box "New " + word + " Name".
    void Initialize(const std::string& aName, const std::string& aWord);
    std::string NewName() const;
    QLineEdit* Edit() const { return edTag; }
    // Asked on OK when the trimmed name differs from the old one other than in letter case.
    TValidateMethod fIsValidNameCheck;
    // OK as the button does it: closes only when the name passes.
    void OkClick();

private:
    std::string fInitialTag;
    QGroupBox* fBox = nullptr;
    QLineEdit* edTag = nullptr;
};

} // namespace app
