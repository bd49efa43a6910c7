// The least a Qt program asks of the toolkit's font database: a window with a text field and ten
// buttons, in the application's font. What lettrix's start is held against.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

int main(int aArgc, char** aArgv) {
    QApplication application(aArgc, aArgv);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLineEdit(QStringLiteral("Search fonts"), &window));
    for (int i = 1; i <= 10; ++i)
        layout->addWidget(new QPushButton(QStringLiteral("Button number %1").arg(i), &window));
    window.resize(300, 420);
    window.show();
    return application.exec();
}
