// The folder operations of the tree: open, properties, create, rename, delete.

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "base/Files.h"
#include "base/Strings.h"
#include "gui/tree/FileTreeCtrl.h"
#include "gui/tree/TreePaths.h"
#include "gui/widgets/AppIcon.h"

namespace {

// Turns an errno value into the C library's message in the local encoding; used for the failures
// that have no message of their own.
QString ErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Picks the first free name of "New Folder", "New Folder (2)", ... in
// `folder` and creates it; the new path, or "" when it could not be made.
std::string MakeNewFolder(const std::string& folder)
{
    // For the root, the base is empty, so the candidate is "/New Folder" and not "//New Folder".
    const std::string base = folder == "/" ? std::string() : folder;
    // The first try has no number, and later tries carry n. For example, with "New Folder" and
    // "New Folder (2)" taken, n = 3 gives "/home/u/New Folder (3)". After 99999 tries the loop
    // gives up with "".
    for (int n = 1; n < 100000; ++n) {
        const std::string candidate = base + (n == 1 ? std::string("/New Folder") : StrFormat("/New Folder (%d)", n));
        if (EntryExists(candidate))
            continue;
        // EntryExists only skips names already seen; mkdir decides. The 0777 mode is reduced by
        // the process umask.
        if (::mkdir(candidate.c_str(), 0777) == 0)
            return candidate;
        if (errno != EEXIST) // taken meanwhile: the next number
            return "";
    }
    return "";
}

} // namespace

// A modal warning over the tree's window with the application title; exec returns only when the
// user dismisses it.
void CFileTreeCtrl::ShowFailure(const QString& text)
{
    QMessageBox box(QMessageBox::Warning, AppTitle(), text, QMessageBox::Ok, window());
    box.exec();
}

// Computer and Network carry no path and give false, as does a tree with no open action set;
// otherwise the result is the action's own.
bool CFileTreeCtrl::OpenItem(QTreeWidgetItem* node)
{
    const CFileTreeCtrlItemInfo* info = Info(node);
    return info && !info->path.isEmpty() && m_open && m_open(info->path);
}

bool CFileTreeCtrl::ShowItemProperties(QTreeWidgetItem* node)
{
    const CFileTreeCtrlItemInfo* info = Info(node);
    return info && !info->path.isEmpty() && m_properties && m_properties(info->path);
}

QTreeWidgetItem* CFileTreeCtrl::CreateFolder(QTreeWidgetItem* parent)
{
    const CFileTreeCtrlItemInfo* info = Info(parent);
    // Shares are also of kind Network, so the Network node and every share are refused here, as
    // well as the pathless Computer node.
    if (!info || info->kind == NodeKind::Network || info->path.isEmpty())
        return nullptr;
    const QString parentPath = info->path;
    const std::string local = ToLocalPath(parentPath);
    // The folder is made on the bounded worker under its mount's key, so a hanging share costs the
    // bounded wait and yields nothing.
    const std::optional<std::string> made =
        m_work.Run<std::string>(KeyFor(local, Mounts()), [local] { return MakeNewFolder(local); });
    // A folder that did not answer and a failed mkdir both end here without a message.
    if (!made || made->empty())
        return nullptr;
    const QString newPath = FromLocalPath(*made);

    // A parent never filled lists the new folder itself when it is expanded.
    const uint64_t parentId = IdOf(parent);
    // ExpandNode may remove the parent as vanished, so the parent is looked up again by id before
    // the pointer is used.
    if (!ExpandNode(parent) || !(parent = NodeById(parentId)))
        return nullptr;
    QTreeWidgetItem* node = nullptr;
    // A parent filled just now by ExpandNode already lists the new folder. One filled earlier does
    // not, so the node is then added by hand below.
    for (int i = 0; i < parent->childCount() && !node; ++i)
        if (Info(parent->child(i))->path == newPath)
            node = parent->child(i);
    if (!node) {
        // A parent with no children may have lost its expander, so the expander is turned back on
        // once the new node is in.
        const bool hadChildren = parent->childCount() > 0;
        SubfolderEntry entry;
        entry.name = NameOf(*made);
        node = NewFolderNode(parentPath, entry);
        {
            // Quiet keeps addChild from being handled as a change made by the user.
            Quiet quiet(this);
            parent->addChild(node);
        }
        if (!hadChildren)
            SetHasChildren(parent, true);
        ExpandNode(parent);
    }
    const uint64_t id = IdOf(node);
    // The tree's selection handling may remove a node whose folder is gone, hence the lookup by id
    // afterwards.
    SelectNode(node);
    if (!(node = NodeById(id)))
        return nullptr;
    scrollToItem(node);
    // The new folder is left in the name editor so the user can type its real name at once.
    RenameItem(node);
    return node;
}

bool CFileTreeCtrl::RenameItem(QTreeWidgetItem* node)
{
    if (!IsPlainFolder(node))
        return false;
    scrollToItem(node);
    editItem(node, 0);
    // The result is read from the view's state, since editItem reports nothing.
    return state() == QAbstractItemView::EditingState;
}

bool CFileTreeCtrl::EndLabelEdit(QTreeWidgetItem* node, const QString& text)
{
    const CFileTreeCtrlItemInfo* info = Info(node);
    // An empty or unchanged name is no error: false, and no message.
    if (!info || text.isEmpty() || text == info->name || !IsPlainFolder(node))
        return false;
    // A slash would move the folder elsewhere, and "." and ".." name existing entries, so these
    // are refused before the disk is touched.
    if (text.contains(QLatin1Char('/')) || text == QStringLiteral(".") || text == QStringLiteral("..")) {
        ShowFailure(QStringLiteral("Cannot rename \"%1\": \"%2\" is not a valid folder name.").arg(info->name, text));
        return false;
    }
    const QString oldPath = info->path;
    // The folder stays in its parent: /home/u/Old renamed to New becomes /home/u/New.
    const QString newPath = ChildPath(ParentPath(oldPath), text);
    const QString oldName = info->name;
    const uint64_t id = IdOf(node);
    // The lambda yields the rename's error code, 0 on success. RunOn yields nothing when the mount
    // did not answer in time.
    const std::optional<int> error =
        RunOn(oldPath, [from = ToLocalPath(oldPath), to = ToLocalPath(newPath)] { return RenameNoReplace(from, to); });
    if (!error) {
        ShowFailure(QStringLiteral("Cannot rename \"%1\": the folder does not answer.").arg(oldName));
        return false;
    }
    if (*error == EEXIST) {
        ShowFailure(
            QStringLiteral("Cannot rename \"%1\": a file or folder named \"%2\" already exists.").arg(oldName, text));
        return false;
    }
    if (*error != 0) {
        ShowFailure(QStringLiteral("Cannot rename \"%1\": %2.").arg(oldName, ErrorText(*error)));
        return false;
    }
    // The rename has happened on disk; if the node went meanwhile there is nothing to update, but
    // it still counts as renamed.
    auto* item = static_cast<CFileTreeItem*>(NodeById(id));
    if (!item)
        return true;
    item->setText(0, text);
    item->info.path = newPath;
    item->info.name = text;
    // Nodes below keep pointing at the folder under its new name.
    std::vector<QTreeWidgetItem*> below{item};
    // A depth-first walk over every descendant, with an explicit stack instead of recursion.
    while (!below.empty()) {
        QTreeWidgetItem* next = below.back();
        below.pop_back();
        for (int i = 0; i < next->childCount(); ++i) {
            auto* child = static_cast<CFileTreeItem*>(next->child(i));
            // The old prefix is swapped for the new one. For example, with /a/Old renamed to
            // /a/New, the child /a/Old/x/y keeps the part after oldPath.size() characters and
            // becomes /a/New/x/y.
            child->info.path = newPath + child->info.path.mid(oldPath.size());
            below.push_back(child);
        }
    }
    return true;
}

bool CFileTreeCtrl::DeleteItemPath(QTreeWidgetItem* node)
{
    // Shift is read from the keyboard at this moment, not from the event that started the delete.
    return DeleteItemPath(node, QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier);
}

bool CFileTreeCtrl::DeleteItemPath(QTreeWidgetItem* node, bool permanently)
{
    if (!IsPlainFolder(node))
        return false;
    const CFileTreeCtrlItemInfo* info = Info(node);
    const QString path = info->path;
    const QString name = info->name;
    const uint64_t id = IdOf(node);

    const QString question =
        permanently
            ? QStringLiteral("Are you sure you want to permanently delete the folder \"%1\" and everything in it?")
            : QStringLiteral("Are you sure you want to move the folder \"%1\" to the trash?");
    QMessageBox box(permanently ? QMessageBox::Warning : QMessageBox::Question, AppTitle(), question.arg(name),
                    QMessageBox::Yes | QMessageBox::No, window());
    // What cannot be undone is not done by a stray Enter.
    box.setDefaultButton(permanently ? QMessageBox::No : QMessageBox::Yes);
    if (box.exec() != QMessageBox::Yes)
        return false;

    // Both branches give 0 on success. The trash branch gives -1 for any failure, which is why -1
    // has its own message below.
    const std::optional<int> error =
        permanently ? RunOn(path, [p = ToLocalPath(path)] { return RemoveTree(p); }) : RunOn(path, [path] {
            // A fresh account may have no data folder yet, and Qt's trash needs it.
            QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
            // The trash takes the path in its QString form, without ToLocalPath.
            return QFile::moveToTrash(path) ? 0 : -1;
        });
    if (!error) {
        ShowFailure(QStringLiteral("Cannot delete \"%1\": the folder does not answer.").arg(name));
        return false;
    }
    if (*error == -1) {
        ShowFailure(QStringLiteral("Cannot move \"%1\" to the trash.").arg(name));
        return false;
    }
    if (*error != 0) {
        ShowFailure(QStringLiteral("Cannot delete \"%1\": %2.").arg(name, ErrorText(*error)));
        return false;
    }

    // The modal dialog runs an event loop in which the tree may change, so the node is looked up
    // again by id.
    node = NodeById(id);
    if (!node)
        return true;
    // Next: the previous sibling, else the next one, else the parent.
    QTreeWidgetItem* parent = node->parent();
    QTreeWidgetItem* next = parent;
    if (parent) {
        const int row = parent->indexOfChild(node);
        if (row > 0)
            next = parent->child(row - 1);
        else if (row + 1 < parent->childCount())
            next = parent->child(row + 1);
    }
    // The choice is kept by id and looked up after DeleteNode, so a node that is gone by then is
    // not selected.
    const uint64_t nextId = IdOf(next);
    DeleteNode(node);
    if (QTreeWidgetItem* chosen = NodeById(nextId)) {
        SelectNode(chosen);
        // The parent is chosen only when it had no other child, so it loses its expander. The
        // second lookup makes sure SelectNode did not remove the parent as vanished.
        if (chosen == parent && NodeById(nextId) && parent->childCount() == 0)
            SetHasChildren(parent, false);
    }
    return true;
}
