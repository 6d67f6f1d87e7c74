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

class CSumvelleDoc : public QObject {
    Q_OBJECT
public:
    static constexpr int kHintChanged = 4096;  // after every change of the tape
    static constexpr int kHintCaret = 4097;    // caret or highlight only
    static constexpr int kTextWelcome = 343;         // the Scratchpad's first content
    static constexpr int kTextFailedToOpen = 61700;  // "%s" the path
    static constexpr int kTextFailedToSave = 61701;  // "%s" the path
    static constexpr int kTextReason = 61702;        // "%s" why, from the file layer

    // Separators and formatting come from the system locale and the settings.
    explicit CSumvelleDoc(QObject* parent = nullptr);
    ~CSumvelleDoc() override;

    // The next document constructed becomes the Scratchpad (set once at start-up).
    static void SetNextIsScratchpad(bool on);
    // The Scratchpad's own file; empty when no per-user data folder exists.
    static QString ScratchpadPath();
    // Every live document, in creation order.
    static const QList<CSumvelleDoc*>& Documents();

    // The warning beep at a protected place; tests replace it. Default: QApplication::beep.
    static std::function<void()> beepHook;

    sv::Editor& editor() { return *editor_; }
    const sv::Editor& editor() const { return *editor_; }
    sv::Tape& tape() { return editor_->tape(); }
    const sv::Tape& tape() const { return editor_->tape(); }
    bool isScratchpad() const { return scratchpad_; }

    // --- file ---
    void DeleteContents();
    // False (failed-to-open message shown, contents cleared) when the file cannot be loaded.
    bool OnOpenDocument(const QString& path);
    // Same path keeps the UUID; a new path gets a new one. False with a message
    // (1052 or failed-to-save) and nothing changed otherwise.
    bool OnSaveDocument(const QString& path);
    // Called before the document goes away: the Scratchpad writes its file.
    void OnCloseDocument();
    // Start-up: loads the Scratchpad's file, or types the welcome text and writes it.
    void LoadScratchpad();
    bool SaveScratchpad();

    QString pathName() const { return pathName_; }  // empty for a new document and the Scratchpad
    QString title() const;
    // A title of its own for a document without a file; its file name wins once it has one.
    void SetTitle(const QString& title);
    bool IsModified() const;
    void SetModifiedFlag(bool modified = true);

    // --- editing (each one undo step) ---
    // False when refused (beeped) or handled by the variable-name hook.
    bool TypeText(const QString& text);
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
    void ShowVariable(const QString& name);  // emits showLineRequested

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
    // Value of a result or variable-definition line to the clipboard.
    bool CopyLineValue(int line, bool ctrlDown = false);
    // After each caret move: lays out the line the caret left.
    void LeaveLine();

    // What the view sizes its scroll range by.
    int longestLineLength() const;
    int lineCountBeforeEdit() const { return lineCountBefore_; }
    int longestLengthBeforeEdit() const { return longestBefore_; }

    // Set by the view: text typed on a variable name may open its rename box;
    // returns true when it took the text.
    std::function<bool(const QString& text)> typeOnVariableName;
    bool droppedHere = false;  // the last drag ended in this document

    void BeginEdit();
    void EndEdit();

signals:
    void updated(int hint);
    void titleChanged();
    void showLineRequested(int line);
    // The Scratchpad's content was saved under another name: open that file.
    void openRequested(const QString& path);

private:
    void Beep() const;
    void ShowError(const QString& text) const;
    bool SetClipboardText(const QString& text) const;
    bool PathTaken(const QString& path) const;
    void OnEditorChanged();

    std::unique_ptr<sv::Editor> editor_;
    QString pathName_;
    QString titleOverride_;
    bool scratchpad_ = false;
    int lineCountBefore_ = 0;
    int longestBefore_ = 0;
    mutable int untitledNumber_ = 0;
    int cleanDepth_ = 0;  // undo depth of the opened or saved state, -1 when unreachable
    bool inEdit_ = false;
    bool inUndoRedo_ = false;
    bool editorNotified_ = false;
    bool scratchpadWritable_ = false;  // only once its content was loaded
};
