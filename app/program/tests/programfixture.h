// The program as lettrix builds it, against a service of its own: the client started as at the
// program's start, the modules, window, panels and hooks of TLettrixProgram; modal windows the
// program opens are seen and answered by a watcher.
#pragma once

#include "app/client/testing/realservice.h"
#include "app/fontlist/panel/fontviewframe.h"
#include "app/program/lettrixapplication.h"
#include "app/program/lettrixprogram.h"
#include "app/ui/main.h"
#include "app/ui/shared.h"
#include "app/ui/weblinks.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace app::testing {

// Serves the main thread's queue and Qt's events until aDone holds or the time is up.
inline bool Pump(const std::function<bool()>& aDone, int aTimeoutMs = 20000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(aTimeoutMs);
    while (!aDone()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        foundation::TMainThread::CheckSynchronize();
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

inline void PumpFor(int aMs) {
    Pump([] { return false; }, aMs);
}

// Every modal window that shows is recorded (class, title, text) and handed to Answer; unanswered
// message boxes are closed with their escape button and dialogs are rejected.
class TModalWatcher {
public:
    TModalWatcher() {
        fTimer.setInterval(20);
        QObject::connect(&fTimer, &QTimer::timeout, [this] { Look(); });
        fTimer.start();
    }
    struct TSeen {
        std::string ClassName, Title, Text, ObjectName;
    };
    // True when it dealt with the window itself.
    std::function<bool(QWidget* aWindow)> Answer;
    std::vector<TSeen> Seen;
    bool SawText(const std::string& aPart) const {
        for (const TSeen& seen : Seen)
            if (seen.Text.find(aPart) != std::string::npos || seen.Title.find(aPart) != std::string::npos)
                return true;
        return false;
    }
    bool SawObject(const std::string& aName) const {
        for (const TSeen& seen : Seen)
            if (seen.ObjectName == aName || seen.ClassName == aName) return true;
        return false;
    }

private:
    void Look() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == fLast) return;
        fLast = modal;
        TSeen seen;
        seen.ClassName = modal->metaObject()->className();
        seen.Title = modal->windowTitle().toStdString();
        seen.ObjectName = modal->objectName().toStdString();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) seen.Text = box->text().toStdString();
        Seen.push_back(seen);
        QPointer<QWidget> guard(modal);
        QTimer::singleShot(0, modal, [this, guard]() {
            if (!guard) return;
            if (Answer && Answer(guard)) return;
            if (auto* box = qobject_cast<QMessageBox*>(guard.data())) {
                if (QAbstractButton* escape = box->escapeButton())
                    escape->click();
                else
                    box->reject();
            } else if (auto* dialog = qobject_cast<QDialog*>(guard.data());
                       dialog && !guard->inherits("app::TProgressDialog")) {
                dialog->reject();
            }
            fLast = nullptr;
        });
    }
    QTimer fTimer;
    QWidget* fLast = nullptr;
};

// The test program's one application object is the program's own.
inline QApplication& ProgramTestApp() {
    static int argc = 1;
    static char name[] = "app_program_tests";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* application = new TLettrixApplication(argc, argv);
    return *application;
}
struct TProgramAppFirst {
    TProgramAppFirst() { ProgramTestApp(); }
};

class TProgramTest : public TProgramAppFirst, public TServiceProcessTest {
protected:
    // Before the client starts (settings the start reads).
    virtual void BeforeClient() {}
    void SetUp() override {
        TServiceProcessTest::SetUp();
        if (HasFatalFailure()) return;
        BeforeClient();
        SetDocumentOpener([this](const std::string& aWhat) {
            Opened.push_back(aWhat);
            return true;
        });
        ServeMainThreadQueueInQt(true);
        fClient = std::make_unique<TLettrixClient>();
        ASSERT_TRUE(StartUp(*fClient));
        StartProgram();
    }
    // What lettrix does after its splash screen.
    virtual void StartProgram() {
        TLettrixProgramStart start;
        start.Unattended = true;
        fProgram = std::make_unique<TLettrixProgram>(*fClient, start);
        ASSERT_TRUE(Pump([this] { return Window().FirstShowDone(); }));
    }
    void TearDown() override {
        if (fProgram) fProgram->Stop();
        if (fClient) fClient->Disconnect();
        fProgram.reset();
        fClient.reset();
        SetDocumentOpener(nullptr);
        ServeMainThreadQueueInQt(false);
        TServiceProcessTest::TearDown();
    }

    TMainFormLettrix& Window() { return fProgram->Window(); }
    TSharedModule& Shared() { return fProgram->Shared(); }
    TFontViewFrame& FontList() { return fProgram->FontList(); }

    // The fonts catalogued and shown in the font list's "All Fonts".
    void CatalogueAndShow(const std::vector<std::string>& aFonts) {
        const TBasicFontList fonts = CatalogueFonts(*fClient, fService.Root() + "/myfonts", aFonts, 90000);
        ASSERT_EQ(fonts.size(), aFonts.size());
        FontList().Controller().SetCompileView("All Fonts", "[fields]\r\n", "", false);
        ASSERT_TRUE(Pump([this] { return FontList().FontCount() >= 1; }, 30000));
    }
    // As a click on the list's first row does.
    void SelectFirstFont() {
        auto* widget = dynamic_cast<QTreeView*>(FontList().TreeWidgetControl());
        ASSERT_NE(widget, nullptr);
        const QModelIndex first = widget->model()->index(0, 0);
        ASSERT_TRUE(first.isValid());
        widget->selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect |
                                                             QItemSelectionModel::Rows);
        PumpFor(50);
    }

    // A menu bar or toolbar action by its object name (the shared module's names, or the panels').
    QAction* MenuAction(const std::string& aName) {
        std::function<QAction*(QMenu*)> inMenu = [&](QMenu* aMenu) -> QAction* {
            for (QAction* action : aMenu->actions()) {
                if (action->objectName().toStdString() == aName) return action;
                if (action->menu())
                    if (QAction* found = inMenu(action->menu())) return found;
            }
            return nullptr;
        };
        for (QAction* top : Window().menuBar()->actions())
            if (top->menu())
                if (QAction* found = inMenu(top->menu())) return found;
        return nullptr;
    }

    static std::string Data(const std::string& aName) {
        return std::string(CORVANE_SOURCE_DIR) + "/service/fontfiles/tests/data/" + aName;
    }

    std::unique_ptr<TLettrixClient> fClient;
    std::unique_ptr<TLettrixProgram> fProgram;
    std::vector<std::string> Opened;
};

} // namespace app::testing
