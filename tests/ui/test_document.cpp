#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "document/editing.h"
#include "document/qt/doc_manager.h"
#include "document/qt/sumvelle_doc.h"
#include "resources/string_table.h"
#include "support/fixture.h"

using namespace sv;

namespace {

QString Fixture(const char* name) {
    return QStringLiteral(SUMVELLE_FIXTURES "/document_qt/") + QLatin1String(name);
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString UuidOf(const QString& path) {
    const auto m = QRegularExpression(QStringLiteral("UUID=([0-9A-F]{32})")).match(QString::fromUtf8(ReadAll(path)));
    return m.hasMatch() ? m.captured(1) : QString();
}

QString TapeText(const CSumvelleDoc& doc) { return QString::fromStdU16String(doc.tape().GetText(u"\n")); }

QString StringText(int id) { return QString::fromStdU16String(strings::Get(id)); }
// The message text up to its first "%s", enough to recognise it.
QString Head(int id) { return StringText(id).section(QStringLiteral("%s"), 0, 0); }

}  // namespace

class TestDocument : public QObject {
    Q_OBJECT
    test::UiFixture fixture;
    QTemporaryDir dir;
    int beeps = 0;

    QString TempPath(const QString& name) const { return dir.filePath(name); }
    QString CopyFixture(const char* name, const QString& as) {
        const QString target = TempPath(as);
        QFile::remove(target);
        QFile::copy(Fixture(name), target);
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
        return target;
    }
    bool SawMessage(int id) {
        for (const MsgBoxRequest& r : fixture.TakeMessages())
            if (r.text.startsWith(Head(id))) return true;
        return false;
    }

private slots:
    void initTestCase() {
        fixture.Start();
        QVERIFY(dir.isValid());
        CSumvelleDoc::beepHook = [this] { ++beeps; };
    }
    void init() {
        beeps = 0;
        fixture.TakeMessages();
    }
    void cleanup() { fixture.CheckNoDialogs(); }

    void savingToOwnPathKeepsUuidAndSaveAsRenewsIt() {
        CDocManager docs;
        CSumvelleDoc* doc = docs.OpenDocumentFile(CopyFixture("block.smvl", "uuid.smvl"), false);
        QVERIFY(doc);
        const QString first = TempPath("uuid.smvl");
        QVERIFY(doc->TypeText(QStringLiteral("+1")));
        QVERIFY(doc->OnSaveDocument(first));
        QCOMPARE(UuidOf(first), QStringLiteral("0123456789ABCDEF0123456789ABCDEF"));
        const QString second = TempPath("uuid-copy.smvl");
        QVERIFY(doc->OnSaveDocument(second));
        QVERIFY(!UuidOf(second).isEmpty());
        QVERIFY(UuidOf(second) != UuidOf(first));
        QCOMPARE(doc->pathName(), second);
        QVERIFY(!doc->IsModified());
    }

    void saveAsPlainTextNameWritesNoHeaderAndSwitchesToTextMode() {
        CDocManager docs;
        CSumvelleDoc* doc = docs.OpenDocumentFile(CopyFixture("block.smvl", "plain.smvl"), false);
        QVERIFY(doc && doc->tape().calculatorMode);
        const QString txt = TempPath("plain.txt");
        QVERIFY(doc->OnSaveDocument(txt));
        QVERIFY(!ReadAll(txt).contains("<QORCalculatorHeader>"));
        QVERIFY(!doc->tape().calculatorMode);
    }

    void saveAsPathOfAnotherOpenDocumentShows1052AndWritesNothing() {
        CDocManager docs;
        const QString taken = CopyFixture("block.smvl", "taken.smvl");
        QVERIFY(docs.OpenDocumentFile(taken, false));
        const QByteArray before = ReadAll(taken);
        CSumvelleDoc* other = docs.NewDocument();
        QVERIFY(other->TypeText(QStringLiteral("x")));
        QVERIFY(!other->OnSaveDocument(taken));
        QVERIFY(SawMessage(1052));
        QCOMPARE(ReadAll(taken), before);
        QVERIFY(other->IsModified());
        QVERIFY(other->pathName().isEmpty());
    }

    void scratchpadIsNeverModifiedNeverAsksAndKeepsItsOwnFile() {
        CDocManager docs;
        CSumvelleDoc::SetNextIsScratchpad(true);
        CSumvelleDoc* pad = docs.NewDocument();
        QVERIFY(pad->isScratchpad());
        const QString own = CSumvelleDoc::ScratchpadPath();
        QVERIFY(own.endsWith(QStringLiteral("/QOR Software GmbH/Sumvelle/Scratchpad.smvl")));
        QFile::remove(own);
        pad->LoadScratchpad();
        QVERIFY(QFile::exists(own));
        QCOMPARE(pad->title(), StringText(1051));
        QVERIFY(pad->TypeText(QStringLiteral("note")));
        QVERIFY(!pad->IsModified());
        QVERIFY(docs.SaveModified(pad));
        QVERIFY(fixture.TakeMessages().isEmpty());

        // "Save" asks for a name, opens the saved copy and leaves the Scratchpad as it was.
        const QString copy = TempPath("from-pad.smvl");
        docs.fileNameHook = [&](bool save, CSumvelleDoc*) { return save ? copy : QString(); };
        QVERIFY(docs.Save(pad));
        QVERIFY(QFile::exists(copy));
        QVERIFY(docs.FindByPath(copy));
        QVERIFY(pad->pathName().isEmpty());
        QCOMPARE(pad->title(), StringText(1051));

        // It goes on writing its own file.
        QVERIFY(pad->TypeText(QStringLiteral("more")));
        pad->OnCloseDocument();
        QVERIFY(QString::fromUtf8(ReadAll(own)).contains(QStringLiteral("notemore")));
    }

    void welcomeTextIsTheStartNotAnEditToUndo() {
        CDocManager docs;
        CSumvelleDoc::SetNextIsScratchpad(true);
        CSumvelleDoc* pad = docs.NewDocument();
        QFile::remove(CSumvelleDoc::ScratchpadPath());
        pad->LoadScratchpad();
        const QString welcome = TapeText(*pad);
        QVERIFY(!welcome.isEmpty());
        QVERIFY(!pad->CanUndo());
        QVERIFY(pad->TypeText(QStringLiteral("x")));
        pad->Undo();
        QCOMPARE(TapeText(*pad), welcome);
        QVERIFY(!pad->CanUndo());
    }

    void openedFilesTakeNoUntitledNumber() {
        CDocManager docs;
        const int first = docs.NewDocument()->title().mid(8).toInt();
        QVERIFY(first > 0);
        const QString path = TempPath("numbering.smvl");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("1\n+2\n");
        f.close();
        for (int i = 0; i < 3; ++i) {
            CSumvelleDoc* opened = docs.OpenDocumentFile(path, false);
            QVERIFY(opened);
            QCOMPARE(opened->title(), QStringLiteral("numbering.smvl"));
            docs.CloseDocument(opened);
        }
        QCOMPARE(docs.NewDocument()->title(), QStringLiteral("Sumvelle%1").arg(first + 1));
    }

    void scratchpadFileThatCannotBeReadIsNeverOverwritten() {
        CDocManager docs;
        CSumvelleDoc::SetNextIsScratchpad(true);
        CSumvelleDoc* pad = docs.NewDocument();
        const QString own = CSumvelleDoc::ScratchpadPath();
        QFile::remove(own);
        QVERIFY(QFile::copy(Fixture("newer_version.smvl"), own));
        const QByteArray before = ReadAll(own);
        pad->LoadScratchpad();
        QVERIFY(SawMessage(CSumvelleDoc::kTextFailedToOpen));
        pad->TypeText(QStringLiteral("x"));
        pad->OnCloseDocument();
        QCOMPARE(ReadAll(own), before);
        QFile::remove(own);
    }

    void undoMarksModifiedExactlyAwayFromTheOpenedOrSavedState() {
        CDocManager docs;
        CSumvelleDoc* doc = docs.OpenDocumentFile(CopyFixture("block.smvl", "undo.smvl"), false);
        QVERIFY(doc && !doc->IsModified());
        QVERIFY(doc->TypeText(QStringLiteral("a")));
        QVERIFY(doc->IsModified());
        doc->Undo();
        QVERIFY(!doc->IsModified());
        doc->Redo();
        QVERIFY(doc->IsModified());

        // Undo past a save leaves the file behind: modified again.
        QVERIFY(doc->OnSaveDocument(doc->pathName()));
        QVERIFY(!doc->IsModified());
        doc->Undo();
        QVERIFY(doc->IsModified());
        doc->Redo();
        QVERIFY(!doc->IsModified());
    }

    void pasteIntoProtectedHeadOnlyBeeps() {
        CDocManager docs;
        CSumvelleDoc* doc = docs.OpenDocumentFile(CopyFixture("block.smvl", "paste.smvl"), false);
        QVERIFY(doc);
        Tape& tape = doc->tape();
        tape.SetCaret(tape.LineCount() - 1, static_cast<int>(tape.Line(tape.LineCount() - 1)->text.size()));
        QVERIFY(doc->TypeText(QStringLiteral("\n")));  // closes the block: separator and result
        int line = -1, column = -1;
        for (int i = 0; i < tape.LineCount() && line < 0; ++i)
            for (int c = 0; c <= static_cast<int>(tape.Line(i)->text.size()); ++c)
                if (InProtectedHead(tape, i, c)) {
                    line = i;
                    column = c;
                    break;
                }
        QVERIFY2(line >= 0, "no protected head after closing a block");
        tape.ClearSelection();
        tape.SetCaret(line, column);
        const QString before = TapeText(*doc);
        QGuiApplication::clipboard()->setText(QStringLiteral("+7"));
        QVERIFY(!doc->Paste());
        QCOMPARE(beeps, 1);
        QCOMPARE(TapeText(*doc), before);
    }

    void pasteWithoutTextOnClipboardShows102() {
        CDocManager docs;
        CSumvelleDoc* doc = docs.NewDocument();
        auto* data = new QMimeData;
        data->setData(QStringLiteral("application/octet-stream"), QByteArray("\x01\x02", 2));
        QGuiApplication::clipboard()->setMimeData(data);
        QVERIFY(!doc->Paste());
        QVERIFY(SawMessage(102));
        QVERIFY(!doc->IsModified());
    }

    void failedSaveKeepsDocumentModifiedWithOldPathAndFile() {
        CDocManager docs;
        const QString path = CopyFixture("block.smvl", "keep.smvl");
        CSumvelleDoc* doc = docs.OpenDocumentFile(path, false);
        QVERIFY(doc && doc->TypeText(QStringLiteral("+9")));
        const QByteArray before = ReadAll(path);
        // A folder that does not exist; a plain-text name would also switch modes.
        QVERIFY(!doc->OnSaveDocument(TempPath("missing/folder/keep.txt")));
        QVERIFY(SawMessage(CSumvelleDoc::kTextFailedToSave));
        QVERIFY(doc->IsModified());
        QCOMPARE(doc->pathName(), path);
        QCOMPARE(ReadAll(path), before);
        QVERIFY(doc->tape().calculatorMode);
        // The file's identity survived the failure.
        QVERIFY(doc->OnSaveDocument(path));
        QCOMPARE(UuidOf(path), QStringLiteral("0123456789ABCDEF0123456789ABCDEF"));
    }

    void failedOpenShowsMessageAndOpensNothing_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << TempPath("does-not-exist.smvl") << "Reason: cannot open: ";
        QTest::newRow("newer version") << Fixture("newer_version.smvl") << "Reason: written by a newer version";
        QTest::newRow("folder") << dir.path() << "Reason: it is a folder.";
    }
    void failedOpenShowsMessageAndOpensNothing() {
        QFETCH(QString, path);
        QFETCH(QString, reason);
        CDocManager docs;
        int added = 0;
        connect(&docs, &CDocManager::documentAdded, this, [&] { ++added; });
        QVERIFY(!docs.OpenDocumentFile(path, false));
        const QList<MsgBoxRequest> seen = fixture.TakeMessages();
        QCOMPARE(seen.size(), 1);
        QVERIFY(seen[0].text.startsWith(Head(CSumvelleDoc::kTextFailedToOpen)));
        QVERIFY2(seen[0].text.contains(QStringLiteral("\n\n") + reason), qPrintable(seen[0].text));
        QVERIFY(docs.documents().isEmpty());
        QCOMPARE(added, 0);
    }

    void recentFilesKeepEightNewestFirst() {
        CDocManager docs;
        for (int i = 0; i < 10; ++i) docs.AddToRecentFiles(TempPath(QStringLiteral("r%1.smvl").arg(i)));
        docs.AddToRecentFiles(TempPath(QStringLiteral("r5.smvl")));
        const QStringList list = docs.recentFiles();
        QCOMPARE(list.size(), CDocManager::kRecentFileCount);
        QCOMPARE(list.first(), TempPath(QStringLiteral("r5.smvl")));
        QCOMPARE(list.count(TempPath(QStringLiteral("r5.smvl"))), 1);
    }
};

QTEST_MAIN(TestDocument)
#include "test_document.moc"
