// The Help side without the service: the manual opener's choices, the links dialog text may open,
// the system line and the crash button's key sequence.
#include "app/ui/welcome.h"
#include "app/ui/weblinks.h"
#include "foundation/bytes.h"

#include <QLabel>
#include <QPushButton>
#include <QKeyEvent>

#include "support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace app;

TEST(UserManual, OpensTheInstalledManualFallsBackOnlineAndReportsAMissingOne) {
    const std::string file = (std::filesystem::temp_directory_path() / "lettrixmanual-test.html").string();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the opener is asked about it.
    std::ofstream(file) << "<html></html>";
    std::vector<std::string> opened;
    auto opener = [&](bool aWorks) {
        return [&opened, aWorks](const std::string& aWhat) {
            opened.push_back(aWhat);
            // Searching backwards from position 0 can match only at the start, so this tests for a
            // prefix.
            return aWorks || aWhat.rfind("https://", 0) == 0;
        };
    };
    EXPECT_EQ(OpenUserManualWith(file, opener(true)), TManualOutcome::Opened);
    EXPECT_EQ(opened, std::vector<std::string>{file});
    opened.clear();
    EXPECT_EQ(OpenUserManualWith(file, opener(false)), TManualOutcome::OpenedOnline);
    // The order matters: the installed file is tried first and the web address follows only after
    // its refusal.
    EXPECT_EQ(opened, (std::vector<std::string>{file, WebSiteConfig().WebSite + "/lettrix/manual10/"}));
    opened.clear();
    EXPECT_EQ(OpenUserManualWith(file + ".missing", opener(true)), TManualOutcome::Missing);
    EXPECT_EQ(OpenUserManualWith("", opener(true)), TManualOutcome::Missing);
    EXPECT_TRUE(opened.empty()) << "a missing manual does not fall back to the web";
    std::filesystem::remove(file);
}

TEST(HelpDialogs, LinksTextsAndTheCrashSequence) {
    // The scheme is compared without regard to case, and mail addresses count as links too.
    for (const char* yes : {"https://www.orvendal.com/", "HTTP://x", "mailto:support@orvendal.com"})
        EXPECT_TRUE(IsOpenableLink(yes)) << yes;
    for (const char* no : {"file:///etc/passwd", "/usr/bin/xterm", "javascript:alert(1)", "https://", ""})
        EXPECT_FALSE(IsOpenableLink(no)) << no;
    // The brackets hold the kernel text if there is one, otherwise the build number, as the next
    // line shows. Blanks around both texts are cut, which the third call checks.
    EXPECT_EQ(OSVersionText("Debian GNU/Linux 12", "6.1.0-18-amd64", 0), "Debian GNU/Linux 12 (6.1.0-18-amd64)");
    EXPECT_EQ(OSVersionText("Windows 10", "", 19045), "Windows 10 (Build 19045)");
    EXPECT_EQ(OSVersionText("Debian GNU/Linux 12 (bookworm) ", " Linux 6.1 ", 0), "Debian GNU/Linux 12 (bookworm) (Linux 6.1)");
    // 16 shifted by 30 bits is 17179869184 bytes. The ull suffix is needed, as the result does not
    // fit in 32 bits.
    EXPECT_EQ(foundation::FormatByteSize(16ull << 30), "16 GB");

    struct Case {
        std::vector<int> keys;
        bool shows;
    } cases[] = {
        {{Qt::Key_7, Qt::Key_3}, true},
        {{Qt::Key_3}, false},
        {{Qt::Key_7, Qt::Key_5, Qt::Key_3}, false},
        {{Qt::Key_7, Qt::Key_7, Qt::Key_3}, true},
    };
    // Only the answer to the last key counts. A 5 between 7 and 3 breaks the sequence, while a
    // second 7 starts it again, so 7, 7, 3 still shows the button.
    for (const Case& c : cases) {
        // A new object for each case keeps a 7 left over from one case from completing the next.
        TCrashSequence sequence;
        bool shown = false;
        for (int key : c.keys)
            shown = sequence.Key(key);
        EXPECT_EQ(shown, c.shows);
    }
    TestApplication();
    TAboutDialog about(AboutCredits());
    // The dialog is never shown, so isVisible would be false for its children in any case.
    // isHidden tells whether the button itself was hidden or shown.
    EXPECT_TRUE(about.sbCrash->isHidden());
    for (int key : {Qt::Key_7, Qt::Key_3}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        // Sent straight to the dialog and handled before the call returns, so no focus, shown
        // window or event loop is needed.
        QApplication::sendEvent(&about, &press);
    }
    EXPECT_FALSE(about.sbCrash->isHidden());
    EXPECT_FALSE(about.lblMemory->text().isEmpty());
    EXPECT_TRUE(about.lblVersion->text().startsWith("Version "));
    EXPECT_TRUE(about.lblVersion->text().endsWith("(64-bit)"));
}

TEST(HelpDialogs, NoWordOfAnotherSystemInTheManualErrorsAndTheAboutBox) {
    for (TManualOutcome outcome : {TManualOutcome::Missing, TManualOutcome::Failed}) {
        const QString text = QString::fromStdString(ManualOutcomeText(outcome));
        EXPECT_TRUE(text.startsWith("Could not open user manual (")) << text.toStdString();
        EXPECT_FALSE(text.contains("ShellExecute")) << text.toStdString();
    }
    // Success has no message, so a caller can tell from the empty text that there is nothing to
    // report.
    EXPECT_EQ(ManualOutcomeText(TManualOutcome::Opened), "");
    TestApplication();
    TAboutDialog about(AboutCredits());
    // findChildren also goes down into nested widgets, so labels inside frames are checked as
    // well.
    for (QLabel* label : about.findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains("windows", Qt::CaseInsensitive)) << label->text().toStdString();
}
