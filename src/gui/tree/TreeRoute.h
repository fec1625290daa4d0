#pragma once
// The way the folder tree walks to a path: which of its top nodes the walk
// starts from, and the names of the nodes it goes through from there. Pure
// logic over path texts and the mount table; the tree does the walking.

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "base/Mounts.h"

enum class TreeStart { Network, Desktop, Profile, Computer };

struct TreeRoute {
    TreeStart start = TreeStart::Computer;
    // From the start node down; the first name under Network is the share's
    // mount point, under Computer the volume's (or the whole path when no
    // volume holds it). Empty: the path is the start node's own.
    QStringList names;
};

// A path as the tree names it: trimmed, an absolute one cleaned, no trailing "/".
QString TreePathOf(const QString& path);

// `shares`: the network mounts; `volumes`: the Computer node's mount points,
// asked for only when the walk goes through Computer.
TreeRoute RouteTo(const QString& path, const std::vector<MountEntry>& shares, const QString& desktop,
                  const QString& profile, const std::function<QStringList()>& volumes);
