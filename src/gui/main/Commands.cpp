#include "gui/main/Commands.h"

#include <algorithm>
#include <array>

const char* const kDownloadUrl = "https://wavorin.org/download";
const char* const kOnlineSupportUrl = "https://wavorin.org/support";
const char* const kEmailSupportUrl = "mailto:support@wavorin.org?subject=Wavorin";

namespace {

const CommandInfo kCommands[] = {
    {ID_ADD_FILES, "Add File(s)", "F6", "Add audio files to the current file list"},
    {ID_ADD_FOLDER, "Add Folder excluding Subfolders", "F7", "Add folder excluding subfolders to current file list"},
    {ID_ADD_FOLDER_SUBFOLDERS, "Add Folder including Subfolders", "F8",
     "Add folder including subfolders to current file list"},
    {ID_EXIT, "Exit", "", "Exit Wavorin"},
    {ID_LIST_OPEN, "Open", "", "Open the selected file"},
    {ID_LIST_OPEN_FOLDER, "Open Containing Folder", "", "Open the folder containing the selected file"},
    {ID_LIST_RENAME, "Rename File", "F2", "Rename the selected file"},
    {ID_LIST_SELECT_ALL, "Select All", "Ctrl+A", "Select all files in the current file list"},
    {ID_LIST_SELECT_NONE, "Select None", "", "Select no file"},
    {ID_LIST_REVERSE_SELECT, "Reverse Select", "", "Reverse select files"},
    {ID_LIST_SELECT_NEXT, "Select Next", "", "Select next file"},
    {ID_LIST_MOVE_UP, "Move Up", "Ctrl+Up", "Move the selected file up in the current file list"},
    {ID_LIST_MOVE_DOWN, "Move Down", "Ctrl+Down", "Move the selected file down in the current file list"},
    {ID_LIST_MOVE_TOP, "Move to Top", "Ctrl+Shift+Up", "Move the selected file to the  top of  the current file list"},
    {ID_LIST_MOVE_BOTTOM, "Move to Bottom", "Ctrl+Shift+Down",
     "Move the selected file to the  bottom of  the current file list"},
    {ID_LIST_REMOVE_SELECTED, "Remove Selected", "Del", "Remove selected files from the current file list"},
    {ID_LIST_REMOVE_DEAD, "Remove Dead", "", "Remove files which no longer exist  from the current file list"},
    {ID_LIST_REMOVE_DUPLICATES, "Remove Duplicates", "", "Remove duplicate files from the current file list"},
    {ID_LIST_REMOVE_ALL, "Remove All", "", "Remove all files "},
    {ID_LIST_DELETE_FILES, "Delete Files", "Shift+Del",
     "Permanently delete the selected files and remove them from the current file list"},
    {ID_LIST_PROPERTIES, "Properties", "", "Show the selected file properties"},
    {ID_SHOW_TREE, "Show/Hide Folder Tree", "F9", "Show/Hide the left folder tree"},
    {ID_CONVERT, "Convert", "F3", "Convert the files in the list"},
    {ID_CONVERT_SELECTED, "Convert Selected", "Shift+F3", "Convert the selected files"},
    {ID_OPTIONS, "Options", "Ctrl+O", "Open the option dialog"},
    {ID_HELP_CONTENT, "Help Content", "F1", "Launch the help of Wavorin"},
    {ID_DOWNLOAD, "Download", "", "Download Wavorin from its home page"},
    {ID_EMAIL_SUPPORT, "Email Support", "",
     "Mail support@wavorin.org with your questions, advice, comments or fault reports"},
    {ID_ONLINE_SUPPORT, "Online Support", "", "Online technical support of Wavorin"},
    {ID_ABOUT, "About", "", "About Wavorin"},
    {ID_FORMAT, "Format", "", "Quickly set the output format"},
    {ID_FORMAT_MP3, "MP3", "", ""},
    {ID_FORMAT_WMA, "WMA", "", ""},
    {ID_FORMAT_FLAC, "FLAC", "", ""},
    {ID_FORMAT_OPUS, "Opus", "", ""},
    {ID_FORMAT_VORBIS, "Ogg Vorbis", "", ""},
    {ID_FORMAT_AAC, "AAC (M4A)", "", ""},
    {ID_FORMAT_ALAC, "ALAC (M4A)", "", ""},
    {ID_FORMAT_WAV, "WAV", "", ""},
    {ID_FORMAT_AIFF, "AIFF", "", ""},
    {ID_TREE_REFRESH, "Refresh", "F5", "Refresh file tree and file list"},
    {ID_TREE_GO_UP, "Go Up", "", "Go to parent folder"},
    {ID_TREE_GO_BACK, "Go Back", "", "Go to previous folder"},
    {ID_TREE_GO_FORWARD, "Go Forward", "", "Go to next folder"},
    {ID_TREE_EXPAND, "Expand Folder", "", "Expand the selected folder and show all of its subfolders"},
    {ID_TREE_OPEN, "Open", "", "Open the selected folder"},
    {ID_TREE_CREATE_FOLDER, "Create Folder", "", "Create a new folder"},
    {ID_TREE_RENAME, "Rename", "", "Rename the selected folder"},
    {ID_TREE_DELETE, "Delete", "", "Permanently delete the selected folder"},
    {ID_TREE_PROPERTIES, "Properties", "", "Show the properties dialog of the selected folder"},
};

} // namespace

const CommandInfo* FindCommand(int id)
{
    for (const CommandInfo& c : kCommands)
        if (c.id == id)
            return &c;
    return nullptr;
}

QString MenuItemText(int id)
{
    const CommandInfo* c = FindCommand(id);
    if (!c)
        return {};
    QString text = QString::fromUtf8(c->text);
    if (*c->key)
        text += QLatin1Char('\t') + QString::fromUtf8(c->key);
    return text;
}

QString CommandPrompt(int id)
{
    const CommandInfo* c = FindCommand(id);
    return c ? QString::fromUtf8(c->prompt) : QString();
}

const std::vector<int>& EditMenuItems()
{
    static const std::vector<int> items = {
        ID_LIST_OPEN,           ID_LIST_OPEN_FOLDER,
        ID_LIST_RENAME,         ID_SEPARATOR,
        ID_LIST_SELECT_ALL,     ID_LIST_SELECT_NONE,
        ID_LIST_REVERSE_SELECT, ID_LIST_SELECT_NEXT,
        ID_SEPARATOR,           ID_LIST_MOVE_UP,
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
    std::vector<int> items = {ID_CONVERT_SELECTED, ID_SEPARATOR};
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

const std::vector<Accelerator>& AcceleratorTable()
{
    static const std::vector<Accelerator> table = {
        {QKeySequence(Qt::Key_F6), ID_ADD_FILES},
        {QKeySequence(Qt::Key_F7), ID_ADD_FOLDER},
        {QKeySequence(Qt::Key_F8), ID_ADD_FOLDER_SUBFOLDERS},
        {QKeySequence(Qt::Key_F3), ID_CONVERT},
        {QKeySequence(Qt::SHIFT | Qt::Key_F3), ID_CONVERT_SELECTED},
        {QKeySequence(Qt::SHIFT | Qt::Key_Delete), ID_LIST_DELETE_FILES},
        {QKeySequence(Qt::Key_F1), ID_HELP_CONTENT},
        {QKeySequence(Qt::CTRL | Qt::Key_O), ID_OPTIONS},
        {QKeySequence(Qt::Key_F5), ID_TREE_REFRESH},
        {QKeySequence(Qt::Key_Delete), ID_LIST_REMOVE_SELECTED},
        {QKeySequence(Qt::Key_F2), ID_LIST_RENAME},
        {QKeySequence(Qt::CTRL | Qt::Key_A), ID_LIST_SELECT_ALL},
        {QKeySequence(Qt::Key_F9), ID_SHOW_TREE},
        {QKeySequence(Qt::CTRL | Qt::Key_Down), ID_LIST_MOVE_DOWN},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Down), ID_LIST_MOVE_BOTTOM},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Up), ID_LIST_MOVE_TOP},
        {QKeySequence(Qt::CTRL | Qt::Key_Up), ID_LIST_MOVE_UP},
    };
    return table;
}

const std::vector<FormatCommand>& FormatCommands()
{
    static const std::vector<FormatCommand> commands = {
        {ID_FORMAT_MP3, 2},  {ID_FORMAT_WMA, 3}, {ID_FORMAT_FLAC, 4}, {ID_FORMAT_OPUS, 6}, {ID_FORMAT_VORBIS, 5},
        {ID_FORMAT_AAC, 7},  {ID_FORMAT_ALAC, 10}, {ID_FORMAT_WAV, 8}, {ID_FORMAT_AIFF, 9}};
    return commands;
}

int FormatCodeOf(int id)
{
    for (const FormatCommand& c : FormatCommands())
        if (c.id == id)
            return c.code;
    return 0;
}
