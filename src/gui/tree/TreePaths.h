#pragma once
// Path texts of the folder tree: file names are bytes on disk and QString in
// the window; paths have no trailing "/" except the root.

#include <QFile>
#include <QString>
#include <string>

inline std::string ToLocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }
inline QString FromLocalPath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

inline QString CleanPath(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

inline QString ChildPath(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

inline QString ParentPath(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// The last name of a path ("/" for the root).
inline QString NameOfPath(const QString& path)
{
    const QString clean = CleanPath(path);
    return clean == QStringLiteral("/") ? clean : clean.mid(clean.lastIndexOf(QLatin1Char('/')) + 1);
}
