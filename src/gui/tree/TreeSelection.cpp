// The folder tree's selection, the way to a path and the back and forward history.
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
// Selection and history

void CFileTreeCtrl::SelectNode(QTreeWidgetItem* node, bool removeNow, bool knownToExist)
{
    {
        Quiet quiet(this);
        setCurrentItem(node);
    }
    HandleSelectionChange(removeNow, knownToExist);
}

void CFileTreeCtrl::OnCurrentItemChanged()
{
    if (!m_quiet)
        HandleSelectionChange(false);
}

void CFileTreeCtrl::HandleSelectionChange(bool removeNow, bool knownToExist)
{
    QTreeWidgetItem* node = currentItem();
    if (!node) {
        m_currentId = 0;
        return;
    }
    const uint64_t id = IdOf(node);
    if (id == m_currentId)
        return;
    if (!knownToExist && IsVanishedFolder(node)) {
        m_currentId = 0;
        if (removeNow)
            RemoveVanished(node);
        else
            RemoveVanishedLater(node);
        return;
    }
    if (!m_navigating && m_currentId != 0) {
        if (int(m_back.size()) > kHistoryDepth)
            m_back.pop_front();
        m_back.push_back(m_currentId);
    }
    m_currentId = id;
    emit SelChanged();
}

bool CFileTreeCtrl::IsVanishedFolder(QTreeWidgetItem* node)
{
    // Special nodes, shares and volumes are not looked at: they may sleep or hang.
    const CFileTreeCtrlItemInfo* info = Info(node);
    if (!info || info->kind != NodeKind::Folder || info->path.isEmpty())
        return false;
    return !IsFolder(info->path).value_or(true);
}

QTreeWidgetItem* CFileTreeCtrl::TakeLiveEntry(std::deque<uint64_t>& list)
{
    // Entries whose node is gone, or that name the node already selected, are skipped.
    while (!list.empty()) {
        const uint64_t id = list.back();
        list.pop_back();
        if (QTreeWidgetItem* node = NodeById(id); node && id != m_currentId)
            return node;
    }
    return nullptr;
}

bool CFileTreeCtrl::HasLiveEntry(const std::deque<uint64_t>& list) const
{
    return std::any_of(list.begin(), list.end(),
                       [this](uint64_t id) { return id != m_currentId && NodeById(id) != nullptr; });
}

void CFileTreeCtrl::Navigate(std::deque<uint64_t>& from, std::deque<uint64_t>& to)
{
    QTreeWidgetItem* node = TakeLiveEntry(from);
    if (!node)
        return;
    const uint64_t id = IdOf(node);
    const uint64_t previous = m_currentId;
    m_navigating = true;
    SelectNode(node);
    m_navigating = false;
    if (QTreeWidgetItem* still = NodeById(id))
        scrollToItem(still);
    if (previous != 0)
        to.push_back(previous);
}

void CFileTreeCtrl::GoBack() { Navigate(m_back, m_forward); }
void CFileTreeCtrl::GoForward() { Navigate(m_forward, m_back); }
bool CFileTreeCtrl::CanGoBack() const { return HasLiveEntry(m_back); }
bool CFileTreeCtrl::CanGoForward() const { return HasLiveEntry(m_forward); }

void CFileTreeCtrl::GoUp()
{
    QTreeWidgetItem* node = currentItem();
    QTreeWidgetItem* parent = node ? node->parent() : nullptr;
    if (!parent)
        return;
    const uint64_t id = IdOf(parent);
    SelectNode(parent);
    if (QTreeWidgetItem* still = NodeById(id))
        scrollToItem(still);
}

QString CFileTreeCtrl::GetSelectedPath() const
{
    const CFileTreeCtrlItemInfo* info = Info(currentItem());
    return info ? info->path : QString();
}

QTreeWidgetItem* CFileTreeCtrl::FindChild(QTreeWidgetItem* parent, const QString& name)
{
    // The exact name first: on this platform "Music" and "music" can be two folders.
    QTreeWidgetItem* loose = nullptr;
    for (int i = 0; i < parent->childCount(); ++i) {
        QTreeWidgetItem* child = parent->child(i);
        const QString& own = Info(child)->name;
        if (own == name)
            return child;
        if (!loose && own.compare(name, Qt::CaseInsensitive) == 0)
            loose = child;
    }
    return loose;
}

void CFileTreeCtrl::SetSelectedPath(const QString& pathIn, bool expand)
{
    const QString path = TreePathOf(pathIn);
    WaitCursor wait;
    NoRedraw noRedraw(this);

    // The special roots live under the Desktop; a collapse of it took them away.
    if (!ComputerNode() && !ExpandNode(DesktopNode()))
        return;
    bool computerListed = true;
    const TreeRoute route = RouteTo(path, NetworkMounts(Mounts()), m_desktopPath, m_profilePath, [&] {
        QStringList volumes;
        QTreeWidgetItem* computer = ComputerNode();
        computerListed = ExpandNode(computer);
        for (int i = 0; computerListed && i < computer->childCount(); ++i)
            volumes << Info(computer->child(i))->name;
        return volumes;
    });
    if (!computerListed)
        return;
    QTreeWidgetItem* start = route.start == TreeStart::Network ? NetworkNode()
                             : route.start == TreeStart::Desktop ? DesktopNode()
                             : route.start == TreeStart::Profile ? ProfileNode()
                                                                 : ComputerNode();
    if (start)
        WalkTo(start, route.names, expand);
}

void CFileTreeCtrl::WalkTo(QTreeWidgetItem* start, const QStringList& parts, bool expand)
{
    // A folder found in a listing made a moment ago by this walk is known to
    // exist: its selection need not look at the disk again.
    const auto expandAndList = [this](QTreeWidgetItem* n, bool& listedNow) {
        const bool wasEmpty = n->childCount() == 0;
        const uint64_t id = IdOf(n);
        if (!ExpandNode(n) || !NodeById(id))
            return false;
        listedNow = wasEmpty && n->childCount() > 0;
        return true;
    };
    bool listedNow = false;
    if (!expandAndList(start, listedNow))
        return;

    QTreeWidgetItem* node = start;
    bool found = parts.isEmpty(); // the path is the start node's own
    bool known = false;
    for (int i = 0; i < parts.size(); ++i) {
        QTreeWidgetItem* child = FindChild(node, parts[i]);
        if (i + 1 == parts.size()) {
            if (child) {
                node = child;
                found = true;
                known = listedNow;
            }
            break;
        }
        if (!child)
            return;
        SelectNode(child, true, listedNow);
        if (!expandAndList(child, listedNow))
            return;
        node = child;
    }
    const uint64_t id = IdOf(node);
    SelectNode(node, true, known);
    if (expand && found && NodeById(id))
        ExpandNode(node);
    if (QTreeWidgetItem* still = NodeById(id)) {
        // As much of an expanded node's children in view as fits, the node itself first.
        if (still->isExpanded() && still->childCount() > 0)
            scrollToItem(still->child(still->childCount() - 1));
        scrollToItem(still);
    }
}

void CFileTreeCtrl::ExpandBranch(QTreeWidgetItem* node)
{
    if (!node)
        return;
    WaitCursor wait;
    NoRedraw noRedraw(this);
    // Depth-first in the children's order. Links are not followed, so a link
    // to a folder above cannot make it endless, and other file systems met
    // on the way (/proc, a share mounted inside) are left closed.
    const std::vector<MountEntry> table = Mounts();
    std::vector<uint64_t> stack{IdOf(node)};
    while (!stack.empty()) {
        QTreeWidgetItem* next = NodeById(stack.back());
        stack.pop_back();
        if (!next || !HasChildrenFlag(next))
            continue;
        const CFileTreeCtrlItemInfo* info = Info(next);
        if (next != node && info->kind == NodeKind::Folder &&
            (info->isLink || IsMountPoint(table, ToLocalPath(info->path))))
            continue;
        if (!ExpandNode(next))
            continue;
        for (int i = next->childCount() - 1; i >= 0; --i)
            stack.push_back(IdOf(next->child(i)));
    }
}

