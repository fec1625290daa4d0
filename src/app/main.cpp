// Wavorin, the desktop program.

#include <QApplication>

#include "gui/main/TarnApp.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Wavorin"));
    QApplication::setOrganizationName(QStringLiteral("Corvane Corporation"));
    QApplication::setApplicationVersion(QStringLiteral(WAVORIN_VERSION));
    // The launcher knows the program by its desktop entry.
    QApplication::setDesktopFileName(QStringLiteral("wavorin"));
    return RunTarnApp();
}
