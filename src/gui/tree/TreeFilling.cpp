// The folder tree's nodes filled from the file system and the mount table.
#include "gui/tree/FileTreeCtrl.h"

#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QStandardPaths>
#include <algorithm>

#include "base/Files.h"
#include "gui/tree/TreeInternals.h"
#include "gui/tree/TreePaths.h"
#include "gui/tree/TreeRoute.h"
#include "settings/AppSettings.h"

using namespace tree_detail;

// ---------------------------------------------------------------------------
// Filling

void CFileTreeCtrl::Refresh()
{
    // Every node is rebuilt. The selected node's path, kind and expansion are saved first, because
    // clear() deletes all nodes.
    WaitCursor wait;
    NoRedraw noRedraw(this);
    const QTreeWidgetItem* selected = currentItem();
    const CFileTreeCtrlItemInfo* info = Info(selected);
    const QString path = info ? info->path : QString();
    const NodeKind kind = info ? info->kind : NodeKind::Unset;
    const bool expanded = selected && selected->isExpanded();
    {
        Quiet quiet(this);
        // Quiet keeps the selection changes caused by clear() from being handled as the user's.
        clear();
    }
    m_currentId = 0;
    // The cleared nodes' ids are never given out again, so stale history entries find nothing.
    m_desktopId = m_profileId = m_computerId = m_networkId = 0;

    m_profilePath = CleanPath(QDir::homePath());
    m_desktopPath = CleanPath(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    // An empty desktop location, or one known not to be a folder, falls back to home. A desktop
    // that did not answer still counts as a folder (value_or(true)).
    if (m_desktopPath.isEmpty() || !IsFolder(m_desktopPath).value_or(true))
        m_desktopPath = m_profilePath;
    // When the desktop falls back to home, the node reads "Desktop" instead of the home folder's
    // name.
    const QString desktopText = m_desktopPath == m_profilePath ? QStringLiteral("Desktop") : NameOfPath(m_desktopPath);
    CFileTreeItem* desktop = NewNode(NodeKind::Desktop, m_desktopPath, desktopText, desktopText);
    m_desktopId = desktop->Id();
    {
        Quiet quiet(this);
        addTopLevelItem(desktop);
    }
    FillDesktop(desktop);
    {
        Quiet quiet(this);
        // Only the Desktop is filled at once and shown expanded; nodes below it are filled when
        // expanded.
        desktop->setExpanded(true);
    }

    // The Network node has no path to walk to, so it is selected again directly. Any other
    // selection is found again by its path, with its expansion.
    if (kind == NodeKind::Network && path.isEmpty())
        SelectNode(NetworkNode());
    else if (selected)
        SetSelectedPath(path, expanded);
}

void CFileTreeCtrl::Populate(const AppSettings& settings)
{
    Refresh();
    const QString last = QString::fromStdString(settings.LastDir);
    // The saved folder must answer as an existing folder; one that did not answer is passed over
    // (value_or(false)), and Computer is selected instead.
    if (!last.trimmed().isEmpty() && IsFolder(last.trimmed()).value_or(false))
        SetSelectedPath(last);
    else
        SelectNode(ComputerNode());
}

void CFileTreeCtrl::FillDesktop(QTreeWidgetItem* desktop)
{
    QList<QTreeWidgetItem*> nodes;
    CFileTreeItem* profile =
        NewNode(NodeKind::Profile, m_profilePath, NameOfPath(m_profilePath), NameOfPath(m_profilePath));
    CFileTreeItem* computer =
        NewNode(NodeKind::Computer, QString(), QStringLiteral("Computer"), QStringLiteral("Computer"));
    CFileTreeItem* network =
        NewNode(NodeKind::Network, QString(), QStringLiteral("Network"), QStringLiteral("Network"));
    for (CFileTreeItem* special : {profile, computer, network}) {
        // Home, Computer and Network always show an expander without being listed; they are filled
        // when expanded.
        SetHasChildren(special, true);
        nodes << special;
    }
    m_profileId = profile->Id();
    m_computerId = computer->Id();
    m_networkId = network->Id();
    // Desktop subfolders are added only when the listing answered in time and succeeded. No late
    // callback is given, so a slow desktop shows the three fixed nodes alone.
    if (const std::optional<ScanResult> scan = Scan(m_desktopPath); scan && scan->ok)
        for (const SubfolderEntry& entry : scan->entries)
            nodes << NewFolderNode(m_desktopPath, entry);
    AddSorted(desktop, nodes);
}

CFileTreeCtrl::FillResult CFileTreeCtrl::Fill(QTreeWidgetItem* node)
{
    const CFileTreeCtrlItemInfo* info = Info(node);
    if (!info)
        return FillResult::Empty;
    if (info->kind == NodeKind::Desktop) {
        FillDesktop(node);
        return FillResult::Filled;
    }
    if (info->kind == NodeKind::Computer)
        return FillComputer(node);
    // A Network node with a resource is a share and falls through to be listed by its path. The
    // Network node itself reads the mount table.
    if (info->kind == NodeKind::Network && !info->network)
        return FillNetwork(node);
    // Computer is handled above, so this catches any other node without a path; it has nothing to
    // list.
    if (info->path.isEmpty())
        return FillResult::Empty;
    return FillFolder(node);
}

CFileTreeCtrl::FillResult CFileTreeCtrl::FillComputer(QTreeWidgetItem* computer)
{
    WaitCursor wait;
    QList<QTreeWidgetItem*> nodes;
    for (const MountEntry& volume : LocalVolumes(Mounts())) {
        const QString path = FromLocalPath(volume.mountPoint);
        QString label = FromLocalPath(VolumeLabel(volume.source));
        // Without a volume label, the root reads "File System (/)"; other volumes use the name of
        // their mount point.
        if (label.isEmpty())
            label = path == QStringLiteral("/") ? QStringLiteral("File System") : NameOfPath(path);
        CFileTreeItem* node = NewNode(NodeKind::Drive, path, path, QStringLiteral("%1 (%2)").arg(label, path));
        node->info.removable = IsRemovableDevice(volume.source);
        if (node->info.removable) {
            // The medium is not touched: it may be asleep, or slow to wake.
            node->setIcon(0, m_removableIcon);
            SetHasChildren(node, true);
        } else {
            // A fixed volume is probed on the worker. A probe that did not answer keeps the
            // expander (value_or(1)).
            const std::optional<int> has = RunOn(path, [p = volume.mountPoint] { return HasSubfolder(p) ? 1 : 0; });
            SetHasChildren(node, has.value_or(1) != 0);
        }
        nodes << node;
    }
    return AddSorted(computer, nodes);
}

CFileTreeCtrl::FillResult CFileTreeCtrl::FillNetwork(QTreeWidgetItem* network)
{
    QList<QTreeWidgetItem*> nodes;
    for (const MountEntry& share : NetworkMounts(Mounts())) {
        const QString path = FromLocalPath(share.mountPoint);
        const QString remote = FromLocalPath(share.source);
        // The text joins the remote and the mount point, as "//nas/music (/mnt/music)". Name and
        // path are the mount point.
        CFileTreeItem* node = NewNode(NodeKind::Network, path, path, QStringLiteral("%1 (%2)").arg(remote, path));
        node->info.network =
            std::make_unique<NetworkResource>(NetworkResource{QString::fromStdString(share.fsType), remote, path});
        // Never probed: a dead share would hang the probe.
        SetHasChildren(node, true);
        nodes << node;
    }
    return AddSorted(network, nodes);
}

CFileTreeCtrl::FillResult CFileTreeCtrl::FillFolder(QTreeWidgetItem* node)
{
    WaitCursor wait;
    const CFileTreeCtrlItemInfo* info = Info(node);
    const uint64_t id = IdOf(node);
    const QString path = info->path;
    // Scan yields nothing when the folder did not answer in time. The late callback captures the
    // id and path, not the node, so OnLateScan can check that the node still exists.
    const std::optional<ScanResult> scan =
        Scan(path, [this, id, path](const ScanResult& late) { OnLateScan(id, path, late); });
    if (!scan)
        return FillResult::Pending;
    if (!scan->ok) {
        // Only a plain Folder can be reported gone. A volume or share that fails to list just
        // loses its expander.
        if (info->kind == NodeKind::Folder && (scan->error == ENOENT || scan->error == ENOTDIR))
            return FillResult::Vanished;
        // A volume without its medium, a share that refuses, a folder that may not be read.
        SetHasChildren(node, false);
        return FillResult::Empty;
    }
    return AddFolders(node, *scan);
}

CFileTreeCtrl::FillResult CFileTreeCtrl::AddFolders(QTreeWidgetItem* node, const ScanResult& scan)
{
    const QString path = Info(node)->path;
    QList<QTreeWidgetItem*> nodes;
    nodes.reserve(qsizetype(scan.entries.size()));
    for (const SubfolderEntry& entry : scan.entries)
        nodes << NewFolderNode(path, entry);
    return AddSorted(node, nodes);
}

void CFileTreeCtrl::OnLateScan(uint64_t id, const QString& path, const ScanResult& scan)
{
    // A slow folder answered after the wait: show what the user asked for,
    // unless the node went or was filled meanwhile.
    QTreeWidgetItem* node = NodeById(id);
    // A node now under another path (after a rename) or filled meanwhile is left alone, as is a
    // late listing that failed.
    if (!node || Info(node)->path != path || node->childCount() > 0 || !scan.ok)
        return;
    if (AddFolders(node, scan) == FillResult::Filled) {
        // Quiet keeps OnItemExpanded from filling the node a second time.
        Quiet quiet(this);
        node->setExpanded(true);
        SetExpandedIcon(node, true);
    }
}

bool CFileTreeCtrl::ExpandNode(QTreeWidgetItem* node)
{
    if (!node)
        return false;
    // A node with children is already filled and is just expanded. An empty node without the
    // expander still counts as present.
    if (node->childCount() == 0) {
        if (!HasChildrenFlag(node))
            return true;
        switch (Fill(node)) {
        case FillResult::Vanished:
            // A removed node makes the callers stop using their pointer; CreateFolder checks for
            // this.
            RemoveVanished(node);
            return false;
        case FillResult::Pending:
        // The node stays collapsed; for Pending, a late scan may expand it later.
        case FillResult::Empty:
            return true;
        case FillResult::Filled:
            break;
        }
    }
    Quiet quiet(this);
    node->setExpanded(true);
    SetExpandedIcon(node, true);
    return true;
}

void CFileTreeCtrl::OnItemExpanded(QTreeWidgetItem* node)
{
    if (m_quiet)
        return;
    // Qt has already expanded the node, so a fill that gave nothing is undone by collapsing it
    // again. A vanished node goes to RemoveVanishedLater instead of being removed here.
    if (node->childCount() == 0) {
        const FillResult result = HasChildrenFlag(node) ? Fill(node) : FillResult::Empty;
        if (result != FillResult::Filled) {
            Quiet quiet(this);
            node->setExpanded(false);
            if (result == FillResult::Vanished)
                RemoveVanishedLater(node);
            return;
        }
    }
    SetExpandedIcon(node, true);
}

void CFileTreeCtrl::OnItemCollapsed(QTreeWidgetItem* node)
{
    if (!m_quiet)
        CollapseNode(node);
}

void CFileTreeCtrl::CollapseNode(QTreeWidgetItem* node)
{
    WaitCursor wait;
    const CFileTreeCtrlItemInfo* info = Info(node);
    // The Network root keeps its expander even when the flag is off, so the next expansion reads
    // the mount table again.
    const bool had = HasChildrenFlag(node) || (info && info->kind == NodeKind::Network && !info->network);
    // The selection leaves the children that are about to go.
    if (IsBelow(node, currentItem()))
        SelectNode(node, false);
    Quiet quiet(this);
    if (node->isExpanded())
        node->setExpanded(false);
    {
        NoRedraw noRedraw(this);
        // The children are discarded, so the next expansion lists the folder afresh. Repainting is
        // off while they are deleted.
        qDeleteAll(node->takeChildren());
    }
    SetHasChildren(node, had);
    SetExpandedIcon(node, false);
}

