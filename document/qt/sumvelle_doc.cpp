/*
 * Puts a Qt document around one sv::Editor: it loads and saves the tape, hands edits, clipboard
 * and undo commands to the editor, and tells the views by signals what changed. Editing calls hold
 * a Change object, which compares the editor's state before and after and emits the signals when
 * the outermost call ends. Opening a file fills a second editor that replaces the first only on
 * success, so no reference into the old editor or its tape may be kept across it. The documents
 * stand in one shared registry, which saving asks before it writes to a new name. The Scratchpad
 * is a special document with a fixed file: it never counts as modified and is saved when it
 * closes.
 */
#include "document/qt/sumvelle_doc.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMimeData>
#include <QStandardPaths>

#include "document/qt/load_progress.h"
#include "engine/line_rules.h"
#include "settings/config.h"
#include "platform/file_name.h"
#include "platform/msgbox.h"
#include "resources/string_table.h"

namespace {

// Set by the constructor of a Scratchpad document and read by the other documents too, through
// PathTaken. Empty means that no data folder was found, and then the Scratchpad is not saved.
QString g_scratchpadPath;
// The last number title() gave out. It only goes up, so a closed document's number does not come
// back while the program runs.
int g_untitledCounter = 0;

// Holds plain pointers and owns none of them: the constructor adds a document and the destructor
// takes it out. The static inside the function is built at the first call, whatever the order of
// other static objects.
QList<CSumvelleDoc*>& Registry() {
    static QList<CSumvelleDoc*> docs;
    return docs;
}

// The editor works with a single UTF-16 unit, while the locale gives a string. An empty or longer
// separator yields the fallback.
char16_t LocaleSeparator(const QString& text, char16_t fallback) {
    return text.size() == 1 ? static_cast<char16_t>(text.at(0).unicode()) : fallback;
}

// The file layer keeps paths as encoded bytes. OnSaveDocument and SaveScratchpad compare such
// paths byte for byte, so both sides of the comparison must have come through this function.
std::string FsPath(const QString& path) { return sv::EncodeFileName(path).toStdString(); }
QString FromFsPath(const std::string& path) { return sv::DecodeFileName(QByteArray::fromStdString(path)); }

QString Text(int id) { return QString::fromStdU16String(sv::strings::Get(id)); }
// printf-style "%s" of the string table, filled with one argument.
QString Fill(int id, const QString& arg) {
    // Only the first "%s" is filled, so one that happens to stand in a file name stays as it is. A
    // text without the mark comes back unchanged.
    QString t = Text(id);
    int at = t.indexOf(QLatin1String("%s"));
    if (at >= 0) t.replace(at, 2, arg);
    return t;
}

// The file layer's reason for a failed open or save, as a line below the message.
QString WithReason(QString message, const std::string& reason) {
    if (!reason.empty()) message += QStringLiteral("\n\n") + Fill(CSumvelleDoc::kTextReason, QString::fromStdString(reason));
    return message;
}

// A lone carriage return stays; only the pairs become line feeds. Copy and Cut write such pairs to
// the clipboard, and Paste and DropText come through here.
QString WithLf(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

// The public state of a file that a failed save must not change.
struct FileState {
    std::map<std::u16string, std::u16string> headerMap;
    sv::TextEncoding encoding;
    sv::FileType fileType;
    std::u16string lineSeparator;
    // Takes copies, so it has to be made before the write starts. The path and lastError are not
    // part of it, which is why the reason for a failure can still be read after RestoreTo.
    explicit FileState(const sv::TapeFile& f)
        : headerMap(f.headerMap), encoding(f.encoding), fileType(f.fileType), lineSeparator(f.lineSeparator) {}
    void RestoreTo(sv::TapeFile& f) const {
        f.headerMap = headerMap;
        f.encoding = encoding;
        f.fileType = fileType;
        f.lineSeparator = lineSeparator;
    }
};

}  // namespace

// The hooks are static and so serve all documents at once: a set beepHook replaces the system
// beep, and a set errorSink gets the text in place of the message box.
std::function<void()> CSumvelleDoc::beepHook;
std::function<void(const QString&)> CSumvelleDoc::errorSink;
// While this is null, CLoadProgress::Run loads on the calling thread and shows no dialog.
QWidget* CSumvelleDoc::progressParent = nullptr;

QString CSumvelleDoc::ScratchpadPath() { return g_scratchpadPath; }

// Records what the views must hear of before a call, and tells them when the
// outermost call ends: a changed text, selection, caret or modified mark.
class CSumvelleDoc::Change {
public:
    // A depth of 0 before the increment makes this the outermost Change, which takes the snapshot.
    // At depth 1 or more the object only counts, so nested calls give one set of signals.
    explicit Change(CSumvelleDoc* doc) : doc_(doc), outer_(doc->changeDepth_++ == 0) {
        if (!outer_) return;
        const sv::Tape& t = doc->tape();
        revision_ = doc->editor_->revision();
        caret_ = t.Caret();
        selection_ = t.GetSelection();
        modified_ = doc->IsModified();
        // Kept in the document rather than in this object, so that slots of the signals below can
        // compare the old size with the new one. Undo and Redo overwrite both values after this
        // constructor has run.
        doc->lineCountBefore_ = t.LineCount();
        doc->longestBefore_ = doc->longestLineLength();
    }
    ~Change() {
        // The depth drops before the signals go out, so a slot that edits the document in turn
        // starts an outermost Change of its own and its edit is reported too.
        --doc_->changeDepth_;
        if (!outer_) return;
        const sv::Tape& t = doc_->tape();
        // A new revision is reported as a whole: caretMoved and kHintCaret are not sent as well,
        // so whoever handles kHintChanged has to take the caret and the selection anew.
        if (doc_->editor_->revision() != revision_) {
            emit doc_->updated(CSumvelleDoc::kHintChanged);
            emit doc_->titleChanged();
            return;
        }
        if (!(t.Caret() == caret_)) emit doc_->caretMoved();
        if (!(t.GetSelection() == selection_)) emit doc_->updated(CSumvelleDoc::kHintCaret);
        if (doc_->IsModified() != modified_) emit doc_->titleChanged();
    }
    Change(const Change&) = delete;
    Change& operator=(const Change&) = delete;

private:
    CSumvelleDoc* doc_;
    bool outer_;
    unsigned long long revision_ = 0;
    sv::Cursor caret_;
    sv::Selection selection_;
    bool modified_ = false;
};

CSumvelleDoc::CSumvelleDoc(QObject* parent, bool scratchpad) : QObject(parent), scratchpad_(scratchpad) {
    if (scratchpad_) {
        // Cleared first, so that a missing data location leaves the path empty instead of keeping
        // that of an earlier Scratchpad.
        g_scratchpadPath.clear();
        QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (!base.isEmpty()) {
            QString folder = QStringLiteral("%1/%2/Sumvelle").arg(base, QStringLiteral("QOR Software GmbH"));
            QDir().mkpath(folder);
            g_scratchpadPath = folder + QStringLiteral("/Scratchpad.smvl");
        }
    }
    QLocale locale = QLocale::system();
    editor_ = std::make_unique<sv::Editor>(LocaleSeparator(locale.decimalPoint(), u'.'),
                                           LocaleSeparator(locale.groupSeparator(), u','));
    sv::Tape& t = editor_->tape();
    t.separatorLineEditing = true;
    const sv::CConfig& config = sv::Config();
    // A setting above the limit is ignored, not clamped: 9 decimals leave the tape's own default
    // in place. The indentation below works alike, with 19 as the highest value.
    if (config.Decimals <= 8) t.decimals = static_cast<int>(config.Decimals);
    if (config.Feed <= 19) t.indentation = static_cast<int>(config.Feed);
    t.roundLines = config.RoundLines;
    t.roundResults = config.RoundResults;

    HookEditor();
    Registry().append(this);
}

CSumvelleDoc::~CSumvelleDoc() {
    // The document leaves the registry before its members go, so PathTaken cannot meet one half
    // destroyed. The callbacks hold this pointer and are cut while the editor still exists, as it
    // is destroyed only after this body.
    Registry().removeAll(this);
    editor_->onBeep = nullptr;
    editor_->onMessage = nullptr;
}

// Both callbacks belong to the editor object, not to the document, so this has to run again
// whenever editor_ is replaced.
void CSumvelleDoc::HookEditor() {
    editor_->onBeep = [this] { Beep(); };
    editor_->onMessage = [this](int id) { ShowError(Text(id)); };
}

void CSumvelleDoc::Beep() const {
    if (beepHook)
        beepHook();
    else
        QApplication::beep();
}

void CSumvelleDoc::ShowError(const QString& text) const {
    if (errorSink) return errorSink(text);
    sv::CMsgBox::ShowText(sv::MB_OK | sv::MB_ICONERROR, text);
}

// --- file -------------------------------------------------------------------

void CSumvelleDoc::DeleteContents() {
    // The history goes together with the lines, or an undo could lead back into the text just
    // removed. No signal is sent from here; that is left to the caller.
    editor_->tape().Clear(true);
    editor_->ResetHistory();
    editor_->lastEditedLine = -1;
    lineCountBefore_ = 0;
    longestBefore_ = 0;
}

bool CSumvelleDoc::OnOpenDocument(const QString& path) {
    // A cancelled and a failed open both return false; this flag is how the caller tells them
    // apart.
    openCancelled_ = false;
    // The file goes into an editor of its own with this one's settings, which
    // takes this one's place only when the load succeeded.
    const sv::Tape& now = tape();
    // The outer shared pointer lets the worker keep the new editor alive after a cancel, when this
    // function has long returned, and it makes the lambda copyable as std::function demands. The
    // inner unique pointer lets the editor be moved out on success.
    auto fresh = std::make_shared<std::unique_ptr<sv::Editor>>(
        std::make_unique<sv::Editor>(now.decimalSeparator, now.thousandsSeparator));
    // The settings must be in place before Run starts. From then on the new editor belongs to the
    // worker until Run reports Done or Failed.
    sv::Tape& t = (*fresh)->tape();
    t.indentation = now.indentation;
    t.decimals = now.decimals;
    t.showThousandsSeparator = now.showThousandsSeparator;
    t.roundLines = now.roundLines;
    t.roundResults = now.roundResults;
    t.automaticOperatorSpacing = now.automaticOperatorSpacing;
    t.separatorLineEditing = now.separatorLineEditing;
    t.calculatorMode = now.calculatorMode;
    // A folder is no document, whatever a stream on it would read.
    const bool folder = QFileInfo(path).isDir();
    // Starts as Failed so that a folder, for which Run is not called, takes the failure path
    // below.
    CLoadProgress::Outcome outcome = CLoadProgress::Outcome::Failed;
    if (!folder) {
        const std::string fsPath = FsPath(path);
        outcome = CLoadProgress::Run(progressParent, QFileInfo(path).fileName(),
                                     [fresh, fsPath](sv::LoadControl& control) {
                                         return (*fresh)->Load(fsPath, &control);
                                     });
    }
    // After a cancel the worker may still be writing to the new editor, so nothing of it may be
    // read here. This document keeps its text, name and history.
    if (outcome == CLoadProgress::Outcome::Cancelled) {
        openCancelled_ = true;
        return false;
    }
    if (outcome != CLoadProgress::Outcome::Done) {
        // Failed means that the work has ended, so the new editor's error can be read without a
        // race with the worker.
        const std::string reason = folder ? std::string("it is a folder") : (*fresh)->file().lastError;
        DeleteContents();
        SetModifiedFlag(true);
        ShowError(WithReason(Fill(kTextFailedToOpen, QDir::toNativeSeparators(path)), reason));
        return false;
    }
    // The old editor is destroyed by the assignment below and must not call back into the document
    // while it goes. The references to its tape taken above are dead from then on.
    editor_->onBeep = nullptr;
    editor_->onMessage = nullptr;
    editor_ = std::move(*fresh);
    HookEditor();
    lineCountBefore_ = 0;
    longestBefore_ = 0;
    pathName_ = path;
    // Sends titleChanged only if the flag really changes. The signal below is still needed because
    // the name is new.
    SetModifiedFlag(false);
    emit updated(kHintChanged);
    emit titleChanged();
    return true;
}

bool CSumvelleDoc::SamePath(const QString& a, const QString& b) {
    if (a.isEmpty()) return false;
    const QFileInfo x(a);
    const QFileInfo y(b);
    // Compares the spelling alone and so works for files that do not exist yet. The canonical path
    // is empty for those, and without the check for that below two missing files would count as
    // the same one.
    if (x.absoluteFilePath() == y.absoluteFilePath()) return true;
    // Another spelling of the same file, through a link.
    const QString real = x.canonicalFilePath();
    return !real.isEmpty() && real == y.canonicalFilePath();
}

bool CSumvelleDoc::PathTaken(const QString& path) const {
    // Names that differ only in case count as one, and so does a link to an open
    // document's file: saving there would write under the other tab's text.
    auto taken = [&](const QString& other) {
        return !other.isEmpty() && (other.compare(path, Qt::CaseInsensitive) == 0 || SamePath(other, path));
    };
    for (const CSumvelleDoc* doc : Registry()) {
        // A document's own names are no obstacle to saving it. The Scratchpad is the exception: it
        // saves a copy under the new name, and that copy must not land on its own file.
        if (doc == this && !scratchpad_) continue;
        // Both names count because they can differ: MarkRecovered sets pathName_ without touching
        // the path in the editor's file.
        if (taken(doc->scratchpad_ ? g_scratchpadPath : FromFsPath(doc->editor_->file().path)) ||
            taken(doc->pathName_))
            return true;
    }
    return false;
}

// Saves in one of three ways: in place when the target is the file's present path, as a separate
// copy from the Scratchpad, or under a new name, which may switch the mode. A new name is refused
// when another open document holds it. The document's name and clean mark change only after a
// successful write.
bool CSumvelleDoc::OnSaveDocument(const QString& path) {
    sv::TapeFile& file = editor_->file();
    const std::string target = FsPath(path);
    bool ok = false;
    std::string error;
    if (!scratchpad_ && !file.path.empty() && target == file.path) {
        ok = file.Save();
    } else if (PathTaken(path)) {
        ShowError(Fill(1052, QDir::toNativeSeparators(path)));
        return false;
    } else if (scratchpad_) {
        // A copy goes to the new name; the Scratchpad keeps its own file and mode.
        sv::TapeFile copy(editor_->tape());
        // Gives the copy the Scratchpad's header, encoding, file type and line ends, while the
        // Scratchpad's own file object stays out of the write. The error is therefore taken from
        // the copy.
        FileState(file).RestoreTo(copy);
        ok = copy.SaveAs(target, sv::TapeFile::NewUuid());
        error = copy.lastError;
    } else {
        // The mode that the new file type means is taken before the write, so
        // that the header records the mode the user sees afterwards.
        FileState before(file);
        const sv::FileType newType = sv::TapeFile::ClassifyPath({}, target);
        const bool calculator = newType != sv::FileType::PlainText;
        // The mode follows the file type only when the type changes. A plain text file in text
        // mode saved under another type turns to calculator mode; saved again as plain text, it
        // keeps whatever mode the user has chosen.
        const bool switchMode = newType != file.fileType && editor_->tape().calculatorMode != calculator;
        {
            // This block ends the Change, and with it the signals about the text, before the views
            // hear of the mode.
            Change change(this);
            ok = editor_->WriteInMode(switchMode ? calculator : editor_->tape().calculatorMode,
                                      [&] { return file.SaveAs(target, sv::TapeFile::NewUuid()); });
        }
        if (switchMode) emit updated(kHintModeChanged);
        // Has to follow the write and precede the return, so that a failed save leaves the
        // encoding and file type of the file still in use.
        if (!ok) before.RestoreTo(file);
    }
    if (!scratchpad_) error = file.lastError;
    if (!ok) {
        ShowError(WithReason(Fill(kTextFailedToSave, QDir::toNativeSeparators(path)), error));
        return false;
    }
    if (scratchpad_) {
        // The Scratchpad does not become the saved file. It asks for the copy to be opened and
        // keeps its own name and contents.
        emit openRequested(path);
        return true;
    }
    pathName_ = path;
    editor_->MarkClean();
    emit titleChanged();
    return true;
}

void CSumvelleDoc::OnCloseDocument() {
    if (scratchpad_) SaveScratchpad();
}

bool CSumvelleDoc::SaveScratchpad() {
    // Gives up without a message when there is no data folder, or when LoadScratchpad could not
    // move an unreadable file out of the way: writing then would destroy that file.
    if (!scratchpad_ || g_scratchpadPath.isEmpty() || !scratchpadWritable_) return false;
    if (settledRevision_ == editor_->revision()) return true;
    sv::TapeFile& file = editor_->file();
    const std::string own = FsPath(g_scratchpadPath);
    // A cleanup may have taken the data folder away while the program ran.
    QDir().mkpath(QFileInfo(g_scratchpadPath).absolutePath());
    // The first save binds the file to this path under a new UUID; once the paths agree, later
    // ones write in place.
    bool ok = file.path == own ? file.Save() : file.SaveAs(own, sv::TapeFile::NewUuid());
    if (!ok) {
        ShowError(WithReason(Fill(kTextFailedToSave, QDir::toNativeSeparators(g_scratchpadPath)), file.lastError));
        return false;
    }
    return true;
}

// Tells three cases apart: the file loads, the file exists but does not load, or there is nothing
// to load and the welcome text is typed in. Unlike OnOpenDocument it loads straight into the
// current editor, on this thread and without a progress dialog.
void CSumvelleDoc::LoadScratchpad() {
    if (!scratchpad_) return;
    const QString path = g_scratchpadPath;
    if (!path.isEmpty() && QFileInfo::exists(path) && editor_->Load(FsPath(path))) {
        scratchpadWritable_ = true;
        editor_->ResetHistory();
        emit updated(kHintChanged);
    } else if (!path.isEmpty() && QFileInfo::exists(path)) {
        // Never overwrite a Scratchpad file that we could not read (newer version,
        // damage): it is set aside untouched, and a new one takes its place.
        const std::string reason = editor_->file().lastError;
        DeleteContents();
        QString kept = path + QStringLiteral(".unreadable");
        // Looks for a free name: if "Scratchpad.smvl.unreadable" is taken,
        // "Scratchpad.smvl.2.unreadable" comes next, then 3. The test for a link is needed because
        // exists() is false for a link whose target is gone.
        for (int n = 2; QFileInfo::exists(kept) || QFileInfo(kept).isSymLink(); ++n)
            kept = path + QStringLiteral(".%1.unreadable").arg(n);
        // If the rename fails, the old file is still in place. The flag then stays false and
        // SaveScratchpad writes nothing over it.
        scratchpadWritable_ = QFile::rename(path, kept);
        const QString what = scratchpadWritable_ ? Fill(kTextScratchpadKept, QDir::toNativeSeparators(kept))
                                                 : Fill(kTextScratchpadInTheWay, QDir::toNativeSeparators(path));
        ShowError(WithReason(Fill(kTextFailedToOpen, QDir::toNativeSeparators(path)) + QStringLiteral("\n\n") + what,
                             reason));
        if (scratchpadWritable_) editor_->file().SaveAs(FsPath(path), sv::TapeFile::NewUuid());
        emit updated(kHintChanged);
    } else {
        TypeText(Text(kTextWelcome));
        // The welcome text is where the Scratchpad starts, not an edit to undo.
        editor_->ResetHistory();
        emit updated(kHintChanged);
        // Set even without a path, which does no harm: SaveScratchpad checks for an empty path
        // itself.
        scratchpadWritable_ = true;
        if (!path.isEmpty()) editor_->file().SaveAs(FsPath(path), sv::TapeFile::NewUuid());
    }
}

void CSumvelleDoc::LoadText(const QString& text) {
    Change change(this);
    editor_->LoadText(text.toStdU16String());
}

void CSumvelleDoc::MarkRecovered(const QString& originalPath) {
    // The path in the editor's file is not set here. OnSaveDocument compares that one, not
    // pathName_, when it decides whether to write in place.
    pathName_ = originalPath;
    editor_->MarkUnsaved();  // no undo step leads back to what the file holds
    emit titleChanged();
}

// The first name that applies wins: Scratchpad, file name, title set from outside, then a number.
// Asking for the title of a new document fixes its number, so the first one asked becomes 1 and
// stays 1.
QString CSumvelleDoc::title() const {
    if (scratchpad_) return Text(1051);
    if (!pathName_.isEmpty()) return QFileInfo(pathName_).fileName();
    if (!titleOverride_.isEmpty()) return titleOverride_;
    // Numbered when first named: opened files never take a number.
    if (untitledNumber_ == 0) untitledNumber_ = ++g_untitledCounter;
    return QStringLiteral("Sumvelle%1").arg(untitledNumber_);
}

void CSumvelleDoc::SetTitle(const QString& title) {
    if (titleOverride_ == title) return;
    titleOverride_ = title;
    emit titleChanged();
}

// The Scratchpad's editor may well carry the modified mark, but it is hidden here because that
// document is saved without asking.
bool CSumvelleDoc::IsModified() const { return !scratchpad_ && editor_->modified; }

void CSumvelleDoc::SetModifiedFlag(bool modified) {
    if (editor_->modified == modified) return;
    editor_->modified = modified;
    if (!scratchpad_) emit titleChanged();
}

// --- editing ----------------------------------------------------------------

bool CSumvelleDoc::TakenByVariableName(const QString& text) {
    const sv::Tape& t = editor_->tape();
    // The order of the tests matters: the callback may act on the text, so it is reached only in
    // calculator mode with the caret on a variable's name. True means that it took the text and
    // the tape must not get it.
    return typeOnVariableName && t.calculatorMode && sv::OnVariableName(t, t.caretLine, t.caretColumn) &&
           typeOnVariableName(text);
}

bool CSumvelleDoc::KeyDown(sv::Key key, sv::KeyModifiers mods, int visibleRows) {
    // The keys that type go the way of a typed character (the rename box may take them).
    char16_t code = 0;
    // A code other than 0 sends the key through the same checks as a typed character. Arrows and
    // the like keep 0 and go straight to the editor, as does the keypad's decimal key with Ctrl or
    // Shift held.
    switch (key) {
    case sv::Key::Enter: code = 13; break;
    case sv::Key::Backspace: code = 8; break;
    case sv::Key::Tab: code = 9; break;
    case sv::Key::Delete: code = 24; break;
    case sv::Key::KeypadDecimal:
        if (!mods.ctrl && !mods.shift) code = editor_->tape().decimalSeparator;
        break;
    default: break;
    }
    if (code) {
        const std::u16string_view typed(&code, 1);
        // Asked before the rename callback, so a key the tape refuses only beeps. The result is
        // true because the key has been dealt with, though nothing was typed.
        if (!sv::CanInsert(editor_->tape(), typed)) {
            Beep();
            return true;
        }
        if (TakenByVariableName(QString(QChar(code)))) return true;
    }
    Change change(this);
    return editor_->KeyDown(key, mods, visibleRows);
}

bool CSumvelleDoc::Char(char16_t c, sv::KeyModifiers mods) {
    // Ctrl with a digit is a command, not text: u'7' minus u'0' gives shortcut 7. It has to come
    // before the checks for typed characters, which would treat the digit as input.
    if (mods.ctrl && !mods.shift && c >= u'0' && c <= u'9') return VariableShortcut(c - u'0');
    if (c == 27 || sv::IsDroppedControl(c)) return false;
    const std::u16string_view typed(&c, 1);
    if (!sv::CanInsert(editor_->tape(), typed)) {
        Beep();
        return false;
    }
    if (TakenByVariableName(QString(QChar(c)))) return false;
    Change change(this);
    return editor_->Char(c, mods);
}

bool CSumvelleDoc::TypeText(const QString& text) {
    const std::u16string u = text.toStdU16String();
    if (!sv::CanInsert(editor_->tape(), u)) {
        Beep();
        return false;
    }
    // The callback gets the whole text at once here, whereas TypeKeys offers it the first key
    // alone.
    if (TakenByVariableName(text)) return false;
    Change change(this);
    return editor_->TypeText(u);
}

bool CSumvelleDoc::TypeKeys(const QString& keys) {
    // On a variable's name the first key opens the rename box, as from the keyboard.
    if (!keys.isEmpty() && TakenByVariableName(keys.left(1))) return false;
    Change change(this);
    return editor_->TypeKeys(keys.toStdU16String());
}

bool CSumvelleDoc::DropText(const QString& text, bool move, bool fromThisView) {
    const QString lf = WithLf(text);
    if (lf.isEmpty()) return false;
    Change change(this);
    // A move counts as one only if the drag began in this view. Text dragged from elsewhere
    // arrives with false, since there is nothing in this tape to take away.
    editor_->Drop(lf.toStdU16String(), move && fromThisView);
    droppedHere = true;
    return true;
}

void CSumvelleDoc::DeleteSelectionCommand() {
    // In this and the following commands the Change must stand before the editor call: it records
    // the state that its destructor compares with.
    Change change(this);
    editor_->DeleteSelection();
}

void CSumvelleDoc::ClearLineCommand() {
    Change change(this);
    editor_->ClearLine();
}

void CSumvelleDoc::ClearAllCommand() {
    Change change(this);
    editor_->ClearAll();
}

bool CSumvelleDoc::InsertVariableCommand(const QString& name) {
    Change change(this);
    return editor_->InsertVariable(name.toStdU16String());
}

bool CSumvelleDoc::VariableShortcut(int digit) {
    Change change(this);
    return editor_->VariableShortcut(digit);
}

// The new name comes first and the old one second; both are strings, so the compiler does not
// notice a swap.
bool CSumvelleDoc::RenameVariableCommand(const QString& newName, const QString& oldName) {
    Change change(this);
    return editor_->RenameVariable(newName.toStdU16String(), oldName.toStdU16String());
}

void CSumvelleDoc::RemoveVariableCommand(const QString& name) {
    Change change(this);
    editor_->RemoveVariable(name.toStdU16String());
}

void CSumvelleDoc::SetVariableHotkey(const QString& name, int n) {
    Change change(this);
    editor_->SetVariableHotkey(name.toStdU16String(), n);
}

void CSumvelleDoc::SetCalculatorMode(bool on) {
    if (editor_->tape().calculatorMode == on) return;
    {
        // The braces end the Change before kHintModeChanged goes out, so the views learn of the
        // altered text first.
        Change change(this);
        editor_->SetCalculatorMode(on);
    }
    emit updated(kHintModeChanged);
}

void CSumvelleDoc::ApplyFormat(int decimals, int indentation, bool roundLines, bool roundResults) {
    // No Change is used: kHintFormat is sent on each call, even when the values are the same as
    // before.
    editor_->ApplyFormat(decimals, indentation, roundLines, roundResults);
    emit updated(kHintFormat);
}

void CSumvelleDoc::MoveCaretTo(int line, int column, bool extendSelection) {
    Change change(this);
    editor_->MoveCaretTo(line, column, extendSelection);
}

void CSumvelleDoc::SelectRange(sv::Cursor anchor, sv::Cursor end) {
    // One Change spans both calls, so the views are told once, when selection and caret are both
    // in place.
    Change change(this);
    editor_->SetSelection(anchor, end);
    editor_->MoveCaretTo(end.line, end.column);
}

void CSumvelleDoc::SetSelection(sv::Cursor anchor, sv::Cursor end) {
    Change change(this);
    editor_->SetSelection(anchor, end);
}

void CSumvelleDoc::ClearSelection() {
    Change change(this);
    editor_->ClearSelection();
}

void CSumvelleDoc::SelectAll() {
    Change change(this);
    editor_->SelectAll();
}

void CSumvelleDoc::SelectWordAtCaret() {
    Change change(this);
    editor_->SelectWordAtCaret();
}

void CSumvelleDoc::SnapCaretToOperatorGap() {
    Change change(this);
    editor_->SnapCaretToOperatorGap();
}

void CSumvelleDoc::AssignVariableHotkeys() {
    // Sends no signal, so a view that shows the hotkeys has to be refreshed by the caller.
    editor_->tape().AssignVariableHotkeys();
}

void CSumvelleDoc::ShowVariable(const QString& name) {
    const sv::Variable* v = editor_->tape().FindVariable(name.toStdU16String());
    if (!v || !v->line) return;
    const int line = editor_->tape().IndexOf(v->line);
    if (line < 0) return;
    // The caret goes where the definition's value ends.
    MoveCaretTo(line, editor_->tape().DefinitionColumn(*v));
    // Sent even when the caret stood there already and MoveCaretTo had nothing to report, as the
    // line may be scrolled out of view.
    emit showLineRequested(line);
}

// --- clipboard, undo ---------------------------------------------------------

bool CSumvelleDoc::SetClipboardText(const QString& text) const {
    QClipboard* cb = QGuiApplication::clipboard();
    if (!cb) return false;
    cb->setText(text);
    // setText returns nothing, so reading the text back is the way to learn whether the clipboard
    // took it.
    return cb->text() == text;
}

bool CSumvelleDoc::Copy(bool ctrlDown) {
    const sv::Tape& t = editor_->tape();
    QString text;
    if (t.HasSelection()) {
        text = QString::fromStdU16String(t.GetSelectedText(u"\r\n"));
    } else {
        // Without a selection the current result is copied. Ctrl leaves out the thousands
        // separators, so 1,234.5 becomes 1234.5.
        text = CurrentResultText(!ctrlDown);
        if (text.isEmpty()) return false;
    }
    if (!SetClipboardText(text)) {
        ShowError(Text(101));
        return false;
    }
    return true;
}

bool CSumvelleDoc::Cut() {
    sv::Tape& t = editor_->tape();
    if (!t.HasSelection()) return false;
    // The clipboard comes first and the deletion after it: if the clipboard fails, the text is
    // still in the tape.
    if (!SetClipboardText(QString::fromStdU16String(t.GetSelectedText(u"\r\n")))) {
        ShowError(Text(101));
        return false;
    }
    Change change(this);
    editor_->DeleteSelection();
    return true;
}

bool CSumvelleDoc::Paste() {
    QClipboard* cb = QGuiApplication::clipboard();
    const QMimeData* data = cb ? cb->mimeData() : nullptr;
    if (!data || !data->hasText()) {
        ShowError(Text(102));
        return false;
    }
    const QString text = WithLf(data->text());
    if (text.isEmpty()) return false;
    Change change(this);
    return editor_->Paste(text.toStdU16String());
}

void CSumvelleDoc::Undo() {
    if (!editor_->undo().CanUndo()) return;
    Change change(this);
    // Must follow the Change, whose constructor stores the present counts in the same two fields
    // and would overwrite the -1.
    lineCountBefore_ = longestBefore_ = -1;  // the scroll ranges are taken anew
    editor_->Undo();
}

void CSumvelleDoc::Redo() {
    if (!editor_->undo().CanRedo()) return;
    Change change(this);
    // As in Undo, this has to come after the Change has stored its counts.
    lineCountBefore_ = longestBefore_ = -1;
    editor_->Redo();
}

bool CSumvelleDoc::CanUndo() const { return editor_->undo().CanUndo(); }
bool CSumvelleDoc::CanRedo() const { return editor_->undo().CanRedo(); }

QString CSumvelleDoc::CurrentResultText(bool withThousands) const {
    return QString::fromStdU16String(editor_->CurrentResultText(withThousands));
}

bool CSumvelleDoc::CopyLineValue(int index, bool ctrlDown) {
    const sv::Tape& t = editor_->tape();
    const sv::TapeLine* line = t.Line(index);
    if (!line) return false;
    // Lines that are neither a definition nor a result are turned down quietly; the beep below is
    // for lines that should have a value but hold an invalid one.
    if (line->kind != sv::LineKind::VariableDefinition && !sv::IsResultLine(t, index)) return false;
    // An invalid value (a division by zero) has no number to copy.
    if (line->error != sv::ErrNone || line->value.Get().IsNaN() || (line->variable && !line->variable->valid)) {
        Beep();
        return false;
    }
    // A 0 stands for no separator. Otherwise the number is written with the tape's own separators,
    // decimals and rounding.
    const char16_t thousands = ctrlDown ? char16_t(0) : t.ThousandsForDisplay();
    const std::u16string text =
        sv::FormatNumber(line->value, t.roundResults, t.decimals, t.decimalSeparator, thousands, false);
    if (!SetClipboardText(QString::fromStdU16String(text))) {
        ShowError(Text(101));
        return false;
    }
    return true;
}

// Change calls this at the start of each outermost edit to fill longestBefore_, so its cost is
// paid on every keystroke that reaches the editor.
int CSumvelleDoc::longestLineLength() const {
    return editor_->tape().LongestLength();
}
