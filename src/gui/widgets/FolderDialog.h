#pragma once
// The folder picker: a directory-mode file dialog with a title and a folder
// to start in.

#include <QFileDialog>
#include <QPointer>
#include <QString>

class CFolderDialog {
public:
    enum Result {
        Error = -1, // the chosen item has no file-system path
        Cancel = 0,
        Ok = 1,
    };

    CFolderDialog(const QString& title, const QString& initialFolder = QString(), QWidget* parent = nullptr,
                  QFileDialog::Options flags = QFileDialog::ShowDirsOnly);

    // Runs the picker modally.
    int DoModal();
    // The chosen folder after Ok (no trailing "/").
    QString GetFolderPath() const { return m_path; }
    // The picker's window while it is open.
    QFileDialog* Picker() const { return m_picker; }
    const QString& Title() const { return m_title; }

private:
    QString m_title;
    QString m_initialFolder;
    QWidget* m_parent;
    QFileDialog::Options m_flags;
    QString m_path;
    QPointer<QFileDialog> m_picker;
};
