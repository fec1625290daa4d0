// Opens the options dialog for a look by eye, over a settings file in a
// temporary folder (or in DIR with --config DIR, which OK then saves to).
// Prints the settings and the scan list when the dialog closes.
// Usage: wavorin_options_demo [--config DIR] [--wma] [--same-as-source]
//        [--format CODE] [--mp3-mode N] [--open-list] [--quit-after MS]

#include <QApplication>
#include <QComboBox>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "base/Platform.h"
#include "filelist/FolderScan.h"
#include "gui/options/OptionsDlg.h"
#include "gui/widgets/AppIcon.h"
#include "settings/AppSettings.h"
#include "settings/EncoderTables.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setWindowIcon(AppIcon());
    const QStringList args = app.arguments();
    auto value = [&](const char* option) {
        const int i = args.indexOf(QLatin1String(option));
        return i > 0 && i + 1 < args.size() ? args[i + 1] : QString();
    };

    QTemporaryDir scratch;
    const QString configDir = value("--config");
    const bool keep = !configDir.isEmpty();
    ConsolePlatform platform("wavorin_options_demo: ");
    SettingsStore store(platform, (keep ? configDir : scratch.path()).toStdString());
    store.StartUp();
    if (args.contains(QStringLiteral("--wma")))
        store.settings.OutputFormat = 3;
    if (const QString code = value("--format"); !code.isEmpty())
        store.settings.OutputFormat = int16_t(code.toInt());
    if (const QString mode = value("--mp3-mode"); !mode.isEmpty())
        store.settings.Mp3Mode = int16_t(mode.toInt());
    if (args.contains(QStringLiteral("--same-as-source")))
        store.settings.SameAsSrc = 1;
    std::vector<std::string> scanExtensions = ScanExtensionsFromFilter(store.settings.Filter);

    COption dlg(store, scanExtensions);
    dlg.SetSummaryCallback([&] { std::printf("summary: %s\n", OutputSummaryText(store.settings).c_str()); });
    // Drop the frequency or preset list down, to see the popup's width.
    if (args.contains(QStringLiteral("--open-list")))
        QTimer::singleShot(300, &dlg,
                           [&dlg] { dlg.findChild<QComboBox*>(QStringLiteral("frequencyList"))->showPopup(); });
    if (const QString ms = value("--quit-after"); !ms.isEmpty())
        QTimer::singleShot(ms.toInt(), &dlg, &QDialog::reject);
    const int result = dlg.exec();

    const AppSettings& s = store.settings;
    std::printf("%s: OutputFormat=%d SameAsSrc=%d Filter=%u DesDir=%s LameBits=%d LameChannel=%d Freq=%d Profile=%d\n",
                result == QDialog::Accepted ? "OK" : "Cancel", s.OutputFormat, s.SameAsSrc, s.Filter, s.DesDir.c_str(),
                s.LameBits, s.LameChannel, s.Freq, s.Profile);
    std::printf("scan:");
    for (const std::string& e : scanExtensions)
        std::printf(" %s", e.c_str());
    std::printf("\n");
    if (keep && result == QDialog::Accepted)
        store.SaveSettings();
    return 0;
}
