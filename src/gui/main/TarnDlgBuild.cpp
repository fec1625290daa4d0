// The main window's menus, toolbar, status bar and centre, built from the
// command table.
#include "gui/main/TarnDlg.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "gui/list/FileList.h"
#include "gui/list/ReportCtrl.h"
#include "gui/main/Commands.h"
#include "gui/main/ToolbarIcons.h"
#include "gui/progress/TaskbarProgress.h"
#include "gui/tree/FileTreeCtrl.h"
#include "gui/widgets/AppIcon.h"
#include "gui/widgets/SSplitter.h"
#include "settings/AppSettings.h"

// --- Building the window ------------------------------------------------------

QAction* CTarnDlg::NewAction(int id, QObject* owner)
{
    // The command id rides in the action's data so UpdateMenuChecks and the checkable pass in
    // BuildMenus can find which command an action stands for. Triggering it runs Command(id). The
    // owner, a menu or the window, parents the action.
    auto* action = new QAction(MenuItemText(id), owner);
    action->setData(id);
    connect(action, &QAction::triggered, this, [this, id] { Command(id); });
    return action;
}

QMenu* CTarnDlg::BuildMenu(QMenu* menu, const std::vector<int>& items)
{
    // The items come from the command table. ID_SEPARATOR becomes a menu line, and
    // ID_SUPPORT_SUBMENU nests a "Support" submenu that this method fills from SupportMenuItems.
    // Every other id becomes an action.
    for (int id : items) {
        if (id == ID_SEPARATOR) {
            menu->addSeparator();
        } else if (id == ID_SUPPORT_SUBMENU) {
            BuildMenu(menu->addMenu(QStringLiteral("Support")), SupportMenuItems());
        } else {
            QAction* action = NewAction(id, menu);
            menu->addAction(action);
            // Only the first action made for an id is kept in m_actions. BuildMenus fills the menu
            // bar before the popups, so MenuAction returns the menu bar's action even when a popup
            // repeats the id.
            if (!m_actions.count(id))
                m_actions[id] = action;
        }
    }
    // Each menu, nested ones included, refreshes its checks and enabled states just before it
    // opens.
    connect(menu, &QMenu::aboutToShow, this, &CTarnDlg::UpdateMenuChecks);
    return menu;
}

void CTarnDlg::BuildMenus()
{
    for (const MenuDef& menu : MenuBarMenus())
        BuildMenu(menuBar()->addMenu(QString::fromUtf8(menu.title)), menu.items);
    // F10 opens the first menu, as desktop programs do.
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    f10->setContext(Qt::WindowShortcut);
    connect(f10, &QShortcut::activated, this, [this] {
        const QList<QAction*> menus = menuBar()->actions();
        if (!menus.isEmpty())
            menuBar()->setActiveAction(menus.first());
    });

    m_listPopup = BuildMenu(new QMenu(this), ListPopupItems());
    // The first item of the list popup is its default action.
    m_listPopup->setDefaultAction(m_listPopup->actions().first());
    m_treePopup = BuildMenu(new QMenu(this), TreePopupItems());
    std::vector<int> formatItems = FormatCommands();
    // The two formats of old first, then the lossless outputs after a line.
    formatItems.insert(formatItems.begin() + 2, ID_SEPARATOR);
    m_formatPopup = BuildMenu(new QMenu(this), formatItems);
    // This runs only after every menu and popup exists, because it walks all QMenu children. The
    // tree toggle and any id for which FormatCodeOf gives a nonzero code become checkable.
    for (QMenu* menu : findChildren<QMenu*>())
        for (QAction* action : menu->actions())
            if (const int id = action->data().toInt(); id == ID_SHOW_TREE || FormatCodeOf(id))
                action->setCheckable(true);

    // The accelerator table, whichever child has the focus.
    for (const Accelerator& acc : AcceleratorTable()) {
        // Accelerators are separate window-level actions rather than menu items, so their keys
        // fire whatever child has the focus.
        auto* action = new QAction(this);
        action->setShortcut(acc.key);
        action->setShortcutContext(Qt::WindowShortcut);
        const int id = acc.id;
        connect(action, &QAction::triggered, this, [this, id] {
            // Keys typed into a name editor belong to it.
            QWidget* focus = QApplication::focusWidget();
            // The key is dropped while the list is renaming a row, or while the focus is in a line
            // edit inside the tree or the list.
            if (m_list->IsEditing() ||
                (qobject_cast<QLineEdit*>(focus) && (m_tree->isAncestorOf(focus) || m_list->isAncestorOf(focus))))
                return;
            Command(id);
        });
        addAction(action);
    }
}

void CTarnDlg::UpdateMenuChecks()
{
    const bool treeShown = IsTreeShown();
    const int format = m_store.settings.OutputFormat;
    for (QMenu* menu : findChildren<QMenu*>()) {
        for (QAction* action : menu->actions()) {
            const int id = action->data().toInt();
            // The tree item is checked while the tree is shown. A format item is checked when its
            // code equals the stored OutputFormat.
            if (id == ID_SHOW_TREE)
                action->setChecked(treeShown);
            else if (const int code = FormatCodeOf(id))
                action->setChecked(format == code);
            // Only ids found in the command table get an enabled state. Separators and submenu
            // entries are left as they are.
            if (FindCommand(id))
                action->setEnabled(CommandEnabled(*this, id));
        }
    }
}

void CTarnDlg::BuildToolBar()
{
    m_toolbar = addToolBar(QStringLiteral("Toolbar"));
    m_toolbar->setObjectName(QStringLiteral("toolbar"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setIconSize(QSize(48, 48));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Disabling the view toggle stops the toolbar from being hidden from its context menu.
    m_toolbar->toggleViewAction()->setEnabled(false);
    const std::vector<int>& commands = ToolbarCommands();
    for (size_t i = 0; i < commands.size(); ++i) {
        const int id = commands[i];
        // The icon is chosen by the button's position, not by its id, so ToolbarIcon's order must
        // follow ToolbarCommands.
        auto* action = new QAction(ToolbarIcon(int(i)), QString(), this);
        action->setToolTip(CommandPrompt(id));
        action->setData(id);
        // The Format button opens the format popup instead of running a command.
        if (id == ID_FORMAT)
            connect(action, &QAction::triggered, this, &CTarnDlg::ShowFormatPopup);
        else
            connect(action, &QAction::triggered, this, [this, id] { Command(id); });
        m_toolbar->addAction(action);
        // m_buttons is indexed like ToolbarCommands. ToolButton gives null for an index outside
        // it.
        m_buttons.push_back(qobject_cast<QToolButton*>(m_toolbar->widgetForAction(action)));
    }
}

QToolButton* CTarnDlg::ToolButton(int index) const
{
    return index >= 0 && size_t(index) < m_buttons.size() ? m_buttons[size_t(index)] : nullptr;
}

void CTarnDlg::BuildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setSizeGripEnabled(true);
    bar->setFixedHeight(kStatusHeight);
    for (size_t i = 0; i < m_panes.size(); ++i) {
        m_panes[i] = new QLabel(bar);
        m_panes[i]->setFrameShape(QFrame::Panel);
        m_panes[i]->setFrameShadow(QFrame::Sunken);
        m_panes[i]->setMinimumWidth(25);
        // Only the last pane gets a stretch of 1, so it takes whatever width the first two leave.
        bar->addWidget(m_panes[i], i + 1 == m_panes.size() ? 1 : 0);
    }
}

// Pane edges at a quarter and a half of the bar; the third runs to the end.
void CTarnDlg::LayoutPanes()
{
    // For example, an 800-pixel bar gives a first pane of 200 and a second of 400 − 200 = 200, and
    // the third pane takes the rest. An 80-pixel bar gives 20 and 20, and each is raised to the
    // 25-pixel floor.
    const int w = statusBar()->width();
    const int first = int(w * 0.25);
    const int second = int(w * 0.5);
    m_panes[0]->setFixedWidth(std::max(25, first));
    m_panes[1]->setFixedWidth(std::max(25, second - first));
}

void CTarnDlg::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    LayoutPanes();
}

void CTarnDlg::SetPane(int pane, const QString& text, const QString& tip)
{
    // The pane index is not checked, so callers must pass 0, 1 or 2.
    m_panes[size_t(pane)]->setText(text);
    m_panes[size_t(pane)]->setToolTip(tip);
}

void CTarnDlg::BuildCentre()
{
    auto* centre = new QWidget(this);
    centre->setMinimumSize(300, 200);
    auto* layout = new QVBoxLayout(centre);
    layout->setContentsMargins(0, 0, 0, 0);
    setCentralWidget(centre);

    m_tree = new CFileTreeCtrl(centre);
    m_list = new CReportCtrl(centre);
    // CFileList drives the list widget. It reports status-pane text through paneChanged, which
    // lands in SetPane.
    m_files = new CFileList(m_list, this);
    connect(m_files, &CFileList::paneChanged, this, &CTarnDlg::SetPane);

    m_splitter = new CSSplitter(centre);
    m_splitter->Create(CSSplitter::SPLIT_SIDE_BY_SIDE, centre, m_tree, m_list, kSplitterId, QRect(0, 0, 800, 500),
                       100, 150);
    layout->addWidget(m_splitter);

    connect(m_list, &CReportCtrl::sortFinished, this, &CTarnDlg::OnSortFinished);
    connect(m_list, &CReportCtrl::filesDropped, this, &CTarnDlg::OnFilesDropped);
    connect(m_list, &QAbstractItemView::doubleClicked, this, [this] {
        // A double-click converts only the selected rows, and does nothing when no row is
        // selected.
        if (m_list->CountRows(ROW_SELECTED) > 0)
            BuildConversionTasks(ConvertRows::Selected);
    });
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, &CTarnDlg::ShowListPopup);
    connect(m_tree, &CFileTreeCtrl::SelChanged, this, &CTarnDlg::OnTreeSelectionChanged);
    connect(m_tree, &CFileTreeCtrl::PopupRequested, this, &CTarnDlg::ShowTreePopup);

    // The starting text of the first two panes, shown before any run fills the list.
    SetPane(0, QStringLiteral("No file"), QStringLiteral("No file"));
    SetPane(1, QStringLiteral(" No file selected"), QStringLiteral("No file selected"));
}
