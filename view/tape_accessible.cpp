/*
 * Serves a screen reader's questions about a tape view and tells it what changed. Queries bring
 * the snapshot (text_ and lineStarts_) up to date through Refresh and answer in flat offsets into
 * it; OffsetOf and LineColumnOf convert between those and the document's line and column. Notify
 * leads to OnChanged, which syncs the snapshot, sends a text event for the difference, then caret
 * and selection events when they differ from the last ones sent. Requests to move the caret or
 * select go to the document, and the snapshot is not written by them.
 */
#include "view/tape_accessible.h"

#include <QHash>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <algorithm>

#include "document/qt/sumvelle_doc.h"
#include "resources/string_table.h"
#include "view/sumvelle_view.h"

namespace {

// Registry from view to its interface: filled by the constructor, emptied by the destructor and
// read by Notify. As a function-local static it is built on first use, whatever the order of
// static initialization.
QHash<const CSumvelleView*, CTapeAccessible*>& Live() {
    static QHash<const CSumvelleView*, CTapeAccessible*> live;
    return live;
}

// Returning null for other objects lets Qt go on to its other factories.
QAccessibleInterface* Factory(const QString&, QObject* object) {
    if (auto* view = qobject_cast<CSumvelleView*>(object)) return new CTapeAccessible(view);
    return nullptr;
}

// Length of the common start and end of a and b, not overlapping.
void CommonEnds(const QString& a, const QString& b, int* head, int* tail) {
    // The tail may use only what the head left over. For "aa" and "a" the limit is 1, the head
    // takes it and the tail stays 0, so one "a" is left as the difference instead of a negative
    // length.
    const int limit = static_cast<int>(std::min(a.size(), b.size()));
    int h = 0;
    while (h < limit && a[h] == b[h]) ++h;
    int t = 0;
    while (t < limit - h && a[a.size() - 1 - t] == b[b.size() - 1 - t]) ++t;
    *head = h;
    *tail = t;
}

}  // namespace

CTapeAccessible::CTapeAccessible(CSumvelleView* view) : QAccessibleWidget(view, QAccessible::EditableText) {
    // QHash::insert overwrites, so if a view gets a second interface, notifications go to the
    // newer one.
    Live().insert(view, this);
    if (QAccessible::isActive()) Refresh();  // the first change is told against this
}

CTapeAccessible::~CTapeAccessible() {
    // The search is by value, not by view: an interface whose entry was overwritten finds nothing
    // and leaves the newer entry alone, and the widget is not needed during destruction.
    for (auto it = Live().begin(); it != Live().end(); ++it) {
        if (it.value() == this) {
            Live().erase(it);
            break;
        }
    }
}

void CTapeAccessible::InstallFactory() {
    // installFactory returns nothing, so the comma expression supplies the value for the static,
    // whose initializer runs once however often this is called.
    static const bool installed = (QAccessible::installFactory(Factory), true);
    (void)installed;
}

// The cast holds because the constructor accepts nothing but a CSumvelleView.
CSumvelleView* CTapeAccessible::view() const { return static_cast<CSumvelleView*>(widget()); }

void CTapeAccessible::Notify(CSumvelleView* view, int hint) {
    // value() gives null for a view without an interface, and then nothing is sent.
    if (CTapeAccessible* a = Live().value(view)) a->OnChanged(hint);
}

void* CTapeAccessible::interface_cast(QAccessible::InterfaceType type) {
    // The cast to the second base matters: that base lies at another address in the object than
    // QAccessibleWidget, and the void* returned must point at it.
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State CTapeAccessible::state() const {
    QAccessible::State s = QAccessibleWidget::state();
    s.editable = true;
    s.multiLine = true;
    s.selectableText = true;
    s.focusable = true;
    return s;
}

QString CTapeAccessible::text(QAccessible::Text t) const {
    switch (t) {
    case QAccessible::Name: {
        // A name set on the widget wins over the built-in one.
        const QString own = widget()->accessibleName();
        return own.isEmpty() ? QString::fromStdU16String(sv::strings::Get(kTextName)) : own;
    }
    case QAccessible::Description: {
        // A faulty caret line tells why, as the tooltip does for the mouse.
        const CSumvelleDoc* doc = view()->document();
        if (doc) {
            if (const sv::TapeLine* line = doc->tape().CurrentLine(); line && line->error != sv::ErrNone)
                return QString::fromStdU16String(line->ErrorMessage());
        }
        return widget()->accessibleDescription();
    }
    // The value is the caret's whole line, with its '\n' unless it is the last line.
    case QAccessible::Value: {
        Refresh();
        int start = 0, end = 0;
        const int caret = cursorPosition();
        return textAtOffset(caret, QAccessible::LineBoundary, &start, &end);
    }
    default: return QAccessibleWidget::text(t);
    }
}

void CTapeAccessible::Refresh() const {
    if (!stale_) return;
    stale_ = false;
    // A snapshot taken late has no earlier text to compare with, so no change is asked for.
    Sync(nullptr);
}

// Only the lines between those that still match from the top and from the bottom
// are copied: a key on a big tape costs a comparison of the others in place, not
// a new copy of the whole text.
void CTapeAccessible::Sync(Change* change) const {
    // Without a document the tape counts as having no lines, which empties the snapshot.
    const CSumvelleDoc* doc = view()->document();
    const sv::Tape* tape = doc ? &doc->tape() : nullptr;
    const int newCount = tape ? tape->LineCount() : 0;
    const int oldCount = static_cast<int>(lineStarts_.size());
    auto newLine = [&](int i) { return std::u16string_view(tape->Line(i)->text); };
    auto oldLine = [&](int i) {
        const int from = lineStarts_[static_cast<std::size_t>(i)];
        const int to = i + 1 < oldCount ? lineStarts_[static_cast<std::size_t>(i) + 1] - 1
                                        : static_cast<int>(text_.size());
        return std::u16string_view(reinterpret_cast<const char16_t*>(text_.constData()) + from,
                                   static_cast<std::size_t>(to - from));
    };
    const int common = std::min(oldCount, newCount);
    int head = 0;
    while (head < common && oldLine(head) == newLine(head)) ++head;
    // The tail stops where the head ended, so no line is matched twice. Going from lines a, a to a
    // single a gives head 1 and tail 0, and the second line is removed.
    int tail = 0;
    while (tail < common - head && oldLine(oldCount - 1 - tail) == newLine(newCount - 1 - tail)) ++tail;
    // Nothing differs. The start at 0 is still added for an empty tape, because OffsetOf,
    // LineColumnOf and Segment index lineStarts_ without testing for empty.
    if (head == oldCount && head == newCount) {
        if (lineStarts_.empty()) lineStarts_.push_back(0);
        return;
    }

    // The changed lines' text: with lines kept below it, each line brings the
    // break after it; without, the break before it (none for the first line).
    const bool keptBelow = tail > 0;
    // Appending c to "a\nb" gives head 2 and tail 0, so "\nc" goes in at 3 and the new line starts
    // at 4. Removing b from "a\nb\nc" gives head 1 and tail 1, so "b\n" goes out from [2, 4).
    const bool breakBefore = !keptBelow && head > 0;
    const int oldEnd = oldCount - tail;
    const int newEnd = newCount - tail;
    // When lines were only added at the end there is no old line at head, and the insertion point
    // is the end of the text.
    const int from = head < oldCount ? lineStarts_[static_cast<std::size_t>(head)] - (breakBefore ? 1 : 0)
                                     : static_cast<int>(text_.size());
    const int to = keptBelow ? lineStarts_[static_cast<std::size_t>(oldEnd)] : static_cast<int>(text_.size());
    // One break per line is counted, which is at most one too many, so the string does not grow
    // while it is filled.
    qsizetype size = 0;
    for (int i = head; i < newEnd; ++i) size += static_cast<qsizetype>(newLine(i).size()) + 1;
    QString inserted;
    inserted.reserve(size);
    std::vector<int> starts;
    starts.reserve(static_cast<std::size_t>(newEnd - head));
    for (int i = head; i < newEnd; ++i) {
        if (breakBefore || (i > head && !keptBelow)) inserted += QLatin1Char('\n');
        // Taken after a leading break and before the line's text, so it is the offset of the
        // line's first character in the new text.
        starts.push_back(from + static_cast<int>(inserted.size()));
        const std::u16string_view line = newLine(i);
        inserted.append(reinterpret_cast<const QChar*>(line.data()), static_cast<qsizetype>(line.size()));
        if (keptBelow) inserted += QLatin1Char('\n');
    }
    // The removed text must be read before text_ is edited below.
    if (change) {
        change->at = from;
        change->removed = text_.mid(from, to - from);
        change->inserted = inserted;
    }
    // How far the kept lines below move: removing "b\n" gives -2, so a start of 4 becomes 2.
    const int delta = static_cast<int>(inserted.size()) - (to - from);
    if (from == 0 && to == static_cast<int>(text_.size()))
        text_ = std::move(inserted);  // made at its size: a big tape leaves no room over
    else
        text_.replace(from, to - from, inserted);
    // erase and insert can invalidate iterators, so each step goes on from the one returned. In
    // the end first points at the first kept line below the change, and the starts from there on
    // take the shift.
    auto first = lineStarts_.begin() + head;
    first = lineStarts_.erase(first, lineStarts_.begin() + oldEnd);
    first = lineStarts_.insert(first, starts.begin(), starts.end()) + static_cast<std::ptrdiff_t>(starts.size());
    for (auto it = first; it != lineStarts_.end(); ++it) *it += delta;
    if (lineStarts_.empty()) lineStarts_.push_back(0);
}

void CTapeAccessible::OnChanged(int hint) {
    // Qt makes this interface when the view is shown, reader or not. Without one
    // listening, no copy is kept: it would cost every user a pass over the tape per
    // key and the tape's text twice over. A reader's first question takes a copy.
    if (!QAccessible::isActive()) {
        text_ = QString();
        lineStarts_ = {};
        stale_ = true;
        return;
    }
    // A new format lays out every line again: the text changed as much as by typing.
    if (hint == CSumvelleDoc::kHintChanged || hint == kHintModeChanged || hint == CSumvelleDoc::kHintFormat) {
        // Read before the flag is cleared: a stale snapshot is no text the reader was told of, so
        // the difference to it must not be announced.
        const bool known = !stale_;
        Change change;
        stale_ = false;
        Sync(known ? &change : nullptr);
        if (known && change.at >= 0) {
            int head = 0, tail = 0;
            // Sync reports whole lines; this narrows them to characters. If "12+3\n" became
            // "12+43\n", the head is 3 and the tail 2, so the event says "4" was inserted three
            // characters after the line's start.
            CommonEnds(change.removed, change.inserted, &head, &tail);
            const int at = change.at + head;
            const QString removed = change.removed.mid(head, change.removed.size() - head - tail);
            const QString inserted = change.inserted.mid(head, change.inserted.size() - head - tail);
            // The event type follows from what is left on each side; when both are empty nothing
            // is sent.
            if (removed.isEmpty() && !inserted.isEmpty()) {
                QAccessibleTextInsertEvent e(widget(), at, inserted);
                QAccessible::updateAccessibility(&e);
            } else if (inserted.isEmpty() && !removed.isEmpty()) {
                QAccessibleTextRemoveEvent e(widget(), at, removed);
                QAccessible::updateAccessibility(&e);
            } else if (!removed.isEmpty()) {
                QAccessibleTextUpdateEvent e(widget(), at, removed, inserted);
                QAccessible::updateAccessibility(&e);
            }
        }
    }
    // For other hints this fills a stale snapshot. Caret and selection come after the text event,
    // so their offsets count in the text the reader already knows.
    Refresh();
    const int caret = cursorPosition();
    // lastCursor_ starts at -1, which is no valid offset, so the first pass here reports the
    // caret.
    if (caret != lastCursor_) {
        lastCursor_ = caret;
        QAccessibleTextCursorEvent e(widget(), caret);
        QAccessible::updateAccessibility(&e);
        // The description follows the caret line's error.
        QAccessibleEvent description(widget(), QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&description);
    }
    // The pair -1, -1 stands for no selection, so dropping a selection differs from the last
    // values and is reported too.
    int start = -1, end = -1;
    if (selectionCount()) selection(0, &start, &end);
    if (start != lastSelectionStart_ || end != lastSelectionEnd_) {
        lastSelectionStart_ = start;
        lastSelectionEnd_ = end;
        QAccessibleTextSelectionEvent e(widget(), start, end);
        QAccessible::updateAccessibility(&e);
    }
}

int CTapeAccessible::OffsetOf(int line, int column) const {
    Refresh();
    line = std::clamp(line, 0, static_cast<int>(lineStarts_.size()) - 1);
    const int lineEnd = line + 1 < static_cast<int>(lineStarts_.size())
                            ? lineStarts_[static_cast<std::size_t>(line) + 1] - 1
                            : static_cast<int>(text_.size());
    return std::clamp(lineStarts_[static_cast<std::size_t>(line)] + column,
                      lineStarts_[static_cast<std::size_t>(line)], lineEnd);
}

void CTapeAccessible::LineColumnOf(int offset, int* line, int* column) const {
    Refresh();
    offset = std::clamp(offset, 0, static_cast<int>(text_.size()));
    const auto it = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset);
    const int l = static_cast<int>(it - lineStarts_.begin()) - 1;
    *line = std::max(0, l);
    *column = offset - lineStarts_[static_cast<std::size_t>(*line)];
}

// Index 0 is the one selection offered; another index, or no selection, yields the empty range 0,
// 0.
void CTapeAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = 0;
    const CSumvelleDoc* doc = view()->document();
    if (selectionIndex != 0 || !doc || !doc->tape().HasSelection()) return;
    const sv::Selection s = doc->tape().GetSelection();
    *startOffset = OffsetOf(s.startLine, s.startColumn);
    *endOffset = OffsetOf(s.endLine, s.endColumn);
}

int CTapeAccessible::selectionCount() const {
    const CSumvelleDoc* doc = view()->document();
    return doc && doc->tape().HasSelection() ? 1 : 0;
}

void CTapeAccessible::addSelection(int startOffset, int endOffset) { setSelection(0, startOffset, endOffset); }

void CTapeAccessible::removeSelection(int selectionIndex) {
    if (selectionIndex != 0) return;
    // Deselecting is asked of the document as a caret move to the place where the caret already
    // is.
    setCursorPosition(cursorPosition());
}

void CTapeAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    if (selectionIndex != 0) return;
    CSumvelleDoc* doc = view()->document();
    if (!doc) return;
    int l = 0, c = 0, l2 = 0, c2 = 0;
    // The ends are converted separately and passed on in the order given; a start after the end is
    // not swapped here.
    LineColumnOf(startOffset, &l, &c);
    LineColumnOf(endOffset, &l2, &c2);
    doc->SelectRange({l, c}, {l2, c2});
}

int CTapeAccessible::cursorPosition() const {
    const CSumvelleDoc* doc = view()->document();
    if (!doc) return 0;
    const sv::Cursor caret = doc->tape().Caret();
    return OffsetOf(caret.line, caret.column);
}

void CTapeAccessible::setCursorPosition(int position) {
    CSumvelleDoc* doc = view()->document();
    if (!doc) return;
    int l = 0, c = 0;
    LineColumnOf(position, &l, &c);
    doc->MoveCaretTo(l, c);
}

QString CTapeAccessible::text(int startOffset, int endOffset) const {
    Refresh();
    startOffset = std::clamp(startOffset, 0, static_cast<int>(text_.size()));
    // The end is kept from falling below the start, because mid() takes a length of -1 as all the
    // rest: a range from 5 to 4 must give an empty string.
    endOffset = std::clamp(endOffset, startOffset, static_cast<int>(text_.size()));
    return text_.mid(startOffset, endOffset - startOffset);
}

int CTapeAccessible::characterCount() const {
    Refresh();
    return static_cast<int>(text_.size());
}

namespace {

// The piece of text around offset for a boundary: [start, end).
void Segment(const QString& text, const std::vector<int>& lineStarts, int offset,
             QAccessible::TextBoundaryType type, int* start, int* end) {
    const int size = static_cast<int>(text.size());
    offset = std::clamp(offset, 0, size);
    // The same search as in LineColumnOf, on the line starts passed in.
    const auto it = std::upper_bound(lineStarts.begin(), lineStarts.end(), offset);
    const std::size_t line = static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, it - lineStarts.begin() - 1));
    const int lineStart = lineStarts[line];
    // A line piece includes its '\n', so neighbouring pieces touch and the before and after
    // queries can step from one to the next.
    const int lineEnd = line + 1 < lineStarts.size() ? lineStarts[line + 1] : size;  // with its '\n'
    switch (type) {
    case QAccessible::CharBoundary:
        *start = offset;
        *end = std::min(size, offset + 1);
        return;
    case QAccessible::WordBoundary: {
        // The finder gets one line, not the whole text, so a word query on a big tape costs a
        // line. Its positions count from lineStart.
        const QString lineText = text.mid(lineStart, lineEnd - lineStart);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Word, lineText);
        finder.setPosition(offset - lineStart);
        // An offset on a boundary begins its own piece; stepping back from there would give the
        // word before.
        if (!finder.isAtBoundary()) finder.toPreviousBoundary();
        *start = lineStart + std::max(0, static_cast<int>(finder.position()));
        // Gives -1 when no boundary follows, and the piece then runs to the line's end.
        const qsizetype next = finder.toNextBoundary();
        *end = next < 0 ? lineEnd : lineStart + static_cast<int>(next);
        return;
    }
    case QAccessible::NoBoundary:
        *start = 0;
        *end = size;
        return;
    default:  // sentence, paragraph and line: a tape line
        *start = lineStart;
        *end = lineEnd;
        return;
    }
}

}  // namespace

QString CTapeAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                                      int* endOffset) const {
    Refresh();
    Segment(text_, lineStarts_, offset, type, startOffset, endOffset);
    return text_.mid(*startOffset, *endOffset - *startOffset);
}

QString CTapeAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                                          int* endOffset) const {
    Refresh();
    int start = 0, end = 0;
    // Finds the piece around the offset, then the piece holding the character just before its
    // start. With "ab\ncd" and lines, offset 4 lies in [3, 5), and offset 2 then gives "ab\n".
    Segment(text_, lineStarts_, offset, type, &start, &end);
    if (start == 0 || type == QAccessible::NoBoundary) {
        *startOffset = *endOffset = 0;
        return {};
    }
    Segment(text_, lineStarts_, start - 1, type, startOffset, endOffset);
    return text_.mid(*startOffset, *endOffset - *startOffset);
}

QString CTapeAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                                         int* endOffset) const {
    Refresh();
    int start = 0, end = 0;
    // The mirror of textBeforeOffset: the end of a piece is the first offset of the next. When it
    // reaches the text's end, nothing follows and the empty range at the end is returned.
    Segment(text_, lineStarts_, offset, type, &start, &end);
    if (end >= static_cast<int>(text_.size()) || type == QAccessible::NoBoundary) {
        *startOffset = *endOffset = static_cast<int>(text_.size());
        return {};
    }
    Segment(text_, lineStarts_, end, type, startOffset, endOffset);
    return text_.mid(*startOffset, *endOffset - *startOffset);
}

QRect CTapeAccessible::characterRect(int offset) const {
    int l = 0, c = 0;
    LineColumnOf(offset, &l, &c);
    const QRect r = view()->CharacterRect(l, c);
    // The view works in viewport coordinates, while the reader wants global ones.
    return QRect(view()->viewport()->mapToGlobal(r.topLeft()), r.size());
}

int CTapeAccessible::offsetAtPoint(const QPoint& point) const {
    const QPoint local = view()->viewport()->mapFromGlobal(point);
    const int line = view()->LineFromY(local.y());
    // OffsetOf clamps the line and column, so a point outside the text still yields a valid
    // offset.
    return OffsetOf(line, view()->ColumnFromX(local.x(), line));
}

// Brings the start of the range into view and ignores its end. A bar moves when the character is
// not fully shown, and then leaves it a third of the way in: at top 500 in a height of 300 the bar
// moves by 400 and the character lands at 100. Bar values are taken as pixels.
void CTapeAccessible::scrollToSubstring(int startIndex, int) {
    int l = 0, c = 0;
    LineColumnOf(startIndex, &l, &c);
    const QRect r = view()->CharacterRect(l, c);
    const QRect shown = view()->viewport()->rect();
    if (r.top() < shown.top() || r.bottom() > shown.bottom())
        view()->verticalScrollBar()->setValue(view()->verticalScrollBar()->value() + r.top() - shown.height() / 3);
    if (r.left() < shown.left() || r.right() > shown.right())
        view()->horizontalScrollBar()->setValue(view()->horizontalScrollBar()->value() + r.left() - shown.width() / 3);
}

// Reports no attributes, over an empty run at the offset.
QString CTapeAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = offset;
    return {};
}
