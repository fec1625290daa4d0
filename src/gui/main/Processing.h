#pragma once
// The loading dialog: a small modeless window with a running marquee and a
// Cancel button, shown only when a loading run takes longer than half a
// second (drops show it at once).

#include <QDialog>

class QProgressBar;
class QPushButton;
class QTimer;

class CProcessing : public QDialog {
    Q_OBJECT
public:
    explicit CProcessing(QWidget* parent = nullptr);

    // Starts the half-second timer after which the dialog shows itself.
    void StartShowTimer();
    void StopShowTimer();
    bool ShowTimerActive() const;
    // Centres the dialog over `window`.
    void CentreOver(QWidget* window);

    QPushButton* CancelButton() const { return m_cancel; }
    QProgressBar* Marquee() const { return m_marquee; }

signals:
    // Cancel or the close box.
    void cancelled();

protected:
    void reject() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QProgressBar* m_marquee;
    QPushButton* m_cancel;
    QTimer* m_showTimer;
};
