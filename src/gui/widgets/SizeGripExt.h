#pragma once
// The triangular size grip in a resizable dialog's bottom-right corner.

#include <QSizeGrip>

class CSizeGripExt : public QSizeGrip {
    Q_OBJECT
public:
    // `dialog` is the window the grip sits in and resizes.
    explicit CSizeGripExt(QWidget* dialog);

    // Sizes the grip to the scroll-bar metrics and puts it in the corner of
    // the dialog's client area (bottom-left in right-to-left layouts).
    void PlaceInCorner();

    // Whether the owner wants the grip shown (hidden while maximized).
    void SetWanted(bool wanted);
    bool IsWanted() const { return m_wanted; }

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QSize MetricSize() const;
    void UpdateShape();

    QSize m_size;
    bool m_wanted = true;
};
