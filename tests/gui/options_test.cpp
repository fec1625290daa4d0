// The options dialog on the offscreen platform: what it shows for the stored
// settings, what OK, Cancel and Reset leave in the settings, the output
// folder picker and the refused empty folder.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QSpinBox>
#include <memory>

#include "GuiTestSupport.h"
#include "TestSupport.h"
#include "base/Files.h"
#include "filelist/FolderScan.h"
#include "gui/options/OptionsDlg.h"
#include "settings/AppSettings.h"
#include "settings/EncoderTables.h"

namespace {

using Strings = std::vector<std::string>;

// A settings store in a folder of its own and the dialog over it.
struct OptionsHarness {
    // Gives the store a folder of its own, so a settings file written or deleted here touches
    // nothing outside the test.
    TempDir dir;
    RecordingPlatform platform;
    // Declared after platform and dir, so both are built before the store that uses them.
    SettingsStore store{platform, dir.path() + "/Wavorin"};
    // The extension list handed to the dialog. The tests expect it rewritten after OK and after
    // Reset, and left alone after Cancel.
    Strings scan;
    std::unique_ptr<COption> dlg;
    // Counts calls to the summary callback. After a confirmed Reset the tests expect exactly 1,
    // after a refused one 0.
    int summaryCalls = 0;

    OptionsHarness()
    {
        // StartUp runs before the settings are changed. DesDir then points inside the temp folder
        // and ends in a slash, as a stored folder does.
        store.StartUp();
        store.settings.DesDir = dir.path() + "/";
    }

    void Open()
    {
        // Rebuilt from the stored filter on each Open, so a second Open in one test starts from
        // what OK or Cancel left.
        scan = ScanExtensionsFromFilter(store.settings.Filter);
        // Replacing the pointer destroys any earlier dialog, so Open can be called twice in one
        // test on the same store.
        dlg = std::make_unique<COption>(store, scan);
        dlg->SetSummaryCallback([this] { ++summaryCalls; });
        dlg->show();
        // A failed ASSERT inside this void helper only leaves Open; the calling test carries on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    }

    template <typename T>
    T* Get(const char* name) const
    {
        // Looks the widget up by objectName. A missing name is reported with that name before the
        // null pointer reaches the caller.
        T* w = dlg->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QComboBox* List(const char* name) const { return Get<QComboBox>(name); }
    QLabel* Label(const char* name) const { return Get<QLabel>(name); }
    QAbstractButton* Button(const char* name) const { return Get<QAbstractButton>(name); }
    // Visibility relative to the dialog, so a row hidden for the current format reads false even
    // while the dialog is on screen.
    bool Shown(const char* name) const { return Get<QWidget>(name)->isVisibleTo(dlg.get()); }

    // Clicks OK and answers whatever box comes up; the boxes it saw.
    QList<CaughtBox> ClickOk()
    {
        // Created before the click, so it is in place while OK's handler puts up a box.
        BoxCatcher boxes;
        Button("okButton")->click();
        return boxes.Boxes();
    }
};

// The texts of all items in list order, for comparing a whole list at once.
QStringList Items(const QComboBox* list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    return items;
}

// N comes from the array's type, so any fixed table of C strings can be compared with a combo
// box's items.
template <size_t N>
QStringList Texts(const char* const (&texts)[N])
{
    QStringList out;
    for (const char* t : texts)
        out << QString::fromUtf8(t);
    return out;
}

// The dialog shows the MP3 rows, all four, with these choices selected.
void ExpectMp3Rows(const OptionsHarness& h, const char* frequency, const char* channel, const char* bitrate)
{
    EXPECT_EQ(h.List("formatList")->currentText(), QStringLiteral(" MP3  (MPEG-1 Audio Layer 3)"));
    EXPECT_EQ(h.Label("frequencyLabel")->text(), QStringLiteral("Sampling Frequency:"));
    EXPECT_EQ(h.Label("channelLabel")->text(), QStringLiteral("Channel Mode:"));
    EXPECT_EQ(h.Label("bitrateLabel")->text(), QStringLiteral("Bits per Second:"));
    EXPECT_EQ(Items(h.List("frequencyList")), Texts(kMp3FrequencyTexts));
    EXPECT_EQ(Items(h.List("channelList")), Texts(kMp3ChannelTexts));
    EXPECT_EQ(Items(h.List("bitrateList")), Texts(kMp3BitrateTexts));
    EXPECT_EQ(h.List("frequencyList")->currentText(), QString::fromUtf8(frequency));
    EXPECT_EQ(h.List("channelList")->currentText(), QString::fromUtf8(channel));
    EXPECT_EQ(h.List("bitrateList")->currentText(), QString::fromUtf8(bitrate));
    // All MP3 rows, including the bitrate note, are expected visible. Other formats hide some of
    // them.
    for (const char* name : {"channelLabel", "channelList", "bitrateLabel", "bitrateList", "noteLabel"})
        EXPECT_TRUE(h.Shown(name)) << name;
}

void ExpectStoredMp3(const AppSettings& s, int freq, int channel, int bits)
{
    // 2 is the format code the tests use for MP3, the first row of the format list.
    EXPECT_EQ(s.OutputFormat, 2);
    EXPECT_EQ(s.Freq, freq);
    EXPECT_EQ(s.LameChannel, channel);
    EXPECT_EQ(s.LameBits, bits);
}

TEST(OptionsDlg, ShowsItsControlsWithTheirTexts)
{
    OptionsHarness h;
    h.Open();
    EXPECT_EQ(h.dlg->windowTitle(), QStringLiteral("Options"));
    EXPECT_EQ(h.Get<QGroupBox>("fileTypeGroup")->title(), QStringLiteral("File Type Filter"));
    EXPECT_EQ(h.Get<QGroupBox>("outputFolderGroup")->title(), QStringLiteral("Output Folder"));
    EXPECT_EQ(h.Get<QGroupBox>("encoderGroup")->title(), QStringLiteral("Encoder Settings"));
    // Each pair is an objectName and the text its button must show.
    const std::pair<const char*, const char*> buttons[] = {{"mp3Check", "*.mp3"},
                                                           {"wmaCheck", "*.wma"},
                                                           {"sameAsSourceRadio", "Same As Source"},
                                                           {"saveFilesToRadio", "Save Files to"},
                                                           {"browseButton", "..."},
                                                           {"resetButton", "Reset"},
                                                           {"okButton", "OK"},
                                                           {"cancelButton", "Cancel"}};
    for (const auto& [name, text] : buttons)
        EXPECT_EQ(h.Button(name)->text(), QString::fromLatin1(text)) << name;
    EXPECT_EQ(h.Label("formatLabel")->text(), QStringLiteral("Audio Format:"));
    EXPECT_EQ(h.Label("noteLabel")->text(), QStringLiteral("NOTE: The Bitrate is Estimated  for Stereo 44100 Hz."));
    // MP3 and WMA first, as they always were; the outputs added later after them.
    EXPECT_EQ(Items(h.List("formatList")),
              (QStringList{QStringLiteral(" MP3  (MPEG-1 Audio Layer 3)"), QStringLiteral(" WMA (Windows Media Audio)"),
                           QStringLiteral(" FLAC (Free Lossless Audio Codec)"), QStringLiteral(" Opus"),
                           QStringLiteral(" Ogg Vorbis"), QStringLiteral(" AAC  (M4A, Advanced Audio Coding)"),
                           QStringLiteral(" ALAC (M4A, Apple Lossless)"), QStringLiteral(" WAV"),
                           QStringLiteral(" AIFF")}));
    // The folder field takes typing.
    auto* folder = h.Get<QLineEdit>("folderEdit");
    EXPECT_FALSE(folder->isReadOnly());
    QTest::keyClicks(folder, QStringLiteral("x"));
    // The typed x lands after the text already there, which shows the field opens holding DesDir.
    EXPECT_EQ(folder->text(), QString::fromStdString(h.store.settings.DesDir) + QStringLiteral("x"));
}

// A typed folder is taken as a whole path ("~/" is home); one that is not a
// whole path is refused as an empty one is, and nothing is taken.
TEST(OptionsDlg, ATypedOutputFolderIsTaken)
{
    // stored is what DesDir must hold after OK. A trailing slash is added, surrounding spaces are
    // trimmed, and "~/" becomes the home folder.
    const struct {
        const char* typed;
        std::string stored; // "" when refused
    } cases[] = {{"/srv/New Out", "/srv/New Out/"},
                 {"  /srv/trimmed/  ", "/srv/trimmed/"},
                 {"~/Converted", QDir::homePath().toStdString() + "/Converted/"},
                 {"relative/out", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        OptionsHarness h;
        // "Save Files to" is selected, so the typed folder is checked and used instead of being
        // ignored.
        h.store.settings.SameAsSrc = 0;
        const std::string before = h.store.settings.DesDir;
        h.Open();
        h.Get<QLineEdit>("folderEdit")->setText(QString::fromUtf8(c.typed));
        const QList<CaughtBox> boxes = h.ClickOk();
        // A refused folder gives exactly one box. The dialog stays open, so Cancel closes it and
        // DesDir must still equal the value from before.
        if (c.stored.empty()) {
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_EQ(boxes[0].text, QStringLiteral("Invalidate Output Folder!"));
            h.Button("cancelButton")->click();
            EXPECT_EQ(h.store.settings.DesDir, before);
        } else {
            EXPECT_TRUE(boxes.isEmpty());
            EXPECT_EQ(h.store.settings.DesDir, c.stored);
        }
    }
}

TEST(OptionsDlg, Mp3SettingsShowAllFourRowsWithTheStoredChoices)
{
    OptionsHarness h;
    AppSettings& s = h.store.settings;
    // Filter 2 ticks only the MP3 box, as the filter case table below shows.
    s.Filter = 2;
    s.SameAsSrc = 0;
    // Stored codes 8, 3 and 13 must show as 44100 Hertz, Joint Stereo and 192 kbits per second in
    // the MP3 rows.
    s.Freq = 8;
    s.LameChannel = 3;
    s.LameBits = 13;
    h.Open();

    EXPECT_TRUE(h.Button("mp3Check")->isChecked());
    EXPECT_FALSE(h.Button("wmaCheck")->isChecked());
    EXPECT_TRUE(h.Button("saveFilesToRadio")->isChecked());
    EXPECT_FALSE(h.Button("sameAsSourceRadio")->isChecked());
    EXPECT_EQ(h.Get<QLineEdit>("folderEdit")->text(), QString::fromStdString(s.DesDir));

    ExpectMp3Rows(h, " 44100 Hertz", " Joint Stereo", " 192 kbits per second");

    // OK without touching anything stores what was shown.
    EXPECT_TRUE(h.ClickOk().isEmpty());
    EXPECT_EQ(h.dlg->result(), QDialog::Accepted);
    ExpectStoredMp3(s, 8, 3, 13);
    // Filter is unsigned, hence the u on the expected value.
    EXPECT_EQ(s.Filter, 2u);
}

TEST(OptionsDlg, WmaShowsOnlyTheFormatAndPresetRows)
{
    OptionsHarness h;
    // 3 is the WMA code. The preset list then takes over the frequency row, and the MP3-only rows
    // are hidden.
    h.store.settings.OutputFormat = 3;
    h.Open();

    EXPECT_EQ(h.List("formatList")->currentText(), QStringLiteral(" WMA (Windows Media Audio)"));
    EXPECT_EQ(h.Label("frequencyLabel")->text(), QStringLiteral("Preset:"));
    EXPECT_EQ(Items(h.List("frequencyList")), Texts(kWmaPresetTexts));
    // The default Profile of 47 selects preset row 35, by the rule row equals Profile minus 12
    // that the preset test checks.
    EXPECT_EQ(h.List("frequencyList")->currentText(), QStringLiteral(" WMA 9.2  128kbps; 44100 Hz; Stereo; CBR;"));
    for (const char* name : {"formatLabel", "formatList", "frequencyLabel", "frequencyList"})
        EXPECT_TRUE(h.Shown(name)) << name;
    for (const char* name : {"channelLabel", "channelList", "bitrateLabel", "bitrateList", "noteLabel"})
        EXPECT_FALSE(h.Shown(name)) << name;
}

TEST(OptionsDlg, UnknownFormatSelectsNothingAndOkKeepsTheEncoderSettings)
{
    OptionsHarness h;
    AppSettings& s = h.store.settings;
    // Code 0 matches no format row. The dialog selects row -1 and fills no frequency list, and OK
    // must not overwrite Freq or Profile with anything from the empty rows.
    s.OutputFormat = 0;
    s.Freq = 4;
    s.Profile = 20;
    h.Open();
    EXPECT_EQ(h.List("formatList")->currentIndex(), -1);
    EXPECT_EQ(h.List("frequencyList")->count(), 0);
    for (const char* name : {"channelList", "bitrateList", "noteLabel"})
        EXPECT_FALSE(h.Shown(name)) << name;
    EXPECT_TRUE(h.ClickOk().isEmpty());
    EXPECT_EQ(h.dlg->result(), QDialog::Accepted);
    EXPECT_EQ(s.OutputFormat, 0);
    EXPECT_EQ(s.Freq, 4);
    EXPECT_EQ(s.Profile, 20);
}

// Each output beyond MP3 and WMA: the rows it shows, its one number with
// the range its encoder takes, and what OK stores.
TEST(OptionsDlg, EveryOutputShowsItsOwnChoicesAndOkStoresThem)
{
    // One row per output. stored points at the setting the number goes to. mode says whether
    // modeList shows, and note whether formatNoteLabel shows.
    struct Case {
        int code;
        const char* valueLabel; // null: no number to choose
        int low, high, pick;
        // A pointer to member lets one loop read the default and check the stored value for a
        // different field in each case.
        int16_t AppSettings::*stored;
        bool mode, note;
    };
    // pick is a value inside each range that differs from the default, so OK has to store it.
    // Vorbis takes -1, the bottom of its range.
    for (const Case& c : {Case{4, "Compression Level:", 0, 8, 8, &AppSettings::FlacLevel, false, false},
                          Case{6, "Bitrate (kbps):", 6, 256, 96, &AppSettings::OpusBitrate, true, false},
                          Case{5, "Quality:", -1, 10, -1, &AppSettings::VorbisQuality, false, false},
                          Case{7, "Bitrate (kbps):", 32, 512, 256, &AppSettings::AacBitrate, false, false},
                          Case{10, nullptr, 0, 0, 0, nullptr, false, true},
                          Case{8, nullptr, 0, 0, 0, nullptr, false, true},
                          Case{9, nullptr, 0, 0, 0, nullptr, false, true}}) {
        SCOPED_TRACE(c.code);
        OptionsHarness h;
        h.Open();
        // The row is found by the format's code in kOutputFormatCodes. A code not in the table
        // would leave -1 and select nothing.
        int row = -1;
        for (size_t i = 0; i < kOutputFormatCount; ++i)
            if (kOutputFormatCodes[i] == c.code)
                row = int(i);
        h.List("formatList")->setCurrentIndex(row);
        for (const char* name : {"frequencyList", "channelList", "bitrateList", "noteLabel"})
            EXPECT_FALSE(h.Shown(name)) << name;
        EXPECT_EQ(h.Shown("modeList"), c.mode);
        EXPECT_EQ(h.Shown("formatNoteLabel"), c.note);
        EXPECT_EQ(h.Shown("valueSpin"), c.valueLabel != nullptr);
        if (c.mode)
            h.List("modeList")->setCurrentIndex(2);
        if (c.valueLabel) {
            auto* spin = h.Get<QSpinBox>("valueSpin");
            EXPECT_EQ(h.Label("valueLabel")->text(), QString::fromUtf8(c.valueLabel));
            EXPECT_EQ(spin->minimum(), c.low);
            EXPECT_EQ(spin->maximum(), c.high);
            // A default-constructed AppSettings gives the field's default, which the harness never
            // changes, so the spin box must open on it.
            EXPECT_EQ(spin->value(), AppSettings().*c.stored) << "the stored value, the default here";
            spin->setValue(c.pick);
        }
        EXPECT_TRUE(h.ClickOk().isEmpty());
        EXPECT_EQ(h.store.settings.OutputFormat, c.code);
        if (c.valueLabel) {
            EXPECT_EQ(h.store.settings.*c.stored, c.pick);
        }
        if (c.mode) {
            EXPECT_EQ(h.store.settings.OpusMode, 2) << "CBR";
        }
        // 11 is the default LameBits, which Reset restores. Choosing another format must leave it
        // as it was.
        EXPECT_EQ(h.store.settings.LameBits, 11) << "the MP3 choices stay as they were";
    }
}

// MP3's rate control: VBR trades the bitrate row for its level.
TEST(OptionsDlg, Mp3VbrShowsItsLevelInsteadOfTheBitrate)
{
    OptionsHarness h;
    // Level 4 is stored while the MP3 mode stays at its default row 0.
    h.store.settings.Mp3VbrLevel = 4;
    h.Open();
    EXPECT_EQ(Items(h.List("modeList")), Texts(kMp3ModeTexts));
    EXPECT_EQ(h.List("modeList")->currentIndex(), 0) << "the fast constant bitrate by default";
    EXPECT_TRUE(h.Shown("bitrateList"));
    EXPECT_FALSE(h.Shown("valueSpin"));
    // Row 3 is the VBR mode, as the stored Mp3Mode of 3 and the "VBR V0" summary below show.
    // Switching to it hides the bitrate row and shows the level spin box with the stored 4.
    h.List("modeList")->setCurrentIndex(3);
    EXPECT_FALSE(h.Shown("bitrateList"));
    ASSERT_TRUE(h.Shown("valueSpin"));
    EXPECT_EQ(h.Get<QSpinBox>("valueSpin")->value(), 4);
    h.Get<QSpinBox>("valueSpin")->setValue(0);
    EXPECT_TRUE(h.ClickOk().isEmpty());
    EXPECT_EQ(h.store.settings.Mp3Mode, 3);
    EXPECT_EQ(h.store.settings.Mp3VbrLevel, 0);
    // The summary text is built from the stored settings, so level 0 shows as V0 and frequency and
    // channel as Automatic.
    EXPECT_EQ(OutputSummaryText(h.store.settings), "MP3:  VBR V0; Automatic Frequency; Automatic Channel;");
}

TEST(OptionsDlg, ChosenPresetStoresItsProfileNumber)
{
    const struct {
        int row;
        int profile;
    } cases[] = {{0, 12}, {35, 47}, {43, 55}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        OptionsHarness h;
        // A stored Profile of 30 matches none of the cases, so the chosen row must overwrite it.
        h.store.settings.Profile = 30;
        h.Open();
        // Row 1 of the format list is WMA, format code 3.
        h.List("formatList")->setCurrentIndex(1);
        h.List("frequencyList")->setCurrentIndex(c.row);
        EXPECT_TRUE(h.ClickOk().isEmpty());
        EXPECT_EQ(h.store.settings.OutputFormat, 3);
        EXPECT_EQ(h.store.settings.Profile, c.profile);
        // The MP3 choices are left as they were.
        EXPECT_EQ(h.store.settings.LameBits, 11);
        // 0 is the default Freq; choosing a WMA preset must not touch it.
        EXPECT_EQ(h.store.settings.Freq, 0);
    }
}

TEST(OptionsDlg, SwitchingBackToMp3ShowsAndStoresTheStoredMp3Choices)
{
    OptionsHarness h;
    AppSettings& s = h.store.settings;
    s.Freq = 8;
    s.LameChannel = 3;
    s.LameBits = 13;
    h.Open();

    // Picks made before a format switch are forgotten.
    h.List("frequencyList")->setCurrentIndex(2);
    h.List("bitrateList")->setCurrentIndex(0);
    h.List("formatList")->setCurrentIndex(1);
    h.List("frequencyList")->setCurrentIndex(5);
    h.List("formatList")->setCurrentIndex(0);

    ExpectMp3Rows(h, " 44100 Hertz", " Joint Stereo", " 192 kbits per second");

    EXPECT_TRUE(h.ClickOk().isEmpty());
    ExpectStoredMp3(s, 8, 3, 13);
    EXPECT_EQ(s.Profile, 47);
}

TEST(OptionsDlg, FileTypeBoxesGiveFilterAndScanOrder)
{
    // The tick boxes for the types added after MP3 and WMA, in dialog order.
    const char* const others[] = {"flacCheck", "oggCheck", "opusCheck", "m4aCheck", "wavCheck", "aiffCheck"};
    // Each case lists the ticked boxes, the Filter bits OK must store and the scan list it must
    // produce. The bits are 2 MP3, 4 WMA, 8 FLAC, 16 OGG, 32 Opus, 64 M4A, 128 WAV and 256 AIFF.
    const struct {
        Strings checked;
        uint32_t filter;
        Strings scan;
    } cases[] = {
        {{"wmaCheck"}, 4, {"WMA"}},
        {{"mp3Check"}, 2, {"MP3"}},
        {{"mp3Check", "wmaCheck"}, 6, {"WMA", "MP3"}},
        {{}, 0, {}},
        // WMA before MP3, then the other types in their own order.
        {{"mp3Check", "wmaCheck", "flacCheck", "aiffCheck"}, 2 + 4 + 8 + 256, {"WMA", "MP3", "FLAC", "AIFF", "AIF"}},
        {{"oggCheck", "opusCheck", "m4aCheck", "wavCheck"}, 16 + 32 + 64 + 128, {"OGG", "OGA", "OPUS", "M4A", "WAV"}},
    };
    // An old file's filter shows only its two types ticked.
    {
        OptionsHarness h;
        // Filter 6 holds only the MP3 and WMA bits, so every newer box opens unticked.
        h.store.settings.Filter = 6;
        h.Open();
        EXPECT_EQ(h.scan, (Strings{"MP3", "WMA"}));
        EXPECT_TRUE(h.Button("mp3Check")->isChecked());
        for (const char* name : others)
            EXPECT_FALSE(h.Button(name)->isChecked()) << name;
        EXPECT_EQ(h.Button("aiffCheck")->text(), QStringLiteral("*.aiff"));
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case with filter " << c.filter);
        OptionsHarness h;
        // The default filter ticks every box. Each case first clears them all, then ticks only its
        // own list.
        h.Open();
        for (const char* name : {"mp3Check", "wmaCheck"})
            EXPECT_TRUE(h.Button(name)->isChecked()) << name;
        for (const char* name : others)
            EXPECT_TRUE(h.Button(name)->isChecked()) << name;
        for (const char* name : {"mp3Check", "wmaCheck"})
            h.Button(name)->setChecked(false);
        for (const char* name : others)
            h.Button(name)->setChecked(false);
        for (const std::string& name : c.checked)
            h.Button(name.c_str())->setChecked(true);
        EXPECT_TRUE(h.ClickOk().isEmpty());
        EXPECT_EQ(h.store.settings.Filter, c.filter);
        EXPECT_EQ(h.scan, c.scan);
        // The dialog's own accessor must report the same list it wrote into the shared vector.
        EXPECT_EQ(h.dlg->ScanExtensions(), c.scan);
    }
}

TEST(OptionsDlg, KeepAllTagsBoxStoresTheSetting)
{
    // Both stored values are tried, so the click is checked turning the box on and turning it off.
    for (int stored : {1, 0}) {
        SCOPED_TRACE(stored);
        OptionsHarness h;
        h.store.settings.KeepAllTags = stored;
        h.Open();
        QAbstractButton* box = h.Button("keepAllTagsCheck");
        EXPECT_EQ(box->text(), QStringLiteral("Keep all tags and pictures"));
        EXPECT_EQ(box->isChecked(), stored != 0);
        box->click();
        EXPECT_TRUE(h.ClickOk().isEmpty());
        EXPECT_EQ(h.store.settings.KeepAllTags, stored ? 0 : 1);
    }
}

// Loudness choices: the stored ones shown, Cancel keeps them, OK stores the
// chosen ones, whatever the output format.
TEST(OptionsDlg, LoudnessChoicesShowAndStore)
{
    for (int stored : {0, 1, 2}) {
        SCOPED_TRACE(stored);
        OptionsHarness h;
        // Normalize is set to 2 - stored so the two lists never hold the same row by chance. The
        // format alternates between WMA and code 6 to show that these rows do not depend on it.
        h.store.settings.LoudnessTags = int16_t(stored);
        h.store.settings.Normalize = int16_t(2 - stored);
        h.store.settings.OutputFormat = int16_t(stored == 1 ? 3 : 6);
        h.Open();
        EXPECT_EQ(h.Label("loudnessLabel")->text(), QStringLiteral("Loudness tags:"));
        EXPECT_EQ(Items(h.List("loudnessList")), (QStringList{QStringLiteral("off"), QStringLiteral("track"),
                                                             QStringLiteral("track and album")}));
        EXPECT_EQ(h.Label("normalizeLabel")->text(), QStringLiteral("Normalise loudness:"));
        EXPECT_EQ(Items(h.List("normalizeList")), (QStringList{QStringLiteral("off"), QStringLiteral("to track gain"),
                                                              QStringLiteral("to album gain")}));
        EXPECT_EQ(h.List("loudnessList")->currentIndex(), stored);
        EXPECT_EQ(h.List("normalizeList")->currentIndex(), 2 - stored);
        // (stored + 1) % 3 turns 0, 1, 2 into 1, 2, 0, always a different row from the stored one.
        h.List("loudnessList")->setCurrentIndex((stored + 1) % 3);
        h.Button("cancelButton")->click();
        EXPECT_EQ(h.store.settings.LoudnessTags, stored);

        // A fresh dialog, built from the settings Cancel left unchanged.
        h.Open();
        h.List("loudnessList")->setCurrentIndex((stored + 1) % 3);
        h.List("normalizeList")->setCurrentIndex(stored);
        EXPECT_TRUE(h.ClickOk().isEmpty());
        EXPECT_EQ(h.store.settings.LoudnessTags, (stored + 1) % 3);
        EXPECT_EQ(h.store.settings.Normalize, stored);
    }
}

TEST(OptionsDlg, BrowsedFolderIsStoredWithATrailingSlash)
{
    OptionsHarness h;
    const QString start = QString::fromStdString(h.dir.path());
    const QString chosen = start + QStringLiteral("/Music Out");
    // The folder must exist for the picker to move into it.
    ASSERT_TRUE(QDir().mkpath(chosen));
    h.Open();

    QString title, startDir;
    // Handles the next modal window. Anything other than the folder picker is closed so the click
    // cannot hang the test.
    OnNextModal([&](QWidget* w) {
        auto* picker = qobject_cast<QFileDialog*>(w);
        if (!picker) {
            w->close();
            return;
        }
        title = picker->windowTitle();
        startDir = picker->directory().absolutePath();
        picker->setDirectory(chosen);
        static_cast<QDialog*>(picker)->accept();
    });
    h.Button("browseButton")->click();
    EXPECT_EQ(title, QStringLiteral("Specify the Output Folder"));
    // The picker opens at the temp folder, the stored DesDir, once compared as an absolute path
    // without its trailing slash.
    EXPECT_EQ(startDir, QDir(start).absolutePath());
    EXPECT_EQ(h.Get<QLineEdit>("folderEdit")->text(), chosen);

    EXPECT_TRUE(h.ClickOk().isEmpty());
    // The field shows the picked folder without a slash; OK stores it with one.
    EXPECT_EQ(h.store.settings.DesDir, chosen.toStdString() + "/");
    EXPECT_EQ(h.store.settings.SameAsSrc, 0);
}

TEST(OptionsDlg, CancelledPickerKeepsTheFolder)
{
    OptionsHarness h;
    h.Open();
    int asked = 0;
    // Stands in for the real picker. Returning nullopt plays a cancelled pick, and the count shows
    // it was asked exactly once.
    h.dlg->SetFolderPicker([&](QWidget*, const QString&, const QString&) -> std::optional<QString> {
        ++asked;
        return std::nullopt;
    });
    h.Button("browseButton")->click();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(h.Get<QLineEdit>("folderEdit")->text(), QString::fromStdString(h.store.settings.DesDir));
}

// A click where the user aims: the radio's circle.
void ClickIndicator(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2)); }

TEST(OptionsDlg, BrowseButtonOnlyWithSaveFilesTo)
{
    for (int sameAsSrc : {0, 1}) {
        SCOPED_TRACE(sameAsSrc);
        OptionsHarness h;
        h.store.settings.SameAsSrc = sameAsSrc;
        h.Open();
        QAbstractButton* browse = h.Button("browseButton");
        EXPECT_EQ(h.Button("sameAsSourceRadio")->isChecked(), sameAsSrc != 0);
        // Browse is enabled only while "Save Files to" is selected, and each radio click flips
        // that at once.
        EXPECT_EQ(browse->isEnabled(), sameAsSrc == 0);
        ClickIndicator(h.Button("saveFilesToRadio"));
        EXPECT_TRUE(browse->isEnabled());
        ClickIndicator(h.Button("sameAsSourceRadio"));
        EXPECT_FALSE(browse->isEnabled());
        EXPECT_FALSE(h.Button("saveFilesToRadio")->isChecked());
    }
}

// An empty folder with "Save Files to" is refused before anything is taken,
// so Cancel after the message leaves every setting as it was.
TEST(OptionsDlg, EmptyFolderWithSaveFilesToIsRefusedAndCancelKeepsEverything)
{
    OptionsHarness h;
    AppSettings& s = h.store.settings;
    // An empty folder with "Same As Source" stored. The steps below change the filter, the folder
    // choice and the format before OK.
    s.DesDir = "";
    s.SameAsSrc = 1;
    s.Filter = 6;
    h.Open();
    h.Button("mp3Check")->setChecked(false);
    h.Button("saveFilesToRadio")->click();
    h.List("formatList")->setCurrentIndex(1);
    // WMA row 0 would store Profile 12 if anything were taken.
    h.List("frequencyList")->setCurrentIndex(0);

    const QList<CaughtBox> boxes = h.ClickOk();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Invalidate Output Folder!"));
    EXPECT_EQ(boxes[0].icon, int(QMessageBox::Critical));
    EXPECT_TRUE(h.dlg->isVisible());
    // The refusal leaves the dialog open and not accepted.
    EXPECT_NE(h.dlg->result(), QDialog::Accepted);

    h.Button("cancelButton")->click();
    EXPECT_FALSE(h.dlg->isVisible());
    // Every setting keeps its stored value: Filter 6, format 2 and Profile 47, though MP3 was
    // unticked and WMA row 0 was chosen.
    EXPECT_EQ(s.Filter, 6u);
    EXPECT_EQ(h.scan, (Strings{"MP3", "WMA"}));
    EXPECT_EQ(s.SameAsSrc, 1);
    EXPECT_EQ(s.DesDir, "");
    EXPECT_EQ(s.OutputFormat, 2);
    EXPECT_EQ(s.Profile, 47);
}

TEST(OptionsDlg, EmptyFolderWithSameAsSourceIsAccepted)
{
    OptionsHarness h;
    AppSettings& s = h.store.settings;
    s.DesDir = "";
    s.SameAsSrc = 1;
    h.Open();
    EXPECT_TRUE(h.ClickOk().isEmpty());
    EXPECT_EQ(h.dlg->result(), QDialog::Accepted);
    EXPECT_EQ(s.SameAsSrc, 1);
    EXPECT_EQ(s.DesDir, "");
}

TEST(OptionsDlg, CancelChangesNothing)
{
    OptionsHarness h;
    h.Open();
    // A copy made before the changes, so Cancel's result can be compared field by field.
    const AppSettings before = h.store.settings;
    h.Button("wmaCheck")->setChecked(false);
    h.Button("sameAsSourceRadio")->click();
    h.List("bitrateList")->setCurrentIndex(16);
    h.List("formatList")->setCurrentIndex(1);
    h.Button("cancelButton")->click();
    EXPECT_EQ(h.dlg->result(), QDialog::Rejected);
    const AppSettings& s = h.store.settings;
    EXPECT_EQ(s.Filter, before.Filter);
    EXPECT_EQ(s.SameAsSrc, before.SameAsSrc);
    EXPECT_EQ(s.OutputFormat, before.OutputFormat);
    EXPECT_EQ(s.LameBits, before.LameBits);
    // The scan list still comes from the untouched all-types filter.
    EXPECT_EQ(h.scan, ScanExtensionsFromFilter(kFilterAllTypes));
}

// Settings far from the defaults, written to the file.
void StoreOddSettings(OptionsHarness& h)
{
    AppSettings& s = h.store.settings;
    s.OutputFormat = 3;
    s.SameAsSrc = 1;
    s.Filter = 4;
    s.KeepAllTags = 0;
    s.DesDir = "/nowhere/";
    s.LameBits = 2;
    s.LameChannel = 4;
    s.Freq = 9;
    s.Profile = 20;
    // As in Open, a failed save only leaves this helper; the calling test carries on.
    ASSERT_TRUE(h.store.SaveSettings());
}

TEST(OptionsDlg, ResetThenCancelLeavesTheDefaults)
{
    OptionsHarness h;
    StoreOddSettings(h);
    h.Open();

    // Answers Yes to the confirmation box that Reset puts up.
    BoxCatcher yes(QMessageBox::Yes);
    h.Button("resetButton")->click();
    ASSERT_EQ(yes.Boxes().size(), 1);
    EXPECT_EQ(yes.Boxes()[0].text, QStringLiteral("Reset ALL Options, Are You Sure?"));
    EXPECT_EQ(yes.Boxes()[0].icon, int(QMessageBox::Warning));
    // The summary callback runs once for the confirmed reset.
    EXPECT_EQ(h.summaryCalls, 1);

    // The dialog shows the defaults at once.
    EXPECT_TRUE(h.Button("mp3Check")->isChecked());
    EXPECT_TRUE(h.Button("wmaCheck")->isChecked());
    EXPECT_TRUE(h.Button("saveFilesToRadio")->isChecked());
    EXPECT_TRUE(h.Button("browseButton")->isEnabled());
    EXPECT_EQ(h.Get<QLineEdit>("folderEdit")->text(), QString::fromStdString(DefaultOutputFolder()));
    const char* automatic = " Automatic (Fastest & Optimal Way, Recommended)";
    ExpectMp3Rows(h, automatic, automatic, " 128 kbits per second");

    h.Button("cancelButton")->click();
    EXPECT_EQ(h.dlg->result(), QDialog::Rejected);
    const AppSettings& s = h.store.settings;
    // Reset has already written the defaults into the store, so Cancel afterwards cannot bring
    // back the odd settings, and the settings file is gone.
    ExpectStoredMp3(s, 0, 0, 11);
    EXPECT_EQ(s.SameAsSrc, 0);
    EXPECT_EQ(s.Filter, kFilterAllTypes);
    EXPECT_EQ(s.KeepAllTags, 1);
    EXPECT_EQ(s.DesDir, DefaultOutputFolder());
    EXPECT_EQ(s.Profile, 47);
    EXPECT_FALSE(PathExists(h.store.FilePath()));
    // Folder scans follow the reset filter: every type.
    EXPECT_EQ(h.scan, (Strings{"MP3", "WMA", "FLAC", "OGG", "OGA", "OPUS", "M4A", "WAV", "AIFF", "AIF"}));
}

TEST(OptionsDlg, ResetAnsweredNoChangesNothing)
{
    OptionsHarness h;
    StoreOddSettings(h);
    h.Open();
    BoxCatcher no(QMessageBox::No);
    h.Button("resetButton")->click();
    ASSERT_EQ(no.Boxes().size(), 1);
    EXPECT_EQ(h.summaryCalls, 0);
    EXPECT_TRUE(PathExists(h.store.FilePath()));
    EXPECT_EQ(h.store.settings.Profile, 20);
    // Stored Profile 20 selects preset row 8, which is 20 minus 12.
    EXPECT_EQ(h.List("frequencyList")->currentIndex(), 20 - 12);
    EXPECT_FALSE(h.Button("mp3Check")->isChecked());
    // Filter 4 alone gives a scan of just WMA, and the No answer keeps it.
    EXPECT_EQ(h.scan, Strings{"WMA"});
}

// Drops `list` down; the popup window once shown, or null.
QWidget* ShowPopup(QComboBox* list)
{
    list->showPopup();
    // The drop-down list is shown in its own top-level window, whose visibility the caller waits
    // for.
    QWidget* popup = list->view()->window();
    return WaitFor([&] { return popup->isVisible(); }) ? popup : nullptr;
}

TEST(OptionsDlg, FrequencyAndPresetPopupsShowWholeTexts)
{
    for (int format : {2, 3}) {
        SCOPED_TRACE(format);
        OptionsHarness h;
        h.store.settings.OutputFormat = int16_t(format);
        h.Open();
        QComboBox* list = h.List("frequencyList");
        // The widest item text in the view's font, the least width the drop-down needs.
        int widest = 0;
        for (int i = 0; i < list->count(); ++i)
            widest = std::max(widest, list->view()->fontMetrics().horizontalAdvance(list->itemText(i)));
        // Even a list squeezed narrow drops down wide enough for its texts.
        for (int width : {list->width(), 120}) {
            list->setFixedWidth(width);
            QWidget* popup = ShowPopup(list);
            ASSERT_NE(popup, nullptr);
            EXPECT_GE(popup->width(), format == 2 ? COption::kMp3PopupWidth : COption::kWmaPopupWidth);
            EXPECT_GE(list->view()->viewport()->width(), widest);
            list->hidePopup();
        }
    }
}

TEST(OptionsDlg, NoTextIsCutAndTheButtonsStayPutAcrossFormats)
{
    OptionsHarness h;
    h.Open();
    const QSize size = h.dlg->size();
    const QRect ok = h.Button("okButton")->geometry();
    for (int row = 0; row < int(kOutputFormatCount); ++row) {
        SCOPED_TRACE(row);
        h.List("formatList")->setCurrentIndex(row);
        // Lets the layout react to the format change before sizes are compared.
        QCoreApplication::processEvents();
        EXPECT_EQ(h.dlg->size(), size);
        EXPECT_EQ(h.Button("okButton")->geometry(), ok);
        for (QLabel* label : h.dlg->findChildren<QLabel*>()) {
            if (label->isVisibleTo(h.dlg.get())) {
                EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
            }
        }
        // Push buttons may be narrower than the style's usual width, never
        // narrower than their text.
        for (QAbstractButton* b : h.dlg->findChildren<QAbstractButton*>()) {
            // Push buttons need only their text width plus 8 pixels. Every other button needs its
            // full size hint.
            const int needed = qobject_cast<QPushButton*>(b) ? b->fontMetrics().horizontalAdvance(b->text()) + 8
                                                             : b->sizeHint().width();
            EXPECT_GE(b->width(), needed) << b->text().toStdString();
        }
    }
}

} // namespace

namespace {

// The choices for converting folders: stored value -> controls -> OK.
struct LibraryCase {
    const char* name;
    // Stored values for the four folder-conversion settings. Each field is 0 or 1, and whenExists
    // is also the row shown in outputExistsList.
    int32_t mirror, whenExists, stopOnFailure, verify;
};
// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const LibraryCase& c, std::ostream* os) { *os << c.name; }

class LibraryChoices : public ::testing::TestWithParam<LibraryCase> {};

TEST_P(LibraryChoices, ShowTheStoredValuesAndOkStoresTheOpposite)
{
    const LibraryCase& c = GetParam();
    OptionsHarness h;
    h.store.settings.MirrorFolders = c.mirror;
    h.store.settings.WhenOutputExists = c.whenExists;
    h.store.settings.StopOnFailure = c.stopOnFailure;
    h.store.settings.Verify = c.verify;
    h.Open();
    EXPECT_EQ(h.Get<QGroupBox>("batchGroup")->title(), QStringLiteral("Converting Folders"));
    EXPECT_EQ(h.Button("mirrorCheck")->text(), QStringLiteral("Keep the folder structure"));
    EXPECT_EQ(h.Label("outputExistsLabel")->text(), QStringLiteral("When the output exists:"));
    EXPECT_EQ(Items(h.List("outputExistsList")),
              (QStringList{QStringLiteral("number the new file"), QStringLiteral("skip it")}));
    EXPECT_EQ(h.Button("stopOnFailureCheck")->text(), QStringLiteral("Stop at the first failed file"));
    EXPECT_EQ(h.Button("verifyCheck")->text(), QStringLiteral("Check each output after converting"));

    EXPECT_EQ(h.Button("mirrorCheck")->isChecked(), c.mirror != 0);
    EXPECT_EQ(h.List("outputExistsList")->currentIndex(), c.whenExists);
    EXPECT_EQ(h.Button("stopOnFailureCheck")->isChecked(), c.stopOnFailure != 0);
    EXPECT_EQ(h.Button("verifyCheck")->isChecked(), c.verify != 0);

    // Changed and cancelled: nothing changes.
    h.Button("mirrorCheck")->click();
    // 1 - whenExists turns 0 into 1 and 1 into 0, so the other row is always picked.
    h.List("outputExistsList")->setCurrentIndex(1 - c.whenExists);
    h.Button("stopOnFailureCheck")->click();
    h.Button("verifyCheck")->click();
    h.Button("cancelButton")->click();
    EXPECT_EQ(h.store.settings.MirrorFolders, c.mirror);
    EXPECT_EQ(h.store.settings.WhenOutputExists, c.whenExists);
    EXPECT_EQ(h.store.settings.StopOnFailure, c.stopOnFailure);
    EXPECT_EQ(h.store.settings.Verify, c.verify);

    // Changed and confirmed.
    h.Open();
    h.Button("mirrorCheck")->click();
    h.List("outputExistsList")->setCurrentIndex(1 - c.whenExists);
    h.Button("stopOnFailureCheck")->click();
    h.Button("verifyCheck")->click();
    EXPECT_TRUE(h.ClickOk().isEmpty());
    EXPECT_EQ(h.dlg->result(), QDialog::Accepted);
    EXPECT_EQ(h.store.settings.MirrorFolders, c.mirror ? 0 : 1);
    EXPECT_EQ(h.store.settings.WhenOutputExists, 1 - c.whenExists);
    EXPECT_EQ(h.store.settings.StopOnFailure, c.stopOnFailure ? 0 : 1);
    EXPECT_EQ(h.store.settings.Verify, c.verify ? 0 : 1);
}

// Each test instance is named after its case, defaults or all_changed.
INSTANTIATE_TEST_SUITE_P(Table, LibraryChoices,
                         ::testing::Values(LibraryCase{"defaults", 0, 0, 1, 1}, LibraryCase{"all_changed", 1, 1, 0, 0}),
                         [](const ::testing::TestParamInfo<LibraryCase>& i) { return std::string(i.param.name); });

} // namespace
