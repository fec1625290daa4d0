#pragma once
// The options dialog: file types a folder scan picks up, where the output
// goes, what a batch does with existing outputs and failed files, and the
// output format with its encoder choices. It edits the
// settings in memory; they reach Config.ini when the program closes.

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class SettingsStore;

class COption : public QDialog {
    Q_OBJECT
public:
    // Asks for a folder: the chosen path, or nothing when the user gave none.
    using FolderPicker =
        std::function<std::optional<QString>(QWidget* parent, const QString& title, const QString& startFolder)>;

    // Edits `store.settings` and the main window's scan list `scanExtensions`
    // in place: OK rebuilds the list in its own order ("WMA" before "MP3",
    // then the other types in format-code order).
    COption(SettingsStore& store, std::vector<std::string>& scanExtensions, QWidget* parent = nullptr);

    // Called after Reset has changed the settings, so the main window can
    // refresh its encoder summary while the dialog is still open.
    void SetSummaryCallback(std::function<void()> onSummaryChanged)
    {
        m_onSummaryChanged = std::move(onSummaryChanged);
    }
    // Replaces the folder picker (the default opens CFolderDialog).
    void SetFolderPicker(FolderPicker picker) { m_pickFolder = std::move(picker); }

    // The scan list as this dialog last built it.
    const std::vector<std::string>& ScanExtensions() const { return m_scanExtensions; }

    void FillOptions();
    void FillEncoderLists();
    // Rows that depend on MP3's rate control.
    void ShowModeRows();
    void BrowseOutputFolder();
    // OK: stores the controls' choices and closes, unless the output folder is refused.
    void ApplyOptions();
    void ResetOptions();

    // Every way of confirming the dialog goes through ApplyOptions.
    void accept() override;

    static const QString kTitle;
    static const QString kPickerTitle;
    static const QString kNoFolderText;
    static const QString kResetQuestion;
    static const QString kNoteText;
    // Widths of the frequency/preset list's popup, in pixels.
    static constexpr int kMp3PopupWidth = 256;
    static constexpr int kWmaPopupWidth = 360;

private:
    void BuildControls();
    void SizeToTemplate();

    SettingsStore& m_store;
    std::vector<std::string>& m_scanExtensions;
    std::function<void()> m_onSummaryChanged;
    FolderPicker m_pickFolder;

    QGroupBox* m_fileTypeGroup = nullptr;
    QCheckBox* m_mp3Check = nullptr;
    QCheckBox* m_wmaCheck = nullptr;
    // FLAC, OGG, OPUS, M4A, WAV, AIFF, with their format codes.
    std::vector<std::pair<int, QCheckBox*>> m_otherTypeChecks;
    QCheckBox* m_keepAllTags = nullptr;
    QLabel* m_loudnessLabel = nullptr;
    QComboBox* m_loudnessList = nullptr;
    QLabel* m_normalizeLabel = nullptr;
    QComboBox* m_normalizeList = nullptr;
    QGroupBox* m_folderGroup = nullptr;
    QRadioButton* m_sameAsSource = nullptr;
    QRadioButton* m_saveFilesTo = nullptr;
    QLineEdit* m_folderEdit = nullptr;
    QPushButton* m_browse = nullptr;
    // Whole libraries: folder structure, existing outputs, failed files.
    QGroupBox* m_batchGroup = nullptr;
    QCheckBox* m_mirrorCheck = nullptr;
    QLabel* m_existsLabel = nullptr;
    QComboBox* m_existsList = nullptr;
    QCheckBox* m_stopOnFailureCheck = nullptr;
    QCheckBox* m_verifyCheck = nullptr;
    QLabel* m_jobsLabel = nullptr;
    QSpinBox* m_jobsSpin = nullptr;
    QGroupBox* m_encoderGroup = nullptr;
    QLabel* m_formatLabel = nullptr;
    QComboBox* m_formatList = nullptr;
    QLabel* m_frequencyLabel = nullptr;   // becomes "Preset:" for WMA
    QComboBox* m_frequencyList = nullptr; // MP3 frequency or WMA preset
    QLabel* m_channelLabel = nullptr;
    QComboBox* m_channelList = nullptr;
    QLabel* m_bitrateLabel = nullptr;
    QComboBox* m_bitrateList = nullptr;
    QLabel* m_note = nullptr;
    // Rate control (MP3, Opus) and the one number a format takes (MP3's VBR
    // level, FLAC's level, a bitrate, Vorbis's quality).
    QLabel* m_modeLabel = nullptr;
    QComboBox* m_modeList = nullptr;
    QLabel* m_valueLabel = nullptr;
    QSpinBox* m_valueSpin = nullptr;
    QLabel* m_formatNote = nullptr; // what a format without choices keeps
    QPushButton* m_reset = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};
