/*
 * Wraps a directory-only QFileDialog that is run modally. DoModal picks a start folder, runs the
 * picker and, on Ok, stores the cleaned local path of the first chosen item. The picker lives on
 * DoModal's stack, so Picker() returns it only while exec runs.
 */
#include "gui/widgets/FolderDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

CFolderDialog::CFolderDialog(const QString& title, const QString& initialFolder, QWidget* parent,
                             QFileDialog::Options flags)
    : m_title(title), m_initialFolder(initialFolder), m_parent(parent), m_flags(flags)
{
}

int CFolderDialog::DoModal()
{
    QFileDialog picker(m_parent, m_title);
    picker.setFileMode(QFileDialog::Directory);
    picker.setAcceptMode(QFileDialog::AcceptOpen);
    picker.setOptions(m_flags | QFileDialog::ShowDirsOnly);

    // A folder that does not exist (yet) opens the picker at the nearest
    // folder above it that does; when only the root is left, at home.
    QString start = QDir::homePath();
    for (QString f = QDir::cleanPath(m_initialFolder); !f.isEmpty() && QDir::isAbsolutePath(f);) {
        if (QFileInfo(f).isDir()) {
            // An existing root is used only when it was the requested folder itself; when it is
            // reached by climbing, home is kept. E.g. "/nosuch/dir" climbs up to "/" and opens at
            // home.
            if (!QDir(f).isRoot() || f == QDir::cleanPath(m_initialFolder))
                start = f;
            break;
        }
        const QString up = QFileInfo(f).path();
        if (up == f)
            break;
        f = up;
    }
    picker.setDirectory(start);

    m_picker = &picker;
    const int result = picker.exec();
    m_picker = nullptr;
    if (result != QDialog::Accepted)
        return Cancel;

    const QList<QUrl> urls = picker.selectedUrls();
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return Error;
    QString path = QDir::cleanPath(urls.first().toLocalFile());
    if (path.isEmpty())
        return Error;
    m_path = path;
    return Ok;
}
