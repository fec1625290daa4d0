#pragma once
// A label that behaves like a web link: coloured, underlined while the mouse
// is over it, hand cursor, the address as tooltip, opened when clicked.

#include <QColor>
#include <QFont>
#include <QLabel>

class CHyperLink : public QLabel {
    Q_OBJECT
public:
    static const QColor LinkColour;    // before the first successful click
    static const QColor VisitedColour; // after a successful click
    static const QColor HoverColour;   // while the mouse is over the link

    explicit CHyperLink(QWidget* parent = nullptr);
    CHyperLink(const QString& text, const QString& url, QWidget* parent = nullptr);

    // Stores the address; resizes the link to its text and shows the address
    // as tooltip.
    void SetURL(const QString& url);
    QString GetURL() const;

    bool IsVisited() const { return m_visited; }
    bool IsHovering() const { return m_hovering; }
    QColor CurrentColour() const;

    // Opens an address with the desktop's handler. Returns 0 on success, else
    // the error code whose text ErrorText gives.
    static int OpenAddress(const QString& address);
    static QString ErrorText(int code);

protected:
    bool event(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void SetUp();
    void AdjustToText();
    void SetHovering(bool hovering);
    void ApplyColour();
    void OnClick();

    QString m_url;
    bool m_hovering = false;
    bool m_visited = false;
    bool m_setUp = false;
    QFont m_normalFont;
    QFont m_underlineFont;
};
