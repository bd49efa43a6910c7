// Every command of the program reaches code: each action of the main window's menus and toolbars
// and of the font list's popup, and each button of the dialogs and notifications the program
// opens, has a handler and is no disabled placeholder. The few exceptions say why.
#include "programfixture.h"

#include "app/client/appnotifications.h"
#include "app/ui/notificationbar.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QMetaMethod>
#include <QToolButton>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace app::testing {
namespace {

// Qt keeps "is this signal connected" for the object itself; the test may ask.
class TSignalPeek : public QObject {
public:
    static int Receivers(const QObject* aObject, const char* aSignal) {
        return static_cast<const TSignalPeek*>(aObject)->receivers(aSignal);
    }
    template <typename TSignal> static bool Connected(const QObject* aObject, TSignal aSignal) {
        return static_cast<const TSignalPeek*>(aObject)->isSignalConnected(QMetaMethod::fromSignal(aSignal));
    }
};

// Commands that do nothing by design.
const std::map<std::string, std::string> kAllowed = {
    {"acFloatingPreview", "the list's floating preview is invisible and has no handler by design"},
    {"System Information", "an item of the hidden beta menu whose handler does nothing by design"},
};

class ActionWalk : public TProgramTest {
protected:
    std::vector<std::string> fFaults;
    std::set<const QAction*> fSeen;

    std::string NameOf(const QAction* aAction) const {
        const std::string name = aAction->objectName().toStdString();
        return name.empty() ? aAction->text().toStdString() : name;
    }
    bool Handled(QAction* aAction) {
        const std::string name = aAction->objectName().toStdString();
        if (Shared().Action(name) == aAction) return Shared().HasHandler(name);
        // Menus and toolbars listen to every action they hold, so a connection proves nothing:
        // the panels mark the actions they give a handler.
        return aAction->property("hasHandler").toBool();
    }
    void Walk(const std::string& aWhere, const QList<QAction*>& aActions) {
        for (QAction* action : aActions) {
            // Separators, and the edit boxes toolbars hold, are no commands.
            if (action->isSeparator() || qobject_cast<QWidgetAction*>(action)) continue;
            if (!fSeen.insert(action).second) continue;
            if (QMenu* menu = action->menu()) {
                // A submenu filled when it opens counts as handled.
                if (menu->actions().isEmpty() && !TSignalPeek::Connected(menu, &QMenu::aboutToShow))
                    fFaults.push_back(aWhere + ": empty submenu " + NameOf(action));
                Walk(aWhere + " > " + menu->title().toStdString(), menu->actions());
                continue;
            }
            if (kAllowed.count(NameOf(action))) continue;
            if (!Handled(action)) fFaults.push_back(aWhere + ": " + NameOf(action) + " has no handler");
        }
    }
    // The buttons a window offers, each of which must do something when clicked.
    void WalkButtons(const std::string& aWhere, QWidget& aWindow) {
        for (QAbstractButton* button : aWindow.findChildren<QAbstractButton*>()) {
            if (button->isCheckable() || button->isHidden()) continue;
            if (auto* tool = qobject_cast<QToolButton*>(button);
                tool && (tool->defaultAction() || tool->menu()))
                continue; // its action is walked with the actions, or it opens a menu
            if (button->inherits("QLineEditIconButton") || button->objectName().startsWith("qt_")) continue;
            bool handled = false;
            if (auto* box = qobject_cast<QDialogButtonBox*>(button->parentWidget())) {
                // The box listens to its buttons itself: a button's own handler is a further one.
                handled = TSignalPeek::Receivers(button, SIGNAL(clicked(bool))) > 1 ||
                          TSignalPeek::Connected(box, &QDialogButtonBox::clicked);
                switch (box->buttonRole(button)) {
                case QDialogButtonBox::AcceptRole:
                case QDialogButtonBox::YesRole:
                    handled = handled || TSignalPeek::Connected(box, &QDialogButtonBox::accepted);
                    break;
                case QDialogButtonBox::RejectRole:
                case QDialogButtonBox::NoRole:
                    handled = handled || TSignalPeek::Connected(box, &QDialogButtonBox::rejected);
                    break;
                case QDialogButtonBox::HelpRole:
                    handled = handled || TSignalPeek::Connected(box, &QDialogButtonBox::helpRequested);
                    break;
                default:
                    break;
                }
            } else {
                handled = TSignalPeek::Connected(button, &QAbstractButton::clicked) ||
                          TSignalPeek::Connected(button, &QAbstractButton::pressed) ||
                          TSignalPeek::Connected(button, &QAbstractButton::released);
            }
            if (!handled)
                fFaults.push_back(aWhere + ": button \"" + button->text().toStdString() + "\" (" +
                                  button->objectName().toStdString() + ") does nothing");
        }
    }
};

TEST_F(ActionWalk, EveryMenuToolbarAndPopupCommandHasAHandler) {
    for (QAction* top : Window().menuBar()->actions())
        if (top->menu()) Walk(top->menu()->title().toStdString(), top->menu()->actions());
    // The main toolbar and the font list's own.
    Walk("main toolbar", Window().MainToolbar()->actions());
    Walk("font list toolbar", FontList().Toolbar()->actions());
    QMenu* popup = FontList().ListPopup();
    // The popup fills itself as it opens.
    emit popup->aboutToShow();
    Walk("list popup", popup->actions());
    EXPECT_GT(fSeen.size(), 70u);
    for (const std::string& fault : fFaults)
        ADD_FAILURE() << fault;
}

TEST_F(ActionWalk, EveryButtonOfTheProgramsDialogsAndNotificationsDoesSomething) {
    TModalWatcher watcher;
    std::string opening;
    std::vector<std::string> opened;
    watcher.Answer = [&](QWidget* aWindow) {
        opened.push_back(opening);
        WalkButtons(opening + " (" + aWindow->metaObject()->className() + ")", *aWindow);
        if (auto* dialog = qobject_cast<QDialog*>(aWindow)) dialog->reject();
        return true;
    };
    const char* dialogs[] = {
        "acOptions",          "acAbout",        "acFontFolders", "acAddFolder", "acRegistryFixer",
        "acFontErrors",       "acIgnoredFonts", "acTagManager",  "acPlugins",   "acViewSaveDockLayout",
        "acViewManageLayouts"};
    for (const char* name : dialogs) {
        opening = name;
        const size_t before = opened.size();
        Shared().Action(name)->trigger();
        PumpFor(100);
        EXPECT_GT(opened.size(), before) << name << " opened no dialog";
    }

    // The notification bar with every button it can show.
    TAppNotification& notice = Window().Notifications().CreateNotification();
    notice.Message = "All buttons";
    notice.Buttons = (1u << nbDefault) | (1u << nbCancel) | (1u << nbClose) | (1u << nbSettings);
    notice.Show();
    ASSERT_TRUE(Pump([&] { return Window().NotificationBar()->isVisible(); }));
    WalkButtons("notification bar", *Window().NotificationBar());
    notice.Cancel();
    for (const std::string& fault : fFaults)
        ADD_FAILURE() << fault;
}

} // namespace
} // namespace app::testing
