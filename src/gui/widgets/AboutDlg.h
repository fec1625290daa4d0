#pragma once
// The about box: program name, two links and a thank-you line.

#include <QDialog>

class CHyperLink;
class QLabel;
class QPushButton;

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    static const QString HomepageUrl;
    static const QString SupportUrl;

    explicit CAboutDlg(QWidget* parent = nullptr);

    CHyperLink* HomepageLink() const { return m_homepage; }
    CHyperLink* SupportLink() const { return m_support; }
    QPushButton* OkButton() const { return m_ok; }

private:
    CHyperLink* m_homepage = nullptr;
    CHyperLink* m_support = nullptr;
    QPushButton* m_ok = nullptr;
};
