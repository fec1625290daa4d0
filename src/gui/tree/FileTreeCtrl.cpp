#include "gui/tree/FileTreeCtrl.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QUrl>
#include <algorithm>
#include <cerrno>

#include "base/Files.h"
#include "gui/DesktopServices.h"
#include "gui/tree/TreePaths.h"
#include "gui/tree/TreeRoute.h"
#include "settings/AppSettings.h"

// The name editor: every key goes to it (no window shortcut fires while a
// name is typed), and its text goes to EndLabelEdit instead of the node.
class CNameEditorDelegate : public QStyledItemDelegate {
public:
    explicit CNameEditorDelegate(CFileTreeCtrl* tree) : QStyledItemDelegate(tree), m_tree(tree) {}

    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            m_tree->QueueLabelEdit(index, line->text());
    }

private:
    CFileTreeCtrl* m_tree;
};

namespace {

class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

class NoRedraw {
public:
    explicit NoRedraw(QWidget* w) : m_widget(w), m_was(w->updatesEnabled()) { w->setUpdatesEnabled(false); }
    ~NoRedraw()
    {
        if (m_was)
            m_widget->setUpdatesEnabled(true);
    }
    NoRedraw(const NoRedraw&) = delete;
    NoRedraw& operator=(const NoRedraw&) = delete;

private:
    QWidget* m_widget;
    bool m_was;
};

int SortRank(NodeKind kind)
{
    switch (kind) {
    case NodeKind::Profile:
        return 0;
    case NodeKind::Documents:
        return 1;
    case NodeKind::Computer:
        return 2;
    case NodeKind::Network:
        return 3;
    default:
        return 4;
    }
}

bool SortsBefore(const QTreeWidgetItem* a, const QTreeWidgetItem* b)
{
    const CFileTreeCtrlItemInfo* ia = CFileTreeCtrl::Info(a);
    const CFileTreeCtrlItemInfo* ib = CFileTreeCtrl::Info(b);
    const int ra = SortRank(ia->kind), rb = SortRank(ib->kind);
    if (ra != rb)
        return ra < rb;
    if (const int c = QString::compare(ia->name, ib->name, Qt::CaseInsensitive))
        return c < 0;
    return ia->name < ib->name;
}

bool IsBelow(const QTreeWidgetItem* ancestor, const QTreeWidgetItem* node)
{
    for (const QTreeWidgetItem* p = node ? node->parent() : nullptr; p; p = p->parent())
        if (p == ancestor)
            return true;
    return false;
}

} // namespace

CFileTreeItem::~CFileTreeItem() { m_tree->Forget(m_id); }

CFileTreeCtrl::CFileTreeCtrl(QWidget* parent)
    : QTreeWidget(parent),
      m_lister([](const std::string& folder, std::vector<SubfolderEntry>& out,
                  const std::vector<std::string>& untouchable) { return ListSubfolders(folder, out, untouchable); }),
      m_open([](const QString& path) {
          OpenUrlOrSay(QUrl::fromLocalFile(path));
          return true;
      }),
      m_properties([](const QString& path) {
          ShowProperties(path);
          return true;
      })
{
    setColumnCount(1);
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::SelectedClicked);
    setAnimated(false);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
    setItemDelegate(new CNameEditorDelegate(this));

    QFileIconProvider icons;
    m_folderIcon = icons.icon(QAbstractFileIconProvider::Folder);
    m_folderOpenIcon = QIcon::fromTheme(QStringLiteral("folder-open"), m_folderIcon);
    m_driveIcon = icons.icon(QAbstractFileIconProvider::Drive);
    m_removableIcon = QIcon::fromTheme(QStringLiteral("drive-removable-media"), m_driveIcon);
    m_computerIcon = icons.icon(QAbstractFileIconProvider::Computer);
    m_networkIcon = icons.icon(QAbstractFileIconProvider::Network);
    m_shareIcon = QIcon::fromTheme(QStringLiteral("folder-remote"), m_networkIcon);
    m_desktopIcon = icons.icon(QAbstractFileIconProvider::Desktop);
    m_homeIcon = QIcon::fromTheme(QStringLiteral("user-home"), m_folderIcon);

    connect(this, &QTreeWidget::itemExpanded, this, &CFileTreeCtrl::OnItemExpanded);
    connect(this, &QTreeWidget::itemCollapsed, this, &CFileTreeCtrl::OnItemCollapsed);
    connect(this, &QTreeWidget::currentItemChanged, this, [this] { OnCurrentItemChanged(); });
}

CFileTreeCtrl::~CFileTreeCtrl()
{
    // The nodes go while the tree they unregister from is whole.
    Quiet quiet(this);
    clear();
}

void CFileTreeCtrl::SetPathActions(PathAction open, PathAction properties)
{
    m_open = std::move(open);
    m_properties = std::move(properties);
}

// ---------------------------------------------------------------------------
// Nodes

const CFileTreeCtrlItemInfo* CFileTreeCtrl::Info(const QTreeWidgetItem* node)
{
    return node && node->type() == CFileTreeItem::kType ? &static_cast<const CFileTreeItem*>(node)->info : nullptr;
}

uint64_t CFileTreeCtrl::IdOf(const QTreeWidgetItem* node)
{
    return node && node->type() == CFileTreeItem::kType ? static_cast<const CFileTreeItem*>(node)->Id() : 0;
}

bool CFileTreeCtrl::HasChildrenFlag(const QTreeWidgetItem* node)
{
    return node && (node->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator || node->childCount() > 0);
}

void CFileTreeCtrl::SetHasChildren(QTreeWidgetItem* node, bool on)
{
    // Without the flag a node still shows an expander while it has children.
    node->setChildIndicatorPolicy(on ? QTreeWidgetItem::ShowIndicator
                                     : QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

CFileTreeItem* CFileTreeCtrl::NewNode(NodeKind kind, const QString& path, const QString& name, const QString& text)
{
    auto* node = new CFileTreeItem(this, m_nextId++);
    m_nodes.insert(node->Id(), node);
    node->info.kind = kind;
    node->info.path = path;
    node->info.name = name;
    node->setText(0, text);
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (kind == NodeKind::Folder)
        flags |= Qt::ItemIsEditable;
    node->setFlags(flags);
    switch (kind) {
    case NodeKind::Desktop:
        node->setIcon(0, m_desktopIcon);
        break;
    case NodeKind::Profile:
        node->setIcon(0, m_homeIcon);
        break;
    case NodeKind::Computer:
        node->setIcon(0, m_computerIcon);
        break;
    case NodeKind::Network:
        node->setIcon(0, path.isEmpty() ? m_networkIcon : m_shareIcon);
        break;
    case NodeKind::Drive:
        node->setIcon(0, m_driveIcon);
        break;
    default:
        node->setIcon(0, m_folderIcon);
        break;
    }
    SetHasChildren(node, false);
    return node;
}

CFileTreeItem* CFileTreeCtrl::NewFolderNode(const QString& parentPath, const SubfolderEntry& entry)
{
    const QString name = FromLocalPath(entry.name);
    CFileTreeItem* node = NewNode(NodeKind::Folder, ChildPath(parentPath, name), name, name);
    node->info.isLink = entry.isLink;
    node->info.compressed = entry.compressed;
    node->info.encrypted = entry.encrypted;
    if (entry.compressed)
        node->setForeground(0, CompressedColour());
    else if (entry.encrypted)
        node->setForeground(0, EncryptedColour());
    SetHasChildren(node, entry.hasChildren);
    return node;
}

CFileTreeCtrl::FillResult CFileTreeCtrl::AddSorted(QTreeWidgetItem* parent, QList<QTreeWidgetItem*> added)
{
    // A node that turns out empty loses its expander; the top node keeps it.
    if (added.isEmpty()) {
        if (parent->parent())
            SetHasChildren(parent, false);
        return FillResult::Empty;
    }
    std::stable_sort(added.begin(), added.end(), SortsBefore);
    NoRedraw noRedraw(this);
    Quiet quiet(this);
    parent->addChildren(added);
    return FillResult::Filled;
}

void CFileTreeCtrl::SetExpandedIcon(QTreeWidgetItem* node, bool expanded)
{
    const CFileTreeCtrlItemInfo* info = Info(node);
    if (info && info->kind == NodeKind::Folder)
        node->setIcon(0, expanded ? m_folderOpenIcon : m_folderIcon);
}

void CFileTreeCtrl::DeleteNode(QTreeWidgetItem* node)
{
    {
        Quiet quiet(this);
        delete node;
    }
    // Qt moves the current item off a deleted one by itself; the tree's
    // selection stays where it was, or is empty when it went with the node.
    QTreeWidgetItem* selected = NodeById(m_currentId);
    if (!selected)
        m_currentId = 0;
    if (currentItem() != selected) {
        Quiet quiet(this);
        setCurrentItem(selected);
    }
}

void CFileTreeCtrl::RemoveVanished(QTreeWidgetItem* node)
{
    QTreeWidgetItem* parent = node->parent();
    DeleteNode(node);
    if (parent && parent->childCount() == 0)
        SetHasChildren(parent, false);
}

void CFileTreeCtrl::RemoveVanishedLater(QTreeWidgetItem* node)
{
    // Not while Qt is still inside the signal that names this node.
    const uint64_t id = IdOf(node);
    QMetaObject::invokeMethod(
        this,
        [this, id] {
            if (QTreeWidgetItem* gone = NodeById(id))
                RemoveVanished(gone);
        },
        Qt::QueuedConnection);
}

void CFileTreeCtrl::QueueLabelEdit(const QModelIndex& index, const QString& text)
{
    // After the editor has closed: a failure box must not open inside its commit.
    const uint64_t id = IdOf(itemFromIndex(index));
    QMetaObject::invokeMethod(
        this,
        [this, id, text] {
            if (QTreeWidgetItem* node = NodeById(id))
                EndLabelEdit(node, text);
        },
        Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------
// Filling

void CFileTreeCtrl::Refresh()
{
    WaitCursor wait;
    NoRedraw noRedraw(this);
    const QTreeWidgetItem* selected = currentItem();
    const CFileTreeCtrlItemInfo* info = Info(selected);
    const QString path = info ? info->path : QString();
    const NodeKind kind = info ? info->kind : NodeKind::Unset;
    const bool expanded = selected && selected->isExpanded();
    {
        Quiet quiet(this);
        clear();
    }
    m_currentId = 0;
    m_desktopId = m_profileId = m_computerId = m_networkId = 0;

    m_profilePath = CleanPath(QDir::homePath());
    m_desktopPath = CleanPath(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    if (m_desktopPath.isEmpty() || !IsFolder(m_desktopPath).value_or(true))
        m_desktopPath = m_profilePath;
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
        desktop->setExpanded(true);
    }

    if (kind == NodeKind::Network && path.isEmpty())
        SelectNode(NetworkNode());
    else if (selected)
        SetSelectedPath(path, expanded);
}

void CFileTreeCtrl::Populate(const AppSettings& settings)
{
    Refresh();
    const QString last = QString::fromStdString(settings.LastDir);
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
        SetHasChildren(special, true);
        nodes << special;
    }
    m_profileId = profile->Id();
    m_computerId = computer->Id();
    m_networkId = network->Id();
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
    if (info->kind == NodeKind::Network && !info->network)
        return FillNetwork(node);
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
        if (label.isEmpty())
            label = path == QStringLiteral("/") ? QStringLiteral("File System") : NameOfPath(path);
        CFileTreeItem* node = NewNode(NodeKind::Drive, path, path, QStringLiteral("%1 (%2)").arg(label, path));
        node->info.removable = IsRemovableDevice(volume.source);
        if (node->info.removable) {
            // The medium is not touched: it may be asleep, or slow to wake.
            node->setIcon(0, m_removableIcon);
            SetHasChildren(node, true);
        } else {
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
    const std::optional<ScanResult> scan =
        Scan(path, [this, id, path](const ScanResult& late) { OnLateScan(id, path, late); });
    if (!scan)
        return FillResult::Pending;
    if (!scan->ok) {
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
    if (!node || Info(node)->path != path || node->childCount() > 0 || !scan.ok)
        return;
    if (AddFolders(node, scan) == FillResult::Filled) {
        Quiet quiet(this);
        node->setExpanded(true);
        SetExpandedIcon(node, true);
    }
}

bool CFileTreeCtrl::ExpandNode(QTreeWidgetItem* node)
{
    if (!node)
        return false;
    if (node->childCount() == 0) {
        if (!HasChildrenFlag(node))
            return true;
        switch (Fill(node)) {
        case FillResult::Vanished:
            RemoveVanished(node);
            return false;
        case FillResult::Pending:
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
    const bool had = HasChildrenFlag(node) || (info && info->kind == NodeKind::Network && !info->network);
    // The selection leaves the children that are about to go.
    if (IsBelow(node, currentItem()))
        SelectNode(node, false);
    Quiet quiet(this);
    if (node->isExpanded())
        node->setExpanded(false);
    {
        NoRedraw noRedraw(this);
        qDeleteAll(node->takeChildren());
    }
    SetHasChildren(node, had);
    SetExpandedIcon(node, false);
}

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

// ---------------------------------------------------------------------------
// Keys and mouse

namespace {
bool IsTreeKey(const QKeyEvent* key)
{
    const Qt::KeyboardModifiers mods = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return mods == Qt::NoModifier || mods == Qt::AltModifier;
    case Qt::Key_Delete: // with Shift: for good
        return mods == Qt::NoModifier || mods == Qt::ShiftModifier;
    case Qt::Key_F2:
    case Qt::Key_F5:
    case Qt::Key_Backspace:
        return mods == Qt::NoModifier;
    case Qt::Key_Left:
    case Qt::Key_Right:
        return mods == Qt::AltModifier;
    default:
        return false;
    }
}
} // namespace

bool CFileTreeCtrl::event(QEvent* event)
{
    // The tree's keys come before the window's shortcuts while it has the focus.
    if (event->type() == QEvent::ShortcutOverride && state() != QAbstractItemView::EditingState &&
        IsTreeKey(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QTreeWidget::event(event);
}

void CFileTreeCtrl::keyPressEvent(QKeyEvent* event)
{
    if (state() == QAbstractItemView::EditingState || !IsTreeKey(event)) {
        QTreeWidget::keyPressEvent(event);
        return;
    }
    const bool alt = event->modifiers() & Qt::AltModifier;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (alt)
            ShowItemProperties(currentItem());
        else
            OpenItem(currentItem());
        break;
    case Qt::Key_Delete:
        DeleteItemPath(currentItem(), event->modifiers() & Qt::ShiftModifier);
        break;
    case Qt::Key_F2:
        RenameItem(currentItem());
        break;
    case Qt::Key_F5:
        Refresh();
        break;
    case Qt::Key_Backspace:
        GoUp();
        break;
    case Qt::Key_Left:
        GoBack();
        break;
    case Qt::Key_Right:
        GoForward();
        break;
    default:
        break;
    }
    event->accept();
}

void CFileTreeCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::RightButton) {
        QTreeWidget::mousePressEvent(event);
        return;
    }
    // The popup acts on the node under the cursor, or on none.
    if (QTreeWidgetItem* node = NodeOnRow(event->position().toPoint())) {
        if (node != currentItem())
            SelectNode(node);
    } else {
        {
            Quiet quiet(this);
            setCurrentItem(nullptr);
        }
        HandleSelectionChange(true);
    }
    event->accept();
    emit PopupRequested(event->globalPosition().toPoint());
}

void CFileTreeCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTreeWidgetItem* node = NodeOnRow(event->position().toPoint());
    if (event->button() == Qt::LeftButton && node && node == currentItem() && !HasChildrenFlag(node)) {
        OpenItem(node);
        event->accept();
        return;
    }
    QTreeWidget::mouseDoubleClickEvent(event);
}

QTreeWidgetItem* CFileTreeCtrl::NodeOnRow(const QPoint& at) const
{
    // Anywhere on a row counts, also right of the column's text.
    return itemAt(QPoint(columnViewportPosition(0), at.y()));
}

bool CFileTreeCtrl::viewportEvent(QEvent* event)
{
    // The column is as wide as its longest text (scrolling sideways), but
    // never narrower than the view, so a selected row is marked across it.
    if (event->type() == QEvent::Resize)
        header()->setMinimumSectionSize(viewport()->width());
    return QTreeWidget::viewportEvent(event);
}

bool CFileTreeCtrl::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // Only folders take a new name, however the editor is asked for.
    if (!IsPlainFolder(itemFromIndex(index)))
        return false;
    return QTreeWidget::edit(index, trigger, event);
}

// ---------------------------------------------------------------------------
// The file system

std::vector<MountEntry> CFileTreeCtrl::Mounts() const { return ReadMountTable(m_mountTable); }

std::vector<std::string> CFileTreeCtrl::Untouchable(const std::vector<MountEntry>& table) const
{
    std::vector<std::string> out;
    for (const MountEntry& m : table)
        if (MayHang(m))
            out.push_back(m.mountPoint);
    for (const MountEntry& v : LocalVolumes(table))
        if (v.mountPoint != "/" && IsRemovableDevice(v.source))
            out.push_back(v.mountPoint);
    return out;
}

std::string CFileTreeCtrl::KeyFor(const std::string& path, const std::vector<MountEntry>& table) const
{
    const MountEntry* mount = MountOf(table, path);
    return mount && MayHang(*mount) ? "mount:" + mount->mountPoint : "path:" + path;
}

std::optional<CFileTreeCtrl::ScanResult> CFileTreeCtrl::Scan(const QString& path, std::function<void(ScanResult)> late)
{
    const std::vector<MountEntry> table = Mounts();
    const std::string local = ToLocalPath(path);
    return m_work.Run<ScanResult>(
        KeyFor(local, table),
        [local, untouchable = Untouchable(table), lister = m_lister] {
            ScanResult r;
            r.ok = lister(local, r.entries, untouchable);
            r.error = r.ok ? 0 : errno;
            return r;
        },
        std::move(late));
}

std::optional<int> CFileTreeCtrl::RunOn(const QString& path, std::function<int()> work)
{
    const std::string local = ToLocalPath(path);
    return m_work.Run<int>(KeyFor(local, Mounts()), std::move(work));
}

std::optional<bool> CFileTreeCtrl::IsFolder(const QString& path)
{
    const std::optional<int> r = RunOn(path, [p = ToLocalPath(path)] { return IsDirectory(p) ? 1 : 0; });
    return r ? std::optional<bool>(*r != 0) : std::nullopt;
}

bool CFileTreeCtrl::IsPlainFolder(const QTreeWidgetItem* node) const
{
    const CFileTreeCtrlItemInfo* info = Info(node);
    return info && info->kind == NodeKind::Folder && !info->path.isEmpty() &&
           !IsMountPoint(Mounts(), ToLocalPath(info->path));
}
