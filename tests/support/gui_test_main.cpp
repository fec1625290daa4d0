// main() of the GUI test programs: GoogleTest under a QApplication. Without a
// display (and during test discovery) the offscreen platform is used, and
// every run gets its own settings folder so nothing touches the user's.

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

#include "GuiTestSupport.h"

namespace {
QString g_configDir;
}

QString GuiTestConfigDir() { return g_configDir; }

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QTemporaryDir configDir(QDir::tempPath() + QStringLiteral("/wavorin-guitest-XXXXXX"));
    if (!configDir.isValid())
        return 2;
    g_configDir = configDir.path();
    qputenv("XDG_CONFIG_HOME", configDir.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        qputenv("XDG_RUNTIME_DIR", configDir.path().toLocal8Bit());
    }

    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, configDir.path());
    return RUN_ALL_TESTS();
}
