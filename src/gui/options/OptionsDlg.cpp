/*
 * An options dialog that edits the application's settings in m_store.settings and the caller's
 * list of folder-scan extensions. The constructor builds the widgets, fills them from the settings
 * and then fixes the dialog's size. In that order, the lists are already filled when the size is
 * measured. Choosing a format rebuilds the encoder lists through FillEncoderLists, which ends in
 * ShowModeRows. Choosing a rate-control mode only runs ShowModeRows. OK goes through ApplyOptions,
 * which checks the folder before it writes anything and closes the dialog only when that check
 * passes. Reset writes defaults into the store straight away and refills every control from them.
 */
#include "gui/options/OptionsDlg.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <initializer_list>
#include <optional>
#include <tuple>

#include "base/Types.h"
#include "engine/Formats.h"
#include "filelist/FolderScan.h"
#include "gui/widgets/AppIcon.h"
#include "gui/widgets/FolderDialog.h"
#include "settings/AppSettings.h"
#include "settings/EncoderTables.h"

// ApplyOptions shows kNoFolderText, ResetOptions asks kResetQuestion, BrowseOutputFolder uses
// kPickerTitle, and kNoteText is the label shown under the MP3 bitrate list.
const QString COption::kTitle = QStringLiteral("Options");
const QString COption::kPickerTitle = QStringLiteral("Specify the Output Folder");
const QString COption::kNoFolderText = QStringLiteral("Invalidate Output Folder!");
const QString COption::kResetQuestion = QStringLiteral("Reset ALL Options, Are You Sure?");
const QString COption::kNoteText = QStringLiteral("NOTE: The Bitrate is Estimated  for Stereo 44100 Hz.");

namespace {

// The format list's row of an output format code; -1 for none.
int FormatRow(int code)
{
    // A linear search in kOutputFormatCodes. A stored code that is not in the table gives -1, so
    // the format list is left with no selection.
    for (size_t i = 0; i < kOutputFormatCount; ++i)
        if (kOutputFormatCodes[i] == code)
            return int(i);
    return -1;
}

// The reverse of FormatRow. A row outside the table, including -1 for no selection, gives 0, and
// ApplyOptions then keeps the stored OutputFormat.
int FormatCodeOfRow(int row) { return row >= 0 && size_t(row) < kOutputFormatCount ? kOutputFormatCodes[row] : 0; }

// The number a format takes in the value row: its label, range and stored value.
struct ValueRow {
    QString label;
    int low, high;
    // A pointer to the int16_t field the spin box edits. ShowModeRows reads it through s.*value
    // and ApplyOptions writes it.
    int16_t AppSettings::*value;
};
// MP3 has a value row only in mode 3, its VBR level. Codes 3, 8, 9 and 10, and code 2 in any other
// mode, have none, so the spin box is hidden.
std::optional<ValueRow> ValueRowOf(int code, int mp3Mode)
{
    switch (code) {
    case 2:
        if (mp3Mode == 3)
            return ValueRow{QStringLiteral("VBR Level (0 best):"), 0, 9, &AppSettings::Mp3VbrLevel};
        return std::nullopt;
    case 4:
        return ValueRow{QStringLiteral("Compression Level:"), 0, 8, &AppSettings::FlacLevel};
    case 5:
        return ValueRow{QStringLiteral("Quality:"), -1, 10, &AppSettings::VorbisQuality};
    case 6:
        return ValueRow{QStringLiteral("Bitrate (kbps):"), 6, 256, &AppSettings::OpusBitrate};
    case 7:
        return ValueRow{QStringLiteral("Bitrate (kbps):"), 32, 512, &AppSettings::AacBitrate};
    default:
        return std::nullopt;
    }
}

// The dialog's template size in dialog units.
constexpr int kTemplateWidthDu = 316;
constexpr int kTemplateHeightDu = 288;
// Turned into pixels like the template's width: times the horizontal base unit, divided by 4.
constexpr int kButtonWidthDu = 50;

// Tests find the controls by these names.
template <typename W>
W* Named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// The array size is taken from the table itself. Texts are added in table order, so a list row
// equals the table index, which is what the settings store, for example s.Freq.
template <size_t N>
void AddTexts(QComboBox* list, const char* const (&texts)[N])
{
    for (const char* text : texts)
        list->addItem(QString::fromUtf8(text));
}

QComboBox* NewList(const char* name, QWidget* parent)
{
    auto* list = Named(new QComboBox(parent), name);
    // The lists keep a width of at least 12 characters whatever their texts are, stretch sideways
    // and show up to 16 rows before they scroll.
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    list->setMinimumContentsLength(12);
    list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    list->setMaxVisibleItems(16);
    return list;
}

QLabel* NewLabel(const QString& text, const char* name, QWidget* parent)
{
    auto* label = Named(new QLabel(text, parent), name);
    // Plain text, so a label's text is never read as rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A selected list row, or `fallback` when the list has none.
int16_t RowOr(const QComboBox* list, int16_t fallback)
{
    const int row = list->currentIndex();
    // A cleared or empty list reports -1. In that case the stored value is kept instead of writing
    // -1.
    return row < 0 ? fallback : int16_t(row);
}

// Horizontal and vertical dialog base units of a font, as the window system
// derives them: the average width of the letters and the line height.
QSize DialogBaseUnits(const QFontMetrics& fm)
{
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // For example, if the 52 letters measure 312 pixels, 312 / 26 = 12 and (12 + 1) / 2 = 6 pixels
    // per horizontal unit. The vertical unit is the font's line height.
    return QSize((fm.horizontalAdvance(letters) / 26 + 1) / 2, fm.height());
}

} // namespace

// BuildControls must run before FillOptions because FillOptions writes into the widgets it
// creates. SizeToTemplate runs last so that sizeHint reflects the filled lists.
COption::COption(SettingsStore& store, std::vector<std::string>& scanExtensions, QWidget* parent)
    : QDialog(parent), m_store(store), m_scanExtensions(scanExtensions)
{
    setObjectName(QStringLiteral("OptionsDlg"));
    setWindowTitle(kTitle);
    // The picker is stored as a member, and BrowseOutputFolder calls it only through this member.
    m_pickFolder = [](QWidget* owner, const QString& title, const QString& start) -> std::optional<QString> {
        CFolderDialog picker(title, start, owner);
        // A choice without a file-system path counts as none.
        if (picker.DoModal() != CFolderDialog::Ok)
            return std::nullopt;
        return picker.GetFolderPath();
    };
    BuildControls();
    FillOptions();
    SizeToTemplate();
}

void COption::BuildControls()
{
    // File types of folder scans.
    m_fileTypeGroup = Named(new QGroupBox(QStringLiteral("File Type Filter"), this), "fileTypeGroup");
    m_mp3Check = Named(new QCheckBox(QStringLiteral("*.mp3"), m_fileTypeGroup), "mp3Check");
    m_wmaCheck = Named(new QCheckBox(QStringLiteral("*.wma"), m_fileTypeGroup), "wmaCheck");
    auto* types = new QGridLayout(m_fileTypeGroup);
    types->setHorizontalSpacing(24);
    types->addWidget(m_mp3Check, 0, 0);
    types->addWidget(m_wmaCheck, 0, 1);
    // Cells 0 and 1 hold the MP3 and WMA boxes, so the other formats start at cell 2 and wrap
    // every four cells. For example, cell 5 lands at row 1, column 1.
    int typeCell = 2;
    for (const SourceFormat* f : SourceFormats()) {
        if (f->Format() == AudioFormat::Mp3 || f->Format() == AudioFormat::Wma)
            continue;
        const QString ext = QString::fromLatin1(f->TypeName()).toLower();
        auto* check = new QCheckBox(QStringLiteral("*.") + ext, m_fileTypeGroup);
        check->setObjectName(ext + QStringLiteral("Check"));
        types->addWidget(check, typeCell / 4, typeCell % 4);
        // Each box is stored with its format code, so FillOptions and ApplyOptions can turn it
        // into a filter bit and a list of extensions.
        m_otherTypeChecks.push_back({FormatCode(f->Format()), check});
        ++typeCell;
    }
    // The empty fifth column takes all the spare width, so the four check-box columns stay packed
    // at the left.
    types->setColumnStretch(4, 1);

    // Output folder.
    m_folderGroup = Named(new QGroupBox(QStringLiteral("Output Folder"), this), "outputFolderGroup");
    m_sameAsSource = Named(new QRadioButton(QStringLiteral("Same As Source"), m_folderGroup), "sameAsSourceRadio");
    m_saveFilesTo = Named(new QRadioButton(QStringLiteral("Save Files to"), m_folderGroup), "saveFilesToRadio");
    auto* rule = new QButtonGroup(m_folderGroup);
    rule->addButton(m_sameAsSource);
    rule->addButton(m_saveFilesTo);
    // The folder is typed or picked; a new one is made by the first batch.
    m_folderEdit = Named(new QLineEdit(m_folderGroup), "folderEdit");
    m_browse = Named(new QPushButton(QStringLiteral("..."), m_folderGroup), "browseButton");
    m_browse->setAutoDefault(false);
    // The button is as wide as four dots plus 20 pixels, so it stays small next to the stretching
    // edit field.
    m_browse->setFixedWidth(m_browse->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 20);
    auto* folder = new QGridLayout(m_folderGroup);
    folder->addWidget(m_sameAsSource, 0, 0, 1, 3);
    folder->addWidget(m_saveFilesTo, 1, 0);
    folder->addWidget(m_folderEdit, 1, 1);
    folder->addWidget(m_browse, 1, 2);
    folder->setColumnStretch(1, 1);
    // The clicked signal is not emitted by setChecked, so FillOptions sets the button's starting
    // state itself.
    connect(m_sameAsSource, &QRadioButton::clicked, this, [this] { m_browse->setEnabled(false); });
    connect(m_saveFilesTo, &QRadioButton::clicked, this, [this] { m_browse->setEnabled(true); });
    connect(m_browse, &QPushButton::clicked, this, &COption::BrowseOutputFolder);

    // What a batch does with whole libraries.
    m_batchGroup = Named(new QGroupBox(QStringLiteral("Converting Folders"), this), "batchGroup");
    m_mirrorCheck = Named(new QCheckBox(QStringLiteral("Keep the folder structure"), m_batchGroup), "mirrorCheck");
    m_existsLabel = NewLabel(QStringLiteral("When the output exists:"), "outputExistsLabel", m_batchGroup);
    m_existsList = NewList("outputExistsList", m_batchGroup);
    m_existsList->addItem(QStringLiteral("number the new file"));
    m_existsList->addItem(QStringLiteral("skip it"));
    m_existsLabel->setBuddy(m_existsList);
    m_stopOnFailureCheck =
        Named(new QCheckBox(QStringLiteral("Stop at the first failed file"), m_batchGroup), "stopOnFailureCheck");
    m_verifyCheck =
        Named(new QCheckBox(QStringLiteral("Check each output after converting"), m_batchGroup), "verifyCheck");
    m_jobsLabel = NewLabel(QStringLiteral("Files at once:"), "jobsLabel", m_batchGroup);
    m_jobsSpin = Named(new QSpinBox(m_batchGroup), "jobsSpin");
    // 0 is the lowest value, and the spin box shows the special text for it instead of the number.
    m_jobsSpin->setRange(0, kMaxJobs);
    // 0 is stored for "as many as the machine has cores", whatever machine reads it.
    m_jobsSpin->setSpecialValueText(QStringLiteral("one per core (%1)").arg(FilesAtOnce(0)));
    m_jobsLabel->setBuddy(m_jobsSpin);
    auto* batch = new QGridLayout(m_batchGroup);
    batch->addWidget(m_mirrorCheck, 0, 0, 1, 2);
    batch->addWidget(m_existsLabel, 1, 0);
    batch->addWidget(m_existsList, 1, 1);
    batch->addWidget(m_stopOnFailureCheck, 2, 0, 1, 2);
    batch->addWidget(m_verifyCheck, 3, 0, 1, 2);
    batch->addWidget(m_jobsLabel, 4, 0);
    batch->addWidget(m_jobsSpin, 4, 1);
    batch->setColumnStretch(1, 1);

    // Output format and encoder choices.
    m_encoderGroup = Named(new QGroupBox(QStringLiteral("Encoder Settings"), this), "encoderGroup");
    m_formatLabel = NewLabel(QStringLiteral("Audio Format:"), "formatLabel", m_encoderGroup);
    m_formatList = NewList("formatList", m_encoderGroup);
    m_frequencyLabel = NewLabel(QStringLiteral("Sampling Frequency:"), "frequencyLabel", m_encoderGroup);
    m_frequencyList = NewList("frequencyList", m_encoderGroup);
    m_channelLabel = NewLabel(QStringLiteral("Channel Mode:"), "channelLabel", m_encoderGroup);
    m_channelList = NewList("channelList", m_encoderGroup);
    m_bitrateLabel = NewLabel(QStringLiteral("Channel Mode:"), "bitrateLabel", m_encoderGroup);
    m_bitrateList = NewList("bitrateList", m_encoderGroup);
    m_note = NewLabel(kNoteText, "noteLabel", m_encoderGroup);
    m_modeLabel = NewLabel(QStringLiteral("Rate Control:"), "modeLabel", m_encoderGroup);
    m_modeList = NewList("modeList", m_encoderGroup);
    m_valueLabel = NewLabel(QStringLiteral("Quality:"), "valueLabel", m_encoderGroup);
    m_valueSpin = Named(new QSpinBox(m_encoderGroup), "valueSpin");
    m_formatNote = NewLabel(QStringLiteral("Keeps the source's bit depth and sample rate, sample for sample."),
                            "formatNoteLabel", m_encoderGroup);
    m_modeLabel->setBuddy(m_modeList);
    m_valueLabel->setBuddy(m_valueSpin);
    m_formatLabel->setBuddy(m_formatList);
    m_frequencyLabel->setBuddy(m_frequencyList);
    m_channelLabel->setBuddy(m_channelList);
    m_bitrateLabel->setBuddy(m_bitrateList);

    auto* encoder = new QGridLayout(m_encoderGroup);
    encoder->setHorizontalSpacing(12);
    encoder->setVerticalSpacing(8);
    // These five pairs take grid rows 0 to 4 in this order. After the loop, row is 5, and the rows
    // below are added from there.
    const std::pair<QLabel*, QComboBox*> rows[] = {{m_formatLabel, m_formatList},
                                                   {m_frequencyLabel, m_frequencyList},
                                                   {m_channelLabel, m_channelList},
                                                   {m_modeLabel, m_modeList},
                                                   {m_bitrateLabel, m_bitrateList}};
    int row = 0;
    for (const auto& [label, list] : rows) {
        encoder->addWidget(label, row, 0);
        encoder->addWidget(list, row, 1);
        ++row;
    }
    encoder->addWidget(m_valueLabel, row, 0);
    // Left aligned, so the spin box keeps its own width instead of stretching across column 1.
    encoder->addWidget(m_valueSpin, row++, 1, Qt::AlignLeft);
    encoder->addWidget(m_formatNote, row++, 0, 1, 2);
    encoder->addWidget(m_note, row++, 0, 1, 2);
    m_keepAllTags =
        Named(new QCheckBox(QStringLiteral("Keep all tags and pictures"), m_encoderGroup), "keepAllTagsCheck");
    m_keepAllTags->setToolTip(QStringLiteral("Off: only artist, album artist, album, track, title, genre, date and "
                                             "comment go into the converted files."));
    encoder->addWidget(m_keepAllTags, row++, 0, 1, 2);
    // Loudness, measured on the samples the conversion decodes anyway: two
    // rows of a label and its choices.
    const auto choiceRow = [&](const QString& text, const char* labelName, const char* listName,
                               std::initializer_list<const char*> choices, const QString& tip) {
        QLabel* label = NewLabel(text, labelName, m_encoderGroup);
        QComboBox* list = NewList(listName, m_encoderGroup);
        for (const char* choice : choices)
            list->addItem(QString::fromLatin1(choice));
        list->setToolTip(tip);
        label->setBuddy(list);
        encoder->addWidget(label, row, 0);
        encoder->addWidget(list, row++, 1);
        return std::pair{label, list};
    };
    std::tie(m_loudnessLabel, m_loudnessList) =
        choiceRow(QStringLiteral("Loudness tags:"), "loudnessLabel", "loudnessList", {"off", "track", "track and album"},
                  QStringLiteral("ReplayGain 2.0 tags (R128 gains in Opus files) measured while converting; an album "
                                 "is the files of one folder with one album tag."));
    std::tie(m_normalizeLabel, m_normalizeList) = choiceRow(
        QStringLiteral("Normalise loudness:"), "normalizeLabel", "normalizeList", {"off", "to track gain", "to album gain"},
        QStringLiteral("Scales the samples before encoding; the true peak stays at -1 dBTP or below."));
    // The MP3-only rows leave their room empty for WMA instead of moving
    // the buttons; the labels keep one column width for every text they show.
    encoder->setRowStretch(row, 1);
    encoder->setColumnStretch(1, 1);
    // The widest text any label in column 0 can show, measured with the labels' font. The column
    // never becomes narrower than that when FillEncoderLists changes the label texts.
    int labelWidth = 0;
    for (const QString& text : {QStringLiteral("Audio Format:"), QStringLiteral("Sampling Frequency:"),
                                QStringLiteral("Bits per Second:"), QStringLiteral("Preset:"),
                                QStringLiteral("Compression Level:"), QStringLiteral("VBR Level (0 best):"),
                                QStringLiteral("Normalise loudness:")})
        labelWidth = std::max(labelWidth, m_formatLabel->fontMetrics().horizontalAdvance(text));
    encoder->setColumnMinimumWidth(0, labelWidth);
    // A format change rebuilds every encoder list. A mode change only shows or hides rows, because
    // the lists stay valid.
    connect(m_formatList, &QComboBox::currentIndexChanged, this, &COption::FillEncoderLists);
    connect(m_modeList, &QComboBox::currentIndexChanged, this, &COption::ShowModeRows);

    // Buttons: Reset on its own at the left, away from OK and Cancel.
    m_reset = Named(new QPushButton(QStringLiteral("Reset"), this), "resetButton");
    m_reset->setAutoDefault(false);
    m_ok = Named(new QPushButton(QStringLiteral("OK"), this), "okButton");
    m_ok->setDefault(true);
    m_cancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "cancelButton");
    m_cancel->setAutoDefault(false);
    // For example, with a 6-pixel unit the buttons get 50 * 6 / 4 = 75 pixels, unless their text
    // needs more.
    const int buttonWidth = kButtonWidthDu * DialogBaseUnits(fontMetrics()).width() / 4;
    for (QPushButton* b : {m_reset, m_ok, m_cancel})
        b->setMinimumWidth(std::max(buttonWidth, b->sizeHint().width()));
    connect(m_reset, &QPushButton::clicked, this, &COption::ResetOptions);
    // accept is overridden to run ApplyOptions, so OK closes the dialog only after the folder
    // check passes.
    connect(m_ok, &QPushButton::clicked, this, &COption::accept);
    connect(m_cancel, &QPushButton::clicked, this, &COption::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_reset);
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    layout->addWidget(m_fileTypeGroup);
    layout->addWidget(m_folderGroup);
    layout->addWidget(m_batchGroup);
    layout->addWidget(m_encoderGroup, 1);
    layout->addSpacing(2);
    layout->addLayout(buttons);

    // The chain follows the visual order, with the format boxes made in the loop placed after the
    // WMA box.
    setTabOrder(m_mp3Check, m_wmaCheck);
    QWidget* lastType = m_wmaCheck;
    for (const auto& [code, check] : m_otherTypeChecks) {
        setTabOrder(lastType, check);
        lastType = check;
    }
    setTabOrder(lastType, m_sameAsSource);
    setTabOrder(m_sameAsSource, m_saveFilesTo);
    setTabOrder(m_saveFilesTo, m_browse);
    setTabOrder(m_browse, m_mirrorCheck);
    setTabOrder(m_mirrorCheck, m_existsList);
    setTabOrder(m_existsList, m_stopOnFailureCheck);
    setTabOrder(m_stopOnFailureCheck, m_verifyCheck);
    setTabOrder(m_verifyCheck, m_jobsSpin);
    setTabOrder(m_jobsSpin, m_formatList);
    setTabOrder(m_formatList, m_frequencyList);
    setTabOrder(m_frequencyList, m_channelList);
    setTabOrder(m_channelList, m_modeList);
    setTabOrder(m_modeList, m_bitrateList);
    setTabOrder(m_bitrateList, m_valueSpin);
    setTabOrder(m_valueSpin, m_keepAllTags);
    setTabOrder(m_keepAllTags, m_loudnessList);
    setTabOrder(m_loudnessList, m_normalizeList);
    setTabOrder(m_normalizeList, m_reset);
    setTabOrder(m_reset, m_ok);
    setTabOrder(m_ok, m_cancel);
}

// The template's size in this font's dialog units; never smaller than what
// the controls need. The size stays put when the MP3-only rows come and go.
void COption::SizeToTemplate()
{
    const QSize du = DialogBaseUnits(fontMetrics());
    // For example, with units of 6 by 16 pixels the template is 316 * 6 / 4 = 474 by 288 * 16 / 8
    // = 576 pixels.
    QSize size(kTemplateWidthDu * du.width() / 4, kTemplateHeightDu * du.height() / 8);
    // A fixed size, so the dialog does not grow or shrink when FillEncoderLists hides or shows
    // rows.
    setFixedSize(size.expandedTo(sizeHint()));
}

void COption::FillOptions()
{
    const AppSettings& s = m_store.settings;
    // Bit 4 stands for WMA and bit 2 for MP3. The other formats use FilterBit, the same as in
    // ApplyOptions.
    m_wmaCheck->setChecked(s.Filter & 4u);
    m_mp3Check->setChecked(s.Filter & 2u);
    for (const auto& [code, check] : m_otherTypeChecks)
        check->setChecked(s.Filter & FilterBit(AudioFormat(code)));
    m_keepAllTags->setChecked(s.KeepAllTags != 0);
    m_loudnessList->setCurrentIndex(s.LoudnessTags);
    m_normalizeList->setCurrentIndex(s.Normalize);

    if (s.SameAsSrc)
        m_sameAsSource->setChecked(true);
    else
        m_saveFilesTo->setChecked(true);
    m_browse->setEnabled(s.SameAsSrc == 0);
    m_folderEdit->setText(QString::fromStdString(s.DesDir));
    m_mirrorCheck->setChecked(s.MirrorFolders != 0);
    // Any stored value other than 1 shows the first choice.
    m_existsList->setCurrentIndex(s.WhenOutputExists == 1 ? 1 : 0);
    m_stopOnFailureCheck->setChecked(s.StopOnFailure != 0);
    m_verifyCheck->setChecked(s.Verify != 0);
    m_jobsSpin->setValue(s.Jobs);

    {
        // The blocker stops currentIndexChanged from running FillEncoderLists during the clear and
        // refill. That method then runs once, below, with the final row.
        const QSignalBlocker quiet(m_formatList);
        m_formatList->clear();
        AddTexts(m_formatList, kOutputFormatTexts);
        m_formatList->setCurrentIndex(FormatRow(s.OutputFormat));
    }
    FillEncoderLists();
}

void COption::FillEncoderLists()
{
    const AppSettings& s = m_store.settings;
    // No selected format gives code 0, which hides all format-specific rows and fills no lists.
    const int code = FormatCodeOfRow(m_formatList->currentIndex());
    m_frequencyList->clear();
    m_channelList->clear();
    m_bitrateList->clear();
    {
        // Mode-list changes are blocked while it is refilled, so ShowModeRows runs once at the end
        // and not on a half-filled list.
        const QSignalBlocker quiet(m_modeList);
        m_modeList->clear();
        if (code == 2) {
            AddTexts(m_modeList, kMp3ModeTexts);
            // The clamp keeps a stored value out of range from leaving the list without a
            // selection. For example, an Mp3Mode of 7 shows row 3.
            m_modeList->setCurrentIndex(std::clamp<int>(s.Mp3Mode, 0, 3));
        } else if (code == 6) {
            AddTexts(m_modeList, kOpusModeTexts);
            m_modeList->setCurrentIndex(std::clamp<int>(s.OpusMode, 0, 2));
        }
    }

    const bool mp3 = code == 2;
    QWidget* const mp3Only[] = {m_channelLabel, m_bitrateLabel, m_note, m_channelList, m_bitrateList};
    for (QWidget* w : mp3Only)
        w->setVisible(mp3);
    // MP3 and WMA choose in the first list; the other formats have no use for it.
    m_frequencyLabel->setVisible(mp3 || code == 3);
    m_frequencyList->setVisible(mp3 || code == 3);
    m_modeLabel->setVisible(mp3 || code == 6);
    m_modeList->setVisible(mp3 || code == 6);
    // Shown for codes 8, 9 and 10 only.
    m_formatNote->setVisible(code == 8 || code == 9 || code == 10);

    if (mp3) {
        // Only the popup's width is set, so long entries fit while the closed list keeps its grid
        // width.
        m_frequencyList->view()->setMinimumWidth(kMp3PopupWidth);
        m_frequencyLabel->setText(QStringLiteral("Sampling Frequency:"));
        m_bitrateLabel->setText(QStringLiteral("Bits per Second:"));
        AddTexts(m_frequencyList, kMp3FrequencyTexts);
        AddTexts(m_channelList, kMp3ChannelTexts);
        AddTexts(m_bitrateList, kMp3BitrateTexts);
        m_frequencyList->setCurrentIndex(s.Freq);
        m_channelList->setCurrentIndex(s.LameChannel);
        m_bitrateList->setCurrentIndex(s.LameBits);
    } else if (code == 3) {
        m_frequencyList->view()->setMinimumWidth(kWmaPopupWidth);
        m_frequencyLabel->setText(QStringLiteral("Preset:"));
        AddTexts(m_frequencyList, kWmaPresetTexts);
        // The preset row is the profile minus kWmaFirstProfile. ApplyOptions adds it back, so a
        // stored profile of kWmaFirstProfile + 2 selects row 2.
        m_frequencyList->setCurrentIndex(s.Profile - kWmaFirstProfile);
    }
    ShowModeRows();
}

void COption::ShowModeRows()
{
    const AppSettings& s = m_store.settings;
    const int code = FormatCodeOfRow(m_formatList->currentIndex());
    // Other formats pass mode 0, which affects nothing because ValueRowOf checks the mode only for
    // code 2.
    const int mp3Mode = code == 2 ? m_modeList->currentIndex() : 0;
    // VBR has a level, not a bitrate.
    if (code == 2) {
        // In mode 3, the bitrate list and its note give way to the VBR level in the value row.
        m_bitrateLabel->setVisible(mp3Mode != 3);
        m_bitrateList->setVisible(mp3Mode != 3);
        m_note->setVisible(mp3Mode != 3);
    }
    const std::optional<ValueRow> value = ValueRowOf(code, mp3Mode);
    m_valueLabel->setVisible(value.has_value());
    m_valueSpin->setVisible(value.has_value());
    if (value) {
        m_valueLabel->setText(value->label);
        // The range is set before the value, so the stored value is not clamped to the previous
        // format's range. A stored value outside the new range is clamped by QSpinBox.
        m_valueSpin->setRange(value->low, value->high);
        // The value is always read back from the settings, so a number typed for another format is
        // dropped when the format changes before OK.
        m_valueSpin->setValue(s.*(value->value));
    }
}

void COption::BrowseOutputFolder()
{
    // The picker starts at the stored folder, not at the text in the edit field. Cancelling leaves
    // the field as it was.
    const std::optional<QString> chosen =
        m_pickFolder(this, kPickerTitle, QString::fromStdString(m_store.settings.DesDir));
    if (chosen)
        m_folderEdit->setText(*chosen);
}

void COption::accept() { ApplyOptions(); }

void COption::ApplyOptions()
{
    AppSettings& s = m_store.settings;
    // Refused before anything is taken: Cancel after the message must leave
    // every setting as it was. A typed folder is a whole path ("~/" is the
    // home folder).
    QString typed = m_folderEdit->text().trimmed();
    // Only "~" on its own and "~/..." are expanded. For example, "~/Music" becomes the home path
    // plus "/Music". "~user" stays as typed and then fails the absolute-path check.
    if (typed == QLatin1String("~") || typed.startsWith(QLatin1String("~/")))
        typed = QDir::homePath() + typed.mid(1);
    // Only checked when "Save Files to" is chosen. An empty or relative path such as "music/out"
    // shows the message and returns without QDialog::accept, so the dialog stays open.
    if (!m_sameAsSource->isChecked() && (typed.isEmpty() || !QDir::isAbsolutePath(typed))) {
        QMessageBox box(QMessageBox::Critical, AppTitle(), kNoFolderText, QMessageBox::Ok, this);
        box.exec();
        return;
    }

    // The extension list is rebuilt from scratch in a fixed order: WMA, then MP3, then the other
    // formats in the order their boxes were made.
    m_scanExtensions.clear();
    s.Filter = 0;
    if (m_wmaCheck->isChecked()) {
        s.Filter |= 4u;
        m_scanExtensions.push_back("WMA");
    }
    if (m_mp3Check->isChecked()) {
        s.Filter |= 2u;
        m_scanExtensions.push_back("MP3");
    }
    for (const auto& [code, check] : m_otherTypeChecks) {
        if (!check->isChecked())
            continue;
        s.Filter |= FilterBit(AudioFormat(code));
        for (const std::string& e : FindSourceFormat(AudioFormat(code))->Extensions())
            m_scanExtensions.push_back(e);
    }
    s.KeepAllTags = m_keepAllTags->isChecked() ? 1 : 0;
    s.LoudnessTags = RowOr(m_loudnessList, s.LoudnessTags);
    s.Normalize = RowOr(m_normalizeList, s.Normalize);
    s.SameAsSrc = m_sameAsSource->isChecked() ? 1 : 0;
    // cleanPath removes ".", "..", repeated slashes and the trailing slash. For example,
    // "/home/u/out//x/" becomes "/home/u/out/x".
    s.DesDir = (typed.isEmpty() ? typed : QDir::cleanPath(typed)).toStdString();
    s.MirrorFolders = m_mirrorCheck->isChecked() ? 1 : 0;
    s.WhenOutputExists = m_existsList->currentIndex() == 1 ? 1 : 0;
    s.StopOnFailure = m_stopOnFailureCheck->isChecked() ? 1 : 0;
    s.Verify = m_verifyCheck->isChecked() ? 1 : 0;
    s.Jobs = int16_t(m_jobsSpin->value());

    // When saving to a folder, a trailing slash is added back, which gives "/home/u/out/x/". With
    // "Same As Source", the path is stored without it.
    if (!s.DesDir.empty() && s.SameAsSrc == 0 && s.DesDir.back() != '/')
        s.DesDir += '/';

    // A list without a selection keeps its stored value.
    const int code = FormatCodeOfRow(m_formatList->currentIndex());
    if (code != 0)
        s.OutputFormat = int16_t(code);
    if (code == 2) {
        s.Freq = RowOr(m_frequencyList, s.Freq);
        s.LameChannel = RowOr(m_channelList, s.LameChannel);
        s.LameBits = RowOr(m_bitrateList, s.LameBits);
        s.Mp3Mode = RowOr(m_modeList, s.Mp3Mode);
    } else if (code == 3) {
        if (m_frequencyList->currentIndex() >= 0)
            s.Profile = int16_t(m_frequencyList->currentIndex() + kWmaFirstProfile);
    } else if (code == 6) {
        s.OpusMode = RowOr(m_modeList, s.OpusMode);
    }
    // The mode just stored decides this. An MP3 VBR level is written only when the saved mode is
    // 3, and Opus writes OpusBitrate from the spin box.
    if (const std::optional<ValueRow> value = ValueRowOf(code, code == 2 ? s.Mp3Mode : 0))
        s.*(value->value) = int16_t(m_valueSpin->value());
    // The base accept is reached only through this path, so the dialog closes as accepted after
    // every field is written.
    QDialog::accept();
}

void COption::ResetOptions()
{
    QMessageBox box(QMessageBox::Warning, AppTitle(), kResetQuestion, QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::Yes);
    // Only Yes continues. No or closing the box changes nothing.
    if (box.exec() != QMessageBox::Yes)
        return;
    // The store is reset before the dialog closes. Pressing Cancel afterwards does not bring back
    // the old settings.
    m_store.ResetSettings();
    // The scan list follows the reset filter at once, as at start-up.
    m_scanExtensions = ScanExtensionsFromFilter(m_store.settings.Filter);
    // Refills every control from the reset settings while the dialog stays open.
    FillOptions();
    // The callback is optional and is called only when it has been set.
    if (m_onSummaryChanged)
        m_onSummaryChanged();
}
