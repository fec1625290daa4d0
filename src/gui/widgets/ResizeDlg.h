#pragma once
// A dialog base that moves and sizes its controls by per-axis anchor rules
// when it is resized, carries a size grip, and saves and restores its window
// placement in the profile store.

#include <QDialog>
#include <QPointer>
#include <QRect>
#include <QString>
#include <vector>

class CSizeGripExt;

// Per-axis anchor modes (described for the horizontal axis; the vertical
// axis is the same with top, bottom and heights).
enum AnchorMode {
    ANCHOR_NONE = 0,    // does not move
    ANCHOR_STRETCH = 1, // the right edge follows the change of the client width
    ANCHOR_MOVE = 2,    // both edges follow it
    ANCHOR_CENTRE = 3,  // keeps its width; centre at ratio x client width
};

// Saves and restores a window's placement under a profile section: the
// geometry bytes in `entry` ("Position") and the restore mode as an integer
// under the section's unnamed value.
//
// Restore modes: 1 keeps the saved state, 2 forces normal, 3 maximized,
// 4 minimized; any other value turns a saved minimized state back into normal
// (or maximized when it was maximized before).
class CWindowPlacement {
public:
    // False when nothing is saved yet: the window keeps its position.
    bool Restore(QWidget* window, const QString& section, const QString& entry = QStringLiteral("Position"));
    // True only if both values reached the store.
    bool Save(QWidget* window, const QString& section, const QString& entry = QStringLiteral("Position"));

    int RestoreMode() const { return m_restoreMode; }

private:
    void FirstUse(QWidget* window, const QString& section);

    bool m_firstUse = true;
    QRect m_defaultNormal;
    Qt::WindowStates m_defaultState;
    int m_restoreMode = 0;
};

class CResizeDlg : public QDialog {
    Q_OBJECT
public:
    explicit CResizeDlg(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~CResizeDlg() override;

    // Records `control` with its current rectangle; for centre mode the
    // ratio is taken from the current client size. Lay the controls out
    // against the dialog's current size() before calling this. A second call
    // for the same control replaces its record.
    void AddAnchoredControl(QWidget* control, AnchorMode hMode, AnchorMode vMode, bool clip = false);

    // Empty (the default) means the placement is not saved.
    void SetPlacementSection(const QString& section) { m_section = section; }
    const QString& PlacementSection() const { return m_section; }
    bool RestorePlacement();
    bool SavePlacement();
    // What the destructor does, done early: saves the placement of a window
    // that was shown, telling the user when that fails (a message box, so a
    // nested event loop), once. A window whose handlers need its own members
    // calls it first thing in its destructor, after stopping its timers and
    // queued work.
    void SavePlacementOnClose();
    int RestoreMode() const { return m_placement.RestoreMode(); }

    // Hides the grip until the next resize.
    void HideSizeGrip();
    CSizeGripExt* SizeGrip() const { return m_grip; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Anchor {
        QPointer<QWidget> control;
        AnchorMode hMode = ANCHOR_NONE;
        AnchorMode vMode = ANCHOR_NONE;
        bool clip = false;
        // Stored rectangle in dialog client coordinates, right/bottom exclusive;
        // kept even when a control would get a negative size.
        int left = 0, top = 0, right = 0, bottom = 0;
        double hRatio = 0;
        double vRatio = 0;
    };

    QRect ControlRect(QWidget* control) const;
    void MoveAnchoredControls(const QSize& client);
    void UpdateSizeGrip();

    std::vector<Anchor> m_anchors;
    QSize m_prevClient;
    QString m_section;
    CWindowPlacement m_placement;
    CSizeGripExt* m_grip = nullptr;
    bool m_everShown = false;
    bool m_closeSaved = false;
};
