#include <QApplication>

#include "main/korvalt_app.h"
#include "main/main_window.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    korvalt::KorvaltApp::applyTo(app);
    auto window = korvalt::KorvaltApp::createMainWindow();
    window->show();
    return QApplication::exec();
}
