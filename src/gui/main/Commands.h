#pragma once
// The main window's commands: ids, menu texts, keys and the prompts shown as
// toolbar tooltips, with the menus, popups and accelerator table built from them.

#include <QKeySequence>
#include <QString>
#include <vector>

#include "base/Types.h"

class CTarnDlg;

enum CommandId : int {
    ID_ABOUT_SYSTEM = 16,
    ID_TREE_REFRESH = 32772,
    ID_TREE_GO_UP = 32774,
    ID_TREE_GO_FORWARD = 32777,
    ID_TREE_GO_BACK = 32778,
    ID_LIST_OPEN = 32780,
    ID_LIST_OPEN_FOLDER = 32782,
    ID_LIST_REMOVE_SELECTED = 32788,
    ID_LIST_MOVE_BOTTOM = 32789,
    ID_LIST_MOVE_TOP = 32790,
    ID_LIST_MOVE_UP = 32791,
    ID_LIST_MOVE_DOWN = 32792,
    ID_LIST_REMOVE_ALL = 32795,
    ID_TREE_OPEN = 32807,
    ID_TREE_PROPERTIES = 32809,
    ID_TREE_CREATE_FOLDER = 32811,
    ID_TREE_RENAME = 32814,
    ID_TREE_DELETE = 32815,
    ID_LIST_DELETE_FILES = 32817,
    ID_LIST_SELECT_ALL = 32823,
    ID_LIST_REMOVE_DUPLICATES = 32829,
    ID_LIST_REMOVE_DEAD = 32831,
    ID_LIST_SELECT_NONE = 32833,
    ID_LIST_REVERSE_SELECT = 32835,
    ID_LIST_SELECT_NEXT = 32837,
    ID_LIST_RENAME = 32853,
    ID_LIST_PROPERTIES = 32855,
    ID_ADD_FILES = 32861,
    ID_ADD_FOLDER = 32862,
    ID_EXIT = 32869,
    ID_CONVERT_SELECTED = 32873,
    ID_CONVERT = 32874,
    ID_OPTIONS = 32875,
    ID_HELP_CONTENT = 32884,
    ID_DOWNLOAD = 32886,
    ID_EMAIL_SUPPORT = 32887,
    ID_ONLINE_SUPPORT = 32888,
    ID_ABOUT = 32889,
    ID_ADD_FOLDER_SUBFOLDERS = 32890,
    ID_SHOW_TREE = 32891,
    ID_FORMAT = 32893,
    ID_FORMAT_MP3 = 32895,
    ID_FORMAT_WMA = 32898,
    ID_TREE_EXPAND = 32900,
    // The outputs beyond MP3 and WMA, in the popup's order.
    ID_FORMAT_FLAC = 32901,
    ID_FORMAT_OPUS = 32902,
    ID_FORMAT_VORBIS = 32903,
    ID_FORMAT_AAC = 32904,
    ID_FORMAT_ALAC = 32905,
    ID_FORMAT_WAV = 32906,
    ID_FORMAT_AIFF = 32907,
    ID_LIST_SELECT_FAILED = 32908,
    ID_CONVERT_FAILED = 32909,
    ID_SEPARATOR = 0,
    ID_SUPPORT_SUBMENU = -1, // among a menu's items: the Support submenu
};

// One command in one place: its texts, its key, what it does and when it may.
struct CommandInfo {
    int id;
    const char* text;   // the menu text without its key
    const char* key;    // the key (Qt's portable name), shown after a tab; empty when none
    const char* prompt; // the toolbar tooltip; empty when none
    void (*run)(CTarnDlg& window, int id);
    AudioFormat format = AudioFormat::None; // the output format a Format popup command sets
    // Whether it may run now (its menu items greyed when not); null: always.
    bool (*enabled)(const CTarnDlg& window) = nullptr;
};

// A command that would change a running batch's rows, files or settings.
bool RefusedWhileConverting(int id);

// Whether a command may run now; false for an unknown id.
bool CommandEnabled(const CTarnDlg& window, int id);

// Every command with its texts and handler; null when the id is unknown.
const CommandInfo* FindCommand(int id);
// "Add File(s)\tF6": the menu item text with its key name.
QString MenuItemText(int id);
QString CommandPrompt(int id);

// The Format popup's commands, in the popup's order.
std::vector<int> FormatCommands();
// The format code of a Format popup command; 0 for any other id.
int FormatCodeOf(int id);

// The menus as lists of ids (ID_SEPARATOR between groups).
struct MenuDef {
    const char* title;
    std::vector<int> items;
};
// File, Edit, View, Operation, Help (with Support as its own submenu).
const std::vector<MenuDef>& MenuBarMenus();
const std::vector<int>& EditMenuItems();
const std::vector<int>& SupportMenuItems();
// The popups: the list's (Convert Selected, separator, the Edit menu) and the tree's.
std::vector<int> ListPopupItems();
const std::vector<int>& TreePopupItems();
// The toolbar's nine buttons, left to right.
const std::vector<int>& ToolbarCommands();

// The keys of the commands that have one, whichever child has the focus.
struct Accelerator {
    QKeySequence key;
    int id;
};
std::vector<Accelerator> AcceleratorTable();

// Help and support addresses.
extern const char* const kDownloadUrl;
extern const char* const kOnlineSupportUrl;
extern const char* const kEmailSupportUrl;
