/*
 * Helpers and orderings shared by the tree's source files. WaitCursor shows the busy cursor and
 * NoRedraw switches off repainting, each only for the length of a scope. SortRank and SortsBefore
 * give the order of sibling nodes, and IsBelow tests whether one node is an ancestor of another.
 */
#pragma once
// What the folder tree's source files share and nothing else uses.

#include <QApplication>
#include <QTreeWidgetItem>

#include "gui/tree/FileTreeCtrl.h"

namespace tree_detail {

class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

class NoRedraw {
public:
    // Updates are switched on again only if they were on before, so nested scopes leave them off
    // until the outermost one ends.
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

// Lower ranks come first: home, Documents, Computer, Network. Every other kind, folders and drives
// included, shares rank 4.
inline int SortRank(NodeKind kind)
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

inline bool SortsBefore(const QTreeWidgetItem* a, const QTreeWidgetItem* b)
{
    const CFileTreeCtrlItemInfo* ia = CFileTreeCtrl::Info(a);
    const CFileTreeCtrlItemInfo* ib = CFileTreeCtrl::Info(b);
    const int ra = SortRank(ia->kind), rb = SortRank(ib->kind);
    if (ra != rb)
        return ra < rb;
    // Names compare without case first, so "music" comes before "Photos". Only names equal but for
    // case, such as "Docs" and "docs", fall back to the case-sensitive order.
    if (const int c = QString::compare(ia->name, ib->name, Qt::CaseInsensitive))
        return c < 0;
    return ia->name < ib->name;
}

inline bool IsBelow(const QTreeWidgetItem* ancestor, const QTreeWidgetItem* node)
{
    // The walk starts at the parent, so a node is never below itself, and a null node is below
    // nothing.
    for (const QTreeWidgetItem* p = node ? node->parent() : nullptr; p; p = p->parent())
        if (p == ancestor)
            return true;
    return false;
}


} // namespace tree_detail
