#pragma once
// Nothing typed is lost: the Scratchpad is written by itself, and every other
// document with unsaved changes keeps a recovery copy of its own in the user's data
// folder. Both are written at most idleMs after typing pauses and at the latest
// latestMs after the first unwritten change; the text is taken on the user-interface
// thread and written on a worker, so a key never waits for the disk.
//
// Recovery copies belong to one run (a lock file names it). A copy is removed when
// its document is saved, goes back to its saved state, or is closed without saving;
// copies of a run that ended otherwise are offered at the next start.

#include <QHash>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

class CDocManager;
class CSumvelleDoc;
class QTimer;

namespace sv {
class BackgroundWriter;
class TapeFile;
}

class CAutosave : public QObject {
    Q_OBJECT
public:
    static constexpr int kIdleMs = 2000;
    static constexpr int kLatestMs = 10000;
    static constexpr int kTextRecoverOffer = 62302;  // "%s" the path or title
    static constexpr int kTextRecover = 62303;
    static constexpr int kTextDiscard = 62304;
    static constexpr int kTextScratchpadNotSaved = 62305;  // "%s" the path
    static constexpr int kTextNoRecoveryCopy = 62306;      // "%s" the path or title

    explicit CAutosave(CDocManager& docs, QObject* parent = nullptr);
    // Writes what is still pending and waits for it.
    ~CAutosave() override;

    // "<data folder>/QOR Software GmbH/Sumvelle/Recovery".
    static QString RecoveryFolder();
    // The recovery copy of a document; empty for the Scratchpad and unknown documents.
    QString RecoveryFile(CSumvelleDoc* doc) const;

    // Writes every unwritten change now and waits until it is on the disk.
    void FlushAll();
    // Asks about each copy left by a run that did not end cleanly: "Recover" opens it
    // as a modified document under its original path, "Discard" deletes it, any other
    // answer keeps it for the next start and asks nothing more.
    void OfferRecovery();

    int idleMs = kIdleMs;
    int latestMs = kLatestMs;

private:
    // Queues the file's bytes for path: header and a capture of the lines taken
    // now, the text joined and encoded on the writer's thread. False when the
    // bytes cannot be made (file.lastError).
    bool WriteLater(CSumvelleDoc* doc, sv::TapeFile& file, const std::string& path, unsigned mode);
    struct Entry {
        QTimer* timer = nullptr;
        qint64 firstChange = -1;  // ms of the first unwritten change, -1 when none
        QString file;             // recovery copy; the Scratchpad's own file for it
        bool written = false;     // a recovery copy may be on the disk
        bool discarded = false;   // the user chose not to save since the last change
        bool failed = false;      // the last write failed and was reported
    };

    void Track(CSumvelleDoc* doc);
    void OnChanged(CSumvelleDoc* doc);
    void OnMarkChanged(CSumvelleDoc* doc);
    void OnClosing(CSumvelleDoc* doc);
    // Takes the text now and queues its write.
    void WriteNow(CSumvelleDoc* doc);
    void OnWritten(const QString& path, bool ok, const QString& error);
    bool EnsureFolder();
    bool RecoverOne(const QString& file);

    CDocManager& docs_;
    QHash<CSumvelleDoc*, Entry> entries_;
    QString session_;
    std::unique_ptr<QLockFile> lock_;
    int serial_ = 0;
    std::unique_ptr<sv::BackgroundWriter> writer_;
};
