/*
 * Shows a document's variables as painted rows with three click areas, or an explanation with a
 * tutorial link when there are none. The list follows the document's update signal; Refresh
 * rebuilds the rows when needed and emits entriesChanged, by which the pane picks the page and the
 * focus target. Rows store only a name and a line index, so painting and clicks look the variable
 * up in the tape again. The mouse handlers and PaintItem share the hovered row, its area and the
 * pressed row, where -1 means none.
 */
#include "app/variables_pane.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/commands.h"
#include "app/main_frame.h"
#include "document/qt/sumvelle_doc.h"
#include "engine/tape.h"
#include "view/glyphs.h"
#include "view/sumvelle_view.h"

namespace {

constexpr int kTextExplanation = 1124;
constexpr int kTextLink = 1125;
constexpr int kTextInsertName = 62641;
constexpr int kTextGoTo = 62642;
constexpr int kTextShortcut = 62643;
constexpr int kTextList = 62644;

const QColor kNormalFill(0xF7, 0xF9, 0xFB);
const QColor kNormalLine(0xD5, 0xDC, 0xE3);
const QColor kHoverFill(0xDD, 0xEB, 0xF8);
const QColor kHoverLine(0x7F, 0xA9, 0xD6);
const QColor kPressedFill(0xB9, 0xD4, 0xF0);
const QColor kNameInk(Qt::black);
const QColor kValueInk(0x50, 0x50, 0x50);
const QColor kLabelInk(0x5C, 0x5C, 0x5C);

QFont PaneFont(qreal points, bool bold) {
    QFont f(QStringLiteral("Tahoma"));
    f.setStyleHint(QFont::SansSerif);
    // Without Tahoma the family comes from the system's general font, while the size and weight
    // asked for still apply.
    if (!QFontDatabase::hasFamily(QStringLiteral("Tahoma")))
        f.setFamily(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// The tutorial link of the empty pane: opened by a release of the left button, by
// Return or Space once F6 or Tab brought the focus here, and by a screen reader's Press.
class TutorialLink : public QLabel {
public:
    using QLabel::QLabel;
    // Sends the signal QLabel itself sends for a click on the anchor, so one connection serves
    // mouse, keyboard and screen reader.
    void Open() { emit linkActivated(QStringLiteral("tutorial")); }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        switch (event->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Space:
                Open();
                // Returning without the base call leaves the key event accepted, so it does not
                // travel on to the parent.
                return;
            default:
                QLabel::keyPressEvent(event);
        }
    }
    void focusInEvent(QFocusEvent* event) override {
        QLabel::focusInEvent(event);
        // paintEvent draws the frame only with focus, so gaining or losing focus needs a repaint.
        update();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QLabel::focusOutEvent(event);
        update();
    }
    void paintEvent(QPaintEvent* event) override {
        QLabel::paintEvent(event);
        if (!hasFocus()) return;
        QStylePainter painter(this);
        QStyleOptionFocusRect option;
        option.initFrom(this);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
    }
};

class TutorialLinkAccessible : public QAccessibleWidget {
public:
    // The constructor takes only a TutorialLink, which is what makes the static_cast in link()
    // valid.
    explicit TutorialLinkAccessible(TutorialLink* link) : QAccessibleWidget(link, QAccessible::Link) {}
    TutorialLink* link() const { return static_cast<TutorialLink*>(widget()); }
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if (name == pressAction())
            link()->Open();
        else
            QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface* TutorialLinkFactory(const QString&, QObject* object) {
    // TutorialLink has no Q_OBJECT, so its meta-object is QLabel's and the class name passed in
    // cannot tell the two apart; the dynamic_cast can. Null leaves other objects to Qt's remaining
    // factories.
    if (auto* link = dynamic_cast<TutorialLink*>(object)) return new TutorialLinkAccessible(link);
    return nullptr;
}

// The name of the Ctrl key as the platform spells it ("Ctrl").
QString ControlKeyName() {
    // A modifier without a key is written with a trailing plus, such as "Ctrl+" or "CTRL+"; both
    // end up as "Ctrl". The fallback for an empty string also keeps s[0] valid.
    QString s = QKeySequence(Qt::CTRL).toString(QKeySequence::NativeText);
    while (s.endsWith(QLatin1Char('+'))) s.chop(1);
    if (s.isEmpty()) s = QStringLiteral("Ctrl");
    s = s.toLower();
    s[0] = s[0].toUpper();
    return s;
}

// Painting goes back to the list because the hover, pressed and focus states live there. Since
// item sizes are uniform, one hint gives the height of all rows.
class VariableDelegate : public QStyledItemDelegate {
public:
    explicit VariableDelegate(CVariableListBox* list) : QStyledItemDelegate(list), list_(list) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        list_->PaintItem(*p, option.rect, index.row());
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {100, list_->itemHeight()};
    }

private:
    CVariableListBox* list_;
};

}  // namespace

// --- the list ----------------------------------------------------------------

CVariableListBox::CVariableListBox(CMainFrame* frame, QWidget* parent)
    : QListWidget(parent),
      frame_(frame),
      nameFont_(PaneFont(10.5, true)),
      valueFont_(PaneFont(7.5, true)),
      labelFont_(PaneFont(7.5, false)),
      prefix_(ControlKeyName()) {
    setObjectName(QStringLiteral("variableList"));
    setAccessibleName(cmd::Text(kTextList));
    // Tab reaches the list but a click does not, so clicking a row leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    // Mouse and keys never select (see selectionCommand); a selection made through
    // the accessibility interface is the name area's click.
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setItemDelegate(new VariableDelegate(this));
    // The work waits for the next event loop turn, because clearing the selection here would
    // change the model while it is still reporting a change. Clearing sends the signal again with
    // nothing selected, which the first check ignores, and it lets the same row be selected again
    // later. InsertName checks the row anew, as the list may have changed meanwhile.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected) {
                if (selected.isEmpty()) return;
                const int row = selected.indexes().first().row();
                QTimer::singleShot(0, this, [this, row] {
                    clearSelection();
                    InsertName(row);
                });
            });

    // The sample mixes tall, accented and descending characters, so the measured heights hold for
    // ordinary names. AreaRect and PaintItem both build on these heights, so a change here moves
    // the click areas and the text together.
    const QString sample = QStringLiteral("W|ilpq'^\u00B4");
    nameHeight_ =
        static_cast<int>(std::ceil(QFontMetricsF(nameFont_).boundingRect(sample).height())) - 2;
    valueHeight_ =
        static_cast<int>(std::ceil(QFontMetricsF(valueFont_).boundingRect(sample).height())) - 2;
    itemHeight_ = valueHeight_ + 2 + nameHeight_ + 7;
    const QFontMetricsF label(labelFont_);
    // The labels differ only in their digit, so one measured label sets the column width for all
    // rows.
    const QString widest = ShortcutLabel(10);
    labelWidth_ = static_cast<int>(std::ceil(label.horizontalAdvance(widest)));
    labelHeight_ = static_cast<int>(std::ceil(label.height()));
}

QString CVariableListBox::ShortcutLabel(int hotkey) const {
    // Hotkeys run from 1 to 10 and the tenth sits on the 0 key: 3 gives "Ctrl+3", 10 gives
    // "Ctrl+0".
    return QStringLiteral("%1+%2").arg(prefix_).arg(hotkey == 10 ? 0 : hotkey);
}

void CVariableListBox::ShowDocument(CSumvelleDoc* doc) {
    // Showing the same document again keeps the scroll position; another one, or null, starts at
    // the top.
    if (doc_ == doc) {
        Refresh();
        return;
    }
    // Drops every connection from the old document to this list, so its later updates cannot
    // refresh the rows of the new one.
    if (doc_) disconnect(doc_, nullptr, this, nullptr);
    doc_ = doc;
    if (doc_) {
        // Caret moves alone do not change a variable, so they skip the lookup and sorting.
        connect(doc_, &CSumvelleDoc::updated, this, [this](int hint) {
            if (hint != CSumvelleDoc::kHintCaret) Refresh();
        });
        connect(doc_, &QObject::destroyed, this, [this] {
            doc_ = nullptr;  // its tape is gone already
            Refresh();
        });
    }
    verticalScrollBar()->setValue(0);
    Refresh();
}

QItemSelectionModel::SelectionFlags CVariableListBox::selectionCommand(const QModelIndex&,
                                                                       const QEvent*) const {
    // NoUpdate leaves the selection alone while the current row can still move; PaintItem outlines
    // that row and Return acts on it. The selectionChanged handler relies on this to tell an
    // accessibility request from ordinary input.
    return QItemSelectionModel::NoUpdate;
}

// Returns null without a document, for a row out of range such as -1, or for a name gone from the
// tape since the last Refresh. Callers test for null and do not keep the pointer, which belongs to
// the tape.
const sv::Variable* CVariableListBox::VariableOf(int row) const {
    if (!doc_ || row < 0 || row >= entries_.size()) return nullptr;
    return doc_->tape().FindVariable(entries_[row].name.toStdU16String());
}

QString CVariableListBox::AccessibleText(int row) const {
    const sv::Variable* v = VariableOf(row);
    if (!v) return {};
    const sv::Tape& t = doc_->tape();
    // Joins name, formatted value and shortcut, for instance "tax, 19.00, Ctrl+3"; a variable with
    // hotkey 0 has no third part.
    QStringList parts{QString::fromStdU16String(v->name),
                      QString::fromStdU16String(sv::FormatNumber(v->value, t.roundLines, t.decimals,
                                                                 t.decimalSeparator,
                                                                 t.ThousandsForDisplay(), false))};
    if (v->hotkey > 0) parts << ShortcutLabel(v->hotkey);
    return parts.join(QStringLiteral(", "));
}

void CVariableListBox::Refresh() {
    QList<Entry> fresh;
    if (doc_) {
        // Hotkeys are assigned before the rows are read, so the shortcut labels and accessible
        // texts below already have them.
        doc_->AssignVariableHotkeys();
        const sv::Tape& t = doc_->tape();
        for (const auto& [key, v] : t.variables)
            fresh.append({v->line ? t.IndexOf(v->line) : -1, QString::fromStdU16String(v->name)});
        std::stable_sort(fresh.begin(), fresh.end(),
                         [](const Entry& a, const Entry& b) { return a.line < b.line; });
    }
    const bool same = fresh.size() == entries_.size() &&
                      std::equal(fresh.begin(), fresh.end(), entries_.begin(),
                                 [](const Entry& a, const Entry& b) {
                                     return a.line == b.line && a.name == b.name;
                                 });
    // A keystroke that changed no definition keeps the items; values may still change.
    if (!same) {
        setUpdatesEnabled(false);
        // clear() loses the scroll position, so it is read first; with updates off, the
        // half-filled list is not painted.
        const int top = verticalScrollBar()->value();
        clear();
        entries_ = fresh;
        for (const Entry& e : entries_) new QListWidgetItem(e.name, this);
        verticalScrollBar()->setValue(top);
        setUpdatesEnabled(true);
    }
    // Runs even when the items were kept, because a new value or hotkey alters the accessible text
    // without altering name or line.
    for (int row = 0; row < count(); ++row) {
        item(row)->setData(Qt::AccessibleTextRole, AccessibleText(row));
        item(row)->setData(Qt::AccessibleDescriptionRole, cmd::Text(kTextInsertName));
    }
    // The list may have become shorter under a resting pointer, so a hovered or pressed row past
    // the end is dropped, and with it the tooltip and hand cursor.
    if (hovered_ >= entries_.size()) SetHover(-1, NoArea);
    if (pressed_ >= entries_.size()) pressed_ = -1;
    viewport()->update();
    // Sent after every refresh, also with an unchanged count; the pane needs it to choose its
    // page.
    emit entriesChanged(static_cast<int>(entries_.size()));
}

// Areas are measured from the right edge, so only the name area grows with the pane. With a
// viewport 200 wide and a label of 40, the name covers x 5 to 119, the go-to icon 120 to 147 and
// the shortcut 148 to 199. Painting and hit testing both use this rectangle, which keeps what is
// lit and what reacts the same.
QRect CVariableListBox::AreaRect(int row, Area area) const {
    if (row < 0 || row >= count()) return {};
    const QRect item = visualItemRect(this->item(row));
    const int w = viewport()->width();
    const int inner = itemHeight_ - 8;
    int left = 0, right = 0;
    switch (area) {
        case ShortcutArea:
            left = w - labelWidth_ - 12;
            right = w;
            break;
        case GoToArea:
            left = w - labelWidth_ - 40;
            right = w - labelWidth_ - 12;
            break;
        case NameArea:
            left = 5;
            right = w - labelWidth_ - 40;
            break;
        case NoArea:
            return {};
    }
    // This QRect constructor includes its second corner, hence right - 1. For a row 35 high, inner
    // is 27 and the area spans 4 to 28 below the row's top, leaving a gap to the next row.
    return QRect(QPoint(left, item.top() + 4), QPoint(right - 1, item.top() + inner + 1));
}

CVariableListBox::Area CVariableListBox::AreaAt(int row, QPoint p) const {
    for (Area a : {NameArea, GoToArea, ShortcutArea})
        if (AreaRect(row, a).contains(p)) return a;
    // Reached in the gaps between the boxes and in the strip left of the name, where a click does
    // nothing.
    return NoArea;
}

int CVariableListBox::RowAt(QPoint p) const {
    const QModelIndex index = indexAt(p);
    // A point below the last row has no valid index and gives -1, which the callers treat as no
    // row.
    return index.isValid() ? index.row() : -1;
}

void CVariableListBox::PaintItem(QPainter& p, const QRect& rect, int row) const {
    const sv::Variable* v = VariableOf(row);
    if (!v) return;  // gone since the last refresh
    const sv::Tape& t = doc_->tape();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRect name = AreaRect(row, NameArea), go = AreaRect(row, GoToArea),
                key = AreaRect(row, ShortcutArea);
    // The half pixel shift centres a one pixel outline on whole pixels, which keeps it sharp under
    // antialiasing.
    const QRectF box = QRectF(rect.left() + 2, name.top(), rect.width() - 4, name.height())
                           .adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 4, 4);
    p.fillPath(shape, kNormalFill);
    // While the button is held on one row, other rows do not light up; the pressed colour shows
    // only with the pointer still on the pressed row.
    if (row == hovered_ && (pressed_ < 0 || pressed_ == row) && hoveredArea_ != NoArea) {
        p.save();
        // Clipping to the area and then filling the whole shape keeps the rounded corners. The
        // name area starts at 5 but the box at 2, so its clip reaches 4 further left to cover the
        // edge.
        p.setClipRect(
            AreaRect(row, hoveredArea_).adjusted(hoveredArea_ == NameArea ? -4 : 0, 0, 0, 1));
        p.fillPath(shape, pressed_ == row ? kPressedFill : kHoverFill);
        p.restore();
    }
    // The current row is marked only while the list has the focus, with a thicker line to set it
    // apart from a hovered row.
    const bool keyboardRow = hasFocus() && row == currentRow();
    p.setPen(
        QPen(keyboardRow || (row == hovered_ && hoveredArea_ != NoArea) ? kHoverLine : kNormalLine,
             keyboardRow ? 2 : 1));
    p.drawPath(shape);

    // Name, and below it the value with the tape's own format.
    const QFontMetrics nameMetrics(nameFont_);
    p.setFont(nameFont_);
    p.setPen(kNameInk);
    // The text starts 5 pixels in and ends 4 before the go-to area; a very narrow pane gives 0 and
    // not a negative width.
    const int nameWidth = std::max(0, name.width() - 4 - 5);
    p.drawText(
        QRect(name.left() + 5, name.top() + 1, nameWidth, nameHeight_ + 2),
        Qt::AlignLeft | Qt::AlignVCenter,
        nameMetrics.elidedText(QString::fromStdU16String(v->name), Qt::ElideRight, nameWidth));
    p.setFont(valueFont_);
    p.setPen(kValueInk);
    const QString value = QString::fromStdU16String(sv::FormatNumber(
        v->value, t.roundLines, t.decimals, t.decimalSeparator, t.ThousandsForDisplay(), false));
    p.drawText(
        QRect(name.left() + 5, name.top() + 1 + nameHeight_ + 1, nameWidth, valueHeight_ + 3),
        Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(valueFont_).elidedText(value, Qt::ElideRight, nameWidth));

    if (v->hotkey > 0) {
        p.setFont(labelFont_);
        p.setPen(kLabelInk);
        p.drawText(QRect(key.left() + 4, key.top(), key.width() - 4, key.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, ShortcutLabel(v->hotkey));
    }
    // Dividers, lit on the side of a hovered neighbour.
    const bool hot = row == hovered_;
    p.setRenderHint(QPainter::Antialiasing, false);
    // A divider belongs to both areas it separates: this one lights up for go-to or shortcut, the
    // next one for name or go-to.
    p.setPen(hot && (hoveredArea_ == ShortcutArea || hoveredArea_ == GoToArea) ? kHoverLine
                                                                               : kNormalLine);
    p.drawLine(key.left(), key.top() + 1, key.left(), key.bottom() - 1);
    p.setPen(hot && (hoveredArea_ == GoToArea || hoveredArea_ == NameArea) ? kHoverLine
                                                                           : kNormalLine);
    p.drawLine(go.left(), go.top() + 1, go.left(), go.bottom() - 1);
    const int icon = 16;
    // The device pixel ratio is passed along so that the icon can be made at the screen's real
    // resolution.
    p.drawPixmap(go.left() + 6, go.top() + (go.height() - icon) / 2,
                 glyphs::Pixmap(glyphs::Glyph::GoTo, icon, QColor(0x33, 0x44, 0x55),
                                p.device()->devicePixelRatioF()));
    p.restore();
}

void CVariableListBox::SetHover(int row, Area area) {
    // Mouse moves arrive constantly, so the cursor, tooltip and repaint are touched only when the
    // row or area changes.
    if (row == hovered_ && area == hoveredArea_) return;
    hovered_ = row;
    hoveredArea_ = area;
    setCursor(area == NoArea ? Qt::ArrowCursor : Qt::PointingHandCursor);
    QString tip;
    if (area == NameArea) tip = cmd::Text(kTextInsertName);
    if (area == GoToArea) tip = cmd::Text(kTextGoTo);
    if (area == ShortcutArea) tip = cmd::Text(kTextShortcut);
    viewport()->setToolTip(tip);
    viewport()->update();
}

void CVariableListBox::mouseMoveEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    const int row = RowAt(p);
    SetHover(row, row >= 0 ? AreaAt(row, p) : NoArea);
}

bool CVariableListBox::viewportEvent(QEvent* e) {
    // Leaving the viewport brings no further mouse move, so without this the last hovered area
    // would stay lit.
    if (e->type() == QEvent::Leave) SetHover(-1, NoArea);
    return QListWidget::viewportEvent(e);
}

// The base class is not called, so a press changes neither the current row nor the selection; it
// only records the row for the release to compare.
void CVariableListBox::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    pressed_ = RowAt(e->position().toPoint());
    viewport()->update();
}

void CVariableListBox::mouseDoubleClickEvent(QMouseEvent* e) {
    // Qt sends the second press of a double click as this event instead of a press. Without
    // forwarding it, pressed_ would still be -1 at the second release and that click would be
    // lost.
    mousePressEvent(e);
}

void CVariableListBox::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint p = e->position().toPoint();
    // The pressed row is cleared before acting, since ChooseShortcut opens a menu that runs its
    // own event loop.
    const int pressed = pressed_;
    pressed_ = -1;
    viewport()->update();
    const int row = RowAt(p);
    // Only the row has to match; the area under the release decides. Pressing on the name and
    // letting go on the icon of the same row goes to the definition, while letting go on another
    // row does nothing.
    if (row < 0 || row != pressed) return;
    switch (AreaAt(row, p)) {
        case NameArea:
            InsertName(row);
            break;
        case GoToArea:
            GoToDefinition(row);
            break;
        case ShortcutArea:
            ChooseShortcut(row, e->globalPosition().toPoint());
            break;
        case NoArea:
            break;
    }
}

void CVariableListBox::keyPressEvent(QKeyEvent* e) {
    // Return does what a click on the name does, on the current row; without one the key goes to
    // the base class.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && currentRow() >= 0) {
        InsertName(currentRow());
        return;
    }
    QListWidget::keyPressEvent(e);
}

void CVariableListBox::contextMenuEvent(QContextMenuEvent* e) {
    // The three actions by keyboard menu key or right click, for those who do not aim.
    const int row = e->reason() == QContextMenuEvent::Keyboard ? currentRow() : RowAt(e->pos());
    // A click beside the rows, or the menu key without a current row, gives -1 and so no menu.
    if (!VariableOf(row)) return;
    QMenu menu(this);
    QAction* insert = menu.addAction(cmd::Text(kTextInsertName));
    QAction* go = menu.addAction(cmd::Text(kTextGoTo));
    QAction* key = menu.addAction(cmd::Text(kTextShortcut));
    // execMenu, when set, stands in for the blocking exec call. A dismissed menu returns null,
    // which matches none of the three actions.
    QAction* chosen = execMenu ? execMenu(menu, e->globalPos()) : menu.exec(e->globalPos());
    if (chosen == insert) InsertName(row);
    if (chosen == go) GoToDefinition(row);
    if (chosen == key) ChooseShortcut(row, e->globalPos());
}

void CVariableListBox::FocusView() {
    if (CSumvelleView* view = frame_ ? frame_->activeView() : nullptr)
        view->setFocus(Qt::OtherFocusReason);
}

void CVariableListBox::InsertName(int row) {
    const sv::Variable* v = VariableOf(row);
    // A selection made through the accessibility interface arrives by timer, so it can come while
    // a modal dialog is open; nothing is inserted then.
    if (!v || cmd::ModalDialogOpen()) return;
    // The view has the focus before the insertion, and gets it again afterwards so that typing can
    // go on there.
    FocusView();
    doc_->InsertVariableCommand(QString::fromStdU16String(v->name));
    FocusView();
}

void CVariableListBox::GoToDefinition(int row) {
    const sv::Variable* v = VariableOf(row);
    if (!v) return;
    // The document is activated first because FocusView goes to whichever view is active at that
    // moment.
    if (frame_) frame_->Activate(doc_);
    doc_->ShowVariable(QString::fromStdU16String(v->name));
    FocusView();
}

void CVariableListBox::ChooseShortcut(int row, QPoint globalPos) {
    const sv::Variable* v = VariableOf(row);
    if (!v) return;
    // The name is copied because the menu runs an event loop in which the tape may change, leaving
    // v no longer valid.
    const QString name = QString::fromStdU16String(v->name);
    QMenu menu(this);
    auto* group = new QActionGroup(&menu);
    group->setExclusive(true);
    for (int n = 1; n <= 10; ++n) {
        QAction* a = menu.addAction(ShortcutLabel(n));
        a->setData(n);
        a->setCheckable(true);
        // Hotkey 0 matches no entry, so a variable without a shortcut opens the menu with nothing
        // checked.
        a->setChecked(v->hotkey == n);
        group->addAction(a);
    }
    QAction* chosen = execMenu ? execMenu(menu, globalPos) : menu.exec(globalPos);
    // The document may have been destroyed or the variable removed while the menu was open, so
    // both are looked up again before the hotkey is set. Choosing "Ctrl+0" passes 10, not 0,
    // because the action's data holds n.
    if (chosen && doc_ && doc_->tape().FindVariable(name.toStdU16String())) {
        doc_->SetVariableHotkey(name, chosen->data().toInt());
        Refresh();
    }
    // Runs after a dismissed menu too, so the focus returns to the view either way.
    FocusView();
}

// --- the pane ----------------------------------------------------------------

CVariableListDockWindow::CVariableListDockWindow(CMainFrame* frame, QWidget* parent)
    : QWidget(parent), frame_(frame) {
    setObjectName(QStringLiteral("variables"));
    setFocusPolicy(Qt::TabFocus);
    setMinimumSize(160, 100);
    list_ = new CVariableListBox(frame, this);

    empty_ = new QWidget(this);
    // A plain child widget does not paint its window colour by itself; with this the page stays
    // white with black text whatever the theme.
    empty_->setAutoFillBackground(true);
    QPalette pal = empty_->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    empty_->setPalette(pal);
    explanation_ = new QLabel(cmd::Text(kTextExplanation), empty_);
    explanation_->setObjectName(QStringLiteral("variablesExplanation"));
    explanation_->setWordWrap(true);
    explanation_->setFont(PaneFont(10, false));
    // Before anything asks for the link's interface and caches a plain label's.
    static const bool factory = (QAccessible::installFactory(TutorialLinkFactory), true);
    (void)factory;
    link_ = new TutorialLink(empty_);
    link_->setObjectName(QStringLiteral("variablesTutorialLink"));
    link_->setWordWrap(true);
    link_->setFont(PaneFont(10, false));
    link_->setTextFormat(Qt::RichText);
    // The label is rich text, so the caption is escaped to show characters such as & and < as they
    // are.
    link_->setText(QStringLiteral("<a href=\"tutorial\" style=\"color:#0000ff;\">%1</a>")
                       .arg(cmd::Text(kTextLink).toHtmlEscaped()));
    link_->setAccessibleName(cmd::Text(kTextLink));
    link_->setCursor(Qt::PointingHandCursor);
    link_->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // Must follow setTextInteractionFlags, which resets the focus policy of a label; in the other
    // order Tab could not reach the link. The flags cover only the mouse, and the keys are handled
    // in TutorialLink.
    link_->setFocusPolicy(Qt::TabFocus);
    connect(link_, &QLabel::linkActivated, this, [this] {
        if (frame_) frame_->OpenVariablesTutorial();
    });
    auto* column = new QVBoxLayout(empty_);
    column->setContentsMargins(4, 4, 8, 8);
    column->setSpacing(8);
    column->addWidget(explanation_);
    column->addWidget(link_);
    column->addStretch(1);

    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->addWidget(empty_);
    stack_->addWidget(list_);
    // The focus proxy changes with the page, because a proxy on the hidden page could not take the
    // focus given to the pane.
    connect(list_, &CVariableListBox::entriesChanged, this, [this](int count) {
        stack_->setCurrentWidget(count > 0 ? static_cast<QWidget*>(list_) : empty_);
        setFocusProxy(count > 0 ? static_cast<QWidget*>(list_) : link_);
    });
    // The list sends no count until its first Refresh, so the start state is set by hand to match
    // a count of 0.
    stack_->setCurrentWidget(empty_);
    setFocusProxy(link_);
}

bool CVariableListDockWindow::showsList() const {
    return stack_->currentWidget() == list_;
}

// The pane keeps no document of its own; the list takes it, and the matching page follows through
// entriesChanged.
void CVariableListDockWindow::ShowDocument(CSumvelleDoc* doc) {
    list_->ShowDocument(doc);
}

void CVariableListDockWindow::Refresh() {
    list_->Refresh();
}
