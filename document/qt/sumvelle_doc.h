#pragma once
// The Qt document: one editor (tape, undo history, file) with its path, modified
// mark and title, the clipboard commands, and the Scratchpad that is always open
// and saves itself. Views and panes change a document only through this class;
// every change is one undo step and ends with updated(kHintChanged).

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "document/editor.h"

class QWidget;

class CSumvelleDoc : public QObject {
    Q_OBJECT
public:
    static constexpr int kHintChanged = 4096;      // after every change of the tape
    static constexpr int kHintCaret = 4097;        // selection or highlight only
    static constexpr int kHintModeChanged = 4098;  // calculator or text editor mode
    static constexpr int kHintFormat = 0x1003;     // decimals, feed or rounding
    static constexpr int kTextWelcome = 343;         // the Scratchpad's first content
    static constexpr int kTextFailedToOpen = 61700;  // "%s" the path
    static constexpr int kTextFailedToSave = 61701;  // "%s" the path
    static constexpr int kTextReason = 61702;        // "%s" why, from the file layer
    static constexpr int kTextScratchpadKept = 62300;     // "%s" where the unreadable file went
    static constexpr int kTextScratchpadInTheWay = 62301;  // "%s" the Scratchpad's path

    // Separators and formatting come from the system locale and the settings.
    // The Scratchpad is made once at start-up.
    explicit CSumvelleDoc(QObject* parent = nullptr, bool scratchpad = false);
    ~CSumvelleDoc() override;

    // The Scratchpad's own file; empty when no per-user data folder exists.
    static QString ScratchpadPath();
    // Whether two paths name one file: the same absolute path, or one file
    // reached through a link. False for an empty first path.
    static bool SamePath(const QString& a, const QString& b);

    // The warning beep at a protected place; tests replace it. Default: QApplication::beep.
    static std::function<void()> beepHook;
    // Where error messages go instead of a box while set: files handed over by later
    // starts have their errors joined into one box.
    static std::function<void(const QString& text)> errorSink;

    // Read access for painting and queries; every change goes through the calls below.
    const sv::Tape& tape() const { return editor_->tape(); }
    // The editor itself, for tests and benchmarks only.
    sv::Editor& editor() { return *editor_; }
    bool isScratchpad() const { return scratchpad_; }

    // --- file ---
    void DeleteContents();
    // False (failed-to-open message shown, contents cleared) when the file cannot be loaded.
    // With a window to show it over (progressParent), the file loads on a worker
    // thread with a progress dialog; when the user cancels, the result is false,
    // openCancelled() is true and the document is as it was.
    bool OnOpenDocument(const QString& path);
    bool openCancelled() const { return openCancelled_; }
    // The window over which long loads show their progress; none: loads wait here.
    static QWidget* progressParent;
    // Same path keeps the UUID; a new path gets a new one. False with a message
    // (1052 or failed-to-save) and nothing changed otherwise.
    bool OnSaveDocument(const QString& path);
    // Called before the document goes away: the Scratchpad writes its file.
    void OnCloseDocument();
    // Start-up: loads the Scratchpad's file, or types the welcome text and writes it.
    void LoadScratchpad();
    // Writes the Scratchpad's file (its folder made again when it went); false with
    // the failure shown. Once written by a close, or settled, it is not written
    // again by that close unless its text changed since.
    bool SaveScratchpad();
    // A close decided what becomes of the Scratchpad's text (false: the close is over).
    void SettleScratchpad(bool settled = true) { settledRevision_ = settled ? editor_->revision() : ~0ULL; }
    // False while a Scratchpad file that could not be read is still in the way.
    bool scratchpadWritable() const { return scratchpadWritable_; }
    // A document put back from a recovery copy: modified, under the path it came from.
    void MarkRecovered(const QString& originalPath);
    // Starts a new document with a text as if opened: no undo step, unmodified,
    // caret at the start.
    void LoadText(const QString& text);

    QString pathName() const { return pathName_; }  // empty for a new document and the Scratchpad
    QString title() const;
    // A title of its own for a document without a file; its file name wins once it has one.
    void SetTitle(const QString& title);
    bool IsModified() const;
    void SetModifiedFlag(bool modified = true);

    // --- editing: each is one undo step when it changes the text, none otherwise ---
    // A key with its modifiers (navigation, Enter, Backspace, Delete, Tab, the keypad
    // decimal key); visibleRows for PageUp/PageDown. True when the key was handled.
    bool KeyDown(sv::Key key, sv::KeyModifiers mods = {}, int visibleRows = 20);
    // A typed character; Ctrl+digit is the variable shortcut.
    bool Char(char16_t c, sv::KeyModifiers mods = {});
    // False when refused (beeped) or handled by the variable-name hook.
    bool TypeText(const QString& text);
    // Each character as one typed key (operators may open lines, Enter closes
    // blocks), all in one undo step; a character refused at a protected place
    // beeps and is skipped. False when nothing was typed.
    bool TypeKeys(const QString& keys);
    // A drop of text at the caret; move from this same view deletes the selection first.
    bool DropText(const QString& text, bool move, bool fromThisView);
    void DeleteSelectionCommand();
    void ClearLineCommand();
    void ClearAllCommand();
    bool InsertVariableCommand(const QString& name);  // message 1022 when not allowed
    bool VariableShortcut(int digit);                 // 0..9, 0 meaning hotkey 10
    bool RenameVariableCommand(const QString& newName, const QString& oldName);
    void RemoveVariableCommand(const QString& name);
    void SetVariableHotkey(const QString& name, int n);
    // Free shortcuts to variables that have none (not an edit: no undo step).
    void AssignVariableHotkeys();
    void SetCalculatorMode(bool on);
    void ApplyFormat(int decimals, int indentation, bool roundLines, bool roundResults);

    // --- caret and selection: no undo step; the line the caret left is laid out ---
    // A click or drag to (line, column); extending selects from the selection's
    // anchor, or the caret when there is none.
    void MoveCaretTo(int line, int column, bool extendSelection = false);
    // Selects from anchor to end and puts the caret at end.
    void SelectRange(sv::Cursor anchor, sv::Cursor end);
    void SetSelection(sv::Cursor anchor, sv::Cursor end);  // the caret stays
    void ClearSelection();
    void SelectAll();
    void SelectWordAtCaret();
    void SnapCaretToOperatorGap();
    void ShowVariable(const QString& name);  // caret to its line; emits showLineRequested

    // --- clipboard, undo ---
    // Without a selection Copy takes the current result; ctrlDown drops thousands separators.
    bool Copy(bool ctrlDown = false);
    bool Cut();
    bool Paste();
    void Undo();
    void Redo();
    bool CanUndo() const;
    bool CanRedo() const;

    // The value that Copy takes without a selection; empty when there is none.
    QString CurrentResultText(bool withThousands = true) const;
    // Value of a result or variable-definition line to the clipboard; an invalid
    // value copies nothing and beeps.
    bool CopyLineValue(int line, bool ctrlDown = false);

    // What the view sizes its scroll range by.
    int longestLineLength() const;
    int lineCountBeforeEdit() const { return lineCountBefore_; }
    int longestLengthBeforeEdit() const { return longestBefore_; }

    // Set by the view: text typed on a variable name may open its rename box;
    // returns true when it took the text.
    std::function<bool(const QString& text)> typeOnVariableName;
    bool droppedHere = false;  // the last drag ended in this document

signals:
    void updated(int hint);
    void titleChanged();
    // The caret moved without a change of the text or the selection.
    void caretMoved();
    void showLineRequested(int line);
    // The Scratchpad's content was saved under another name: open that file.
    void openRequested(const QString& path);

private:
    // Every call that may change the tape runs inside one; the outermost tells
    // the views what changed when it ends.
    class Change;

    void HookEditor();
    void Beep() const;
    // True when the view's rename box took text typed on a variable's name.
    void ShowError(const QString& text) const;
    bool SetClipboardText(const QString& text) const;
    bool PathTaken(const QString& path) const;
    bool TakenByVariableName(const QString& text);

    std::unique_ptr<sv::Editor> editor_;
    QString pathName_;
    QString titleOverride_;
    bool scratchpad_ = false;
    int lineCountBefore_ = 0;
    int longestBefore_ = 0;
    mutable int untitledNumber_ = 0;
    int changeDepth_ = 0;
    bool scratchpadWritable_ = false;  // only once its content was loaded
    unsigned long long settledRevision_ = ~0ULL;  // the Scratchpad's, see SaveScratchpad
    bool openCancelled_ = false;
};
