#pragma once
// A two-pane, side-by-side splitter: the user drags the 3-pixel bar between
// the panes, the first pane can be hidden, and the bar's position is kept in
// the profile store (group "splt/init_v<id>", value "VertSplitPos").

#include <QPointer>
#include <QWidget>

class CSSplitter : public QWidget {
    Q_OBJECT
public:
    // Style bit selecting the side-by-side split (the only kind there is).
    static constexpr int SPLIT_SIDE_BY_SIDE = 0x0001;
    static constexpr int BAR_WIDTH = 3;

    explicit CSSplitter(QWidget* parent = nullptr);
    ~CSSplitter() override;

    // Puts the splitter into `rect` of `parent` and makes the two existing
    // widgets its panes. Their signal connections are untouched.
    bool Create(int style, QWidget* parent, QWidget* first, QWidget* second, int id, const QRect& rect, int firstMin,
                int secondMin);

    void ShowFirstPane();
    void HideFirstPane();
    bool IsFirstPaneShown() const { return !m_firstHidden; }

    int Id() const { return m_id; }
    QString Section() const;
    // Width of the first pane the splitter keeps when it is resized.
    int RememberedFirstWidth() const { return m_firstWidth; }
    bool IsTracking() const { return m_tracking; }
    // The bar's hit rectangle (empty while the first pane is hidden).
    QRect BarRect() const;
    // Where the ghost bar stands while dragging.
    int TrackPosition() const { return m_trackX; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Edges {
        int left = 0, top = 0, right = 0, bottom = 0; // right/bottom exclusive
        bool IsEmpty() const { return right <= left || bottom <= top; }
        bool Contains(const QPoint& p) const
        {
            return p.x() >= left && p.x() < right && p.y() >= top && p.y() < bottom;
        }
    };

    void PlaceBar(int x);
    int Clamp(int x) const;
    void MoveGhost(int x);
    void EndTracking();

    int m_id = 0;
    int m_style = SPLIT_SIDE_BY_SIDE;
    QPointer<QWidget> m_first;
    QPointer<QWidget> m_second;
    int m_firstMin = 0;
    int m_secondMin = 0;
    Edges m_firstRect;
    Edges m_secondRect;
    Edges m_barRect;
    int m_firstWidth = 0;
    bool m_created = false;
    bool m_firstHidden = false;
    bool m_tracking = false;
    int m_trackX = 0;
    QWidget* m_ghost = nullptr;
    QPointer<QWidget> m_prevFocus;
};
