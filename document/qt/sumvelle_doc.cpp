#include "document/qt/sumvelle_doc.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeData>
#include <QStandardPaths>

#include "settings/config.h"
#include "platform/msgbox.h"
#include "resources/string_table.h"

namespace {

bool g_nextIsScratchpad = false;
QString g_scratchpadPath;
int g_untitledCounter = 0;

QList<CSumvelleDoc*>& Registry() {
    static QList<CSumvelleDoc*> docs;
    return docs;
}

char16_t LocaleSeparator(const QString& text, char16_t fallback) {
    return text.size() == 1 ? static_cast<char16_t>(text.at(0).unicode()) : fallback;
}

std::string FsPath(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString FromFsPath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

QString Text(int id) { return QString::fromStdU16String(sv::strings::Get(id)); }
// printf-style "%s" of the string table, filled with one argument.
QString Fill(int id, const QString& arg) {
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

QString WithLf(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

// The token the caret stands on (its start <= column <= its end), -1 when none.
int TokenAtColumn(const sv::TapeLine& line, int column) {
    int start = 0;
    for (size_t i = 0; i < line.tokens.size(); ++i) {
        int end = start + static_cast<int>(line.tokens[i].text.size());
        if (column >= start && column <= end && !line.tokens[i].text.empty()) return static_cast<int>(i);
        start = end;
    }
    return -1;
}

bool OnVariableName(const sv::Tape& tape) {
    const sv::TapeLine* line = tape.CurrentLine();
    if (!line) return false;
    int t = TokenAtColumn(*line, tape.caretColumn);
    return t >= 0 && line->tokens[static_cast<size_t>(t)].type == sv::TokenType::VariableName;
}

// The public state of a file that a failed save must not change.
struct FileState {
    std::map<std::u16string, std::u16string> headerMap;
    sv::TextEncoding encoding;
    sv::FileType fileType;
    std::u16string lineSeparator;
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

std::function<void()> CSumvelleDoc::beepHook;

void CSumvelleDoc::SetNextIsScratchpad(bool on) { g_nextIsScratchpad = on; }
QString CSumvelleDoc::ScratchpadPath() { return g_scratchpadPath; }
const QList<CSumvelleDoc*>& CSumvelleDoc::Documents() { return Registry(); }

CSumvelleDoc::CSumvelleDoc(QObject* parent) : QObject(parent) {
    if (g_nextIsScratchpad) {
        g_nextIsScratchpad = false;
        scratchpad_ = true;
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
    t.extendedSyntax = true;
    t.separatorLineEditing = true;
    const sv::CConfig& config = sv::Config();
    if (config.Decimals <= 8) t.decimals = static_cast<int>(config.Decimals);
    if (config.Feed <= 19) t.indentation = static_cast<int>(config.Feed);
    t.roundLines = config.RoundLines;
    t.roundResults = config.RoundResults;

    editor_->onBeep = [this] { Beep(); };
    editor_->onMessage = [this](int id) { ShowError(Text(id)); };
    editor_->onChanged = [this] { OnEditorChanged(); };
    t.onModified = [this] { SetModifiedFlag(true); };
    Registry().append(this);
}

CSumvelleDoc::~CSumvelleDoc() {
    Registry().removeAll(this);
    editor_->onBeep = nullptr;
    editor_->onMessage = nullptr;
    editor_->onChanged = nullptr;
    editor_->tape().onModified = nullptr;
}

void CSumvelleDoc::Beep() const {
    if (beepHook)
        beepHook();
    else
        QApplication::beep();
}

void CSumvelleDoc::ShowError(const QString& text) const {
    sv::CMsgBox::ShowText(sv::MB_OK | sv::MB_ICONERROR, text);
}

// --- file -------------------------------------------------------------------

void CSumvelleDoc::DeleteContents() {
    editor_->tape().Clear(true);
    editor_->undo().Reset();
    editor_->lastEditedLine = -1;
    lineCountBefore_ = 0;
    longestBefore_ = 0;
    cleanDepth_ = 0;
}

bool CSumvelleDoc::OnOpenDocument(const QString& path) {
    DeleteContents();
    SetModifiedFlag(true);
    // A folder is no document, whatever a stream on it would read.
    const bool folder = QFileInfo(path).isDir();
    if (folder || !editor_->Load(FsPath(path))) {
        const std::string reason = folder ? std::string("it is a folder") : editor_->file().lastError;
        DeleteContents();
        ShowError(WithReason(Fill(kTextFailedToOpen, QDir::toNativeSeparators(path)), reason));
        return false;
    }
    editor_->undo().Reset();
    cleanDepth_ = 0;
    pathName_ = path;
    SetModifiedFlag(false);
    emit updated(kHintChanged);
    emit titleChanged();
    return true;
}

bool CSumvelleDoc::PathTaken(const QString& path) const {
    for (const CSumvelleDoc* doc : Registry()) {
        if (doc == this && !scratchpad_) continue;
        QString other = doc->scratchpad_ ? g_scratchpadPath : FromFsPath(doc->editor_->file().path);
        if (!other.isEmpty() && other.compare(path, Qt::CaseInsensitive) == 0) return true;
        if (!doc->pathName_.isEmpty() && doc->pathName_.compare(path, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

bool CSumvelleDoc::OnSaveDocument(const QString& path) {
    sv::TapeFile& file = editor_->file();
    const std::string target = FsPath(path);
    bool ok = false;
    if (!scratchpad_ && !file.path.empty() && target == file.path) {
        ok = file.Save();
    } else if (PathTaken(path)) {
        ShowError(Fill(1052, QDir::toNativeSeparators(path)));
        return false;
    } else if (scratchpad_) {
        // A copy goes to the new name; the Scratchpad keeps its own file and mode.
        sv::TapeFile copy(editor_->tape());
        FileState(file).RestoreTo(copy);
        ok = copy.SaveAs(target, sv::TapeFile::NewUuid());
    } else {
        FileState before(file);
        const sv::FileType oldType = file.fileType;
        ok = file.SaveAs(target, sv::TapeFile::NewUuid());
        if (!ok) {
            before.RestoreTo(file);
        } else if (file.fileType != oldType) {
            const bool calculator = file.fileType != sv::FileType::PlainText;
            if (editor_->tape().calculatorMode != calculator) {
                editor_->tape().SetCalculatorMode(calculator);
                emit updated(kHintChanged);
            }
        }
    }
    if (!ok) {
        ShowError(WithReason(Fill(kTextFailedToSave, QDir::toNativeSeparators(path)), file.lastError));
        return false;
    }
    if (scratchpad_) {
        emit openRequested(path);
        return true;
    }
    pathName_ = path;
    cleanDepth_ = static_cast<int>(editor_->undo().UndoCount());
    SetModifiedFlag(false);
    emit titleChanged();
    return true;
}

void CSumvelleDoc::OnCloseDocument() {
    if (scratchpad_) SaveScratchpad();
}

bool CSumvelleDoc::SaveScratchpad() {
    if (!scratchpad_ || g_scratchpadPath.isEmpty() || !scratchpadWritable_) return false;
    sv::TapeFile& file = editor_->file();
    const std::string own = FsPath(g_scratchpadPath);
    bool ok = file.path == own ? file.Save() : file.SaveAs(own, sv::TapeFile::NewUuid());
    if (!ok) ShowError(Fill(kTextFailedToSave, QDir::toNativeSeparators(g_scratchpadPath)));
    return ok;
}

void CSumvelleDoc::LoadScratchpad() {
    if (!scratchpad_) return;
    const QString path = g_scratchpadPath;
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        // Never overwrite a Scratchpad file that we could not read (newer version, damage).
        scratchpadWritable_ = editor_->Load(FsPath(path));
        if (!scratchpadWritable_) ShowError(Fill(kTextFailedToOpen, QDir::toNativeSeparators(path)));
        editor_->undo().Reset();
    } else {
        TypeText(Text(kTextWelcome));
        // The welcome text is where the Scratchpad starts, not an edit to undo.
        editor_->undo().Reset();
        emit updated(kHintChanged);
        scratchpadWritable_ = true;
        if (!path.isEmpty()) editor_->file().SaveAs(FsPath(path), sv::TapeFile::NewUuid());
    }
    EndEdit();
}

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

bool CSumvelleDoc::IsModified() const { return !scratchpad_ && editor_->modified; }

void CSumvelleDoc::SetModifiedFlag(bool modified) {
    if (scratchpad_) {
        editor_->modified = false;
        return;
    }
    if (editor_->modified == modified) return;
    editor_->modified = modified;
    emit titleChanged();
}

// --- editing ----------------------------------------------------------------

void CSumvelleDoc::BeginEdit() {
    const size_t before = editor_->undo().UndoCount();
    // An edit below the saved state makes that state unreachable by undo and redo.
    if (static_cast<int>(before) < cleanDepth_) cleanDepth_ = -1;
    lineCountBefore_ = editor_->tape().LineCount();
    longestBefore_ = longestLineLength();
    inEdit_ = true;
    const bool wasModified = editor_->modified;
    editor_->BeginEdit();
    editor_->modified = true;
    if (editor_->undo().UndoCount() != before + 1 && cleanDepth_ > 0) cleanDepth_ = -1;
    if (!wasModified && !scratchpad_) emit titleChanged();
    if (scratchpad_) editor_->modified = false;
}

void CSumvelleDoc::EndEdit() {
    editor_->EndEdit();
    editor_->lastEditedLine = editor_->tape().caretLine;
    if (scratchpad_) editor_->modified = false;
    inEdit_ = false;
    if (!editorNotified_) OnEditorChanged();
    editorNotified_ = false;
}

void CSumvelleDoc::OnEditorChanged() {
    // Edits the editor ran by itself (keys from the view) clear the redo stack.
    if (!inEdit_ && !inUndoRedo_ && editor_->undo().RedoCount() == 0 &&
        static_cast<int>(editor_->undo().UndoCount()) <= cleanDepth_)
        cleanDepth_ = -1;
    if (scratchpad_) editor_->modified = false;
    if (inEdit_) editorNotified_ = true;
    emit updated(kHintChanged);
    emit titleChanged();
}

bool CSumvelleDoc::TypeText(const QString& text) {
    const std::u16string u = text.toStdU16String();
    sv::Tape& t = editor_->tape();
    if (!sv::CanInsert(t, u)) {
        Beep();
        return false;
    }
    if (typeOnVariableName && t.calculatorMode && t.CurrentLine() &&
        t.CurrentLine()->kind == sv::LineKind::VariableDefinition && OnVariableName(t) && typeOnVariableName(text))
        return false;
    if (text == QStringLiteral("\x1b")) return false;
    BeginEdit();
    sv::InsertText(t, u);
    EndEdit();
    return true;
}

bool CSumvelleDoc::DropText(const QString& text, bool move, bool fromThisView) {
    const QString lf = WithLf(text);
    if (lf.isEmpty()) return false;
    sv::Tape& t = editor_->tape();
    BeginEdit();
    if (move && fromThisView)
        sv::DeleteSelection(t, true);
    else
        t.ClearSelection();
    const sv::Cursor anchor = t.Caret();
    sv::InsertText(t, lf.toStdU16String());
    t.SetSelection(anchor.line, anchor.column, t.caretLine, t.caretColumn);
    EndEdit();
    droppedHere = true;
    return true;
}

void CSumvelleDoc::DeleteSelectionCommand() {
    BeginEdit();
    sv::DeleteSelection(editor_->tape(), false);
    EndEdit();
}

void CSumvelleDoc::ClearLineCommand() {
    if (!editor_->tape().CurrentLine()) return;
    BeginEdit();
    sv::ClearLine(editor_->tape());
    EndEdit();
}

void CSumvelleDoc::ClearAllCommand() {
    BeginEdit();
    sv::ClearAll(editor_->tape());
    EndEdit();
}

bool CSumvelleDoc::InsertVariableCommand(const QString& name) {
    BeginEdit();
    const bool ok = sv::InsertVariable(editor_->tape(), name.toStdU16String());
    EndEdit();
    if (!ok) ShowError(Text(1022));
    return ok;
}

bool CSumvelleDoc::VariableShortcut(int digit) {
    BeginEdit();
    bool refused = false;
    const bool ok = sv::VariableShortcut(editor_->tape(), digit == 0 ? 10 : digit, &refused);
    EndEdit();
    if (refused) ShowError(Text(1022));
    return ok;
}

bool CSumvelleDoc::RenameVariableCommand(const QString& newName, const QString& oldName) {
    BeginEdit();
    const bool ok = editor_->tape().RenameVariable(newName.toStdU16String(), oldName.toStdU16String());
    EndEdit();
    return ok;
}

void CSumvelleDoc::RemoveVariableCommand(const QString& name) {
    BeginEdit();
    editor_->tape().RemoveVariable(name.toStdU16String(), true);
    EndEdit();
}

void CSumvelleDoc::SetVariableHotkey(const QString& name, int n) {
    editor_->tape().SetVariableHotkey(name.toStdU16String(), n);
    SetModifiedFlag(true);
    emit updated(kHintChanged);
}

void CSumvelleDoc::ShowVariable(const QString& name) {
    const sv::Variable* v = editor_->tape().FindVariable(name.toStdU16String());
    if (v && v->line) emit showLineRequested(editor_->tape().IndexOf(v->line));
}

// --- clipboard, undo ---------------------------------------------------------

bool CSumvelleDoc::SetClipboardText(const QString& text) const {
    QClipboard* cb = QGuiApplication::clipboard();
    if (!cb) return false;
    cb->setText(text);
    return cb->text() == text;
}

bool CSumvelleDoc::Copy(bool ctrlDown) {
    const sv::Tape& t = editor_->tape();
    QString text;
    if (t.HasSelection()) {
        text = QString::fromStdU16String(t.GetSelectedText(u"\r\n"));
    } else {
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
    if (!SetClipboardText(QString::fromStdU16String(t.GetSelectedText(u"\r\n")))) {
        ShowError(Text(101));
        return false;
    }
    BeginEdit();
    sv::DeleteSelection(t, false);
    EndEdit();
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
    sv::Tape& t = editor_->tape();
    if (!t.HasSelection() && (sv::InProtectedHead(t, t.caretLine, t.caretColumn) || OnVariableName(t))) {
        Beep();
        return false;
    }
    BeginEdit();
    sv::DeleteSelection(t, false);
    sv::InsertText(t, text.toStdU16String());
    EndEdit();
    return true;
}

void CSumvelleDoc::Undo() {
    if (!editor_->undo().CanUndo()) return;
    SetModifiedFlag(true);
    lineCountBefore_ = longestBefore_ = -1;
    inUndoRedo_ = true;
    editor_->undo().Undo();
    SetModifiedFlag(static_cast<int>(editor_->undo().UndoCount()) != cleanDepth_);
    EndEdit();
    inUndoRedo_ = false;
}

void CSumvelleDoc::Redo() {
    if (!editor_->undo().CanRedo()) return;
    SetModifiedFlag(true);
    lineCountBefore_ = longestBefore_ = -1;
    inUndoRedo_ = true;
    editor_->undo().Redo();
    SetModifiedFlag(static_cast<int>(editor_->undo().UndoCount()) != cleanDepth_);
    EndEdit();
    inUndoRedo_ = false;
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
    if (line->kind != sv::LineKind::VariableDefinition && !sv::IsResultLine(t, index)) return false;
    const char16_t thousands = ctrlDown ? char16_t(0) : t.ThousandsForDisplay();
    const std::u16string text =
        sv::FormatNumber(line->value, t.roundResults, t.decimals, t.decimalSeparator, thousands, false);
    if (!SetClipboardText(QString::fromStdU16String(text))) {
        ShowError(Text(101));
        return false;
    }
    return true;
}

void CSumvelleDoc::LeaveLine() {
    sv::Tape& t = editor_->tape();
    const int last = editor_->lastEditedLine;
    if (last < 0 || last == t.caretLine) return;
    const sv::Cursor caret = t.Caret();
    sv::LeaveLine(t, last);
    t.SetCaret(caret.line, caret.column);
    editor_->lastEditedLine = -1;
    emit updated(kHintCaret);
}

int CSumvelleDoc::longestLineLength() const {
    return editor_->tape().LongestLength();
}
