#pragma once
// A document with a shown tape view, for the view's widget and pixel suites.

#include <QScrollBar>
#include <QTest>
#include <memory>

#include "document/qt/sumvelle_doc.h"
#include "engine/tape.h"
#include "view/sumvelle_view.h"

namespace sv::test {

struct ViewHarness {
    std::unique_ptr<CSumvelleDoc> doc;
    std::unique_ptr<CSumvelleView> view;

    explicit ViewHarness(bool scratchpad = false, int paper = PaperYellow, QSize size = {640, 400}) {
        doc = std::make_unique<CSumvelleDoc>(nullptr, scratchpad);
        view = std::make_unique<CSumvelleView>(doc.get());
        view->SetPaperOverride(paper);
        view->resize(size);
        view->show();
        view->setFocus();
        QApplication::setActiveWindow(view.get());
        (void)QTest::qWaitForWindowExposed(view.get());
    }
    ~ViewHarness() {
        view.reset();
        doc.reset();
    }

    sv::Tape& tape() { return doc->editor().tape(); }
    QWidget* port() { return view->viewport(); }
    const CSumvelleFonts& fonts() { return view->fonts(); }
    const ViewMargins& margins() { return view->margins(); }
    // Client point of the start of cell (line, column), plus an offset.
    QPoint Cell(int line, int column, QPoint offset = {}) {
        return QPoint(margins().left + column * fonts().charWidth - view->horizontalScrollBar()->value(),
                      margins().top + line * fonts().lineHeight - view->verticalScrollBar()->value()) +
               offset;
    }
    // Types text as key events, one character at a time.
    void Type(const QString& text) {
        for (QChar c : text) {
            if (c == QLatin1Char('\n'))
                QTest::keyClick(view.get(), Qt::Key_Return);
            else
                QTest::keyClicks(view.get(), QString(c));
        }
    }
    QString LineText(int i) {
        const sv::TapeLine* l = tape().Line(i);
        return l ? QString::fromStdU16String(l->text) : QString();
    }
    QImage Grab() {
        view->viewport()->repaint();
        return view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
};

}  // namespace sv::test
