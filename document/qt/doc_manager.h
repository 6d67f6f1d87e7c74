#pragma once
// The open documents of the program: new, open and save with the file dialogs,
// the save question on close, and the recent-file list (8 entries, kept in the
// settings store). The windows that show documents listen to its signals.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class CSumvelleDoc;
class QFileDialog;
class QWidget;

class CDocManager : public QObject {
    Q_OBJECT
public:
    static constexpr int kRecentFileCount = 8;
    static constexpr int kTextAskToSave = 61699;  // "%s" the document title
    static constexpr int kTextChangedOnDisk = 62100;  // "%s" the path
    static constexpr int kLabelOverwrite = 62101;
    static constexpr int kLabelSaveAs = 62102;

    explicit CDocManager(QObject* parent = nullptr);
    ~CDocManager() override;

    const QList<CSumvelleDoc*>& documents() const { return docs_; }
    CSumvelleDoc* scratchpad() const;
    CSumvelleDoc* FindByPath(const QString& path) const;

    // The Scratchpad is made once, at start-up.
    CSumvelleDoc* NewDocument(bool scratchpad = false);
    // Opens a file, or activates it when it is already open; nullptr when it cannot
    // be read (the document's failed-to-open message was shown, nothing stays open)
    // or the user cancelled its load (lastOpenCancelled(), no message).
    CSumvelleDoc* OpenDocumentFile(const QString& path, bool addToRecent = true);
    bool lastOpenCancelled() const { return lastOpenCancelled_; }
    // The Open dialog; nullptr when cancelled or failed.
    CSumvelleDoc* FileOpen();
    // Save to the document's path, or ask for one (always for the Scratchpad). When
    // another program changed the file since it was opened or saved, asks first:
    // overwrite, save under another name (SaveAs) or cancel.
    bool Save(CSumvelleDoc* doc);
    bool SaveAs(CSumvelleDoc* doc);
    // Asks whether to save a modified document; false when the user cancelled or
    // the save failed. The Scratchpad saves itself and never asks. A "Don't Save"
    // goes to discarded when given, else it is announced at once.
    bool SaveModified(CSumvelleDoc* doc, QList<CSumvelleDoc*>* discarded = nullptr);
    // Every modified document asked in turn; false when one was cancelled. The
    // Scratchpad writes its file first; when it cannot, its text is treated like a
    // modified document's. The "Don't Save" answers count only when the close goes on.
    bool SaveAllModified();
    // SaveModified, then removes the document; false when it stays open.
    bool CloseDocument(CSumvelleDoc* doc);
    // Final close of everything (after SaveAllModified): the Scratchpad writes its file.
    // keepScratchpad: the window only goes to the notification area, so the
    // Scratchpad is saved and stays open.
    void CloseAllDocuments(bool keepScratchpad = false);

    // Takes a document created elsewhere (a recovered one) into the list.
    void Adopt(CSumvelleDoc* doc);
    // The session ends: nothing is asked, and modified documents close as they are.
    bool endingSession = false;

    QStringList recentFiles() const;
    void AddToRecentFiles(const QString& path);

    // File-name prompt, replaced by tests; an empty result means cancelled.
    // Default: QFileDialog with an empty proposed name.
    std::function<QString(bool save, CSumvelleDoc* doc)> fileNameHook;
    // Answers the real file dialog in place of showing it (tests): fills it in as
    // a user would and returns true for OK, false for Cancel.
    std::function<bool(QFileDialog& dialog)> fileDialogHook;
    QWidget* dialogParent = nullptr;

signals:
    void documentAdded(CSumvelleDoc* doc);
    void documentRemoving(CSumvelleDoc* doc);
    void activateRequested(CSumvelleDoc* doc);
    void recentFilesChanged();
    // The user chose not to save the document's changes.
    void changesDiscarded(CSumvelleDoc* doc);
    // The Scratchpad is about to write its file itself: nothing queued may follow.
    void scratchpadSaving(CSumvelleDoc* doc);

private:
    QString AskFileName(bool save, CSumvelleDoc* doc);
    bool SaveScratchpadBeforeClose();

    QList<CSumvelleDoc*> docs_;
    bool lastOpenCancelled_ = false;
};
