#pragma once
// The program's command set: every command id, the main frame's private message
// numbers, and the table that gives each command its label and key tip.
// Other windows name commands by these ids; the frame creates one QAction
// per id and keeps its enabled and checked state.

#include <QKeySequence>
#include <QList>
#include <QString>

namespace cmd {

enum : int {
    // Application menu and file commands.
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_CLOSE = 57602,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_PRINT = 57607,
    ID_FILE_PRINT_DIRECT = 57608,
    ID_FILE_PRINT_PREVIEW = 57609,
    ID_FILE_EXPORT_PDF = 62522,
    ID_FILE_MRU_FIRST = 57616,
    ID_FILE_MRU_LAST = 57631,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_NEXT_PANE = 57680,
    ID_PREV_PANE = 57681,
    ID_RESET_WINDOW_LAYOUT = 339,
    ID_SHOW_UPDATE_DETAILS = 338,
    ID_WINDOW_LIST = 131,

    // Start tab.
    ID_EDIT_COPY = 57634,
    ID_EDIT_CUT = 57635,
    ID_EDIT_FIND = 57636,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_SELECT_ALL = 57642,
    ID_EDIT_UNDO = 57643,
    ID_EDIT_REDO = 57644,
    ID_TAB_GROUPS_1 = 32928,
    ID_TAB_GROUPS_2 = 32929,
    ID_TAB_GROUPS_3 = 32930,
    ID_CALCULATOR_MODE = 32781,
    ID_TEXT_EDITOR_MODE = 32782,
    ID_FIND_EDIT = 32791,
    ID_FIND_CLEAR = 32792,
    ID_FIND_NEXT = 32788,
    ID_FIND_PREVIOUS = 32785,

    // Settings tab.
    ID_DECIMALS = 32800,
    ID_DECIMALS_0 = 32801,  // ..32809 for 0..8
    ID_DECIMALS_8 = 32809,
    ID_INDENTATION = 32820,
    ID_INDENTATION_8 = 32821,  // ..32829 for 8..16
    ID_INDENTATION_16 = 32829,
    ID_ROUNDING = 32840,
    ID_ROUND_NOTHING = 32841,
    ID_ROUND_RESULTS = 32842,
    ID_ROUND_ALL = 32843,
    ID_STYLE = 32916,  // also the Language menu button
    ID_STYLE_BLUE = 215,
    ID_STYLE_BLACK = 216,
    ID_STYLE_SILVER = 217,
    ID_STYLE_WINDOWS7 = 219,
    ID_PAPER = 32927,
    ID_PAPER_GRAY = 33030,
    ID_PAPER_YELLOW = 33031,
    ID_PAPER_WHITE = 33032,
    ID_PAPER_NONE = 33033,
    ID_COLORS = 32934,
    ID_COLORS_RESET = 32935,
    ID_COLOR_TEXT = 32940,
    ID_COLOR_POSITIVE = 32941,
    ID_COLOR_NEGATIVE = 32942,
    ID_COLOR_COMMENT = 32943,
    ID_COLOR_VARIABLE = 32944,
    ID_COLOR_FUNCTION = 32945,
    ID_COLOR_SYMBOLS = 32946,
    ID_LANGUAGE_SYSTEM = 32918,
    ID_LANGUAGE_ENGLISH = 32919,
    ID_LANGUAGE_GERMAN = 32920,
    ID_OPTIONS = 32900,
    ID_OPTION_TRAY_ICON = 32901,
    ID_OPTION_RUN_AT_STARTUP = 32902,
    ID_OPTION_CHECK_UPDATES = 32903,
    ID_TRAY_SHOW = 32904,
    ID_TRAY_QUIT = 32905,

    // Right end of the tab row.
    ID_TOGGLE_RIBBON = 32921,
    ID_ALWAYS_ON_TOP = 32922,

    // Status bar.
    ID_FONT_SIZE_SLIDER = 32906,
    ID_FONT_SIZE_PANE = 32907,
    ID_RESULT_PANE = 32908,
};

// Private messages of the main frame (WM_USER + n). On Qt they are direct calls or
// queued invocations; the numbers name them in logs and in the code that posts them.
enum : int {
    UM_TRAYNOTIFY = 1025,
    UM_UPDATECHILDTITLE = 1026,
    UM_DEFERREDSTARTUP = 1027,
    UM_RIBBONSTATECHANGED = 1028,
    UM_SHOWUPDATEBAR = 1029,
    UM_OPENFILE = 1030,
    UM_FINDFROMEDIT = 1031,
    UM_ACTIVATEDOCTAB = 1032,
};

// Texts of the frame (strings_app.inc).
enum : int {
    IDS_TEXT_NOT_FOUND = 1010,
    IDS_RESULT_PANE_TIP = 1018,
    IDS_FONT_SIZE = 1019,
    IDS_LANGUAGE_RESTART = 1047,
    IDS_PANE_NUMPAD = 1057,
    IDS_PANE_CUSTOM_BUTTONS = 1058,
    IDS_PANE_VARIABLES = 1059,
    IDS_DECIMALS_LABEL = 1060,
    IDS_INDENTATION_LABEL = 1061,
    IDS_CHARACTERS_ITEM = 1062,
    IDS_DECIMALS_ITEM = 1063,
    IDS_FILE = 1064,
    IDS_SCRATCHPAD_TIP = 1123,
    IDS_VARIABLES_TUTORIAL = 1126,
    IDS_RESET_COLORS = 1139,
    IDS_SEARCH_PROMPT = 1141,
    IDS_NOT_YET_AVAILABLE = 60130,
    IDS_PROGRAM_TITLE = 60131,
    IDS_RECENT_EMPTY = 60132,
    IDS_RESULT_PANE_NAME = 62851,
    IDS_FONT_SIZE_SLIDER = 62852,
    IDS_FONT_SMALLER = 62853,
    IDS_FONT_LARGER = 62854,
    IDS_RIBBON_NAME = 62855,
};

struct CommandInfo {
    int id;
    int labelId;     // 0: no label of its own (or set at run time)
    QString keyTip;  // empty: none
};

// Every command of the frame with its label and key tip; one QAction each.
const QList<CommandInfo>& CommandTable();
const CommandInfo* FindCommand(int id);

// The accelerator table: key and command, in the order of the table.
struct Accelerator {
    QKeySequence key;
    int id;
};
const QList<Accelerator>& AcceleratorTable();

// The rounding label of a (RoundLines, RoundResults) pair and its item id.
int RoundingCommand(bool roundLines, bool roundResults);

// Whether a modal dialog is open: a pane's key pressed through the accessibility
// interface then does nothing, as the mouse cannot reach it either.
bool ModalDialogOpen();

// String-table text; "%d" in it replaced by n when given.
QString Text(int id);
QString TextWithNumber(int id, int n);

}  // namespace cmd
