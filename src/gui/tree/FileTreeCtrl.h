#pragma once
// The folder browser: a tree with the Desktop on top, the home folder,
// Computer with the mounted volumes, the Network with the mounted shares and
// the folders below them, filled when a node is expanded. It keeps a back and
// forward history of selected nodes, goes to a path, refreshes itself and
// offers the folder operations (open, create, rename, delete, properties).
//
// Whatever may block on a mount (listing, looking at or changing a folder)
// runs through CBoundedWork, so a dead share costs a bounded wait at most.

#include <QColor>
#include <QHash>
#include <QIcon>
#include <QTreeWidget>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/Mounts.h"
#include "base/Subfolders.h"
#include "gui/tree/BoundedWork.h"
#include "gui/tree/FileTreeItem.h"

struct AppSettings;

class CFileTreeCtrl : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr int kHistoryDepth = 20;
    static QColor CompressedColour() { return QColor(0, 0, 255); }
    static QColor EncryptedColour() { return QColor(255, 0, 0); }

    explicit CFileTreeCtrl(QWidget* parent = nullptr);
    ~CFileTreeCtrl() override;

    // Builds the nodes and selects the settings' last folder when it is an
    // existing folder, else Computer.
    void Populate(const AppSettings& settings);

    // Rebuilds every node and selects the selected path again, expanded as it was.
    void Refresh();
    void GoBack();
    bool CanGoBack() const;
    void GoForward();
    bool CanGoForward() const;
    // Selects the parent of the selected node.
    void GoUp();
    // Expands the tree along `path` and selects its node (as far as it is
    // found); `expand` expands that node too.
    void SetSelectedPath(const QString& path, bool expand = false);
    // The selected node's path; "" when nothing (or a node without a path) is selected.
    QString GetSelectedPath() const;
    // Expands `node` and everything below it (links to folders are not followed).
    void ExpandBranch(QTreeWidgetItem* node);

    // The folder operations. Each does nothing for a missing node.
    bool OpenItem(QTreeWidgetItem* node);
    bool ShowItemProperties(QTreeWidgetItem* node);
    // "New Folder" (or "New Folder (2)", ...) in `parent`, selected and in the
    // name editor; null when it could not be made.
    QTreeWidgetItem* CreateFolder(QTreeWidgetItem* parent);
    // Opens the name editor on a folder node; false for other nodes.
    bool RenameItem(QTreeWidgetItem* node);
    // Moves a folder to the trash, or deletes it for good when Shift is held
    // at this moment, after the user confirms; true when the node was removed.
    bool DeleteItemPath(QTreeWidgetItem* node);
    bool DeleteItemPath(QTreeWidgetItem* node, bool permanently);
    // Whether the name editor is open.
    bool IsEditingName() const { return state() == QAbstractItemView::EditingState; }
    // The end of the name editor: renames the folder to `text` (an empty text
    // changes nothing). True when renamed.
    bool EndLabelEdit(QTreeWidgetItem* node, const QString& text);

    // A node's record; null for anything that is not a node of this tree.
    static const CFileTreeCtrlItemInfo* Info(const QTreeWidgetItem* node);
    QTreeWidgetItem* DesktopNode() const { return NodeById(m_desktopId); }
    QTreeWidgetItem* ProfileNode() const { return NodeById(m_profileId); }
    QTreeWidgetItem* ComputerNode() const { return NodeById(m_computerId); }
    QTreeWidgetItem* NetworkNode() const { return NodeById(m_networkId); }
    // Whether the node shows an expander (it has, or may have, subfolders).
    static bool HasChildrenFlag(const QTreeWidgetItem* node);
    // Whether Rename and Delete apply: a folder node that is no mount point.
    bool IsPlainFolder(const QTreeWidgetItem* node) const;
    int BackCount() const { return int(m_back.size()); }
    int ForwardCount() const { return int(m_forward.size()); }

    // Where the mounts are read from (/proc/self/mountinfo).
    void SetMountTableFile(const QString& file) { m_mountTable = file.toStdString(); }
    // How long the window waits for a folder that may hang.
    void SetWaitMs(int ms) { m_work.SetWaitMs(ms); }
    // The listing of a folder's subfolders; it runs on a worker thread.
    using FolderLister = std::function<bool(const std::string& folder, std::vector<SubfolderEntry>& out,
                                            const std::vector<std::string>& untouchable)>;
    void SetFolderLister(FolderLister lister) { m_lister = std::move(lister); }
    // What opens a folder and shows its properties (the desktop's file manager).
    using PathAction = std::function<bool(const QString& path)>;
    void SetPathActions(PathAction open, PathAction properties);

signals:
    // The tree has handled a change of the selection; its owner reacts now.
    void SelChanged();
    // A right click has selected the node under the cursor (or cleared the
    // selection): the owner shows the tree popup at this screen position.
    void PopupRequested(const QPoint& globalPos);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    friend class CFileTreeItem;
    friend class CNameEditorDelegate;
    // While alive, the tree's own changes of nodes and selection are not
    // taken for the user's.
    class Quiet {
    public:
        explicit Quiet(CFileTreeCtrl* tree) : m_tree(tree) { ++m_tree->m_quiet; }
        ~Quiet() { --m_tree->m_quiet; }
        Quiet(const Quiet&) = delete;
        Quiet& operator=(const Quiet&) = delete;

    private:
        CFileTreeCtrl* m_tree;
    };
    struct ScanResult {
        bool ok = false;
        int error = 0;
        std::vector<SubfolderEntry> entries;
    };
    enum class FillResult { Filled, Empty, Pending, Vanished };

    // Nodes.
    CFileTreeItem* NewNode(NodeKind kind, const QString& path, const QString& name, const QString& text);
    CFileTreeItem* NewFolderNode(const QString& parentPath, const SubfolderEntry& entry);
    QTreeWidgetItem* NodeById(uint64_t id) const { return m_nodes.value(id, nullptr); }
    static uint64_t IdOf(const QTreeWidgetItem* node);
    void Forget(uint64_t id) { m_nodes.remove(id); }
    // Sorts `added` and makes them the children of an empty `parent`.
    FillResult AddSorted(QTreeWidgetItem* parent, QList<QTreeWidgetItem*> added);
    static void SetHasChildren(QTreeWidgetItem* node, bool on);
    void SetExpandedIcon(QTreeWidgetItem* node, bool expanded);
    // Deletes a node; when the selection was on it or below, nothing is selected.
    void DeleteNode(QTreeWidgetItem* node);
    // A node whose folder is gone: removed, and its parent loses its expander
    // when nothing is left under it.
    void RemoveVanished(QTreeWidgetItem* node);
    void RemoveVanishedLater(QTreeWidgetItem* node);
    void QueueLabelEdit(const QModelIndex& index, const QString& text);

    // Filling.
    FillResult Fill(QTreeWidgetItem* node);
    void FillDesktop(QTreeWidgetItem* desktop);
    FillResult FillComputer(QTreeWidgetItem* computer);
    FillResult FillNetwork(QTreeWidgetItem* network);
    FillResult FillFolder(QTreeWidgetItem* node);
    FillResult AddFolders(QTreeWidgetItem* node, const ScanResult& scan);
    void OnLateScan(uint64_t id, const QString& path, const ScanResult& scan);
    // Expands a node, filling it first; false when the node turned out to be
    // gone and was removed.
    bool ExpandNode(QTreeWidgetItem* node);
    void CollapseNode(QTreeWidgetItem* node);
    void OnItemExpanded(QTreeWidgetItem* node);
    void OnItemCollapsed(QTreeWidgetItem* node);

    // Selection and history.
    // Selects a node as the user would, with the tree's own handling; with
    // `removeNow` false a vanished folder's node goes only after this call.
    // `knownToExist`: the folder was just listed, the disk need not be asked.
    void SelectNode(QTreeWidgetItem* node, bool removeNow = true, bool knownToExist = false);
    void OnCurrentItemChanged();
    void HandleSelectionChange(bool removeNow, bool knownToExist = false);
    bool IsVanishedFolder(QTreeWidgetItem* node);
    QTreeWidgetItem* TakeLiveEntry(std::deque<uint64_t>& list);
    bool HasLiveEntry(const std::deque<uint64_t>& list) const;
    void Navigate(std::deque<uint64_t>& from, std::deque<uint64_t>& to);
    QTreeWidgetItem* NodeOnRow(const QPoint& at) const;
    QTreeWidgetItem* FindChild(QTreeWidgetItem* parent, const QString& name);
    // Selects the node `parts` name below `start`, listing each node on the way.
    void WalkTo(QTreeWidgetItem* start, const QStringList& parts, bool expand);

    // The file system, through the bounded worker.
    std::vector<MountEntry> Mounts() const;
    std::vector<std::string> Untouchable(const std::vector<MountEntry>& table) const;
    std::string KeyFor(const std::string& path, const std::vector<MountEntry>& table) const;
    std::optional<ScanResult> Scan(const QString& path, std::function<void(ScanResult)> late = {});
    std::optional<bool> IsFolder(const QString& path);
    // Runs `work` on `path`'s key; nothing when the folder did not answer.
    std::optional<int> RunOn(const QString& path, std::function<int()> work);
    void ShowFailure(const QString& text);

    QHash<uint64_t, CFileTreeItem*> m_nodes;
    uint64_t m_nextId = 1;
    uint64_t m_desktopId = 0, m_profileId = 0, m_computerId = 0, m_networkId = 0;
    uint64_t m_currentId = 0;               // the node the last handled selection change selected
    std::deque<uint64_t> m_back, m_forward; // oldest first
    bool m_navigating = false;
    int m_quiet = 0; // > 0: the tree changes nodes itself; Qt's signals are not user actions
    QString m_desktopPath, m_profilePath;

    std::string m_mountTable = "/proc/self/mountinfo";
    FolderLister m_lister;
    PathAction m_open, m_properties;
    CBoundedWork m_work;

    QIcon m_folderIcon, m_folderOpenIcon, m_driveIcon, m_removableIcon, m_computerIcon, m_networkIcon, m_shareIcon,
        m_desktopIcon, m_homeIcon;
};
