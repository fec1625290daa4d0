// Shows the folder tree with its commands, for a look by eye.
// Usage: wavorin_tree_demo [--quit-after MS] [--expand] [FOLDER]
// FOLDER is selected as the last folder of the settings would be; --expand
// expands it too.

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "gui/tree/FileTreeCtrl.h"
#include "gui/widgets/AppIcon.h"
#include "settings/AppSettings.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // -1: no quit timer.
    int quitAfter = -1;
    bool expand = false;
    AppSettings settings;
    // Any argument that is not a known option becomes the folder, and with several the last wins.
    // A --quit-after with no value after it is also taken as the folder.
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == QStringLiteral("--quit-after") && !args.isEmpty())
            quitAfter = args.takeFirst().toInt();
        else if (arg == QStringLiteral("--expand"))
            expand = true;
        else
            settings.LastDir = arg.toStdString();
    }

    QWidget window;
    window.setWindowTitle(AppTitle() + QStringLiteral(" folder tree"));
    window.setWindowIcon(AppIcon());
    auto* layout = new QVBoxLayout(&window);
    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    auto* tree = new CFileTreeCtrl(&window);
    layout->addWidget(tree, 1);
    auto* status = new QLabel(&window);
    layout->addWidget(status);

    // Each click runs its action with the tree as the connection's context, and the button is
    // returned so update can enable Back and Forward.
    const auto addButton = [&](const QString& text, auto action) {
        auto* b = new QPushButton(text, &window);
        QObject::connect(b, &QPushButton::clicked, tree, action);
        buttons->addWidget(b);
        return b;
    };
    QPushButton* back = addButton(QStringLiteral("Back"), [tree] { tree->GoBack(); });
    QPushButton* forward = addButton(QStringLiteral("Forward"), [tree] { tree->GoForward(); });
    addButton(QStringLiteral("Up"), [tree] { tree->GoUp(); });
    addButton(QStringLiteral("Refresh"), [tree] { tree->Refresh(); });
    addButton(QStringLiteral("Expand Folder"), [tree] { tree->ExpandBranch(tree->currentItem()); });
    buttons->addStretch(1);

    // Shows the selected path and enables Back and Forward only when the tree can go that way.
    const auto update = [=] {
        status->setText(tree->GetSelectedPath());
        back->setEnabled(tree->CanGoBack());
        forward->setEnabled(tree->CanGoForward());
    };
    QObject::connect(tree, &CFileTreeCtrl::SelChanged, &window, update);
    QObject::connect(tree, &QTreeWidget::itemChanged, &window, update); // a renamed folder
    // The menu acts on the item that is current when it opens; each action captures that item.
    QObject::connect(tree, &CFileTreeCtrl::PopupRequested, &window, [tree](const QPoint& at) {
        QMenu menu;
        QTreeWidgetItem* node = tree->currentItem();
        menu.addAction(QStringLiteral("Open"), [=] { tree->OpenItem(node); });
        menu.addAction(QStringLiteral("Create Folder"), [=] { tree->CreateFolder(node); });
        menu.addAction(QStringLiteral("Rename"), [=] { tree->RenameItem(node); });
        menu.addAction(QStringLiteral("Delete"), [=] { tree->DeleteItemPath(node); });
        menu.addAction(QStringLiteral("Properties"), [=] { tree->ShowItemProperties(node); });
        menu.exec(at);
    });

    window.resize(420, 640);
    window.show();
    // The tree is filled from the settings, whose LastDir is the folder given on the command line.
    tree->Populate(settings);
    if (expand)
        tree->SetSelectedPath(tree->GetSelectedPath(), true);
    // Called once directly so the status and buttons are right even if populating emitted no
    // selection change.
    update();
    tree->setFocus();
    if (quitAfter >= 0)
        QTimer::singleShot(quitAfter, &app, [] { QApplication::exit(0); });
    return app.exec();
}
