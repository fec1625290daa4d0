#pragma once
// The folder tree's nodes: the record each node owns and the node itself.

#include <QString>
#include <QTreeWidgetItem>
#include <cstdint>
#include <memory>

// Kind of a node; the numbers are those the sorting and the operations go by.
enum class NodeKind : uint8_t {
    Desktop = 0,   // the single top-level node
    Network = 1,   // the Network node and every mounted share below it
    Documents = 2, // not shown on this platform; kept for the sorting order
    Computer = 3,
    Profile = 4, // the home folder
    Folder = 6,
    Drive = 7, // a mounted volume
    Unset = 8,
};

// What the Network node knows of a mounted share.
struct NetworkResource {
    QString fsType;     // "nfs4", "cifs", ...
    QString remote;     // "nas:/export", "//nas/music"
    QString mountPoint; // "/mnt/music"
};

struct CFileTreeCtrlItemInfo {
    QString path;                             // "" for Computer and Network
    QString name;                             // matched and sorted by: folder name, a volume's or share's mount point
    std::unique_ptr<NetworkResource> network; // shares only
    NodeKind kind = NodeKind::Unset;
    bool isLink = false;    // a link to a folder: ExpandBranch does not follow it
    bool removable = false; // a volume on removable media
    bool compressed = false;
    bool encrypted = false;
};

class CFileTreeCtrl;

// A node of the tree. Each has an id that is never reused, so the history can
// name nodes that may be gone without touching them.
class CFileTreeItem : public QTreeWidgetItem {
public:
    static constexpr int kType = QTreeWidgetItem::UserType + 1;

    CFileTreeItem(CFileTreeCtrl* tree, uint64_t id) : QTreeWidgetItem(kType), m_tree(tree), m_id(id) {}
    ~CFileTreeItem() override;

    uint64_t Id() const { return m_id; }
    CFileTreeCtrlItemInfo info;

private:
    CFileTreeCtrl* m_tree;
    uint64_t m_id;
};
