/*
 * Derives what a tab shows from the state of its document and draws the icons for it. The
 * constructor creates the view and connects to the document; a changed title or mode ends in
 * frameTextChanged, which carries only the frame, so a receiver asks for text, icon and tooltip
 * afresh. The document is not owned and may go first, which is why the getters test doc_ before
 * using it.
 */
#include "app/child_frame.h"

#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QVBoxLayout>

#include "app/commands.h"
#include "document/qt/sumvelle_doc.h"
#include "engine/tape.h"
#include "view/sumvelle_view.h"

namespace {

// The tab and window icons are drawn here rather than shipped as images: a note
// pad for the Scratchpad, a keypad for calculator mode, ruled lines for text.
QPixmap DrawIcon(int id, int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Shapes are laid out on a grid of 16 units. At size 32 a unit is 2 pixels, so the body of 11
    // by 13 units becomes 22 by 26 pixels.
    const qreal s = size / 16.0;
    const bool scratch =
        id == CChildFrame::IDI_SCRATCHPAD_SMALL || id == CChildFrame::IDI_SCRATCHPAD_TAB;
    const bool text =
        id == CChildFrame::IDI_TEXT_EDITOR_SMALL || id == CChildFrame::IDI_TEXT_EDITOR_TAB;
    const QColor body = scratch ? QColor(0xFF, 0xE8, 0x80)
                        : text  ? QColor(0xF8, 0xF8, 0xF8)
                                : QColor(0xE4, 0xEC, 0xF6);
    p.setPen(QPen(QColor(0x50, 0x50, 0x50), s));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(2.5 * s, 1.5 * s, 11 * s, 13 * s), 1.5 * s, 1.5 * s);
    if (scratch) {
        p.setPen(QPen(QColor(0x30, 0x90, 0x30), 1.2 * s));
        p.drawLine(QPointF(5 * s, 2 * s), QPointF(5 * s, 14 * s));
    }
    if (text || scratch) {
        p.setPen(QPen(QColor(0x60, 0x60, 0x60), s));
        for (int row = 0; row < 4; ++row)
            p.drawLine(QPointF(6 * s, (4.5 + 2.5 * row) * s),
                       QPointF(12 * s, (4.5 + 2.5 * row) * s));
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x30, 0x60, 0xA0));
        p.drawRect(QRectF(4 * s, 3 * s, 8 * s, 2.5 * s));
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                p.drawRect(QRectF((4 + 3 * c) * s, (7 + 2.5 * r) * s, 2 * s, 1.6 * s));
    }
    return pm;
}

}  // namespace

QIcon CChildFrame::Icon(int id) {
    // Each id is drawn once, in both sizes, and later calls from any frame get the cached icon. An
    // id that DrawIcon does not know is drawn as the keypad and cached too.
    static QHash<int, QIcon> cache;
    auto it = cache.find(id);
    if (it != cache.end()) return *it;
    QIcon icon;
    for (int size : {16, 32}) icon.addPixmap(DrawIcon(id, size));
    return *cache.insert(id, icon);
}

CChildFrame::CChildFrame(CSumvelleDoc* doc, QWidget* parent) : QWidget(parent), doc_(doc) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new CSumvelleView(doc, this);
    layout->addWidget(view_);
    setFocusProxy(view_);
    if (doc) {
        // With this frame as the context object the connection ends when the frame is destroyed,
        // so the lambda cannot run on a dead frame.
        connect(doc, &QObject::destroyed, this, [this] { doc_ = nullptr; });
        connect(doc, &CSumvelleDoc::titleChanged, this, [this] { emit frameTextChanged(this); });
        connect(doc, &CSumvelleDoc::updated, this, [this](int hint) {
            if (hint == kHintModeChanged) emit frameTextChanged(this);
        });
    }
    setWindowTitle(FrameText());
    setWindowIcon(Icon(SmallIconId()));
}

CChildFrame::~CChildFrame() = default;

QString CChildFrame::FrameText() const {
    if (!doc_) return {};
    if (doc_->isScratchpad()) return cmd::Text(1051);
    QString text = doc_->title();
    // The document's title may or may not carry a star already. "a.txt*" stays as it is while
    // modified and becomes "a.txt" once it is not.
    const bool star = text.endsWith(QLatin1Char('*'));
    if (doc_->IsModified() && !star) text += QLatin1Char('*');
    if (!doc_->IsModified() && star) text.chop(1);
    return text;
}

int CChildFrame::TabIconId() const {
    if (doc_ && doc_->isScratchpad()) return IDI_SCRATCHPAD_TAB;
    // The condition groups as (doc_ && !calculatorMode), so a frame without a document falls back
    // to the calculator icon.
    return doc_ && !doc_->tape().calculatorMode ? IDI_TEXT_EDITOR_TAB : IDI_CALCULATOR_TAB;
}

int CChildFrame::SmallIconId() const {
    if (doc_ && doc_->isScratchpad()) return IDI_SCRATCHPAD_SMALL;
    return doc_ && !doc_->tape().calculatorMode ? IDI_TEXT_EDITOR_SMALL : IDI_CALCULATOR_SMALL;
}

QString CChildFrame::Tooltip() const {
    if (!doc_) return {};
    if (doc_->isScratchpad()) return cmd::Text(cmd::IDS_SCRATCHPAD_TIP);
    const QString path = doc_->pathName();
    // The file is looked up on each call, so a path whose file has since been deleted gives an
    // empty tooltip.
    return !path.isEmpty() && QFileInfo(path).isFile() ? QFileInfo(path).absoluteFilePath()
                                                       : QString();
}

bool CChildFrame::CanBeClosed() const {
    return doc_ && !doc_->isScratchpad();
}

void CChildFrame::OnActivated() {
    // A mode change only emits frameTextChanged; the window's own icon and title are brought up to
    // date here.
    setWindowIcon(Icon(SmallIconId()));
    setWindowTitle(FrameText());
}
