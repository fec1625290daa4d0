// Opening addresses, folders and files with the desktop, and what the user is
// told when the desktop has nothing to open them with.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QUrl>

#include "GuiTestSupport.h"
#include "gui/DesktopServices.h"

namespace {

struct OpenCase {
    const char* name;
    const char* url; // "HOME/..." is under a fresh folder
    bool opener;     // an xdg-open on PATH
    int exitCode;    // what it ends with
    const char* says; // "" when nothing is to be said
};
void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class OpenWithDesktop : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenWithDesktop, OpensOrSaysWhatIsMissing)
{
    const OpenCase& c = GetParam();
    const QString home = QDir::temp().filePath(QStringLiteral("desktop-services-home"));
    QDir(home).removeRecursively();
    QDir().mkpath(home + QStringLiteral("/Music"));
    QFile page(home + QStringLiteral("/Help.html"));
    page.open(QIODevice::WriteOnly);
    page.close();
    QString target = QString::fromUtf8(c.url);
    target.replace(QStringLiteral("HOME"), home);
    const QUrl url = target.startsWith(QLatin1Char('/')) ? QUrl::fromLocalFile(target) : QUrl(target);

    StubOpener opener(c.exitCode, c.opener);
    BoxCatcher boxes;
    OpenUrlOrSay(url);
    QString says = QString::fromUtf8(c.says);
    says.replace(QStringLiteral("HOME"), home);
    if (says.isEmpty()) {
        ASSERT_TRUE(WaitFor([&] { return !opener.Opened().isEmpty(); }, 5000));
        WaitFor([] { return false; }, 300); // a box would come now
        EXPECT_TRUE(boxes.Boxes().isEmpty());
    } else {
        ASSERT_TRUE(WaitFor([&] { return !boxes.Boxes().isEmpty(); }, 5000));
        EXPECT_EQ(boxes.Boxes()[0].text, says);
        EXPECT_EQ(boxes.Boxes()[0].icon, int(QMessageBox::Warning));
    }
    if (c.opener) {
        EXPECT_EQ(opener.Opened(), QStringList{url.isLocalFile() ? url.toLocalFile() : url.toString()});
    }
    QDir(home).removeRecursively();
}

// xdg-open ends with 3 when it finds no tool for the address, 4 when the
// tool it found failed.
INSTANTIATE_TEST_SUITE_P(
    Table, OpenWithDesktop,
    ::testing::Values(
        OpenCase{"address_opened", "https://wavorin.org/download", true, 0, ""},
        OpenCase{"no_opener_for_an_address", "https://wavorin.org/download", false, 0,
                 "No web browser could be started to open https://wavorin.org/download.\n\n"
                 "Install one, or open the address yourself."},
        OpenCase{"no_browser", "https://wavorin.org/support", true, 3,
                 "No web browser could be started to open https://wavorin.org/support.\n\n"
                 "Install one, or open the address yourself."},
        OpenCase{"no_mail_program", "mailto:support@wavorin.org?subject=Wavorin", true, 3,
                 "No e-mail program could be started to write to support@wavorin.org.\n\n"
                 "Install one, or write to that address yourself."},
        OpenCase{"no_browser_for_the_help", "HOME/Help.html", true, 4,
                 "No web browser could be started to open HOME/Help.html.\n\n"
                 "Install one, or open the page yourself."},
        OpenCase{"no_file_manager", "HOME/Music", false, 0,
                 "No file manager could be started to show HOME/Music.\n\n"
                 "Install one, or open the folder yourself."}),
    [](const ::testing::TestParamInfo<OpenCase>& i) { return std::string(i.param.name); });

// Without a session bus no file manager answers: the containing folder is
// opened instead, and properties cannot be shown, which the user is told.
TEST(DesktopWithoutFileManager, ShowInFolderOpensTheFolderAndPropertiesSaySo)
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    const QString folder = QDir::tempPath();
    const QString file = folder + QStringLiteral("/song.mp3");
    {
        StubOpener opener(0);
        BoxCatcher boxes;
        ShowInFolder(file);
        ASSERT_TRUE(WaitFor([&] { return !opener.Opened().isEmpty(); }, 5000));
        EXPECT_EQ(opener.Opened(), QStringList{folder});
        EXPECT_TRUE(boxes.Boxes().isEmpty());
    }
    BoxCatcher boxes;
    ShowProperties(file);
    ASSERT_TRUE(WaitFor([&] { return !boxes.Boxes().isEmpty(); }, 5000));
    EXPECT_EQ(boxes.Boxes()[0].text, QStringLiteral("No file manager answered to show the properties of %1.\n\n"
                                                     "Install one that shows file properties.")
                                         .arg(file));
}

} // namespace
