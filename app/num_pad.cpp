#include "app/num_pad.h"

#include <QFocusEvent>
#include <QLocale>
#include <QResizeEvent>

#include "app/commands.h"
#include "app/main_frame.h"
#include "document/qt/sumvelle_doc.h"
#include "engine/tape.h"
#include "view/glyphs.h"
#include "view/sumvelle_view.h"

namespace {

constexpr int kMargin = 3;
constexpr int kGap = 6;
constexpr int kMinimumWidth = 160;
constexpr int kLabelPixels = 22;

enum class KeyAction { Type, ClearLine, ClearAll };

// One key of the grid. An empty label is the Backspace key, which shows a picture;
// text is what a click types; nameId: the word for a sign (the arrow key's name,
// else the description), zero when the label reads well by itself.
struct KeyDef {
    int cell;
    const char16_t* label;
    KeyAction action;
    const char16_t* text;
    int nameId;
    int descriptionId;
    bool doubleWidth;
    bool doubleHeight;
};

constexpr char16_t kDecimalMark[] = u"\x1";  // stands for the locale's separator

const KeyDef kKeys[] = {
    {0, u"", KeyAction::Type, u"\b", 62610, 0, false, false},
    {1, u"AC", KeyAction::ClearAll, u"", 0, 62620, false, false},
    {2, u"x\u207F", KeyAction::Type, u"^", 62611, 0, false, false},
    {3, u"%", KeyAction::Type, u"%", 62617, 0, false, false},
    {4, u"C", KeyAction::ClearLine, u"", 0, 62619, false, false},
    {5, u"/", KeyAction::Type, u"/", 62613, 0, false, false},
    {6, u"\u00D7", KeyAction::Type, u"*", 62612, 0, false, false},
    {7, u"-", KeyAction::Type, u"-", 62614, 0, false, false},
    {8, u"7", KeyAction::Type, u"7", 0, 0, false, false},
    {9, u"8", KeyAction::Type, u"8", 0, 0, false, false},
    {10, u"9", KeyAction::Type, u"9", 0, 0, false, false},
    {11, u"+", KeyAction::Type, u"+", 62615, 0, false, true},
    {12, u"4", KeyAction::Type, u"4", 0, 0, false, false},
    {13, u"5", KeyAction::Type, u"5", 0, 0, false, false},
    {14, u"6", KeyAction::Type, u"6", 0, 0, false, false},
    {16, u"1", KeyAction::Type, u"1", 0, 0, false, false},
    {17, u"2", KeyAction::Type, u"2", 0, 0, false, false},
    {18, u"3", KeyAction::Type, u"3", 0, 0, false, false},
    {19, u"=", KeyAction::Type, u"\n", 62616, 0, false, true},
    {20, u"0", KeyAction::Type, u"0", 0, 0, true, false},
    {22, kDecimalMark, KeyAction::Type, kDecimalMark, 62618, 0, false, false},
};

const KeyDef* DefOf(int cell) {
    for (const KeyDef& k : kKeys)
        if (k.cell == cell) return &k;
    return nullptr;
}

QChar LocaleDecimal() {
    const QString s = QLocale::system().decimalPoint();
    return s.size() == 1 ? s[0] : QChar(u'.');
}

}  // namespace

CNumPadButton::CNumPadButton(int id, const QString& label, bool doubleWidth, bool doubleHeight,
                             QWidget* parent)
    : QPushButton(label, parent),
      id_(id),
      label_(label),
      doubleWidth_(doubleWidth),
      doubleHeight_(doubleHeight) {
    // A click leaves the focus in the tape; the keyboard can still reach the key.
    setFocusPolicy(Qt::TabFocus);
    setObjectName(QStringLiteral("numPadKey%1").arg(id));
}

CNumPad::CNumPad(CMainFrame* frame, QWidget* parent)
    : QWidget(parent), frame_(frame), decimalSeparator_(LocaleDecimal()) {
    setObjectName(QStringLiteral("numPad"));
    setFocusPolicy(Qt::TabFocus);
    setMinimumWidth(kMinimumWidth);
    QFont font(QStringLiteral("Tahoma"));
    font.setStyleHint(QFont::SansSerif);
    font.setBold(true);
    font.setPixelSize(kLabelPixels);
    for (int cell = 0; cell < kColumns * kRows; ++cell) {
        const KeyDef* def = DefOf(cell);
        if (!def) {
            cells_.append(nullptr);
            continue;
        }
        QString label = QString::fromUtf16(def->label);
        if (label == QString::fromUtf16(kDecimalMark)) label = QString(decimalSeparator_);
        auto* key =
            new CNumPadButton(kFirstId + cell, label, def->doubleWidth, def->doubleHeight, this);
        key->setFont(font);
        if (label.isEmpty()) key->setIcon(glyphs::Icon(glyphs::Glyph::Backspace));
        // The name is what the key shows (what a voice command says), the word for
        // a sign its description; the arrow key shows none and is named by its word.
        key->setAccessibleName(label.isEmpty() && def->nameId ? cmd::Text(def->nameId) : label);
        if (def->descriptionId) key->setAccessibleDescription(cmd::Text(def->descriptionId));
        else if (def->nameId && !label.isEmpty()) key->setAccessibleDescription(cmd::Text(def->nameId));
        const int id = key->id();
        connect(key, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
        cells_.append(key);
    }
    Layout();
}

CNumPadButton* CNumPad::button(int id) const {
    const int cell = id - kFirstId;
    return cell >= 0 && cell < cells_.size() ? cells_[cell] : nullptr;
}

void CNumPad::OnCommand(int id) {
    if (cmd::ModalDialogOpen()) return;
    CSumvelleView* view = frame_ ? frame_->activeView() : nullptr;
    CSumvelleDoc* doc = view ? view->document() : nullptr;
    if (!doc) return;
    view->setFocus(Qt::OtherFocusReason);
    const CNumPadButton* key = button(id);
    const KeyDef* def = DefOf(id - kFirstId);
    if (!key || !def) return;
    switch (def->action) {
        case KeyAction::ClearLine:
            doc->ClearLineCommand();
            return;
        case KeyAction::ClearAll:
            doc->ClearAllCommand();
            return;
        case KeyAction::Type:
            break;
    }
    QString text = QString::fromUtf16(def->text);
    // The key reads as the locale's mark; the tape gets its own decimal separator,
    // as from the keypad's decimal key, so the number means what the user sees.
    if (text == QString::fromUtf16(kDecimalMark))
        text = QString(QChar(doc->tape().decimalSeparator));
    doc->TypeText(text);
}

int CNumPad::HeightFor(int width) const {
    const int a = std::max(1, (width - 4 * kGap) / kColumns);
    return kMargin + (kRows - 1) * (a + kGap) + a + kMargin;
}

QSize CNumPad::sizeHint() const {
    return {200, HeightFor(200)};
}

QSize CNumPad::minimumSizeHint() const {
    return {kMinimumWidth, HeightFor(std::max(width(), kMinimumWidth))};
}

void CNumPad::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The pane itself shows nothing focused: hand the focus to its first key.
    if (CNumPadButton* first = cells_.value(0)) first->setFocus(event->reason());
}

void CNumPad::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (event->size().width() != layoutWidth_) Layout();
}

void CNumPad::Layout() {
    const int w = std::max(width(), kMinimumWidth);
    layoutWidth_ = width();
    const int a = std::max(1, (w - 4 * kGap) / kColumns);
    int x = kMargin;
    int y = kMargin;
    for (int cell = 0; cell < cells_.size(); ++cell) {
        if (CNumPadButton* key = cells_[cell])
            key->setGeometry(x, y, key->doubleWidth() ? 2 * a + kGap : a,
                             key->doubleHeight() ? 2 * a + kGap : a);
        if ((cell + 1) % kColumns == 0) {
            x = kMargin;
            y += a + kGap;
        } else {
            x += a + kGap;
        }
    }
    // Square keys: the pane's height follows its width.
    const int h = HeightFor(w);
    setMinimumHeight(h);
    setMaximumHeight(h);
    const int glyph = std::clamp(a / 2, 12, 32);
    if (CNumPadButton* back = cells_.value(0)) back->setIconSize(QSize(glyph, glyph));
    QFont f = font();
    for (CNumPadButton* key : cells_)
        if (key) {
            f = key->font();
            f.setPixelSize(std::min(kLabelPixels, std::max(10, a / 2)));
            key->setFont(f);
        }
    updateGeometry();
}
