// Shows the window utilities for a look by eye: a resizable dialog with a
// splitter, anchored controls and a size grip, next to the about box.
// Usage: wavorin_widgets_demo [--maximized] [--hide-tree] [--width N --height N]
//        [--no-about] [--drag-to X] [--link-error] [--quit-after MS]

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>

#include "gui/widgets/AboutDlg.h"
#include "gui/widgets/HyperLink.h"
#include "gui/widgets/ResizeDlg.h"
#include "gui/widgets/SSplitter.h"

namespace {

// A resizable window with a tree and a list side by side in a splitter, plus a centred label, a
// Close button, a status strip and a link to a missing page. Each of these is anchored so that
// resizing moves or stretches it.
class DemoDlg : public CResizeDlg {
public:
    DemoDlg() : CResizeDlg(nullptr, Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint)
    {
        setWindowTitle(QStringLiteral("Wavorin widgets"));
        // The window's placement is saved and restored under this section key, which
        // RestorePlacement in main reads.
        SetPlacementSection(QStringLiteral("{08498238-9FCE-4F3C-861C-BE77C5E25FD5}"));
        resize(640, 420);

        auto* tree = new QTreeWidget;
        tree->setHeaderHidden(true);
        for (const char* name : {"Desktop", "Music", "Home", "/"}) {
            auto* item = new QTreeWidgetItem(tree, QStringList(QString::fromLatin1(name)));
            new QTreeWidgetItem(item, QStringList(QStringLiteral("Albums")));
        }
        auto* list = new QTreeWidget;
        list->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Title"), QStringLiteral("Bitrate")});
        for (int i = 1; i <= 8; ++i)
            new QTreeWidgetItem(list, {QStringLiteral("track%1.mp3").arg(i), QStringLiteral("Song %1").arg(i),
                                       QStringLiteral("192 kbps")});

        m_splitter = new CSSplitter(this);
        // The splitter covers the dialog's upper area, leaving room below for the controls at y
        // 356 and the status strip at y 396.
        m_splitter->Create(CSSplitter::SPLIT_SIDE_BY_SIDE, this, tree, list, 103, QRect(8, 8, 624, 340), 100, 150);

        auto* centred = new QLabel(QStringLiteral("Centred"), this);
        centred->setGeometry(280, 356, 80, 24);
        centred->setAlignment(Qt::AlignCenter);
        auto* ok = new QPushButton(QStringLiteral("Close"), this);
        ok->setGeometry(552, 356, 80, 26);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        auto* status = new QLabel(QStringLiteral(" 8 files, 42.0 MB, 00:32:10"), this);
        status->setFrameShape(QFrame::StyledPanel);
        status->setFrameShadow(QFrame::Sunken);
        status->setGeometry(0, 396, 640, 24);

        m_broken = new CHyperLink(QStringLiteral("broken link"), QStringLiteral("file:///nonexistent/page.htm"), this);
        m_broken->move(12, 360);

        // The splitter stretches both ways and the link only moves down. The label stays centred
        // and moves down, the Close button follows the bottom right corner, and the status strip
        // stretches across while following the bottom.
        AddAnchoredControl(m_splitter, ANCHOR_STRETCH, ANCHOR_STRETCH);
        AddAnchoredControl(m_broken, ANCHOR_NONE, ANCHOR_MOVE);
        AddAnchoredControl(centred, ANCHOR_CENTRE, ANCHOR_MOVE);
        AddAnchoredControl(ok, ANCHOR_MOVE, ANCHOR_MOVE);
        AddAnchoredControl(status, ANCHOR_STRETCH, ANCHOR_MOVE);
    }

    CSSplitter* m_splitter;
    CHyperLink* m_broken;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();

    // Built before the size options are read; it starts at 640 by 420, the same as the defaults
    // below.
    DemoDlg dlg;
    int w = 640, h = 420;
    if (int i = args.indexOf(QStringLiteral("--width")); i > 0 && i + 1 < args.size())
        w = args[i + 1].toInt();
    if (int i = args.indexOf(QStringLiteral("--height")); i > 0 && i + 1 < args.size())
        h = args[i + 1].toInt();
    // Only --width forces this size over a saved placement; --height alone takes effect only when
    // no placement was restored. In both cases the dialog goes to 10,10.
    if (!dlg.RestorePlacement() || args.contains(QStringLiteral("--width"))) {
        dlg.move(10, 10);
        dlg.resize(w, h);
    }
    if (args.contains(QStringLiteral("--hide-tree")))
        dlg.m_splitter->HideFirstPane();
    if (args.contains(QStringLiteral("--maximized")))
        dlg.showMaximized();
    else
        dlg.show();

    CAboutDlg about;
    if (!args.contains(QStringLiteral("--no-about"))) {
        // The about box sits to the right of the dialog, 30 pixels past the chosen width.
        about.move(w + 30, 10);
        about.show();
    }
    // Start a drag of the splitter bar and leave the ghost bar standing.
    if (int i = args.indexOf(QStringLiteral("--drag-to")); i > 0 && i + 1 < args.size()) {
        const int target = args[i + 1].toInt();
        // After 300 ms the dialog is already shown. A press is sent on the bar just right of the
        // first pane's remembered width, then a move to x target with the button still held. No
        // release follows, so the drag stays in progress.
        QTimer::singleShot(300, [&dlg, target] {
            CSSplitter* s = dlg.m_splitter;
            const QPointF bar(s->RememberedFirstWidth() + 1, 50);
            QMouseEvent press(QEvent::MouseButtonPress, bar, s->mapToGlobal(bar), Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            QCoreApplication::sendEvent(s, &press);
            const QPointF to(target, 60);
            QMouseEvent move(QEvent::MouseMove, to, s->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(s, &move);
        });
    }
    // Click a link that cannot be opened, to see the error box.
    if (args.contains(QStringLiteral("--link-error"))) {
        // A left-button release inside the link at 2,2 stands in for the click; no press is sent
        // before it.
        QTimer::singleShot(300, [&dlg] {
            const QPointF p(2, 2);
            QMouseEvent release(QEvent::MouseButtonRelease, p, dlg.m_broken->mapToGlobal(p), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(dlg.m_broken, &release);
        });
    }
    if (args.contains(QStringLiteral("--quit-after")))
        QTimer::singleShot(args[args.indexOf(QStringLiteral("--quit-after")) + 1].toInt(), &app, &QApplication::quit);
    return app.exec();
}
