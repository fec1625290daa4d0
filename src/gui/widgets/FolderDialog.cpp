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

    // A folder that no longer exists leaves the picker at its usual start.
    QString start = QDir::homePath();
    if (!m_initialFolder.isEmpty() && QFileInfo(m_initialFolder).isDir())
        start = m_initialFolder;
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
