/*
 * Describes every command of the main window in one static table. Each entry holds an id, menu
 * text, shortcut, status prompt and handler, plus an optional output format and an optional test
 * for whether it is enabled. Lookups by id scan that table. The menu bar, popups, toolbar,
 * accelerators and format list are id lists that refer back to the table, with ID_SEPARATOR placed
 * between groups. Handlers get the window and the command's id. Whether a command is refused
 * during a conversion is decided separately, by RefusedWhileConverting.
 */
#include "gui/main/Commands.h"

#include <QMetaObject>
#include <QUrl>
#include <algorithm>
#include <array>

#include "gui/list/FileList.h"
#include "gui/main/TarnDlg.h"
#include "gui/main/TarnHooks.h"
#include "gui/tree/FileTreeCtrl.h"

// The addresses opened by the Download, Email Support and Online Support commands.
const char* const kDownloadUrl = "https://wavorin.org/download";
const char* const kOnlineSupportUrl = "https://wavorin.org/support";
const char* const kEmailSupportUrl = "mailto:support@wavorin.org?subject=Wavorin";

// The handlers reach into the window: they are its commands.
struct CommandHandlers {
    // The table is built once, on first call, as a function-local static. Pointers returned by
    // FindCommand therefore stay valid for the rest of the run.
    static const std::vector<CommandInfo>& Table();
    // The text is read as UTF-8 and handed to the window's hooks to open.
    static void OpenAddress(CTarnDlg& w, const char* url) { w.m_hooks->OpenUrl(QUrl(QString::fromUtf8(url))); }
    // One handler serves all nine format entries. It turns the id back into a format code through
    // the entry's own format field.
    static void SetFormat(CTarnDlg& w, int id) { w.SetOutputFormat(FormatCodeOf(id)); }
};

// Each entry gives id, text, shortcut, prompt and handler, and optionally a format and an enabled
// test. A repeated id would never be found, because FindCommand returns the first match. Exit
// closes the window through a queued call, so the handler returns before the window closes.
const std::vector<CommandInfo>& CommandHandlers::Table()
{
    using W = CTarnDlg;
    // clang-format off
    static const std::vector<CommandInfo> commands = {
        {ID_ADD_FILES, "Add File(s)", "F6", "Add audio files to the current file list",
         [](W& w, int) { w.AddChosenFiles(); }},
        {ID_ADD_FOLDER, "Add Folder excluding Subfolders", "F7", "Add folder excluding subfolders to current file list",
         [](W& w, int) { w.AddChosenFolder(false); }},
        {ID_ADD_FOLDER_SUBFOLDERS, "Add Folder including Subfolders", "F8",
         "Add folder including subfolders to current file list", [](W& w, int) { w.AddChosenFolder(true); }},
        {ID_EXIT, "Exit", "", "Exit Wavorin",
         [](W& w, int) { QMetaObject::invokeMethod(&w, &QWidget::close, Qt::QueuedConnection); }},
        {ID_LIST_OPEN, "Open", "", "Open the selected file", [](W& w, int) { w.m_files->Open(); }},
        {ID_LIST_OPEN_FOLDER, "Open Containing Folder", "", "Open the folder containing the selected file",
         [](W& w, int) { w.m_files->OpenContainingFolder(); }},
        {ID_LIST_RENAME, "Rename File", "F2", "Rename the selected file", [](W& w, int) { w.m_files->RenameFile(); }},
        {ID_LIST_SELECT_ALL, "Select All", "Ctrl+A", "Select all files in the current file list",
         [](W& w, int) { w.m_files->SelectAll(); }},
        {ID_LIST_SELECT_NONE, "Select None", "", "Select no file", [](W& w, int) { w.m_files->SelectNone(); }},
        {ID_LIST_REVERSE_SELECT, "Reverse Select", "", "Reverse select files",
         [](W& w, int) { w.m_files->ReverseSelect(); }},
        {ID_LIST_SELECT_NEXT, "Select Next", "", "Select next file", [](W& w, int) { w.m_files->SelectNext(); }},
        {ID_LIST_SELECT_FAILED, "Select Failed", "", "Select the files that failed in the last conversion",
         [](W& w, int) { w.m_files->SelectFailed(); }, AudioFormat::None,
         [](const W& w) { return w.HasFailedRows(); }},
        {ID_LIST_MOVE_UP, "Move Up", "Ctrl+Up", "Move the selected file up in the current file list",
         [](W& w, int) { w.m_files->MoveUp(); }},
        {ID_LIST_MOVE_DOWN, "Move Down", "Ctrl+Down", "Move the selected file down in the current file list",
         [](W& w, int) { w.m_files->MoveDown(); }},
        {ID_LIST_MOVE_TOP, "Move to Top", "Ctrl+Shift+Up", "Move the selected file to the  top of  the current file list",
         [](W& w, int) { w.m_files->MoveToTop(); }},
        {ID_LIST_MOVE_BOTTOM, "Move to Bottom", "Ctrl+Shift+Down",
         "Move the selected file to the  bottom of  the current file list", [](W& w, int) { w.m_files->MoveToBottom(); }},
        {ID_LIST_REMOVE_SELECTED, "Remove Selected", "Del", "Remove selected files from the current file list",
         [](W& w, int) { w.m_files->RemoveSelected(); }},
        {ID_LIST_REMOVE_DEAD, "Remove Dead", "", "Remove files which no longer exist  from the current file list",
         [](W& w, int) { w.m_files->RemoveDead(); }},
        {ID_LIST_REMOVE_DUPLICATES, "Remove Duplicates", "", "Remove duplicate files from the current file list",
         [](W& w, int) { w.m_files->RemoveDuplicates(); }},
        {ID_LIST_REMOVE_ALL, "Remove All", "", "Remove all files ", [](W& w, int) { w.m_files->RemoveAll(); }},
        {ID_LIST_DELETE_FILES, "Delete Files", "Shift+Del",
         "Permanently delete the selected files and remove them from the current file list",
         [](W& w, int) { w.m_files->DeleteFiles(); }},
        {ID_LIST_PROPERTIES, "Properties", "", "Show the selected file properties",
         [](W& w, int) { w.m_files->Properties(); }},
        {ID_SHOW_TREE, "Show/Hide Folder Tree", "F9", "Show/Hide the left folder tree",
         [](W& w, int) { w.ShowLeftTree(!w.IsTreeShown()); }},
        {ID_CONVERT, "Convert", "F3", "Convert the files in the list", [](W& w, int) { w.BuildConversionTasks(W::ConvertRows::All); }},
        {ID_CONVERT_SELECTED, "Convert Selected", "Shift+F3", "Convert the selected files",
         [](W& w, int) { w.BuildConversionTasks(W::ConvertRows::Selected); }},
        {ID_CONVERT_FAILED, "Convert Failed Again", "", "Convert the files that failed in the last conversion again",
         [](W& w, int) { w.BuildConversionTasks(W::ConvertRows::Failed); }, AudioFormat::None,
         [](const W& w) { return w.HasFailedRows(); }},
        {ID_OPTIONS, "Options", "Ctrl+O", "Open the option dialog", [](W& w, int) { w.OnOptions(); }},
        {ID_HELP_CONTENT, "Help Content", "F1", "Launch the help of Wavorin", [](W& w, int) { w.OpenHelp(); }},
        {ID_DOWNLOAD, "Download", "", "Download Wavorin from its home page",
         [](W& w, int) { OpenAddress(w, kDownloadUrl); }},
        {ID_EMAIL_SUPPORT, "Email Support", "",
         "Mail support@wavorin.org with your questions, advice, comments or fault reports",
         [](W& w, int) { OpenAddress(w, kEmailSupportUrl); }},
        {ID_ONLINE_SUPPORT, "Online Support", "", "Online technical support of Wavorin",
         [](W& w, int) { OpenAddress(w, kOnlineSupportUrl); }},
        {ID_ABOUT, "About", "", "About Wavorin", [](W& w, int) { w.ShowAbout(); }},
        // The window menu's About.
        {ID_ABOUT_SYSTEM, "About", "", "", [](W& w, int) { w.ShowAbout(); }},
        {ID_FORMAT, "Format", "", "Quickly set the output format", [](W& w, int) { w.ShowFormatPopup(); }},
        {ID_FORMAT_MP3, "MP3", "", "", SetFormat, AudioFormat::Mp3},
        {ID_FORMAT_WMA, "WMA", "", "", SetFormat, AudioFormat::Wma},
        {ID_FORMAT_FLAC, "FLAC", "", "", SetFormat, AudioFormat::Flac},
        {ID_FORMAT_OPUS, "Opus", "", "", SetFormat, AudioFormat::Opus},
        {ID_FORMAT_VORBIS, "Ogg Vorbis", "", "", SetFormat, AudioFormat::Ogg},
        {ID_FORMAT_AAC, "AAC (M4A)", "", "", SetFormat, AudioFormat::M4a},
        {ID_FORMAT_ALAC, "ALAC (M4A)", "", "", SetFormat, AudioFormat::Alac},
        {ID_FORMAT_WAV, "WAV", "", "", SetFormat, AudioFormat::Wav},
        {ID_FORMAT_AIFF, "AIFF", "", "", SetFormat, AudioFormat::Aiff},
        {ID_TREE_REFRESH, "Refresh", "F5", "Refresh file tree and file list", [](W& w, int) { w.m_tree->Refresh(); }},
        {ID_TREE_GO_UP, "Go Up", "", "Go to parent folder", [](W& w, int) { w.m_tree->GoUp(); }},
        {ID_TREE_GO_BACK, "Go Back", "", "Go to previous folder", [](W& w, int) { w.m_tree->GoBack(); }},
        {ID_TREE_GO_FORWARD, "Go Forward", "", "Go to next folder", [](W& w, int) { w.m_tree->GoForward(); }},
        {ID_TREE_EXPAND, "Expand Folder", "", "Expand the selected folder and show all of its subfolders",
         [](W& w, int) { w.ExpandFolder(); }},
        {ID_TREE_OPEN, "Open", "", "Open the selected folder",
         [](W& w, int) { w.m_tree->OpenItem(w.m_tree->currentItem()); }},
        {ID_TREE_CREATE_FOLDER, "Create Folder", "", "Create a new folder",
         [](W& w, int) { w.m_tree->CreateFolder(w.m_tree->currentItem()); }},
        {ID_TREE_RENAME, "Rename", "", "Rename the selected folder",
         [](W& w, int) { w.m_tree->RenameItem(w.m_tree->currentItem()); }},
        {ID_TREE_DELETE, "Delete", "", "Permanently delete the selected folder",
         [](W& w, int) { w.m_tree->DeleteItemPath(w.m_tree->currentItem()); }},
        {ID_TREE_PROPERTIES, "Properties", "", "Show the properties dialog of the selected folder",
         [](W& w, int) { w.m_tree->ShowItemProperties(w.m_tree->currentItem()); }},
    };
    // clang-format on
    return commands;
}

bool RefusedWhileConverting(int id)
{
    // Converting, Options, and commands that rename, remove or delete files or folders are refused
    // while a conversion runs. Any other id is refused only when FormatCodeOf returns nonzero for
    // it; an id missing from the table gets 0 and is allowed.
    switch (id) {
    case ID_CONVERT:
    case ID_CONVERT_SELECTED:
    case ID_CONVERT_FAILED:
    case ID_OPTIONS:
    case ID_LIST_RENAME:
    case ID_LIST_REMOVE_SELECTED:
    case ID_LIST_REMOVE_DEAD:
    case ID_LIST_REMOVE_DUPLICATES:
    case ID_LIST_REMOVE_ALL:
    case ID_LIST_DELETE_FILES:
    case ID_TREE_RENAME:
    case ID_TREE_DELETE:
        return true;
    default:
        return FormatCodeOf(id) != 0;
    }
}

bool CommandEnabled(const CTarnDlg& window, int id)
{
    const CommandInfo* c = FindCommand(id);
    // An id missing from the table is never enabled, and an entry without a test always is.
    // Otherwise the test decides: Select Failed and Convert Failed Again are enabled only while
    // HasFailedRows is true.
    return c && (!c->enabled || c->enabled(window));
}

const CommandInfo* FindCommand(int id)
{
    // A linear scan in table order; the first entry with the id wins, and nullptr means the id is
    // unknown.
    for (const CommandInfo& c : CommandHandlers::Table())
        if (c.id == id)
            return &c;
    return nullptr;
}

QString MenuItemText(int id)
{
    const CommandInfo* c = FindCommand(id);
    if (!c)
        return {};
    // For Rename File the result is "Rename File\tF2"; Qt menus show the part after the tab as the
    // shortcut. An entry with an empty key gets its text alone, and an unknown id gets an empty
    // string.
    QString text = QString::fromUtf8(c->text);
    if (*c->key)
        text += QLatin1Char('\t') + QString::fromUtf8(c->key);
    return text;
}

QString CommandPrompt(int id)
{
    const CommandInfo* c = FindCommand(id);
    // An unknown id gets an empty prompt, and so do entries whose prompt is empty, such as the
    // format entries.
    return c ? QString::fromUtf8(c->prompt) : QString();
}

const std::vector<int>& EditMenuItems()
{
    // Shared by the Edit menu and the list's popup, so the two hold the same commands in the same
    // order.
    static const std::vector<int> items = {
        ID_LIST_OPEN,           ID_LIST_OPEN_FOLDER,
        ID_LIST_RENAME,         ID_SEPARATOR,
        ID_LIST_SELECT_ALL,     ID_LIST_SELECT_NONE,
        ID_LIST_REVERSE_SELECT, ID_LIST_SELECT_NEXT,
        ID_LIST_SELECT_FAILED,  ID_SEPARATOR,           ID_LIST_MOVE_UP,
        ID_LIST_MOVE_DOWN,      ID_LIST_MOVE_TOP,
        ID_LIST_MOVE_BOTTOM,    ID_SEPARATOR,
        ID_LIST_REMOVE_SELECTED, ID_LIST_REMOVE_DEAD,
        ID_LIST_REMOVE_DUPLICATES, ID_LIST_REMOVE_ALL,
        ID_LIST_DELETE_FILES,   ID_SEPARATOR,
        ID_LIST_PROPERTIES,
    };
    return items;
}

const std::vector<int>& SupportMenuItems()
{
    static const std::vector<int> items = {ID_EMAIL_SUPPORT, ID_ONLINE_SUPPORT};
    return items;
}

const std::vector<MenuDef>& MenuBarMenus()
{
    // Each menu is a title and its ids. ID_SUPPORT_SUBMENU has no entry in the table, so
    // FindCommand returns nullptr for it.
    static const std::vector<MenuDef> menus = {
        // Alt and the underlined letter open each menu.
        {"&File", {ID_ADD_FILES, ID_ADD_FOLDER, ID_ADD_FOLDER_SUBFOLDERS, ID_SEPARATOR, ID_EXIT}},
        {"&Edit", EditMenuItems()},
        {"&View", {ID_SHOW_TREE}},
        {"&Operation", {ID_CONVERT, ID_SEPARATOR, ID_OPTIONS}},
        {"&Help", {ID_HELP_CONTENT, ID_SEPARATOR, ID_DOWNLOAD, ID_SUPPORT_SUBMENU, ID_SEPARATOR, ID_ABOUT}},
    };
    return menus;
}

std::vector<int> ListPopupItems()
{
    // Rebuilt on each call: the commands that convert the selected and failed files, then a
    // separator, then the whole Edit menu.
    std::vector<int> items = {ID_CONVERT_SELECTED, ID_CONVERT_FAILED, ID_SEPARATOR};
    items.insert(items.end(), EditMenuItems().begin(), EditMenuItems().end());
    return items;
}

const std::vector<int>& TreePopupItems()
{
    static const std::vector<int> items = {
        ID_SHOW_TREE,    ID_SEPARATOR,     ID_TREE_REFRESH,       ID_TREE_GO_UP,  ID_TREE_GO_BACK,
        ID_TREE_GO_FORWARD, ID_TREE_EXPAND, ID_SEPARATOR,         ID_TREE_OPEN,   ID_TREE_CREATE_FOLDER,
        ID_TREE_RENAME,  ID_TREE_DELETE,   ID_TREE_PROPERTIES,
    };
    return items;
}

const std::vector<int>& ToolbarCommands()
{
    static const std::vector<int> buttons = {
        ID_ADD_FILES, ID_ADD_FOLDER,   ID_ADD_FOLDER_SUBFOLDERS, ID_FORMAT, ID_CONVERT,
        ID_OPTIONS,   ID_DOWNLOAD,     ID_HELP_CONTENT,          ID_ABOUT,
    };
    return buttons;
}

std::vector<Accelerator> AcceleratorTable()
{
    std::vector<Accelerator> table;
    // Only entries with a non-empty key get an accelerator. PortableText reads keys written as in
    // the table, such as "Ctrl+Shift+Up", whatever the platform's native names are.
    for (const CommandInfo& c : CommandHandlers::Table())
        if (*c.key)
            table.push_back({QKeySequence(QString::fromLatin1(c.key), QKeySequence::PortableText), c.id});
    return table;
}

std::vector<int> FormatCommands()
{
    std::vector<int> ids;
    // Collects, in table order, the entries whose format is not None, which are the nine entries
    // from MP3 to AIFF.
    for (const CommandInfo& c : CommandHandlers::Table())
        if (c.format != AudioFormat::None)
            ids.push_back(c.id);
    return ids;
}

int FormatCodeOf(int id)
{
    // An unknown id gives 0. Any entry, including one whose format is None, gives FormatCode of
    // its format field.
    const CommandInfo* c = FindCommand(id);
    return c ? FormatCode(c->format) : 0;
}
