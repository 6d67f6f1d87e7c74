/*
 * Keeps the list of open documents and takes each one from creation or loading to deletion. New,
 * opened and recovered documents enter the list through Adopt, which announces them. Saving goes
 * through Save or SaveAs, where message boxes and a file prompt settle the path. Closing the
 * program is two steps: SaveAllModified asks and may refuse, then CloseAllDocuments removes
 * without asking. Signals sent along the way let the autosave drop, keep or cancel its own writes,
 * so their place in the order matters. The recent-file list is read afresh from the settings store
 * at each use.
 */
#include "document/qt/doc_manager.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>

#include "document/qt/sumvelle_doc.h"
#include "platform/msgbox.h"
#include "resources/string_table.h"
#include "settings/config.h"

namespace {

constexpr int kTextFileFilter = 60110;

const QString kRecentGroup = QStringLiteral("Recent File List");

// Returns the caller's own object with the group opened, so the pointer lives only as long as that
// QSettings, and every key used through it is relative to the group.
QSettings* OpenStore(QSettings& s) {
    s.beginGroup(kRecentGroup);
    return &s;
}

}  // namespace

CDocManager::CDocManager(QObject* parent) : QObject(parent) {}

CDocManager::~CDocManager() {
    // The list is emptied before the documents are deleted, so a lookup made during their
    // destruction finds none that is half gone.
    const QList<CSumvelleDoc*> docs = docs_;
    docs_.clear();
    qDeleteAll(docs);
}

CSumvelleDoc* CDocManager::scratchpad() const {
    for (CSumvelleDoc* doc : docs_)
        if (doc->isScratchpad()) return doc;
    return nullptr;
}

CSumvelleDoc* CDocManager::FindByPath(const QString& path) const {
    for (CSumvelleDoc* doc : docs_) {
        // The Scratchpad's own file opened as a second document would be
        // overwritten by the Scratchpad's next save: it is the Scratchpad.
        const QString own = doc->isScratchpad() ? CSumvelleDoc::ScratchpadPath() : doc->pathName();
        if (CSumvelleDoc::SamePath(own, path)) return doc;
    }
    return nullptr;
}

// The document is in the list before the signal goes out. The autosave makes its entry during that
// signal, and its recovery code uses the entry as soon as Adopt returns.
void CDocManager::Adopt(CSumvelleDoc* doc) {
    docs_.append(doc);
    connect(doc, &CSumvelleDoc::openRequested, this, [this](const QString& path) { OpenDocumentFile(path); });
    emit documentAdded(doc);
}

CSumvelleDoc* CDocManager::NewDocument(bool scratchpad) {
    auto* doc = new CSumvelleDoc(this, scratchpad);
    Adopt(doc);
    return doc;
}

CSumvelleDoc* CDocManager::OpenDocumentFile(const QString& path, bool addToRecent) {
    if (CSumvelleDoc* open = FindByPath(path)) {
        emit activateRequested(open);
        return open;
    }
    lastOpenCancelled_ = false;
    auto* doc = new CSumvelleDoc(this);
    if (!doc->OnOpenDocument(path)) {
        // Taken before the delete, as the document holds the only record of whether the user
        // cancelled the load.
        lastOpenCancelled_ = doc->openCancelled();
        delete doc;
        return nullptr;
    }
    Adopt(doc);
    if (addToRecent) AddToRecentFiles(path);
    return doc;
}

QString CDocManager::AskFileName(bool save, CSumvelleDoc* doc) {
    if (fileNameHook) return fileNameHook(save, doc);
    const QString filter = QString::fromStdU16String(sv::strings::Get(kTextFileFilter));
    // The proposed name is always empty.
    QFileDialog dialog(dialogParent, QString(), QString(), filter);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // A bare name keeps a calculator a calculator: without an extension the
    // file would be plain text.
    if (save && doc && doc->tape().calculatorMode) dialog.setDefaultSuffix(QStringLiteral("smvl"));
    const bool accepted = fileDialogHook ? fileDialogHook(dialog) : dialog.exec() == QDialog::Accepted;
    const QStringList files = accepted ? dialog.selectedFiles() : QStringList();
    return files.isEmpty() ? QString() : files.first();
}

CSumvelleDoc* CDocManager::FileOpen() {
    const QString path = AskFileName(false, nullptr);
    return path.isEmpty() ? nullptr : OpenDocumentFile(path);
}

bool CDocManager::Save(CSumvelleDoc* doc) {
    if (!doc) return false;
    if (doc->pathName().isEmpty()) return SaveAs(doc);
    // The three labels stand for Yes, No and Cancel in that order: Overwrite falls through to the
    // save below, Save As arrives as IDNO, and any other answer leaves the file untouched.
    if (!doc->isScratchpad() && doc->editor().file().ChangedOnDisk()) {
        const int answer = sv::CMsgBox::Show(sv::MB_YESNOCANCEL | sv::MB_ICONWARNING,
                                             sv::ButtonLabelList(kLabelOverwrite, kLabelSaveAs, sv::IDS_CANCEL),
                                             kTextChangedOnDisk, QDir::toNativeSeparators(doc->pathName()));
        if (answer == sv::IDNO) return SaveAs(doc);
        if (answer != sv::IDYES) return false;
    }
    return doc->OnSaveDocument(doc->pathName());
}

bool CDocManager::SaveAs(CSumvelleDoc* doc) {
    if (!doc) return false;
    const QString path = AskFileName(true, doc);
    if (path.isEmpty()) return false;
    const bool ok = doc->OnSaveDocument(path);
    if (ok && !doc->isScratchpad()) AddToRecentFiles(path);
    return ok;
}

bool CDocManager::SaveModified(CSumvelleDoc* doc, QList<CSumvelleDoc*>* discarded) {
    // True means the close may go on, not that anything was written. At the end of a session a
    // modified document passes unasked, and the autosave then keeps its recovery copy.
    if (!doc || !doc->IsModified() || endingSession) return true;
    emit activateRequested(doc);
    const int answer = sv::CMsgBox::Show(sv::MB_YESNOCANCEL | sv::MB_ICONQUESTION,
                                         sv::ButtonLabelList(sv::IDS_SAVE, sv::IDS_DONT_SAVE, sv::IDS_CANCEL),
                                         kTextAskToSave, doc->title());
    if (answer == sv::IDNO) {
        if (discarded) discarded->append(doc);
        else emit changesDiscarded(doc);
        return true;
    }
    if (answer != sv::IDYES) return false;
    return Save(doc);
}

// The Scratchpad is never asked about, as it saves itself; when its file cannot
// be written the close must not take its text along unasked.
bool CDocManager::SaveScratchpadBeforeClose() {
    CSumvelleDoc* pad = scratchpad();
    if (!pad || endingSession || !pad->scratchpadWritable()) return true;
    // Sent before the write so that the autosave stops its timer and cancels its queued write;
    // otherwise older text could land on top of the file written next.
    emit scratchpadSaving(pad);
    if (pad->SaveScratchpad()) {
        pad->SettleScratchpad();
        return true;
    }
    // The failure and its reason were shown.
    emit activateRequested(pad);
    const int answer = sv::CMsgBox::Show(sv::MB_YESNOCANCEL | sv::MB_ICONQUESTION,
                                         sv::ButtonLabelList(sv::IDS_SAVE, sv::IDS_DONT_SAVE, sv::IDS_CANCEL),
                                         kTextAskToSave, pad->title());
    if (answer == sv::IDNO) {
        pad->SettleScratchpad();
        return true;
    }
    if (answer != sv::IDYES || !SaveAs(pad)) return false;
    pad->SettleScratchpad();
    return true;
}

bool CDocManager::SaveAllModified() {
    if (!SaveScratchpadBeforeClose()) return false;
    QList<CSumvelleDoc*> discarded;
    const QList<CSumvelleDoc*> docs = docs_;
    for (CSumvelleDoc* doc : docs) {
        if (SaveModified(doc, &discarded)) continue;
        // The program stays open, so the settling done before the questions is taken back. If the
        // first document was answered "Don't Save" and the second cancelled, the first is never
        // announced as discarded and keeps its recovery copy.
        if (CSumvelleDoc* pad = scratchpad()) pad->SettleScratchpad(false);
        return false;
    }
    // A close cancelled later keeps the documents as they were, copies included.
    for (CSumvelleDoc* doc : discarded) emit changesDiscarded(doc);
    return true;
}

bool CDocManager::CloseDocument(CSumvelleDoc* doc) {
    if (!doc || !docs_.contains(doc)) return false;
    if (!SaveModified(doc)) return false;
    // Listeners hear of the removal while the document is still whole and listed: the autosave may
    // read its text one last time here. Only then does it close, leave the list and get deleted.
    emit documentRemoving(doc);
    doc->OnCloseDocument();
    docs_.removeAll(doc);
    delete doc;
    return true;
}

void CDocManager::CloseAllDocuments(bool keepScratchpad) {
    // A copy is walked, because the loop takes documents out of docs_.
    const QList<CSumvelleDoc*> docs = docs_;
    for (CSumvelleDoc* doc : docs) {
        if (keepScratchpad && doc->isScratchpad()) {
            doc->SaveScratchpad();
            doc->SettleScratchpad(false);
            continue;
        }
        emit documentRemoving(doc);
        doc->OnCloseDocument();
        docs_.removeAll(doc);
        delete doc;
    }
}

QStringList CDocManager::recentFiles() const {
    QSettings store(QStringLiteral("QOR Software GmbH"), QStringLiteral("QOR Sumvelle"));
    QSettings& s = *OpenStore(store);
    QStringList list;
    for (int i = 1; i <= kRecentFileCount; ++i) {
        const QString path = s.value(QStringLiteral("File%1").arg(i)).toString();
        if (!path.isEmpty()) list.append(path);
    }
    return list;
}

void CDocManager::AddToRecentFiles(const QString& path) {
    const QString full = QFileInfo(path).absoluteFilePath();
    QStringList list = recentFiles();
    // An entry for the same file goes first, so reopening moves it to the front instead of listing
    // it twice. With 8 entries, a new path makes 9 and the oldest drops out.
    list.removeIf([&](const QString& p) { return CSumvelleDoc::SamePath(p, full); });
    list.prepend(full);
    while (list.size() > kRecentFileCount) list.removeLast();
    QSettings store(QStringLiteral("QOR Software GmbH"), QStringLiteral("QOR Sumvelle"));
    if (!sv::CConfig::StoreFileIsSafe(store.fileName())) return;
    QSettings& s = *OpenStore(store);
    // An empty key removes everything in the open group, so no old FileN entry outlives a shorter
    // list.
    s.remove(QString());
    for (int i = 0; i < list.size(); ++i) s.setValue(QStringLiteral("File%1").arg(i + 1), list[i]);
    emit recentFilesChanged();
}
