/*
 * Turns a typed path into the tree's form and works out which top node the tree's walk to it
 * starts from and which names it passes below that node. RouteTo tries the start nodes in a fixed
 * order: a network share, then Desktop, then the profile folder, then Computer. The volume list is
 * asked for only when none of the first three holds the path.
 */
#include "gui/tree/TreeRoute.h"

#include <QDir>

#include "gui/tree/TreePaths.h"

QString TreePathOf(const QString& pathIn)
{
    QString path = pathIn.trimmed();
    // Only an absolute path is cleaned, so a relative text keeps its dots and loses nothing but
    // surrounding blanks and trailing slashes.
    if (path.startsWith(QLatin1Char('/')))
        path = QDir::cleanPath(path);
    return CleanPath(path);
}

TreeRoute RouteTo(const QString& path, const std::vector<MountEntry>& shares, const QString& desktop,
                  const QString& profile, const std::function<QStringList()>& volumes)
{
    const std::string local = ToLocalPath(path);
    const auto under = [&](const QString& folder) {
        return !folder.isEmpty() && IsPathAtOrBelow(local, ToLocalPath(folder));
    };
    const auto after = [&](const QString& folder) {
        // The names start after the folder's own text and its slash, or after the single slash for
        // the root; e.g. folder "/mnt/a" with path "/mnt/a/b/c" gives "b" and "c".
        return path.mid(folder == QStringLiteral("/") ? 1 : folder.size() + 1)
            .split(QLatin1Char('/'), Qt::SkipEmptyParts);
    };
    if (const MountEntry* share = path.startsWith(QLatin1Char('/')) ? MountOf(shares, local) : nullptr) {
        const QString mountPoint = FromLocalPath(share->mountPoint);
        return {TreeStart::Network, QStringList{mountPoint} + after(mountPoint)};
    }
    if (under(desktop))
        return {TreeStart::Desktop, after(desktop)};
    if (under(profile))
        return {TreeStart::Profile, after(profile)};
    // The first name is the volume: the longest mount point that holds the path.
    QString volume;
    // The longest holder wins, so a path under "/media/x" starts at that volume rather than at
    // "/".
    for (const QString& mountPoint : volumes())
        if (under(mountPoint) && mountPoint.size() > volume.size())
            volume = mountPoint;
    return {TreeStart::Computer, volume.isEmpty() ? QStringList{path} : QStringList{volume} + after(volume)};
}
