/*
 * Assembles the desktop program's main window around an existing client and takes it apart again
 * in an order that leaves no callback pointing at a deleted panel. The TLettrixProgram constructor
 * builds the shared module, then the window, then the font list, and last the panels that work on
 * that list; most of the joining is done by lambdas that hold references to objects the program or
 * the client owns. A command travels from the shared module's handler to the font list frame and
 * its controller, while captions, selection counts and tag results come back through the frame's
 * callbacks. Stop cuts the links into the font list before deleting it, and the destructor calls
 * Stop before it releases the remaining objects.
 */
#include "app/program/lettrixprogram.h"

#include "app/client/client.h"
#include "app/client/fontcache.h"
#include "app/client/fontgrabber.h"
#include "app/client/fontoperator.h"
#include "app/client/librarymanager.h"
#include "app/client/log.h"
#include "app/client/notifications.h"
#include "app/client/proxymonitor.h"
#include "app/client/registryfixernotification.h"
#include "app/client/selectedfont.h"
#include "app/client/settings.h"
#include "app/client/tagmanager.h"
#include "app/client/updatehelper.h"
#include "app/client/viewgenerator.h"
#include "app/export/htmlexportform.h"
#include "app/fontlist/fonttreeview.h"
#include "app/fontlist/panel/fontviewframe.h"
#include "app/fontlist/panel/saveview.h"
#include "app/fontlist/panel/vieweditor.h"
#include "app/fontlist/panel/viewspanel.h"
#include "app/preview/panels/previewpanels.h"
#include "app/print/printsettings.h"
#include "app/ui/deletefonts.h"
#include "app/ui/dialoghooks.h"
#include "app/ui/dialogscreenshots.h"
#include "app/ui/groupsframe.h"
#include "app/ui/lettrixscreenshotmacro.h"
#include "app/ui/main.h"
#include "app/ui/maintenancedialogs.h"
#include "app/ui/optionsdialog.h"
#include "app/ui/organisingpanels.h"
#include "app/ui/progress.h"
#include "app/ui/resourceexporter.h"
#include "app/ui/resources.h"
#include "app/ui/shared.h"
#include "app/ui/tagframe.h"
#include "app/ui/taskbarprogress.h"
#include "app/ui/vqcexecutor.h"
#include "app/ui/weblinks.h"
#include "foundation/mainthread.h"
#include "foundation/module.h"
#include "foundation/shellfolders.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QProgressBar>
#include <QMessageBox>
#include <QMetaObject>

namespace app {

namespace {
constexpr const char* kTag = "Lettrix";

} // namespace

// The hook only posts a queued call to the application object, so CheckSynchronize runs later from
// the main thread's event loop, whichever thread triggered the wake. Passing false removes the
// hook, after which queued work needs another caller of CheckSynchronize.
void ServeMainThreadQueueInQt(bool aOn) {
    if (!aOn) {
        foundation::TMainThread::SetWakeHook(nullptr);
        return;
    }
    foundation::TMainThread::SetWakeHook([] {
        // Without an application object there is no event loop to post to, so the wake is dropped.
        if (QCoreApplication* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                application, [] { foundation::TMainThread::CheckSynchronize(); }, Qt::QueuedConnection);
    });
}

// Fills the macro's hooks with forms it cannot build itself. The hooks keep the window by
// reference and the view generator by pointer, so both must live until the macro's run is over.
void HookFormShots(TLettrixScreenShotMacro& aMacro, TMainFormLettrix& aWindow) {
    aMacro.fShootPrintAndExport = [&aWindow](TScreenshotMacro& aShots, QWidget* aParent) {
        {
            // The inner block destroys the print form before the export forms are shot, so the two
            // are not on the screen together.
            TPrintSettingsForm form(&aWindow.SettingsStore(), aParent);
            form.Initialize();
            form.show();
            form.PrepareScreenshot();
            SettleEvents();
            aShots.TakeScreenshot(&form, "Lettrix_016_PrintOptions_General");
        }
        ShootHTMLExportForms(aShots, aWindow.SettingsStore(), aParent);
    };
    TLettrixViewGenerator* views = aWindow.ViewGenerator();
    // Without a view generator the two view hooks stay unset; the print and export hook above is
    // in place either way.
    if (!views) return;
    aMacro.fShootViewForms = [views](TScreenshotMacro& aShots, QWidget* aParent) {
        {
            // As with the print form, the block ends the editor's life before the save dialog
            // opens.
            TViewEditorForm editor(*views, nullptr, aParent);
            editor.show();
            editor.PrepareScreenshot();
            SettleEvents();
            aShots.TakeScreenshot(&editor, "Lettrix_003_ViewEditor");
        }
        TSaveViewForm dialog(*views, aParent);
        dialog.show();
        // The custom views arrive through the main thread's synchronised calls.
        for (int i = 0; i < 100 && dialog.pbLoading->isVisible(); ++i) {
            // The synchronised calls are pumped by hand, so the loading can finish without a
            // return to the event loop. The loop is limited to 100 rounds: if the loading bar is
            // still visible then, the shot is taken as the dialog stands.
            foundation::TMainThread::CheckSynchronize();
            SettleEvents();
        }
        aShots.TakeScreenshot(&dialog, "Lettrix_047_SaveView");
    };
    // Unlike the other hooks this one takes no shot; it hands the caller an editor whose results
    // have already been requested, and the caller owns it through the unique_ptr.
    aMacro.fViewEditorWithResults = [views](QWidget* aParent) -> std::unique_ptr<QWidget> {
        auto editor = std::make_unique<TViewEditorForm>(*views, nullptr, aParent);
        editor->cmbRegular->setCurrentIndex(1);
        editor->cmbWeight->setCurrentIndex(5);
        // The numbers are positions in the combo boxes, not font weights: the left bound takes the
        // entry at index 6 and the right bound the one at index 8, counting from 0. They have to
        // be changed along with the boxes' entries.
        editor->cmbWeightLeft->setEnabled(true);
        editor->cmbWeightRight->setEnabled(true);
        editor->cmbWeightLeft->setCurrentIndex(6);
        editor->cmbWeightRight->setCurrentIndex(8);
        editor->btnShowResultsClick();
        return editor;
    };
}

namespace {

// The hidden developer menu's screenshot runs.
void ConnectDeveloperMenu(TMainFormLettrix& aWindow, TLettrixClient& aClient, TFontViewFrame& aFontList) {
    // Actions are found by their object name, so an entry whose name differs from the text here
    // stays unconnected without any error. The hasHandler property marks the actions that did get
    // a handler.
    for (QAction* action : aWindow.BetaMenu()->actions())
        if (action->objectName() == "Generate random font ratings") {
            QObject::connect(action, &QAction::triggered, &aWindow,
                             [&aClient] { aClient.TagManager().RandomRatings(); });
            action->setProperty("hasHandler", true);
        }
    for (QAction* action : aWindow.DeveloperMenu()->actions())
        if (action->objectName() == "Test") {
            // The cache is flushed before the selected font is reloaded and the list refreshed; in
            // the other order both could still be served from the old entries.
            QObject::connect(action, &QAction::triggered, &aWindow, [&aClient, &aFontList] {
                aClient.FontCache().Flush();
                aClient.SelectedFontHandler().ForceReload();
                aFontList.Controller().Refresh();
            });
            action->setProperty("hasHandler", true);
        }
    // The number is what TLettrixScreenShotMacro::Run receives, and it also selects the output
    // folder below.
    const std::pair<const char*, int> runs[] = {
        {"Screenshot Macro", 1}, {"Screenshot Macro2", 2}, {"Website screenshots", 3}};
    for (QAction* action : aWindow.DeveloperMenu()->actions())
        for (const auto& [name, index] : runs)
            if (action->objectName() == name) {
                // The run number is copied into a plain variable because a lambda cannot portably
                // capture a structured binding before C++20. It is then captured by value, as the
                // loop is long over when the action is triggered.
                const int run = index;
                QObject::connect(action, &QAction::triggered, &aWindow, [&aWindow, run] {
                    // The menu's entry is hidden before the first shot, so that it does not appear
                    // in the pictures of the main window.
                    aWindow.DeveloperMenu()->menuAction()->setVisible(false);
                    // Run 3 writes below the user's home folder. Runs 1 and 2 use a relative path,
                    // so their output depends on the current directory of the process.
                    const std::string path = run == 3
                                                 ? QDir::homePath().toStdString() + "/Desktop/screenshots/"
                                                 : "help/screenshots/";
                    // An exception derived from std::exception ends the run at that shot and is
                    // logged here, so it does not travel on through Qt's event delivery.
                    try {
                        TLettrixScreenShotMacro macro(aWindow, path);
                        // The hooks must be set before Run, which is what uses them. The shot
                        // method may refer to the macro itself, since the macro lives until the
                        // end of this block.
                        HookFormShots(macro, aWindow);
                        // Each shot is a PNG of its window in the output folder.
                        macro.fShotMethod = [&macro](QWidget* aShot, const std::string& aName) {
                            macro.ShootToPng(aShot, aName);
                        };
                        macro.Run(run);
                    } catch (const std::exception& e) {
                        Log(kTag, std::string("Screenshot macro: ") + e.what());
                    }
                });
                action->setProperty("hasHandler", true);
            }
}

// The folder picker of the export and of the folder dialogs: the toolkit's own.
class TQtFolderPicker : public foundation::IFolderPicker {
public:
    // The picker keeps only a reference to its owner window and so must not be used after that
    // window is gone; the program's destructor unregisters it before releasing the window.
    explicit TQtFolderPicker(QWidget& aOwner) : fOwner(aOwner) {}
    // aFolder goes both ways: it is the folder the dialog opens in, and it is replaced only when a
    // folder was accepted. On cancel the method returns false and the caller's value is unchanged.
    bool PickFolder(std::string& aFolder, const std::string& aTitle) override {
        QFileDialog dialog(&fOwner, QString::fromStdString(aTitle), QString::fromStdString(aFolder));
        dialog.setObjectName("SelectFolderDialog");
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
        aFolder = dialog.selectedFiles().first().toStdString();
        return true;
    }
    void ShowError(const std::string& aMessage) override {
        QMessageBox::critical(&fOwner, "Lettrix", QString::fromStdString(aMessage));
    }

private:
    QWidget& fOwner;
};

} // namespace

// The views panel and the view editor show their views in the font list.
class TFontListViewTarget : public IViewTarget {
public:
    // Holds the frame by reference without owning it. Stop therefore detaches this target from the
    // views panel before it deletes the frame, and releases the target afterwards.
    explicit TFontListViewTarget(TFontViewFrame& aFrame) : fFrame(aFrame) {}
    void SetNamedView(const std::string& aCaption, const std::string& aViewName, bool aForce) override {
        fFrame.Controller().SetNamedView(aCaption, aViewName, aForce);
    }
    void SetCompileView(const std::string& aName, const std::string& aViewText, const std::string& aTitle,
                        bool aRefreshViews) override {
        fFrame.Controller().SetCompileView(aName, aViewText, aTitle, aRefreshViews);
    }

private:
    TFontViewFrame& fFrame;
};

// The organising panels (groups, tag search, tags, note) work on the font list's selection and
// show their views in it.
class TFontListOrganisingHost : public TSharedOrganisingHost {
public:
    TFontListOrganisingHost(TSharedModule& aShared, TFontViewFrame& aFrame)
        : TSharedOrganisingHost(aShared), fFrame(aFrame) {}
    foundation::TCardinalList GetSelectedFontIds() override {
        foundation::TCardinalList ids;
        fFrame.Treeview().GetSelectedFontIds(&ids, 0, true);
        return ids;
    }
    // The tree reports three values, but the organising panels need only the first; the valid
    // count and the whole-family flag are dropped.
    int GetSelectedFontCount() override {
        int32_t selected = 0, valid = 0;
        bool family = false;
        fFrame.Treeview().GetSelectedFontCount(selected, valid, family);
        return selected;
    }
    std::string GetNoteStatus() override { return fFrame.GetNoteStatus(); }
    void GetTagStatus(TTagList& aList) override { fFrame.GetTagStatus(aList); }
    void SetGroupView(const std::string& aName, const TGroupViewData& aData) override {
        fFrame.Controller().SetGroupView(aName, aData, false);
    }
    // aData is written only when the list shows a group view. On false it keeps whatever the
    // caller had in it.
    bool CurrentGroupView(TGroupViewData& aData) override {
        if (fFrame.Controller().ViewStyle() != cvsGroup) return false;
        aData = fFrame.Controller().GroupData();
        return true;
    }
    void SetTagView(const std::string& aName, const std::string& aDefinition) override {
        fFrame.Controller().SetTagView(aName, aDefinition);
    }
    bool ShowsTagView() override { return fFrame.Controller().ViewStyle() == cvsTag; }
    // The panels supply no title, so an empty one is passed; the final true asks the controller to
    // refresh the views as well.
    void SetCompileView(const std::string& aName, const std::string& aDefinition) override {
        fFrame.Controller().SetCompileView(aName, aDefinition, "", true);
    }
    void RefreshFontList() override { fFrame.Controller().Refresh(); }

private:
    TFontViewFrame& fFrame;
};

namespace {

// Print and Print Preview print the font list's fonts.
void PlugPrinting(TSharedModule& aShared, TFontViewFrame& aFrame) {
    aShared.SetHandler("acPrint", [&aFrame] { aFrame.ShowPrint(); });
    aShared.SetHandler("acPrintPreview", [&aFrame] { aFrame.ShowPrintPreview(); });
}

// The delete dialog of the font list, remembering its choice in the program's settings.
std::function<int(const TGroupViewData&)> FontListDeleteDialog(TMainFormLettrix& aWindow,
                                                               TLettrixClient& aClient) {
    // The settings wrapper is created anew for each dialog and lives until RunDeleteDialog
    // returns. The function returned here keeps references to the window and the client, so both
    // must outlive it.
    return [&aWindow, &aClient](const TGroupViewData& aGroup) {
        TLettrixSharedSettings settings(aClient.Settings());
        return RunDeleteDialog(&settings, &aWindow, aGroup);
    };
}

// Group membership from the font list (clipboard, delete dialog, dropped files) and the tags of
// its rows, once the groups panel is there.
void PlugFontListGroups(TFontViewFrame& aFrame, TLettrixClient& aClient, TOrganisingPanels& aPanels) {
    // Needs the finished organising panels, which themselves need the font list; this is why these
    // hooks are set after PlugFontList and not inside it.
    TGroupsFrame* groups = aPanels.Groups;
    TFontGroupHooks hooks = GroupHooksOf(aFrame, aClient.GroupManager(), aClient.FontOperator(),
                                         TGroupManagerReadyCallBack::Of<&TGroupsFrame::RequestReady>(groups));
    // With no current group the result is false and aPath is left as it was.
    hooks.SelectedGroupPath = [groups](std::string& aPath) {
        const service::TGroupItem* item = groups->GetCurrentGroup();
        if (!item) return false;
        aPath = item->GroupPath;
        return true;
    };
    aFrame.SetGroupHooks(std::move(hooks));
    TLettrixTagManager& tags = aClient.TagManager();
    aFrame.Treeview().CellContext().IdsToStrings = [&tags](std::string& aText,
                                                           foundation::TCardinalList& aIds) {
        return tags.IdsToStrings(aText, aIds);
    };
    // The tag manager belongs to the client and outlives the frame captured here, so Stop has to
    // clear this handler before the frame is deleted.
    tags.SetInvalidateTagsHandler([&aFrame] { aFrame.InvalidateTags(); });
}

// The edit commands follow the clipboard (Paste of fonts) and the control that has the focus.
void FollowEditCommandState(TSharedModule& aShared) {
    // The refresh is queued and not run inside the signal, so the command states are computed
    // after the focus or clipboard change has been dealt with. With the shared module as context
    // object, Qt drops both the connections and calls still waiting when that module is destroyed.
    auto refresh = [&aShared] {
        QMetaObject::invokeMethod(
            &aShared, [&aShared] { aShared.RefreshControlActions(); }, Qt::QueuedConnection);
    };
    QObject::connect(QApplication::clipboard(), &QClipboard::dataChanged, &aShared, refresh);
    QObject::connect(qApp, &QApplication::focusChanged, &aShared, refresh);
}

// The HTML catalogue export of the font list (Tools, "HTML Export...").
void PlugHTMLExport(TFontViewContext& aContext, TMainFormLettrix& aWindow, TSharedModule& aShared,
                    TLettrixClient& aClient) {
    // The run description consists mostly of raw pointers to the window, the shared module's
    // progress and client modules. The lambda below keeps its own copy of the struct, but those
    // objects must still exist whenever an export starts.
    THTMLExportRun run;
    run.Owner = &aWindow;
    run.Settings = &aClient.Settings();
    run.Progress = &aShared.AppProgress();
    run.Grabber = &aClient.FontGrabber();
    TLettrixTagManager& tags = aClient.TagManager();
    run.IdsToStrings = [&tags](std::string& aTags, foundation::TCardinalList& aIds) {
        return tags.IdsToStrings(aTags, aIds);
    };
    aContext.HTMLExport = [run](int32_t aSelected, const std::function<void(bool, TBasicFontList&)>& aFonts) {
        ShowHTMLExportWizard(run, aSelected, aFonts);
    };
}

// The font list panel in the main window's central zone, wired to the client's modules and to the
// shared module's commands.
TFontViewFrame* PlugFontList(TMainFormLettrix& aWindow, TSharedModule& aShared, TLettrixClient& aClient,
                             std::unique_ptr<IFontViewSource>& aViewSource,
                             std::unique_ptr<TFontListViewTarget>& aViewTarget, TTagFrame*& aTagSearch,
                             TViewsPanel*& aViewsPanel) {
    // The source is stored in the caller's member because the context receives only a raw pointer
    // to it. It must outlive the frame, which is why Stop resets it after deleting the font list.
    aViewSource = std::make_unique<TViewGeneratorSource>(aClient.ViewGenerator());
    TFontViewContext context;
    context.Views = aViewSource.get();
    context.Settings = &aClient.Settings();
    context.ChangeNotifier = &aClient.ChangeNotifier();
    TLettrixFontOperator& fontOperator = aClient.FontOperator();
    // One operation is collected between BeginUpdate and EndUpdate. For three fonts and the groups
    // 4 and 9 there is one AddFontIds call, two AddFontGroupId calls and one EndUpdate, whose
    // result is returned. An exception at any step, EndUpdate included, aborts the update and is
    // passed on to the caller, so no half-filled update stays open.
    context.SendOperation = [&fontOperator](service::TFontOperation aOperation,
                                            const foundation::TCardinalList& aIds,
                                            const std::vector<uint32_t>& aGroups) {
        try {
            fontOperator.BeginUpdate(aOperation);
            fontOperator.AddFontIds(aIds);
            for (uint32_t group : aGroups)
                fontOperator.AddFontGroupId(group);
            return fontOperator.EndUpdate();
        } catch (...) {
            fontOperator.EndUpdateAbort();
            throw;
        }
    };
    UseClientFontCache(context, aClient.FontCache());
    context.VerifyFontOperation = [&aShared](int64_t aCount, service::TFontOperation aOperation) {
        return aShared.VerifyFontOperation(aCount, aOperation);
    };
    context.ConfirmAction = [&aShared](const std::string& aSwitch, const std::string& aCaption,
                                       const std::string& aQuestion) {
        return aShared.ConfirmAction(aSwitch, aCaption, aQuestion);
    };
    context.ProcessDroppedFiles = [&aShared](const std::vector<std::string>& aFiles,
                                             const std::string& aFolder) {
        aShared.ProcessDroppedFiles(aFiles, aFolder);
    };
    context.DeleteDialog = FontListDeleteDialog(aWindow, aClient);
    context.SelectedFont = &aClient.SelectedFontHandler();
    TLettrixTagManager& tags = aClient.TagManager();
    // RateFonts on the tag manager does not accept the constant list, so it is given a copy and
    // the caller's selection cannot change.
    context.RateFonts = [&tags](const foundation::TCardinalList& aIds, uint32_t aRating) {
        foundation::TCardinalList ids = aIds;
        tags.RateFonts(ids, aRating);
    };
    context.ShowWarning = [&aWindow](const std::string& aText) {
        QMessageBox::warning(&aWindow, "Lettrix", QString::fromStdString(aText));
    };
    context.ShowError = [&aWindow](const std::string& aText) {
        QMessageBox::critical(&aWindow, "Lettrix", QString::fromStdString(aText));
    };
    context.SelectFolder = [](std::string& aFolder) {
        return foundation::SelectFolder(aFolder, "Export font files");
    };
    // A folder is no program: the desktop's opener shows it in the file manager.
    context.Launch = [](const std::string& aArgument) { return OpenDocument(aArgument); };
    TLettrixFontGrabber& grabber = aClient.FontGrabber();
    context.FontGrabber = &grabber;
    context.ExportResources = [&aWindow, &aShared, &grabber](const TBasicFontList& aFonts,
                                                             const std::string& aFolder) {
        // The fonts are cloned one by one, since the list holds unique pointers. The exporter thus
        // works on objects of its own while the modal dialog keeps processing events, and a change
        // to the font list in that time does not touch them.
        TBasicFontList fonts;
        for (const auto& font : aFonts)
            fonts.push_back(std::make_unique<TBasicFontInfo>(*font));
        // The order of these three declarations matters: locals are destroyed in reverse, so the
        // dialog goes before the exporter it points to, and the exporter before its source.
        TGrabberExportSource source(grabber);
        TResourceExporter exporter(fonts, aFolder, source);
        TProgressDialog dialog(&aWindow, &aShared.AppProgress(), &exporter);
        dialog.setWindowTitle("Export font files");
        dialog.exec();
    };
    // "Open Containing Folder": the resources of the font the selected-font handler summarised.
    TLettrixSelectedFontHandler& selected = aClient.SelectedFontHandler();
    // Paths are appended, so earlier content of aPaths stays, and empty resource pointers are
    // skipped. False means that no summary is at hand; a summary without resources still gives
    // true and adds nothing.
    context.SelectedFontPaths = [&selected](std::vector<std::string>& aPaths) {
        const service::TFontSummary* summary = selected.SelectedSummary();
        if (!summary) return false;
        for (const auto& resource : summary->Resources)
            if (resource) aPaths.push_back(resource->Path);
        return true;
    };
    // An empty string tells the caller that the dialog was cancelled.
    context.ChooseLocation = [&aWindow](const std::vector<std::string>& aPaths) {
        TFontFileLocationForm form(&aWindow);
        form.FillList(aPaths);
        return form.exec() == QDialog::Accepted ? form.SelectedPath() : std::string();
    };
    TLettrixSettings& settings = aClient.Settings();
    context.EditPreviewText = [&settings, &aWindow] {
        TOptionsForm::ShowModalEx(settings, ofPreviewTexts, &aWindow);
    };
    // The context is moved into the frame a few lines below, so everything the frame is to know,
    // this export included, must be set before that.
    PlugHTMLExport(context, aWindow, aShared, aClient);
    auto* views = new TViewsPanel(aClient.ViewGenerator(), nullptr, &aClient.Statistics(), &aShared,
                                  aWindow.Panel("dpViews"));
    aWindow.SetViewsPanel(views);
    aViewsPanel = views;
    auto* frame = new TFontViewFrame(std::move(context));
    frame->Controller().SetRefreshViewsPanel([views] { views->Refresh(); });
    // A tag view's tags with their counts narrow the tag search panel's list.
    frame->Controller().SetTagViewReady([&aTagSearch](service::TVirtualResultSet* aTagSet) {
        // aTagSearch is a reference to the program's fTagSearch member, not a copy. It is still
        // null while this function runs, gets its value once the organising panels exist, and is
        // null again after Stop, so it is tested at every call.
        if (aTagSearch && aTagSet) aTagSearch->TagViewReady(*aTagSet);
    });
    // The target needs the finished frame, while the views panel was created before it; the panel
    // therefore receives its target only here, as a raw pointer.
    aViewTarget = std::make_unique<TFontListViewTarget>(*frame);
    views->SetTarget(aViewTarget.get());
    frame->OnSelectionCount = [&aWindow](int32_t aSelected, int32_t aValid, bool aWholeFamily) {
        aWindow.SelectionCountChanged(uint32_t(aSelected), uint32_t(aValid), aWholeFamily);
    };
    frame->OnCaption = [&aWindow](const std::string& aCaption) { aWindow.SetFontListCaption(aCaption); };
    aWindow.SetFontListPanel(frame);
    aWindow.BindExportToFileSystem(frame->ListAction("acExportToFileSystem"));
    frame->SetPopupActions(
        {aShared.Action("acInstall"), aShared.Action("acLoad"), aShared.Action("acUninstall")},
        {aShared.Action("acCut"), aShared.Action("acCopy"), aShared.Action("acPaste"),
         aShared.Action("acDelete"), aShared.Action("acSelectAll")});
    // The three commands share one path and differ only in the operation they pass on.
    aShared.SetHandler("acInstall", [frame] { frame->PerformSelectedFontsOperation(service::foInstall); });
    aShared.SetHandler("acLoad", [frame] { frame->PerformSelectedFontsOperation(service::foLoad); });
    aShared.SetHandler("acUninstall",
                       [frame] { frame->PerformSelectedFontsOperation(service::foUninstall); });
    // The window asks for hidden previews while the tree stores visible ones, hence the negation.
    aWindow.PreviewsHidden = [frame] { return !frame->Treeview().PreviewVisible; };
    aShared.SetHandler("acHideFontPreview", [frame, &aWindow] {
        frame->ToggleFontPreview();
        aWindow.aclMainMenuUpdate();
    });
    // The list's own toolbar toggle moves the menu's check mark too.
    QObject::connect(frame->ListAction("acPreviewToggle"), &QAction::triggered, &aWindow,
                     [&aWindow] { aWindow.aclMainMenuUpdate(); });
    aShared.SetHandler("acResetFontSizes", [frame] { frame->ResetFontSize(); });
    aShared.SetHandler("acSelectDuplicates", [frame] { frame->SelectDuplicates(); });
    PlugPrinting(aShared, *frame);
    aShared.SetHandler("acExport", [frame] { frame->ShowHTMLExport(); });
    // The registration is keyed by the tree widget. Stop removes it with the same widget, which it
    // must do before the frame goes, as both callbacks hold the frame pointer.
    aShared.ActionControls().RegisterControl(
        frame->TreeWidgetControl(),
        [frame](QWidget*, TCtrlActions& aActions) { frame->GetSupportedActions(aActions); },
        [frame](QWidget*, TCtrlAction aAction, bool& aHandled) {
            frame->DoSupportedAction(aAction, aHandled);
        });
    // An empty view text means the default view: a call with the name "Serif" and no view text
    // shows "All Fonts", and both the given name and the subtitle are ignored. The last argument
    // is not used in either case.
    aWindow.OnCompileView = [frame](const std::string& aName, const std::string& aView,
                                    const std::string& aSub, int) {
        if (aView.empty())
            frame->Controller().SetCompileView("All Fonts", "[fields]\r\n", "", false);
        else
            frame->Controller().SetCompileView(aName, aView, aSub, false);
    };
    // The main window's "&Sort by" submenu lists the list's columns each time it opens.
    aWindow.SetSortByFiller([frame](QMenu* aMenu) { frame->SortByPopup(aMenu); });
    // The first view is set after the callbacks are connected, so a caption or selection count it
    // produces can already reach the window.
    frame->Controller().SetCompileView("All Fonts", "[fields]\r\n", "", false);
    return frame;
}

// The selected-font handler waits for a quiet selection on a main-thread timer.
void DriveSelectedFontTimer(TLettrixSelectedFontHandler& aHandler, QTimer& aTimer) {
    // Starting a QTimer that is running restarts it. If the handler enables a 300 ms interval at
    // 0, 100 and 200 ms, Timer is called once, at 500 ms. The handler must change the timer on the
    // thread the timer lives in, as Qt does not allow starting or stopping it from another one.
    aTimer.setSingleShot(true);
    QObject::connect(&aTimer, &QTimer::timeout, [&aHandler] { aHandler.Timer(); });
    aHandler.OnTimerChanged = [&aTimer](bool aEnabled, uint32_t aInterval) {
        if (aEnabled)
            aTimer.start(int(aInterval));
        else
            aTimer.stop();
    };
}

} // namespace

// The client is held by reference and is still used in Stop and in the destructor, so it must
// outlive the program object.
TLettrixProgram::TLettrixProgram(TLettrixClient& aClient, TLettrixProgramStart aStart)
    : fClient(aClient), fStart(std::move(aStart)) {
    // The resource and shared data modules come before the window, which uses both.
    fResources = std::make_unique<TResourceModule>();
    // The shared module is built on a reference to these settings, so they are created before it
    // and released after it.
    fSharedSettings = std::make_unique<TLettrixSharedSettings>(fClient.Settings());
    fShared = std::make_unique<TSharedModule>(*fSharedSettings);
    fTaskbar = std::make_unique<TTaskbarProgress>();
    TTaskbarProgress& taskbar = *fTaskbar;
    // The error state is tested first and overrides the position. A position of 40 without an
    // error shows 40 of 100, -1 removes the progress display, and 40 together with apsError shows
    // the error state.
    fShared->OnTaskbarProgress = [&taskbar](int aPosition, TApplicationProgressState aState) {
        if (aState == apsError)
            taskbar.SetError();
        else if (aPosition < 0)
            taskbar.SetState(pbsNoProgress);
        else
            taskbar.Progress(aPosition, 100);
    };
    TMainFormContext context;
    context.Settings = &fClient.Settings();
    context.Notifications = &fClient.NotificationManager().AppNotifications();
    context.Statistics = &fClient.Statistics();
    context.ViewGenerator = &fClient.ViewGenerator();
    context.SelectedFont = &fClient.SelectedFontHandler();
    context.CycleManager = &fClient.CycleManager();
    DriveSelectedFontTimer(fClient.SelectedFontHandler(), fSelectedFontTimer);
    context.Arguments = fStart.Arguments;
    context.Version = foundation::ProgramVersionInfo().ProductVersion;
    context.FontEditorInstalled = FontEditorInstalled();
    context.FactoryDefaults = fStart.FactoryDefaults;
    context.SafeMode = fClient.FontCache().SafeMode();
    context.WatchClosing = true;
    fWindow = std::make_unique<TMainFormLettrix>(*fShared, context);
    TMainFormLettrix& window = *fWindow;
    // The window needs the shared module to be constructed, so the module learns its window only
    // afterwards through this callback. The destructor clears it before the window is released.
    fShared->OnGetMainWindow = [&window]() -> QWidget* { return &window; };
    fFolderPicker = std::make_unique<TQtFolderPicker>(window);
    // Only a raw pointer is registered; the program keeps ownership and unregisters the picker
    // before releasing it.
    foundation::SetFolderPicker(fFolderPicker.get());
    fDialogs = std::make_unique<TDialogHooks>(*fShared, fClient, window);
    TDialogHooks& dialogs = *fDialogs;
    const bool unattended = fStart.Unattended;
    // The flag is copied into the lambda, so an unattended start shows its window without the
    // dialogs' first-run step.
    window.OnFirstShown = [&dialogs, unattended] {
        if (!unattended) dialogs.FirstShown();
    };
    window.resize(1280, 800);
    fFontList = PlugFontList(window, *fShared, fClient, fViewSource, fViewTarget, fTagSearch, fViewsPanel);
    ConnectDeveloperMenu(window, fClient, *fFontList);
    BindMaintenanceDialogs(*fShared, fClient, window);
    // The organising panels receive the host by reference, so it is created before them and
    // released after them.
    fOrganisingHost = std::make_unique<TFontListOrganisingHost>(*fShared, *fFontList);
    fOrganising = std::make_unique<TOrganisingPanels>(window, fClient, *fOrganisingHost);
    PlugFontListGroups(*fFontList, fClient, *fOrganising);
    fTagSearch = fOrganising->TagSearch;
    // Files dropped into a folder group are catalogued by refreshing that folder.
    if (TGroupsFrame* groups = fOrganising->Groups)
        fShared->OnRefreshFolderGroup = [groups] { groups->Action("acRefresh")->trigger(); };
    TLettrixViewGenerator& views = fClient.ViewGenerator();
    if (fTagSearch)
        fTagSearch->OnSaveView = [&views, &window](std::string& aName) {
            // A cancelled dialog leaves aName alone. An accepted one writes its name there, and an
            // empty name still counts as not saved.
            TSaveViewForm dialog(views, &window);
            if (!dialog.Execute()) return false;
            aName = dialog.ViewName();
            return !aName.empty();
        };
    // The Settings buttons of the proxy warning and of the registry-issues notification.
    TLettrixSettings& settings = fClient.Settings();
    // Two receivers get a copy of this lambda, and both can outlive the window it refers to: one
    // belongs to the client, the other is a static member. Stop therefore empties both.
    const auto showNotificationOptions = [&settings, &window] {
        TOptionsForm::ShowModalEx(settings, ofWarningsAndNotifications, &window);
    };
    fClient.ProxyMonitorModule().OnShowOptions = showNotificationOptions;
    TRegistryFixerNotification::OnShowSettings = showNotificationOptions;
    fPreviews = std::make_unique<TPreviewPanels>(window, fClient);
    FollowEditCommandState(*fShared);
    // Shown once every panel is in place, so that the window is laid out and painted once.
    if (!fStart.Hidden) Show();
}

// Does nothing on a visible window, so it may be called repeatedly. After a hidden start the
// constructor leaves this call to the program's owner.
void TLettrixProgram::Show() {
    if (fWindow->isVisible()) return;
    fWindow->show();
}

// May be called ahead of the destructor, which calls it again; the flag turns the second call into
// a no-op, without which the deleted font list would be used through a null pointer. The window
// itself survives Stop.
void TLettrixProgram::Stop() {
    if (fStopped) return;
    fStopped = true;
    // Stopped for the error report's restart: the service that keeps the layout may be gone.
    if (RestartLettrix()) fWindow->KeepLayoutForRestart();
    // The panel goes while the client modules it listens to are still loaded.
    fShared->ActionControls().UnRegisterControl(fFontList->TreeWidgetControl());
    // From here on a tag change no longer reaches the frame that is about to be deleted.
    fClient.TagManager().SetInvalidateTagsHandler(nullptr);
    fViewsPanel->SetTarget(nullptr);
    fOrganising->StopFollowingSelection();
    fPreviews->Stop();
    // Both callbacks capture the frame, and the window that holds them lives on until the
    // destructor, so they are emptied first.
    fWindow->SetSortByFiller(nullptr);
    fWindow->PreviewsHidden = nullptr;
    // The frame is deleted explicitly and not left to the window's destruction, because it must
    // end while the view source it reads from still exists. The target and the source follow
    // directly after it.
    delete fFontList;
    fFontList = nullptr;
    fViewTarget.reset();
    fViewSource.reset();
    UnbindMaintenanceDialogs(*fShared);
    fClient.ProxyMonitorModule().OnShowOptions = nullptr;
    fShared->OnRefreshFolderGroup = nullptr;
    TRegistryFixerNotification::OnShowSettings = nullptr;
    // The save callback is cleared through the pointer, so this has to come before the pointer is
    // set to null.
    if (fTagSearch) fTagSearch->OnSaveView = nullptr;
    fTagSearch = nullptr;
}

// Releases the objects against the order in which they depend on each other: panels before their
// host, everything that refers to the window before the window, and the shared module after it.
// Changing the order of the members in the class does not affect this, since each one is reset by
// hand.
TLettrixProgram::~TLettrixProgram() {
    Stop();
    fPreviews.reset();
    fOrganising.reset();
    fOrganisingHost.reset();
    fDialogs.reset();
    foundation::SetFolderPicker(nullptr);
    fFolderPicker.reset();
    fShared->OnGetMainWindow = nullptr;
    fWindow.reset();
    // The callback refers to fSelectedFontTimer, a member that is destroyed when this body ends,
    // while the handler lives on in the client.
    fClient.SelectedFontHandler().OnTimerChanged = nullptr;
    fTaskbar.reset();
    // The shared module holds a reference to the shared settings, so it goes first.
    fShared.reset();
    fSharedSettings.reset();
    fResources.reset();
}

} // namespace app
