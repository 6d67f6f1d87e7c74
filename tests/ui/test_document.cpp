/*
 * Drives documents and their manager through opening, typing, pasting, undoing and saving with
 * real files, then checks the bytes on disk, the document's state and the messages shown. A
 * typical test copies a fixture to the temporary folder, opens it in its own CDocManager, edits it
 * and saves it, with hooks giving the file names a user would choose. Message boxes are recorded
 * by the test fixture, and taking them empties the record, so each check covers what happened
 * since the last one. The temporary folder, the Scratchpad's file and the beep counter are shared,
 * so tests remove leftovers before they reuse a name.
 */
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMimeData>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/sumvelle_args.h"
#include "document/editing.h"
#include "document/qt/doc_manager.h"
#include "document/qt/sumvelle_doc.h"
#include "platform/file_name.h"
#include "resources/string_table.h"
#include "support/fixture.h"

using namespace sv;

namespace {

// SUMVELLE_FIXTURES is a string literal set by the build, joined to the rest at compile time.
// Tests that write should work on a CopyFixture copy, not on this path.
QString Fixture(const char* name) {
    return QStringLiteral(SUMVELLE_FIXTURES "/document_qt/") + QLatin1String(name);
}

// Returns raw bytes, so comparing a file before and after an action also shows changes in encoding
// or line ends. A file that cannot be opened gives an empty array.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Expects 32 upper-case hex digits. Anything else, a file without a header included, gives an
// empty string, so a caller comparing two ids should first check that there is one.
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
    // One folder for the whole run, deleted with the test object. A name used by two tests or by
    // two data rows refers to the same file.
    QTemporaryDir dir;
    int beeps = 0;

    QString TempPath(const QString& name) const { return dir.filePath(name); }
    // QFile::copy does not overwrite, so an older copy is deleted first. It also carries over the
    // permissions of the source, and a read-only fixture would give a copy that cannot be saved
    // to, so owner access is set explicitly.
    QString CopyFixture(const char* name, const QString& as) {
        const QString target = TempPath(as);
        QFile::remove(target);
        QFile::copy(Fixture(name), target);
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
        return target;
    }
    // Takes all recorded messages, also when none matches, so it can be asked once per action; a
    // second call for another id would find the record empty.
    bool SawMessage(int id) {
        for (const MsgBoxRequest& r : fixture.TakeMessages())
            if (r.text.startsWith(Head(id))) return true;
        return false;
    }

private slots:
    void initTestCase() {
        fixture.Start();
        QVERIFY(dir.isValid());
        // The hook is static and captures this object, which lives until the last test is done.
        CSumvelleDoc::beepHook = [this] { ++beeps; };
    }
    // Starts each test, and each data row, with a silent counter and no messages left from the one
    // before.
    void init() {
        beeps = 0;
        fixture.TakeMessages();
    }
    void cleanup() { fixture.CheckNoDialogs(); }

    // The id stands for the file, not for the text: saving in place keeps it, while a save to
    // another path makes a second file that needs an id of its own.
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
        // Checked first, because an empty id would also differ from the first one and let the next
        // check pass.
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
        // Saving under the new name switches the open document too, not just what is written.
        QVERIFY(!doc->tape().calculatorMode);
    }

    void saveDialogNameDecidesTheModeThatTheHeaderRecords() {
        CDocManager docs;
        CSumvelleDoc* doc = docs.NewDocument();
        QVERIFY(doc && doc->tape().calculatorMode);
        QVERIFY(doc->TypeText(QStringLiteral("1+2")));
        // The user types a name into the real dialog and presses Enter.
        auto answer = [&](const QString& name) {
            // The hook works on the real QFileDialog, so the dialog's own handling of the typed
            // name is part of the test. The name is captured by value because the hook is called
            // after this lambda has returned.
            docs.fileDialogHook = [this, name](QFileDialog& dialog) {
                // A native dialog belongs to the desktop and cannot be filled in from here, so
                // Qt's own is requested.
                dialog.setOption(QFileDialog::DontUseNativeDialog);
                dialog.setDirectory(dir.path());
                dialog.selectFile(name);
                return true;
            };
        };
        struct Step {
            QString typed;
            QString saved;  // the file written
            bool calculator;
        };
        // The steps build on each other, since one document goes through them all. A bare name
        // follows the current mode: "budget" gets .smvl while the document is a tape, but "plain"
        // stays as typed because notes.txt has just made it a text. The last step switches it
        // back.
        const Step steps[] = {
            {QStringLiteral("budget"), QStringLiteral("budget.smvl"), true},  // a bare name stays a tape
            {QStringLiteral("notes.txt"), QStringLiteral("notes.txt"), false},
            {QStringLiteral("plain"), QStringLiteral("plain"), false},  // text stays text
            {QStringLiteral("plain.smvl"), QStringLiteral("plain.smvl"), true},
        };
        for (const Step& step : steps) {
            answer(step.typed);
            QVERIFY2(docs.SaveAs(doc), qPrintable(step.typed));
            const QString path = TempPath(step.saved);
            QCOMPARE(doc->pathName(), path);
            QCOMPARE(doc->tape().calculatorMode, step.calculator);
            const QByteArray bytes = ReadAll(path);
            QCOMPARE(bytes.contains("<QORCalculatorHeader>"), step.saved.endsWith(QStringLiteral(".smvl")));
            if (step.calculator) QVERIFY2(bytes.contains("\nTXTMODE=0\n"), bytes.constData());
            // A second manager has no documents open, so the file is really read again and the
            // mode comes from what was saved.
            CDocManager other;
            CSumvelleDoc* reopened = other.OpenDocumentFile(path, false);
            QVERIFY(reopened);
            QCOMPARE(reopened->tape().calculatorMode, step.calculator);
        }
        // The extension was added before writing, so no file exists under the bare name.
        QVERIFY(!QFile::exists(TempPath(QStringLiteral("budget"))));
    }

    void saveAsPathOfAnotherOpenDocumentShows1052AndWritesNothing() {
        CDocManager docs;
        const QString taken = CopyFixture("block.smvl", "taken.smvl");
        QVERIFY(docs.OpenDocumentFile(taken, false));
        // Kept to show that the refused save did not touch the file, not even by writing the same
        // document again in another form.
        const QByteArray before = ReadAll(taken);
        CSumvelleDoc* other = docs.NewDocument();
        QVERIFY(other->TypeText(QStringLiteral("x")));
        QVERIFY(!other->OnSaveDocument(taken));
        QVERIFY(SawMessage(1052));
        QCOMPARE(ReadAll(taken), before);
        QVERIFY(other->IsModified());
        // The refused document stays as it was, modified and without a path, so the user can still
        // save it elsewhere.
        QVERIFY(other->pathName().isEmpty());
        // The same file through a link is the same file.
        const QString link = TempPath(QStringLiteral("link.smvl"));
        // QFile::link fails if the name is already there.
        QFile::remove(link);
        QVERIFY(QFile::link(taken, link));
        QVERIFY(!other->OnSaveDocument(link));
        QVERIFY(SawMessage(1052));
        QCOMPARE(ReadAll(taken), before);
        QVERIFY(other->pathName().isEmpty());
    }

    // Follows the Scratchpad from a missing file through typing and "Save" to closing. It has no
    // path name at any point, although it has a file of its own.
    void scratchpadIsNeverModifiedNeverAsksAndKeepsItsOwnFile() {
        CDocManager docs;
        CSumvelleDoc* pad = docs.NewDocument(true);
        QVERIFY(pad->isScratchpad());
        const QString own = CSumvelleDoc::ScratchpadPath();
        QVERIFY(own.endsWith(QStringLiteral("/QOR Software GmbH/Sumvelle/Scratchpad.smvl")));
        // Removed so that LoadScratchpad has to start without a file and create it.
        QFile::remove(own);
        pad->LoadScratchpad();
        QVERIFY(QFile::exists(own));
        QCOMPARE(pad->title(), StringText(1051));
        QVERIFY(pad->TypeText(QStringLiteral("note")));
        QVERIFY(!pad->IsModified());
        // True means that closing may go on. No message was shown on the way, although the pad has
        // text that is not yet in its file.
        QVERIFY(docs.SaveModified(pad));
        QVERIFY(fixture.TakeMessages().isEmpty());

        // "Save" asks for a name, opens the saved copy and leaves the Scratchpad as it was.
        const QString copy = TempPath("from-pad.smvl");
        docs.fileNameHook = [&](bool save, CSumvelleDoc*) { return save ? copy : QString(); };
        QVERIFY(docs.Save(pad));
        QVERIFY(QFile::exists(copy));
        // The copy is open as a document of its own, separate from the pad.
        QVERIFY(docs.FindByPath(copy));
        QVERIFY(pad->pathName().isEmpty());
        QCOMPARE(pad->title(), StringText(1051));

        // It goes on writing its own file.
        QVERIFY(pad->TypeText(QStringLiteral("more")));
        // Closing writes the pad to its own file. The text "note" from before the save and "more"
        // from after it stand together as "notemore", so saving a copy moved neither the text nor
        // the caret.
        pad->OnCloseDocument();
        QVERIFY(QString::fromUtf8(ReadAll(own)).contains(QStringLiteral("notemore")));
    }

    void openingTheScratchpadsOwnFileShowsTheScratchpad() {
        CDocManager docs;
        CSumvelleDoc* pad = docs.NewDocument(true);
        const QString own = CSumvelleDoc::ScratchpadPath();
        QFile::remove(own);
        // Creates the file, so that the link made below has a target.
        pad->LoadScratchpad();
        QSignalSpy activated(&docs, &CDocManager::activateRequested);
        const QString link = TempPath("pad-link.smvl");
        QFile::remove(link);
        QVERIFY(QFile::link(own, link));
        // Both names lead to the document already open: no second one is added, and the manager
        // asks for activation once per attempt, twice in all.
        for (const QString& path : {own, link}) {
            QCOMPARE(docs.OpenDocumentFile(path, false), pad);
            QCOMPARE(docs.documents().size(), 1);
        }
        QCOMPARE(activated.size(), 2);
    }

    void welcomeTextIsTheStartNotAnEditToUndo() {
        CDocManager docs;
        CSumvelleDoc* pad = docs.NewDocument(true);
        // Without a file the pad begins with the welcome text, which is what this test is about.
        QFile::remove(CSumvelleDoc::ScratchpadPath());
        pad->LoadScratchpad();
        const QString welcome = TapeText(*pad);
        QVERIFY(!welcome.isEmpty());
        // Filling in the welcome text must leave no undo step, or one Undo too many would empty
        // the pad.
        QVERIFY(!pad->CanUndo());
        QVERIFY(pad->TypeText(QStringLiteral("x")));
        pad->Undo();
        QCOMPARE(TapeText(*pad), welcome);
        QVERIFY(!pad->CanUndo());
    }

    void openedFilesTakeNoUntitledNumber() {
        CDocManager docs;
        // Cuts off the eight letters of "Sumvelle" to get the number. The test goes by the number
        // it finds instead of expecting 1. If the first title is Sumvelle4, the last has to be
        // Sumvelle5 in spite of the three files opened in between.
        const int first = docs.NewDocument()->title().mid(8).toInt();
        QVERIFY(first > 0);
        const QString path = TempPath("numbering.smvl");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("1\n+2\n");
        // Closed before the first open, so that the buffered text is really in the file.
        f.close();
        for (int i = 0; i < 3; ++i) {
            CSumvelleDoc* opened = docs.OpenDocumentFile(path, false);
            QVERIFY(opened);
            QCOMPARE(opened->title(), QStringLiteral("numbering.smvl"));
            docs.CloseDocument(opened);
        }
        QCOMPARE(docs.NewDocument()->title(), QStringLiteral("Sumvelle%1").arg(first + 1));
    }

    // The unreadable file is moved aside under a longer name, because closing the Scratchpad
    // writes to the usual path and would otherwise replace the user's text.
    void scratchpadFileThatCannotBeReadIsNeverOverwritten() {
        CDocManager docs;
        CSumvelleDoc* pad = docs.NewDocument(true);
        const QString own = CSumvelleDoc::ScratchpadPath();
        const QString kept = own + QStringLiteral(".unreadable");
        QFile::remove(own);
        QFile::remove(kept);
        // A file from a newer version stands for any content that can be found but not loaded.
        QVERIFY(QFile::copy(Fixture("newer_version.smvl"), own));
        const QByteArray before = ReadAll(own);
        pad->LoadScratchpad();
        // One message, with where the file went and why; the file itself is untouched.
        const QList<MsgBoxRequest> seen = fixture.TakeMessages();
        QCOMPARE(seen.size(), 1);
        QVERIFY(seen[0].text.startsWith(Head(CSumvelleDoc::kTextFailedToOpen)));
        QVERIFY(seen[0].text.contains(QDir::toNativeSeparators(kept)));
        QVERIFY(seen[0].text.contains(Head(CSumvelleDoc::kTextReason)));
        QCOMPARE(ReadAll(kept), before);
        // The new Scratchpad keeps what is typed.
        pad->TypeText(QStringLiteral("x"));
        // Writes the new Scratchpad to the usual path, the moment at which the old text would be
        // lost if it were still there.
        pad->OnCloseDocument();
        QVERIFY(QString::fromUtf8(ReadAll(own)).endsWith(QStringLiteral("x")));
        QCOMPARE(ReadAll(kept), before);
        // Other tests use the same Scratchpad path, so neither file may stay behind.
        QFile::remove(own);
        QFile::remove(kept);
    }

    // Modified means different from the state last opened or saved, not merely edited. Undo and
    // Redo can therefore both set the flag and clear it.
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
        // The file now holds the "a", but the tape does not. Undo has reached the state as opened,
        // which is no longer the state on disk.
        doc->Undo();
        QVERIFY(doc->IsModified());
        doc->Redo();
        QVERIFY(!doc->IsModified());
    }

    void pasteIntoProtectedHeadOnlyBeeps() {
        CDocManager docs;
        CSumvelleDoc* doc = docs.OpenDocumentFile(CopyFixture("block.smvl", "paste.smvl"), false);
        QVERIFY(doc);
        Tape& tape = doc->editor().tape();
        // The caret goes to the end of the last line, so that the line break typed next finishes
        // the block.
        tape.SetCaret(tape.LineCount() - 1, static_cast<int>(tape.Line(tape.LineCount() - 1)->text.size()));
        QVERIFY(doc->TypeText(QStringLiteral("\n")));  // closes the block: separator and result
        // Looks for the first protected position instead of assuming where the layout puts it. The
        // inner loop goes up to and including the text's length, since the caret can also stand
        // behind the last character.
        int line = -1, column = -1;
        for (int i = 0; i < tape.LineCount() && line < 0; ++i)
            for (int c = 0; c <= static_cast<int>(tape.Line(i)->text.size()); ++c)
                if (InProtectedHead(tape, i, c)) {
                    line = i;
                    column = c;
                    break;
                }
        QVERIFY2(line >= 0, "no protected head after closing a block");
        // With a selection the paste would be a replacement; the test wants a plain insertion at
        // the caret.
        tape.ClearSelection();
        tape.SetCaret(line, column);
        const QString before = TapeText(*doc);
        QGuiApplication::clipboard()->setText(QStringLiteral("+7"));
        QVERIFY(!doc->Paste());
        // One beep is all the user gets: the paste is refused and the tape stays the same.
        QCOMPARE(beeps, 1);
        QCOMPARE(TapeText(*doc), before);
    }

    void pasteWithoutTextOnClipboardShows102() {
        CDocManager docs;
        CSumvelleDoc* doc = docs.NewDocument();
        auto* data = new QMimeData;
        // The clipboard is not empty but offers no text format. The length is given because the
        // content is binary.
        data->setData(QStringLiteral("application/octet-stream"), QByteArray("\x01\x02", 2));
        // The clipboard takes ownership of the object, so it is not deleted here.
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
        // The .txt name asks for text mode, but the switch must not outlast a save that failed.
        QVERIFY(doc->tape().calculatorMode);
        // The file's identity survived the failure.
        QVERIFY(doc->OnSaveDocument(path));
        QCOMPARE(UuidOf(path), QStringLiteral("0123456789ABCDEF0123456789ABCDEF"));
    }

    void failedSaveAsInTheOtherModeLeavesTheTextAsItWas() {
        CDocManager docs;
        const QString path = TempPath("modes.txt");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The uneven spaces and the note line are there to reveal reformatting: if the other mode
        // changed the layout and the failed save did not put it back, the comparison below would
        // differ.
        f.write("+1   apples\n+2 pears\nnote: 3*4\n");
        f.close();
        CSumvelleDoc* doc = docs.OpenDocumentFile(path, false);
        QVERIFY(doc && !doc->tape().calculatorMode);
        QVERIFY(doc->TypeText(QStringLiteral("x")));
        const QString typed = TapeText(*doc);
        const Cursor caret = doc->tape().Caret();
        QVERIFY(!doc->OnSaveDocument(TempPath("missing/folder/modes.smvl")));
        QVERIFY(SawMessage(CSumvelleDoc::kTextFailedToSave));
        QVERIFY(!doc->tape().calculatorMode);
        QCOMPARE(TapeText(*doc), typed);
        QCOMPARE(doc->tape().Caret(), caret);
        QVERIFY(doc->IsModified());
        // A single Undo takes back the typed "x" and gives the opened text, so the failed save
        // left no step of its own in the history.
        doc->Undo();
        QCOMPARE(TapeText(*doc), QStringLiteral("+1   apples\n+2 pears\nnote: 3*4\n"));
    }

    // The column reason holds the start of the explanation. The first row stops before the path,
    // which differs from run to run.
    void failedOpenShowsMessageAndOpensNothing_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << TempPath("does-not-exist.smvl") << "Reason: cannot open: ";
        QTest::newRow("newer version") << Fixture("newer_version.smvl") << "Reason: written by a newer version";
        QTest::newRow("folder") << dir.path() << "Reason: it is a folder.";
        // Opening either to read would wait or never end.
        const QString pipe = TempPath("pipe.smvl");
        // mkfifo fails if the name is taken.
        QFile::remove(pipe);
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
        QTest::newRow("named pipe") << pipe << "Reason: is a named pipe, not a regular file.";
        QTest::newRow("device") << "/dev/zero" << "Reason: is a device, not a regular file.";
    }
    void failedOpenShowsMessageAndOpensNothing() {
        QFETCH(QString, path);
        QFETCH(QString, reason);
        CDocManager docs;
        int added = 0;
        // Counts documents announced by the manager. An empty list at the end would not reveal one
        // that was added and removed again, with its tab or window flickering up.
        connect(&docs, &CDocManager::documentAdded, this, [&] { ++added; });
        QVERIFY(!docs.OpenDocumentFile(path, false));
        const QList<MsgBoxRequest> seen = fixture.TakeMessages();
        QCOMPARE(seen.size(), 1);
        QVERIFY(seen[0].text.startsWith(Head(CSumvelleDoc::kTextFailedToOpen)));
        // The reason follows the main sentence after a blank line.
        QVERIFY2(seen[0].text.contains(QStringLiteral("\n\n") + reason), qPrintable(seen[0].text));
        QVERIFY(docs.documents().isEmpty());
        QCOMPARE(added, 0);
    }

    // Yes overwrites, No leads to another name, and Cancel does neither. No row has both
    // overwritten and savedAs set.
    void saveOverAFileChangedByAnotherProgramAsksFirst_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("overwritten");
        QTest::addColumn<bool>("savedAs");
        QTest::newRow("overwrite") << IDYES << true << false;
        QTest::newRow("save under another name") << IDNO << false << true;
        QTest::newRow("cancel") << IDCANCEL << false << false;
    }
    void saveOverAFileChangedByAnotherProgramAsksFirst() {
        QFETCH(int, answer);
        QFETCH(bool, overwritten);
        QFETCH(bool, savedAs);
        CDocManager docs;
        const QString path = CopyFixture("block.smvl", "changed.smvl");
        const QString other = TempPath("changed-other.smvl");
        // The rows share the folder, and a file left by one would look like a save in the next.
        QFile::remove(other);
        docs.fileNameHook = [&](bool, CSumvelleDoc*) { return other; };
        CSumvelleDoc* doc = docs.OpenDocumentFile(path, false);
        QVERIFY(doc && doc->TypeText(QStringLiteral("+9")));
        QVERIFY(docs.Save(doc));  // nobody else changed it: no question
        QVERIFY(fixture.TakeMessages().isEmpty());
        QVERIFY(doc->TypeText(QStringLiteral("+1")));
        QFile theirs(path);
        QVERIFY(theirs.open(QIODevice::Append));
        theirs.write("+7\n");
        theirs.close();
        // Taken after the other program's change, so that it tells whether that change survived.
        const QByteArray before = ReadAll(path);

        fixture.QueueAnswers({answer});
        // Saving counts as done in both ways of writing the text, in place or under the other
        // name; Cancel returns false.
        QCOMPARE(docs.Save(doc), overwritten || savedAs);
        const QList<MsgBoxRequest> seen = fixture.TakeMessages();
        QCOMPARE(seen.size(), 1);
        QVERIFY(seen[0].text.startsWith(Head(CDocManager::kTextChangedOnDisk)));
        // The labels stand in the order of the answers IDYES, IDNO and IDCANCEL that the rows
        // give.
        QCOMPARE(seen[0].labels, QStringList({StringText(CDocManager::kLabelOverwrite),
                                              StringText(CDocManager::kLabelSaveAs), StringText(IDS_CANCEL)}));
        QCOMPARE(ReadAll(path) != before, overwritten);
        QCOMPARE(QFile::exists(other), savedAs);
        // After Cancel the text is in no file, so the document has to stay modified.
        QCOMPARE(doc->IsModified(), !overwritten && !savedAs);
        if (overwritten) {
            QVERIFY(docs.Save(doc));  // our own save is no change by another program
            QVERIFY(fixture.TakeMessages().isEmpty());
        }
    }

    // A name in another encoding than the system's (Latin-1 "café" on a UTF-8 system)
    // opens and saves to the same bytes.
    void commandLineNameInAnotherEncodingOpensAndSaves() {
        // The byte E9 followed by a dot is not valid UTF-8, so an ordinary conversion to QString
        // would lose it, and with it the way back to the file.
        const QByteArray name = QFile::encodeName(dir.path()) + "/caf\xE9.smvl";
        // Created with the system call, which takes the bytes as they are, whereas QFile would
        // encode a name itself.
        const int fd = ::open(name.constData(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "+1\n+2\n", 6), 6);
        ::close(fd);
        // Qt's own listing cannot name the file, so it would outlive the folder.
        const auto remove = qScopeGuard([&] { ::unlink(name.constData()); });
        // The first argument is the program's name, which Decode drops: three go in and two come
        // out. The last one is valid UTF-8, where the bytes C3 A9 give the single character
        // U+00E9.
        const char* argv[] = {"sumvelle", name.constData(), "caf\xC3\xA9.smvl"};
        const QStringList args = CSumvelleArgs::Decode(3, argv);
        QCOMPARE(args.size(), 2);
        // The decoded name has to lead back to exactly the same bytes, or opening and saving would
        // go to different files.
        QCOMPARE(EncodeFileName(args[0]), name);
        QCOMPARE(args[1], QStringLiteral("caf\u00E9.smvl"));
        CDocManager docs;
        CSumvelleDoc* doc = docs.OpenDocumentFile(args[0], false);
        QVERIFY(doc);
        QCOMPARE(TapeText(*doc).count(QLatin1Char('2')), 1);
        QVERIFY(doc->TypeText(QStringLiteral(" sum")));
        QVERIFY(docs.Save(doc));
        QFile saved;
        // Read through a descriptor opened by the raw name, so the check does not depend on the
        // conversion being tested. AutoCloseHandle passes the closing on to the QFile.
        const int rfd = ::open(name.constData(), O_RDONLY);
        QVERIFY(rfd >= 0);
        QVERIFY(saved.open(rfd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
        QVERIFY(saved.readAll().contains(" sum"));
    }

    void recentFilesKeepEightNewestFirst() {
        CDocManager docs;
        // Ten names for eight places: r0 and r1 drop out and r2 to r9 remain. Adding r5 again has
        // to move it to the front, not list it a second time or push out another name.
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
