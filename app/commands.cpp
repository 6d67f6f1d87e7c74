/*
 * Holds the command and accelerator tables and the part of the main frame that acts on them.
 * OnCommand asks IsCommandEnabled whether an id may run, then hands it to the active view, changes
 * a setting in the shared sv::Config, calls a frame method, or passes it on to OnFileCommand.
 * UpdateCommandUI afterwards copies the enabled and checked states into the actions. Check marks
 * are computed from the settings and the frame's state on each call, so a change must be made
 * before UpdateCommandUI runs. Methods such as ApplyFormat and SetPaper push a setting out to the
 * open documents or views.
 */
#include "app/commands.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QToolButton>

#include "app/child_frame.h"
#include "app/icons.h"
#include "app/main_frame.h"
#include "app/ribbon.h"
#include "app/status_bar.h"
#include "app/styles.h"
#include "app/tab_groups.h"
#include "app/tray_icon.h"
#include "document/qt/doc_manager.h"
#include "document/qt/sumvelle_doc.h"
#include "engine/tape.h"
#include "platform/msgbox.h"
#include "resources/string_table.h"
#include "settings/config.h"
#include "view/paper_cache.h"
#include "view/sumvelle_view.h"

namespace cmd {

bool ModalDialogOpen() {
    return QApplication::activeModalWidget() != nullptr;
}

QString Text(int id) {
    return QString::fromStdU16String(sv::strings::Get(id));
}

QString TextWithNumber(int id, int n) {
    // QString::replace changes each "%d" in the text, not just the first; a text without one comes
    // back unchanged.
    return Text(id).replace(QStringLiteral("%d"), QString::number(n));
}

const QList<CommandInfo>& CommandTable() {
    // Built once, on the first call, and constant from then on, which is why FindCommand may
    // return pointers into it. It holds label ids rather than texts, so it does not depend on the
    // language in use.
    static const QList<CommandInfo> table = [] {
        QList<CommandInfo> t = {
            {ID_FILE_SAVE, 1067, {}},
            {ID_FILE_SAVE_AS, 1068, {}},
            {ID_FILE_NEW, 1065, {}},
            {ID_FILE_OPEN, 1066, {}},
            {ID_FILE_CLOSE, 1074, {}},
            {ID_FILE_PRINT, 1069, {}},
            {ID_FILE_PRINT_DIRECT, 1071, {}},
            {ID_FILE_PRINT_PREVIEW, 0, {}},
            {ID_FILE_EXPORT_PDF, 62522, {}},
            {ID_RESET_WINDOW_LAYOUT, 1076, {}},
            {ID_APP_ABOUT, 1077, {}},
            {ID_APP_EXIT, 1078, {}},
            {ID_EDIT_PASTE, 1081, QStringLiteral("V")},
            {ID_EDIT_CUT, 1082, QStringLiteral("X")},
            {ID_EDIT_COPY, 1083, QStringLiteral("C")},
            {ID_EDIT_UNDO, 1085, QStringLiteral("Z")},
            {ID_EDIT_REDO, 1086, QStringLiteral("Y")},
            {ID_EDIT_SELECT_ALL, 1087, QStringLiteral("A")},
            {ID_TAB_GROUPS_1, 1089, {}},
            {ID_TAB_GROUPS_2, 1090, {}},
            {ID_TAB_GROUPS_3, 1091, {}},
            {ID_CALCULATOR_MODE, 1093, {}},
            {ID_TEXT_EDITOR_MODE, 1094, {}},
            {ID_EDIT_FIND, 0, {}},
            {ID_FIND_NEXT, 1096, {}},
            {ID_FIND_PREVIOUS, 1097, {}},
            {ID_FIND_CLEAR, 0, {}},
            {ID_ROUND_NOTHING, 1100, {}},
            {ID_ROUND_RESULTS, 1101, {}},
            {ID_ROUND_ALL, 1102, {}},
            {ID_STYLE_BLUE, 1142, {}},
            {ID_STYLE_BLACK, 1143, {}},
            {ID_STYLE_SILVER, 1144, {}},
            {ID_STYLE_WINDOWS7, 1108, {}},
            {ID_PAPER_GRAY, 1127, {}},
            {ID_PAPER_YELLOW, 1128, {}},
            {ID_PAPER_WHITE, 1129, {}},
            {ID_PAPER_NONE, 1146, {}},
            {ID_COLOR_TEXT, 1132, {}},
            {ID_COLOR_POSITIVE, 1133, {}},
            {ID_COLOR_NEGATIVE, 1134, {}},
            {ID_COLOR_COMMENT, 1135, {}},
            {ID_COLOR_VARIABLE, 1136, {}},
            {ID_COLOR_FUNCTION, 1137, {}},
            {ID_COLOR_SYMBOLS, 1138, {}},
            {ID_COLORS_RESET, 1131, {}},
            {ID_LANGUAGE_SYSTEM, 1110, {}},
            {ID_LANGUAGE_ENGLISH, 1111, {}},
            {ID_LANGUAGE_GERMAN, 1112, {}},
            {ID_OPTION_TRAY_ICON, 1114, {}},
            {ID_OPTION_RUN_AT_STARTUP, 1115, {}},
            {ID_OPTION_CHECK_UPDATES, 1116, {}},
            {ID_TRAY_SHOW, 0, {}},
            {ID_TRAY_QUIT, 0, {}},
            {ID_SHOW_UPDATE_DETAILS, 0, {}},
            {ID_TOGGLE_RIBBON, 0, {}},
            {ID_ALWAYS_ON_TOP, 0, {}},
            {ID_NEXT_PANE, 0, {}},
            {ID_PREV_PANE, 0, {}},
        };
        // The ids of a group are consecutive: 3 decimals is 32801 + 3 = 32804, and an indentation
        // of 12 is 32821 + 12 - 8 = 32825. The entries of a group share one label id, so the label
        // alone does not tell them apart.
        for (int d = 0; d <= 8; ++d) t.append({ID_DECIMALS_0 + d, 1063, {}});
        for (int f = 8; f <= 16; ++f) t.append({ID_INDENTATION_8 + f - 8, 1062, {}});
        return t;
    }();
    return table;
}

const CommandInfo* FindCommand(int id) {
    for (const CommandInfo& c : CommandTable())
        if (c.id == id) return &c;
    // Ids outside the table, such as ID_FIND_EDIT and those of the recent files, end here.
    // IsCommandEnabled takes null as disabled for ids it has no rule for.
    return nullptr;
}

const QList<Accelerator>& AcceleratorTable() {
    static const QList<Accelerator> table = {
        {QKeySequence(Qt::CTRL | Qt::Key_C), ID_EDIT_COPY},
        {QKeySequence(Qt::CTRL | Qt::Key_Insert), ID_EDIT_COPY},
        {QKeySequence(Qt::CTRL | Qt::Key_X), ID_EDIT_CUT},
        {QKeySequence(Qt::SHIFT | Qt::Key_Delete), ID_EDIT_CUT},
        {QKeySequence(Qt::CTRL | Qt::Key_V), ID_EDIT_PASTE},
        {QKeySequence(Qt::SHIFT | Qt::Key_Insert), ID_EDIT_PASTE},
        {QKeySequence(Qt::CTRL | Qt::Key_Z), ID_EDIT_UNDO},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), ID_EDIT_REDO},
        {QKeySequence(Qt::CTRL | Qt::Key_A), ID_EDIT_SELECT_ALL},
        {QKeySequence(Qt::CTRL | Qt::Key_F), ID_EDIT_FIND},
        {QKeySequence(Qt::Key_F3), ID_FIND_NEXT},
        {QKeySequence(Qt::SHIFT | Qt::Key_F3), ID_FIND_PREVIOUS},
        {QKeySequence(Qt::CTRL | Qt::Key_N), ID_FILE_NEW},
        {QKeySequence(Qt::CTRL | Qt::Key_O), ID_FILE_OPEN},
        {QKeySequence(Qt::CTRL | Qt::Key_S), ID_FILE_SAVE},
        {QKeySequence(Qt::CTRL | Qt::Key_P), ID_FILE_PRINT_PREVIEW},
        {QKeySequence(Qt::Key_F6), ID_NEXT_PANE},
        {QKeySequence(Qt::SHIFT | Qt::Key_F6), ID_PREV_PANE},
    };
    return table;
}

int RoundingCommand(bool roundLines, bool roundResults) {
    // Rounded lines without rounded results is not one of the three modes; its
    // totals are sums of rounded lines, so it reads as Round All.
    if (roundLines) return ID_ROUND_ALL;
    // Results rounded without lines gives ID_ROUND_RESULTS, neither gives ID_ROUND_NOTHING.
    return roundResults ? ID_ROUND_RESULTS : ID_ROUND_NOTHING;
}

}  // namespace cmd

using namespace cmd;

namespace {

// Returns the address of the live setting, so one mapping serves both reading and writing.
// OnCommand dereferences the result untested, which holds because each id from ID_COLOR_TEXT to
// ID_COLOR_SYMBOLS has a case; an id added to that range needs one as well.
std::uint32_t* ColorSetting(int id) {
    sv::CConfig& c = sv::Config();
    switch (id) {
        case ID_COLOR_TEXT:
            return &c.TextColorText;
        case ID_COLOR_POSITIVE:
            return &c.TextColorPositiveNumber;
        case ID_COLOR_NEGATIVE:
            return &c.TextColorNegativeNumber;
        case ID_COLOR_COMMENT:
            return &c.TextColorComment;
        case ID_COLOR_VARIABLE:
            return &c.TextColorVariable;
        case ID_COLOR_FUNCTION:
            return &c.TextColorFunction;
        case ID_COLOR_SYMBOLS:
            return &c.TextColorSymbols;
        default:
            return nullptr;
    }
}

// Packs a colour with red in the lowest byte, then green, then blue: pure red becomes 0x0000FF and
// pure blue 0xFF0000. Alpha is dropped.
std::uint32_t ToColorRef(const QColor& c) {
    return static_cast<std::uint32_t>(c.red()) | (static_cast<std::uint32_t>(c.green()) << 8) |
           (static_cast<std::uint32_t>(c.blue()) << 16);
}

// Names the commands that the active view answers for. IsCommandEnabled and OnCommand both branch
// on this before anything else, so an id listed here never reaches their own cases.
bool IsViewCommand(int id) {
    switch (id) {
        case cmd::ID_EDIT_COPY:
        case cmd::ID_EDIT_CUT:
        case cmd::ID_EDIT_PASTE:
        case cmd::ID_EDIT_SELECT_ALL:
        case cmd::ID_EDIT_UNDO:
        case cmd::ID_EDIT_REDO:
        case cmd::ID_CALCULATOR_MODE:
        case cmd::ID_TEXT_EDITOR_MODE:
            return true;
        default:
            return false;
    }
}

bool CtrlDown() {
    return QGuiApplication::keyboardModifiers() & Qt::ControlModifier;
}

}  // namespace

bool CMainFrame::IsCommandEnabled(int id, bool* checked) const {
    bool dummy = false;
    // Callers may pass no pointer for the check state. It is cleared first, so a command without a
    // check mark reports false instead of leaving the caller's old value.
    bool& check = checked ? *checked : dummy;
    check = false;
    const sv::CConfig& c = sv::Config();
    CSumvelleView* view = activeView();
    CSumvelleDoc* doc = activeDocument();
    if (IsViewCommand(id)) return view && view->IsCommandEnabled(id, &check);
    if (id >= ID_DECIMALS_0 && id <= ID_DECIMALS_8) {
        // With 2 decimals set, only 32803 is checked. A setting above 8 matches no item, and the
        // whole group stays unchecked.
        check = static_cast<int>(c.Decimals) == id - ID_DECIMALS_0;
        return true;
    }
    if (id >= ID_INDENTATION_8 && id <= ID_INDENTATION_16) {
        // 32813 is ID_INDENTATION_8 less 8, so an id minus 32813 is the indentation itself: 32825
        // stands for 12. OnCommand uses the same offset to store it.
        check = static_cast<int>(c.Feed) == id - 32813;
        return true;
    }
    // Only as many of the ids are enabled as there are entries: with three recent files 57616 to
    // 57618 are enabled and 57619 is not.
    if (id >= ID_FILE_MRU_FIRST && id <= ID_FILE_MRU_LAST)
        return id - ID_FILE_MRU_FIRST < recentActions_.size();
    switch (id) {
        case ID_FILE_CLOSE:
            return doc && !doc->isScratchpad();
        case ID_FILE_SAVE:
        case ID_FILE_SAVE_AS:
        case ID_FILE_PRINT:
        case ID_FILE_PRINT_DIRECT:
        case ID_FILE_PRINT_PREVIEW:
        case ID_FILE_EXPORT_PDF:
            return doc != nullptr;
        case ID_FIND_NEXT:
        case ID_FIND_PREVIOUS:
        case ID_FIND_EDIT:
            return view != nullptr;
        case ID_TAB_GROUPS_1:
        case ID_TAB_GROUPS_2:
        case ID_TAB_GROUPS_3:
            // Two groups give ID_TAB_GROUPS_1 + 1, the id of the second item. OnCommand turns the
            // id back into a count the same way.
            check = tabGroupCount() == id - ID_TAB_GROUPS_1 + 1;
            return true;
        case ID_ROUND_NOTHING:
        case ID_ROUND_RESULTS:
        case ID_ROUND_ALL:
            check = RoundingCommand(c.RoundLines, c.RoundResults) == id;
            return true;
        case ID_STYLE_BLUE:
        case ID_STYLE_BLACK:
        case ID_STYLE_SILVER:
        case ID_STYLE_WINDOWS7:
            // ApplyStyle normalizes the look too, so the check mark falls on the look that is
            // really applied, whatever number was stored.
            check = styles::Normalize(static_cast<int>(c.ApplicationLook)) == id;
            return true;
        case ID_PAPER_GRAY:
        case ID_PAPER_YELLOW:
        case ID_PAPER_WHITE:
        case ID_PAPER_NONE:
            // Relies on the paper resource ids following PaperGray in the same order as the
            // command ids. Reordering either list would check and apply the wrong paper.
            check = static_cast<int>(c.PaperBackgroundResId) == PaperGray + (id - ID_PAPER_GRAY);
            return true;
        case ID_LANGUAGE_SYSTEM:
            // The three language numbers must match those that OnCommand passes to ChooseLanguage.
            check = c.Language == 2048;
            return true;
        case ID_LANGUAGE_ENGLISH:
            check = c.Language == 9;
            return true;
        case ID_LANGUAGE_GERMAN:
            check = c.Language == 7;
            return true;
        case ID_OPTION_TRAY_ICON:
            check = c.ShowTrayIcon;
            // Where no tray is available the item is disabled, yet its check mark still shows the
            // stored setting.
            return CTrayIcon::IsAvailable();
        case ID_OPTION_RUN_AT_STARTUP:
            check = c.RunAtStartup;
            return true;
        case ID_OPTION_CHECK_UPDATES:
            check = c.CheckForUpdates;
            return true;
        case ID_ALWAYS_ON_TOP:
            check = c.AlwaysOnTop;
            return true;
        case ID_TOGGLE_RIBBON:
            check = ribbon_ && ribbon_->IsMinimized();
            return true;
        default:
            // Commands without a rule of their own are enabled as long as the table lists them; an
            // unknown id is refused.
            return FindCommand(id) != nullptr;
    }
}

void CMainFrame::UpdateCommandUI() {
    // Setting an action's state emits signals that may lead back here. The flag turns such a
    // nested call into a no-op.
    if (updatingUi_) return;
    updatingUi_ = true;
    for (auto it = actions_.cbegin(); it != actions_.cend(); ++it) {
        bool checked = false;
        const bool enabled = IsCommandEnabled(it.key(), &checked);
        it.value()->setEnabled(enabled);
        // Actions that are not checkable are passed over; their computed check state has no use.
        if (it.value()->isCheckable()) it.value()->setChecked(checked);
    }
    // The find box is a widget and not one of the actions, so the loop does not reach it.
    if (findBox_) findBox_->setEnabled(IsCommandEnabled(ID_FIND_EDIT));
    updatingUi_ = false;
}

// Returns whether the command was carried out. False means it was disabled, the view or file
// handler declined it, a search found nothing, or the colour dialog was cancelled.
bool CMainFrame::OnCommand(int id) {
    // The state is computed afresh here rather than read from the action, so a command is also
    // refused when its action has not been updated yet.
    if (!IsCommandEnabled(id)) return false;
    bool done = true;
    sv::CConfig& c = sv::Config();
    if (IsViewCommand(id)) {
        CSumvelleView* view = activeView();
        done = view && view->OnCommand(id, CtrlDown());
        // Focus goes back to the tape whether or not the view carried out the command.
        FocusActiveView();
    } else if (id >= ID_DECIMALS_0 && id <= ID_DECIMALS_8) {
        c.Decimals = static_cast<std::uint32_t>(id - ID_DECIMALS_0);
        ApplyFormat();
    } else if (id >= ID_INDENTATION_8 && id <= ID_INDENTATION_16) {
        c.Feed = static_cast<std::uint32_t>(id - 32813);
        ApplyFormat();
    } else if (id >= ID_COLOR_TEXT && id <= ID_COLOR_SYMBOLS) {
        const QColor initial = ColorFromSetting(*ColorSetting(id));
        // When the colorDialog callback is set, it supplies the colour in place of Qt's dialog.
        // Both report a cancel as an invalid colour, which leaves the setting alone.
        const QColor chosen = colorDialog
                                  ? colorDialog(initial)
                                  : QColorDialog::getColor(initial, this, QString(),
                                                           QColorDialog::DontUseNativeDialog);
        if (chosen.isValid()) SetTextColor(id, chosen);
        done = chosen.isValid();
    } else {
        switch (id) {
            case ID_TAB_GROUPS_1:
            case ID_TAB_GROUPS_2:
            case ID_TAB_GROUPS_3:
                SetTabGroupCount(id - ID_TAB_GROUPS_1 + 1);
                break;
            case ID_EDIT_FIND:
                // The find box sits in the first category of the ribbon, so the ribbon is expanded
                // and that category chosen before the box gets the focus. Selecting the text lets
                // typing replace the last search.
                if (ribbon_->IsMinimized()) ribbon_->SetMinimized(false);
                ribbon_->SetCurrentCategory(0);
                findBox_->setFocus(Qt::ShortcutFocusReason);
                findBox_->selectAll();
                break;
            case ID_FIND_NEXT:
            case ID_FIND_PREVIOUS:
                // False as the second argument sends the focus to the tape after a hit, not to the
                // find box.
                done = Find(id == ID_FIND_NEXT, false);
                break;
            case ID_FIND_CLEAR:
                findBox_->clear();
                findBox_->setFocus(Qt::OtherFocusReason);
                break;
            case ID_ROUND_NOTHING:
            case ID_ROUND_RESULTS:
            case ID_ROUND_ALL:
                // Round All sets both flags, Round Results only the second, and Round Nothing
                // neither. RoundingCommand maps each of these pairs back to the same id, which
                // keeps the check mark on the item chosen.
                c.RoundLines = id == ID_ROUND_ALL;
                c.RoundResults = id != ID_ROUND_NOTHING;
                ApplyFormat();
                break;
            case ID_STYLE_BLUE:
            case ID_STYLE_BLACK:
            case ID_STYLE_SILVER:
            case ID_STYLE_WINDOWS7:
                ApplyStyle(id);
                break;
            case ID_PAPER_GRAY:
            case ID_PAPER_YELLOW:
            case ID_PAPER_WHITE:
            case ID_PAPER_NONE:
                SetPaper(PaperGray + (id - ID_PAPER_GRAY));
                break;
            case ID_COLORS_RESET:
                // Only a Yes resets the colours. Any other answer changes nothing, though the
                // command still counts as done.
                if (sv::CMsgBox::Show(sv::MB_YESNO | sv::MB_ICONQUESTION,
                                      sv::ButtonLabelList(sv::IDS_RESET, sv::IDS_DONT_RESET),
                                      IDS_RESET_COLORS) == sv::IDYES)
                    ResetTextColors();
                break;
            case ID_ALWAYS_ON_TOP:
                SetAlwaysOnTop(!c.AlwaysOnTop);
                break;
            case ID_TOGGLE_RIBBON:
                ribbon_->SetMinimized(!ribbon_->IsMinimized());
                break;
            case ID_LANGUAGE_SYSTEM:
                ChooseLanguage(2048);
                break;
            case ID_LANGUAGE_ENGLISH:
                ChooseLanguage(9);
                break;
            case ID_LANGUAGE_GERMAN:
                ChooseLanguage(7);
                break;
            case ID_OPTION_TRAY_ICON:
            case ID_OPTION_RUN_AT_STARTUP:
            case ID_OPTION_CHECK_UPDATES:
            case ID_SHOW_UPDATE_DETAILS:
            case ID_WINDOW_LIST:
                ToggleOption(id);
                break;
            case ID_TRAY_SHOW:
                BringToFront();
                // The window may be brought back with no document open; it then gets a new one, so
                // that there is a tab to work in.
                if (docs_.documents().isEmpty()) Activate(docs_.NewDocument());
                break;
            case ID_TRAY_QUIT:
                close();
                break;
            case ID_NEXT_PANE:
            case ID_PREV_PANE:
                CyclePane(id == ID_NEXT_PANE);
                break;
            case ID_RESET_WINDOW_LAYOUT:
                ResetWindowLayout();
                break;
            default:
                // The remaining ids, among them the file commands, the recent files and the About
                // command, are left to OnFileCommand, whose answer becomes the result.
                done = OnFileCommand(id);
                break;
        }
    }
    // Runs after the settings have changed, so that the check marks show the new state.
    UpdateCommandUI();
    return done;
}

void CMainFrame::ApplyFormat() {
    const sv::CConfig& c = sv::Config();
    for (CSumvelleDoc* doc : docs_.documents()) {
        const sv::Tape& t = doc->tape();
        // A setting out of range leaves each document its own value: Decimals 9 keeps t.decimals.
        // Feed is accepted up to 19 although the commands offer 8 to 16, so a stored 18 is applied
        // while no indentation item is checked.
        doc->ApplyFormat(c.Decimals <= 8 ? static_cast<int>(c.Decimals) : t.decimals,
                         c.Feed <= 19 ? static_cast<int>(c.Feed) : t.indentation, c.RoundLines, c.RoundResults);
    }
    // Lines got longer or shorter: the scroll ranges follow.
    ForEachView([](CSumvelleView* v) { v->UpdateScrollSizes(); });
    UpdateFormatLabels();
    // The pane shows the active document's result as formatted text, so it has to be read again
    // once the format has changed.
    if (CSumvelleDoc* doc = activeDocument())
        status_->resultPane()->SetText(doc->CurrentResultText(true));
}

void CMainFrame::ApplyStyle(int look) {
    // The normalized look is both stored and applied. The icon theme is switched before
    // UpdateRibbonImages, so that the images are refreshed under the new theme and not the old
    // one.
    look = styles::Normalize(look);
    sv::Config().ApplicationLook = static_cast<std::uint32_t>(look);
    styles::Apply(this, look);
    icons::UseThemeFor(look);
    UpdateRibbonImages();
    // The last argument is false for the Windows 7 look and true for the other styles.
    ribbon_->SetApplicationButton(Text(IDS_FILE), styles::ApplicationIcon(look),
                                  look != styles::Windows7);
    update();
}

void CMainFrame::SetPaper(int paperResId) {
    sv::Config().PaperBackgroundResId = static_cast<std::uint32_t>(paperResId);
    ForEachView([](CSumvelleView* v) { v->PaperChanged(); });
}

void CMainFrame::SetTextColor(int colorCommand, const QColor& color) {
    std::uint32_t* setting = ColorSetting(colorCommand);
    // An id without a colour setting or an invalid colour changes nothing, so a cancelled choice
    // cannot overwrite the stored value.
    if (!setting || !color.isValid()) return;
    *setting = ToColorRef(color);
    UpdateColorSwatches();
    // A colour does not change the size of the text, so a repaint is enough and the scroll ranges
    // stay as they are.
    ForEachView([](CSumvelleView* v) { v->viewport()->update(); });
}

void CMainFrame::ResetTextColors() {
    sv::CConfig& c = sv::Config();
    // These values have red in the lowest byte, as ToColorRef writes them: 0x0000FF is red for
    // negative numbers, 0x007000 green for comments and 0x800000 dark blue for variables.
    c.TextColorText = 0x000000;
    c.TextColorPositiveNumber = 0x000000;
    c.TextColorNegativeNumber = 0x0000FF;
    c.TextColorComment = 0x007000;
    c.TextColorVariable = 0x800000;
    c.TextColorFunction = 0x000000;
    c.TextColorSymbols = 0x000000;
    UpdateColorSwatches();
    ForEachView([](CSumvelleView* v) { v->viewport()->update(); });
}

void CMainFrame::SetFontSize(int points) {
    points = std::clamp(points, CSumvelleStatusBar::kMinFontSize, CSumvelleStatusBar::kMaxFontSize);
    sv::CConfig& c = sv::Config();
    // The setting is kept in tenths of a point, so 12 points are stored as 120, and the views
    // receive that same number.
    c.FontSize = static_cast<std::uint32_t>(points * 10);
    // Painting is held back for the window and its children while the views change their font one
    // by one, so the new size appears in a single repaint.
    setUpdatesEnabled(false);
    ForEachView(
        [&c](CSumvelleView* v) { v->SetTapeFont(c.FontName, static_cast<int>(c.FontSize)); });
    setUpdatesEnabled(true);
    update();
    // Passes on the clamped value, so the status bar shows the size in use even when the caller
    // asked for one outside the range.
    status_->SetFontSize(points);
}

void CMainFrame::SetAlwaysOnTop(bool on) {
    sv::Config().AlwaysOnTop = on;
    // Visibility and position are read before the flag changes, because they are needed to restore
    // the window. One that was hidden takes the flag and stays hidden.
    const bool wasVisible = isVisible();
    const QRect geometry = this->geometry();
    // The flag is only touched when it differs, which spares a visible window from being hidden
    // and shown again for nothing.
    if (static_cast<bool>(windowFlags() & Qt::WindowStaysOnTopHint) != on) {
        setWindowFlag(Qt::WindowStaysOnTopHint, on);
        // Changing a window flag hides the window: show it again where it was.
        if (wasVisible) {
            setGeometry(geometry);
            show();
        }
    }
    UpdateRibbonImages();
}

// Searches the active view for the text in the find box. The caller says where the search began:
// from the find box the focus stays there, hit or miss, so the user can go on editing the text.
bool CMainFrame::Find(bool next, bool fromFindBox) {
    CSumvelleView* view = activeView();
    if (!view) return false;
    const QString text = findBox_->text();
    const bool found = next ? view->FindNext(text) : view->FindPrevious(text);
    if (!found) {
        sv::CMsgBox::Show(sv::MB_OK | sv::MB_ICONINFORMATION, sv::ButtonLabelList(),
                          IDS_TEXT_NOT_FOUND);
        // Set after the message box has closed, since the box takes the focus while it is open.
        if (fromFindBox) findBox_->setFocus(Qt::OtherFocusReason);
        return false;
    }
    if (fromFindBox)
        findBox_->setFocus(Qt::OtherFocusReason);
    else
        FocusActiveView();
    return true;
}
