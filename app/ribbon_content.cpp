// The frame's command actions and the content of its ribbon, built once in the
// order of the command set: application menu, Start, Settings, the right end and
// the quick access toolbar.
#include <QAction>
#include <QActionGroup>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

#include "app/commands.h"
#include "app/icons.h"
#include "app/main_frame.h"
#include "app/ribbon.h"
#include "document/qt/doc_manager.h"
#include "resources/string_table.h"
#include "settings/config.h"
#include "view/tape_renderer.h"

using namespace cmd;

namespace {

constexpr int kFindBoxWidth = 120;

// The ranges are inclusive and compare raw ids, so every id between two ends becomes checkable. An
// id inserted into such a run is picked up here without further change, wanted or not.
bool IsCheckable(int id) {
    return (id >= ID_DECIMALS_0 && id <= ID_DECIMALS_8) ||
           (id >= ID_INDENTATION_8 && id <= ID_INDENTATION_16) ||
           (id >= ID_ROUND_NOTHING && id <= ID_ROUND_ALL) ||
           (id >= ID_TAB_GROUPS_1 && id <= ID_TAB_GROUPS_3) ||
           (id >= ID_STYLE_BLUE && id <= ID_STYLE_WINDOWS7) ||
           (id >= ID_PAPER_GRAY && id <= ID_PAPER_NONE) ||
           (id >= ID_LANGUAGE_SYSTEM && id <= ID_LANGUAGE_GERMAN) ||
           (id >= ID_OPTION_TRAY_ICON && id <= ID_OPTION_CHECK_UPDATES) ||
           id == ID_CALCULATOR_MODE || id == ID_TEXT_EDITOR_MODE || id == ID_ALWAYS_ON_TOP;
}

// The one-pixel pen makes drawRect(1, 1, 13, 13) cover pixels 1 to 14 in both directions, which
// leaves a transparent edge of one pixel around the 16 by 16 image.
QIcon Swatch(std::uint32_t colorRef) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(0x60, 0x60, 0x60));
    p.setBrush(ColorFromSetting(colorRef));
    p.drawRect(1, 1, 13, 13);
    return QIcon(pm);
}

// "description\ntitle" of a command's string; the title alone when there is no
// description, nothing when the string table has no entry.
void SetTips(QAction* a, int id) {
    if (!sv::strings::Has(id)) return;
    const QString text = Text(id);
    const int nl = text.indexOf(QLatin1Char('\n'));
    const QString description = nl < 0 ? QString() : text.left(nl);
    // For "Saves the file\nSave" the break is at 14: the description is "Saves the file", the
    // title "Save". Without a break the whole string is the title and the status tip is empty.
    const QString title = nl < 0 ? text : text.mid(nl + 1);
    a->setStatusTip(description);
    // The two-part tip is rich text, so both parts are escaped; a bare < or & would be read as
    // markup. Both go into one arg call, so a "%2" within the title is not replaced.
    a->setToolTip(description.isEmpty()
                      ? title
                      : QStringLiteral("<b>%1</b><br>%2")
                            .arg(title.toHtmlEscaped(), description.toHtmlEscaped()));
    // A label passed in by the caller wins; the title only fills an empty one.
    if (a->text().isEmpty()) a->setText(title);
}

}  // namespace

// Creates an action owned by the frame and files it in actions_ under its id. The id is also
// stored as the action's data, from which UpdateRibbonImages gets it back. Adding the action to
// the frame itself lets its shortcut work although no open menu or visible page holds it.
QAction* CMainFrame::AddAction(int id, const QString& text) {
    auto* a = new QAction(text, this);
    a->setData(id);
    a->setCheckable(IsCheckable(id));
    a->setIcon(icons::Command(id, static_cast<int>(sv::Config().ApplicationLook)));
    a->setIconVisibleInMenu(false);
    SetTips(a, id);
    connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
    addAction(a);
    actions_.insert(id, a);
    return a;
}

// Has to run before BuildRibbon, which takes its actions from actions_ by id. Labels come first,
// then shortcuts, then groups, because the later steps look up the actions made by the first.
void CMainFrame::CreateActions() {
    for (const CommandInfo& c : CommandTable()) {
        QString label;
        if (c.id >= ID_DECIMALS_0 && c.id <= ID_DECIMALS_8)
            label = TextWithNumber(c.labelId, c.id - ID_DECIMALS_0);
        else if (c.id >= ID_INDENTATION_8 && c.id <= ID_INDENTATION_16)
            label = TextWithNumber(c.labelId, c.id - 32813);
        else if (c.labelId)
            label = Text(c.labelId);
        AddAction(c.id, label);
    }
    // setShortcuts replaces the whole list, so the new key is appended to the existing ones: two
    // table entries for one id give that action two shortcuts. Entries whose id has no action are
    // skipped.
    for (const Accelerator& acc : AcceleratorTable()) {
        QAction* a = actions_.value(acc.id);
        if (a) a->setShortcuts(a->shortcuts() << acc.key);
    }
    // F4 (without Shift and Ctrl) goes to the Scratchpad.
    auto* scratch = new QAction(this);
    scratch->setShortcut(QKeySequence(Qt::Key_F4));
    connect(scratch, &QAction::triggered, this, &CMainFrame::ActivateScratchpad);
    // This action has no command id and stays out of actions_, so the loops over that table don't
    // see it. Being added to the frame is what makes its key work.
    addAction(scratch);
    // Radio marks for the one-of-many settings.
    for (auto range :
         {std::pair{ID_STYLE_BLUE, ID_STYLE_WINDOWS7}, std::pair{ID_PAPER_GRAY, ID_PAPER_NONE},
          std::pair{ID_LANGUAGE_SYSTEM, ID_LANGUAGE_GERMAN}}) {
        // A QActionGroup is exclusive by default, so checking one member unchecks the rest.
        // Decimals, indentation, rounding and tab groups are checkable too but get no group here,
        // so their marks don't clear each other.
        auto* group = new QActionGroup(this);
        for (int id = range.first; id <= range.second; ++id)
            if (QAction* a = actions_.value(id)) group->addAction(a);
    }
}

// Fills a menu with the shared actions of first to last, both included, so a check mark or icon
// set on an action shows here as well. Each id in the range needs an entry in actions_.
QMenu* CMainFrame::BuildItemMenu(int first, int last) {
    auto* menu = new QMenu(this);
    for (int id = first; id <= last; ++id) menu->addAction(actions_.value(id));
    return menu;
}

// Needs ribbon_ and the results of CreateActions. It also sets the menu, find box and button
// pointers that the update methods called at its end work on.
void CMainFrame::BuildRibbon() {
    CRibbonBar* r = ribbon_;

    // Application button.
    QMenu* app = r->applicationMenu();
    for (int id : {ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_CLOSE})
        app->addAction(actions_[id]);
    // Stays empty until RebuildRecentMenu fills it at the end.
    recentMenu_ = app->addMenu(Text(1075));
    recentMenu_->setObjectName(QStringLiteral("recentMenu"));
    app->addSeparator();
    for (int id : {ID_FILE_PRINT, ID_FILE_PRINT_DIRECT, ID_FILE_EXPORT_PDF}) app->addAction(actions_[id]);
    app->addSeparator();
    for (int id : {ID_RESET_WINDOW_LAYOUT, ID_APP_ABOUT, ID_APP_EXIT}) app->addAction(actions_[id]);

    // Start.
    const int start = r->AddCategory(Text(1079));
    CRibbonPanel* clip = r->AddPanel(start, Text(1080));
    clip->AddLargeButton(actions_[ID_EDIT_PASTE], QStringLiteral("V"));
    clip->AddSmallButton(actions_[ID_EDIT_CUT], QStringLiteral("X"));
    clip->AddSmallButton(actions_[ID_EDIT_COPY], QStringLiteral("C"));
    CRibbonPanel* edit = r->AddPanel(start, Text(1084));
    edit->AddSmallButton(actions_[ID_EDIT_UNDO], QStringLiteral("Z"));
    edit->AddSmallButton(actions_[ID_EDIT_REDO], QStringLiteral("Y"));
    edit->AddSmallButton(actions_[ID_EDIT_SELECT_ALL], QStringLiteral("A"));
    CRibbonPanel* groups = r->AddPanel(start, Text(1088));
    for (int id : {ID_TAB_GROUPS_1, ID_TAB_GROUPS_2, ID_TAB_GROUPS_3})
        groups->AddSmallButton(actions_[id]);
    CRibbonPanel* mode = r->AddPanel(start, Text(1092));
    for (int id : {ID_CALCULATOR_MODE, ID_TEXT_EDITOR_MODE}) mode->AddSmallButton(actions_[id]);
    CRibbonPanel* find = r->AddPanel(start, Text(1095));
    findBox_ = new QLineEdit;
    findBox_->setObjectName(QStringLiteral("findBox"));
    findBox_->setPlaceholderText(Text(IDS_SEARCH_PROMPT));
    findBox_->setAccessibleName(Text(IDS_SEARCH_PROMPT));
    findBox_->setFixedWidth(kFindBoxWidth);
    findBox_->setProperty("commandId", ID_FIND_EDIT);
    findBox_->addAction(actions_[ID_FIND_CLEAR], QLineEdit::TrailingPosition);
    // Lets the frame's eventFilter see the box's events before the box does.
    findBox_->installEventFilter(this);
    find->AddWidget(findBox_);
    find->AddSmallButton(actions_[ID_FIND_NEXT]);
    find->AddSmallButton(actions_[ID_FIND_PREVIOUS]);

    // Settings.
    const int settings = r->AddCategory(Text(1098));
    CRibbonPanel* format = r->AddPanel(settings, Text(1099));
    // The texts of these three buttons show current settings, so they start empty and the pointers
    // are kept for UpdateFormatLabels.
    decimalsButton_ =
        format->AddMenuButton(ID_DECIMALS, {}, BuildItemMenu(ID_DECIMALS_0, ID_DECIMALS_8));
    indentationButton_ = format->AddMenuButton(ID_INDENTATION, {},
                                               BuildItemMenu(ID_INDENTATION_8, ID_INDENTATION_16));
    roundingButton_ =
        format->AddMenuButton(ID_ROUNDING, {}, BuildItemMenu(ID_ROUND_NOTHING, ID_ROUND_ALL));
    CRibbonPanel* general = r->AddPanel(settings, Text(1103));
    // Built by hand for the separator before the last entry. The exclusive group from
    // CreateActions still spans all the styles, since it holds actions and not menu positions.
    auto* style = new QMenu(this);
    for (int id : {ID_STYLE_BLUE, ID_STYLE_BLACK, ID_STYLE_SILVER}) style->addAction(actions_[id]);
    style->addSeparator();
    style->addAction(actions_[ID_STYLE_WINDOWS7]);
    general->AddMenuButton(ID_STYLE, Text(1104), style, true);
    general->AddMenuButton(ID_PAPER, Text(1117), BuildItemMenu(ID_PAPER_GRAY, ID_PAPER_NONE), true);
    colorsMenu_ = BuildItemMenu(ID_COLOR_TEXT, ID_COLOR_SYMBOLS);
    colorsMenu_->addSeparator();
    colorsMenu_->addAction(actions_[ID_COLORS_RESET]);
    general->AddMenuButton(ID_COLORS, Text(1130), colorsMenu_, true);
    auto* language = new QMenu(this);
    language->addAction(actions_[ID_LANGUAGE_SYSTEM]);
    language->addSeparator();
    for (int id : {ID_LANGUAGE_ENGLISH, ID_LANGUAGE_GERMAN}) language->addAction(actions_[id]);
    // This button is given the same id as the style button, so iconId tells UpdateRibbonImages to
    // use the language image instead.
    general->AddMenuButton(ID_STYLE, Text(1109), language, true)
        ->setProperty("iconId", ID_LANGUAGE_SYSTEM);
    general->AddMenuButton(ID_OPTIONS, Text(1113),
                           BuildItemMenu(ID_OPTION_TRAY_ICON, ID_OPTION_CHECK_UPDATES), true);
    // AddAction hides icons in menus; here the icon is the colour swatch itself, so it is turned
    // back on.
    for (QAction* a : colorsMenu_->actions()) a->setIconVisibleInMenu(true);

    // Right end and quick access.
    for (int id : {ID_TOGGLE_RIBBON, ID_ALWAYS_ON_TOP, ID_APP_ABOUT})
        r->AddRightButton(actions_[id]);
    for (int id : {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, ID_FILE_PRINT_DIRECT})
        r->AddQuickAccess(actions_[id]);
    r->SetCurrentCategory(start);

    // These calls come last because UpdateFormatLabels uses the three format buttons without a
    // null check and UpdateRibbonImages walks the finished buttons.
    UpdateFormatLabels();
    UpdateColorSwatches();
    UpdateRibbonImages();
    RebuildRecentMenu();
}

void CMainFrame::UpdateFormatLabels() {
    const sv::CConfig& c = sv::Config();
    decimalsButton_->setText(TextWithNumber(IDS_DECIMALS_LABEL, static_cast<int>(c.Decimals)));
    indentationButton_->setText(TextWithNumber(IDS_INDENTATION_LABEL, static_cast<int>(c.Feed)));
    const int rounding = RoundingCommand(c.RoundLines, c.RoundResults);
    // The strings from 1100 run parallel to the rounding commands: ID_ROUND_NOTHING gives 1100,
    // the id after it 1101. Both orders must stay in step.
    roundingButton_->setText(Text(rounding - ID_ROUND_NOTHING + 1100));
    ribbon_->update();
}

void CMainFrame::UpdateColorSwatches() {
    const sv::CConfig& c = sv::Config();
    const std::pair<int, std::uint32_t> swatches[] = {
        {ID_COLOR_TEXT, c.TextColorText},
        {ID_COLOR_POSITIVE, c.TextColorPositiveNumber},
        {ID_COLOR_NEGATIVE, c.TextColorNegativeNumber},
        {ID_COLOR_COMMENT, c.TextColorComment},
        {ID_COLOR_VARIABLE, c.TextColorVariable},
        {ID_COLOR_FUNCTION, c.TextColorFunction},
        {ID_COLOR_SYMBOLS, c.TextColorSymbols},
    };
    for (const auto& [id, color] : swatches)
        if (QAction* a = actions_.value(id)) a->setIcon(Swatch(color));
}

// Sets the images again for the configured look and the two commands with an alternate image. The
// checks on ribbon_ let it run before there is a ribbon; then only the actions are updated.
void CMainFrame::UpdateRibbonImages() {
    const int look = static_cast<int>(sv::Config().ApplicationLook);
    for (QAction* a : std::as_const(actions_)) {
        const int id = a->data().toInt();
        const bool alternate = id == ID_TOGGLE_RIBBON   ? ribbon_ && ribbon_->IsMinimized()
                               : id == ID_ALWAYS_ON_TOP ? sv::Config().AlwaysOnTop
                                                        : false;
        const QIcon icon = icons::Command(id, look, alternate);
        // A null icon leaves the present one alone. A colour swatch set by UpdateColorSwatches
        // therefore survives if the icon set has nothing for its id.
        if (!icon.isNull()) a->setIcon(icon);
    }
    if (!ribbon_) return;
    // Menu buttons have no action of their own.
    for (QToolButton* b : ribbon_->buttons()) {
        // Buttons with a default action take their icon from it, and those without a commandId
        // have no command image to look up.
        if (b->defaultAction() || !b->property("commandId").isValid()) continue;
        const QVariant iconId = b->property("iconId");
        b->setIcon(icons::Command(
            iconId.isValid() ? iconId.toInt() : b->property("commandId").toInt(), look));
    }
}

// Replaces all entries with the current list of recent files. Old actions leave actions_ before
// they are deleted, so no lookup by id can return a dead pointer.
void CMainFrame::RebuildRecentMenu() {
    if (!recentMenu_) return;
    // Deletes the "empty" placeholder, which the menu owns, but only detaches the file actions,
    // which belong to the frame and are disposed of below.
    recentMenu_->clear();
    for (QAction* a : recentActions_) {
        actions_.remove(a->data().toInt());
        // Deferred, because OnCommand may lead back here while one of these actions is still
        // emitting triggered.
        a->deleteLater();
    }
    recentActions_.clear();
    const QStringList files = docs_.recentFiles();
    // Stops at the last reserved id, so surplus files are left out and no other command's id is
    // used.
    for (int i = 0; i < files.size() && ID_FILE_MRU_FIRST + i <= ID_FILE_MRU_LAST; ++i) {
        const int id = ID_FILE_MRU_FIRST + i;
        // The first file, "/tmp/sum.txt", becomes "&1 sum.txt", with 1 as its menu key. The name
        // is inserted last, so a "%1" in it stays as it is; the full path goes into the tips.
        auto* a = new QAction(
            QStringLiteral("&%1 %2").arg(i + 1).arg(QFileInfo(files[i]).fileName()), this);
        a->setData(id);
        a->setToolTip(files[i]);
        a->setStatusTip(files[i]);
        connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
        recentMenu_->addAction(a);
        recentActions_.append(a);
        actions_.insert(id, a);
    }
    // Not put into recentActions_ or actions_: it has no id, and the menu's next clear() removes
    // it.
    if (files.isEmpty()) recentMenu_->addAction(Text(IDS_RECENT_EMPTY))->setEnabled(false);
}
