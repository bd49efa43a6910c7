// Writes the pictures of the shared dialogs: uishots --screenshot <folder>/<name>.png gives
// <folder>/<name>-richtext.png and the others.
#include "app/ui/resources.h"
#include "app/ui/organisingscreenshots.h"
#include "app/ui/sharedscreenshots.h"

#include <QApplication>

#include <iostream>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("Lettrix");
    QStringList args = QApplication::arguments();
    int at = int(args.indexOf("--screenshot"));
    // The second test catches the option standing last, with no file name after it.
    if (at < 0 || at + 1 >= args.size()) {
        std::cerr << "usage: uishots --screenshot <file.png>\n";
        return 2;
    }
    QString base = args[at + 1];
    // "shots/ui.png" becomes "shots/ui", the stem that the suffixes are added to.
    if (base.endsWith(".png")) base.chop(4);
    // Created before the first form and kept until main returns.
    app::TResourceModule resources;
    auto written = app::ShootSharedForms(base.toStdString());
    for (const auto& file : app::ShootOrganisingForms(base.toStdString() + "-organising")) written.push_back(file);
    for (const auto& file : written) std::cout << file << "\n";
    // Fewer than three pictures from both groups together count as a failure.
    return written.size() >= 3 ? 0 : 1;
}
