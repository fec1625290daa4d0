/*
 * A folder tree widget in which each node is a CFileTreeItem with a numeric id registered in
 * m_nodes. Deferred work looks nodes up by id and finds nothing once a node is deleted.
 * File-system calls go through m_work with a key per hang-prone mount or per path, so a dead share
 * makes calls return empty rather than block the window. Quiet guards wrap changes made by the
 * code, so they raise no selection signals. The tree's keys are claimed ahead of window shortcuts.
 * A typed name reaches EndLabelEdit through a queued call, not through the model.
 */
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
#include "gui/tree/TreeInternals.h"
#include "gui/tree/TreePaths.h"
#include "gui/tree/TreeRoute.h"
#include "settings/AppSettings.h"

using namespace tree_detail;

// The name editor: every key goes to it (no window shortcut fires while a
// name is typed), and its text goes to EndLabelEdit instead of the node.
class CNameEditorDelegate : public QStyledItemDelegate {
public:
    explicit CNameEditorDelegate(CFileTreeCtrl* tree) : QStyledItemDelegate(tree), m_tree(tree) {}

    bool eventFilter(QObject* object, QEvent* event) override
    {
        // Accepting ShortcutOverride stops the window's shortcuts, so the keystroke arrives at the
        // editor as an ordinary key press.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        // The node's text is not written here; the name goes to the tree, which checks it after
        // the editor has closed.
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            m_tree->QueueLabelEdit(index, line->text());
    }

private:
    CFileTreeCtrl* m_tree;
};

// Unregisters the id, so NodeById cannot hand out a node that is already deleted.
CFileTreeItem::~CFileTreeItem() { m_tree->Forget(m_id); }

// By default, folders are listed with ListSubfolders, and open and properties go to the desktop,
// always reporting success. SetPathActions replaces the last two.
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
    // A click on the already selected node starts editing; edit() then narrows this to plain
    // folders.
    setEditTriggers(QAbstractItemView::SelectedClicked);
    setAnimated(false);
    // The one column grows to its longest text; viewportEvent keeps it at least as wide as the
    // view.
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
    setItemDelegate(new CNameEditorDelegate(this));

    QFileIconProvider icons;
    m_folderIcon = icons.icon(QAbstractFileIconProvider::Folder);
    // Theme icons fall back to the provider's icons when the theme lacks them.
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
    // The lambda drops the signal's item arguments; OnCurrentItemChanged takes none.
    connect(this, &QTreeWidget::currentItemChanged, this, [this] { OnCurrentItemChanged(); });
}

CFileTreeCtrl::~CFileTreeCtrl()
{
    // The nodes go while the tree they unregister from is whole.
    Quiet quiet(this);
    // Clearing under Quiet keeps selection signals from firing while each node's destructor calls
    // Forget.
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
    // Only nodes of CFileTreeItem::kType carry info; null and other items give nullptr here and 0
    // from IdOf.
    return node && node->type() == CFileTreeItem::kType ? &static_cast<const CFileTreeItem*>(node)->info : nullptr;
}

uint64_t CFileTreeCtrl::IdOf(const QTreeWidgetItem* node)
{
    return node && node->type() == CFileTreeItem::kType ? static_cast<const CFileTreeItem*>(node)->Id() : 0;
}

bool CFileTreeCtrl::HasChildrenFlag(const QTreeWidgetItem* node)
{
    // A node counts as having children when it is flagged or already holds some, even if it was
    // never listed.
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
    // Ids come from an ever-growing counter, so one freed by a deleted node is not given out
    // again.
    auto* node = new CFileTreeItem(this, m_nextId++);
    m_nodes.insert(node->Id(), node);
    node->info.kind = kind;
    node->info.path = path;
    node->info.name = name;
    node->setText(0, text);
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // Only folders are marked editable; edit() further refuses pathless folders and mount points.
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
        // A Network node without a path is the network itself; one with a path is a share.
        node->setIcon(0, path.isEmpty() ? m_networkIcon : m_shareIcon);
        break;
    case NodeKind::Drive:
        node->setIcon(0, m_driveIcon);
        break;
    default:
        node->setIcon(0, m_folderIcon);
        break;
    }
    // A node starts without an expander; NewFolderNode then sets it from the listing's
    // hasChildren.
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
    // When an entry is both compressed and encrypted, the compressed colour wins.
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
        // A top-level node has no parent and keeps its expander even when listed empty.
        if (parent->parent())
            SetHasChildren(parent, false);
        return FillResult::Empty;
    }
    // stable_sort keeps the lister's order among entries SortsBefore ranks equal. All children go
    // in with one call, without redraws or signals.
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
        // Deletion runs under Quiet because Qt moves the current item when it is deleted, which
        // would fire currentItemChanged.
        delete node;
    }
    // Qt moves the current item off a deleted one by itself; the tree's
    // selection stays where it was, or is empty when it went with the node.
    QTreeWidgetItem* selected = NodeById(m_currentId);
    // If the selected node was the deleted one or inside it, NodeById gives null and the selection
    // is cleared.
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
    // Once the last child is gone, the parent loses its expander.
    if (parent && parent->childCount() == 0)
        SetHasChildren(parent, false);
}

void CFileTreeCtrl::RemoveVanishedLater(QTreeWidgetItem* node)
{
    // Not while Qt is still inside the signal that names this node.
    const uint64_t id = IdOf(node);
    // Only the id is captured; if the node is deleted before the queued call runs, nothing
    // happens.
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
// Keys and mouse

namespace {
bool IsTreeKey(const QKeyEvent* key)
{
    // Only Shift, Control and Alt are compared, so Meta+F5 or the keypad's Enter still count as
    // the plain key.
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
    // Keys the tree does not claim, such as arrows, keep Qt's own handling.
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
    // Accepted, so a handled key does not travel on to the parent widgets.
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
        // The node under the cursor becomes current before the popup opens. A click on empty space
        // clears the selection and reports the change, so the popup acts on nothing.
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
    // Only a childless current node opens on double click; others take Qt's default, which expands
    // or collapses them.
    if (event->button() == Qt::LeftButton && node && node == currentItem() && !HasChildrenFlag(node)) {
        OpenItem(node);
        event->accept();
        return;
    }
    QTreeWidget::mouseDoubleClickEvent(event);
}

// x is replaced by the column's start, so a point right of a short name at the same height still
// hits its row.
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
    // Lists the mount points listing must not enter: mounts MayHang marks and removable local
    // volumes, except the root.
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
    // Paths on a hang-prone mount share that mount's key, so one stuck call blocks them all.
    // Elsewhere each path is its own key.
    return mount && MayHang(*mount) ? "mount:" + mount->mountPoint : "path:" + path;
}

std::optional<CFileTreeCtrl::ScanResult> CFileTreeCtrl::Scan(const QString& path, std::function<void(ScanResult)> late)
{
    // The mount table is read on the caller's thread. The worker gets copies of the path, the list
    // of mounts to avoid and the lister, since Run needs work that owns what it uses.
    const std::vector<MountEntry> table = Mounts();
    const std::string local = ToLocalPath(path);
    return m_work.Run<ScanResult>(
        KeyFor(local, table),
        [local, untouchable = Untouchable(table), lister = m_lister] {
            ScanResult r;
            r.ok = lister(local, r.entries, untouchable);
            // errno is read right after the lister, on the same worker thread that set it.
            r.error = r.ok ? 0 : errno;
            return r;
        },
        std::move(late));
}

std::optional<int> CFileTreeCtrl::RunOn(const QString& path, std::function<int()> work)
{
    const std::string local = ToLocalPath(path);
    // No late callback is given, so a result that arrives after the wait is dropped.
    return m_work.Run<int>(KeyFor(local, Mounts()), std::move(work));
}

std::optional<bool> CFileTreeCtrl::IsFolder(const QString& path)
{
    const std::optional<int> r = RunOn(path, [p = ToLocalPath(path)] { return IsDirectory(p) ? 1 : 0; });
    // nullopt, meaning unknown (timed out or hanging), stays distinct from false, meaning not a
    // folder.
    return r ? std::optional<bool>(*r != 0) : std::nullopt;
}

bool CFileTreeCtrl::IsPlainFolder(const QTreeWidgetItem* node) const
{
    const CFileTreeCtrlItemInfo* info = Info(node);
    // The mount table is read again on every call, so a mount point added since the node was made
    // is still refused.
    return info && info->kind == NodeKind::Folder && !info->path.isEmpty() &&
           !IsMountPoint(Mounts(), ToLocalPath(info->path));
}
