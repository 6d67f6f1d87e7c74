#include "document/qt/autosave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <chrono>

#include "document/background_writer.h"
#include "document/undo.h"
#include "document/qt/doc_manager.h"
#include "document/qt/sumvelle_doc.h"
#include "platform/msgbox.h"
#include "resources/string_table.h"

namespace {

// Header keys of a recovery copy: where the text belongs and how its file is written.
constexpr char16_t kKeyPath[] = u"RECOVERYPATH";
constexpr char16_t kKeyTitle[] = u"RECOVERYTITLE";
constexpr char16_t kKeyType[] = u"RECOVERYTYPE";
constexpr char16_t kKeyEncoding[] = u"RECOVERYENCODING";
constexpr char16_t kKeyLineEnd[] = u"RECOVERYLINEEND";
// The original file's size and time as the document last read or wrote it, so
// that a recovered document's first save asks only when another program changed it.
constexpr char16_t kKeyStamp[] = u"RECOVERYSTAMP";

qint64 Now() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string FsPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// Header values are single lines: paths and titles go percent-encoded.
std::u16string Encoded(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text)).toStdU16String();
}
QString Decoded(const std::u16string& value) {
    return QUrl::fromPercentEncoding(QString::fromStdU16String(value).toLatin1());
}

std::u16string LineEndName(const std::u16string& separator) {
    return separator == u"\r\n" ? u"CRLF" : separator == u"\r" ? u"CR" : u"LF";
}
std::u16string LineEnd(const std::u16string& name) {
    return name == u"CRLF" ? u"\r\n" : name == u"CR" ? u"\r" : u"\n";
}

int Number(const std::map<std::u16string, std::u16string>& header, const char16_t* key,
           int fallback) {
    const auto it = header.find(key);
    if (it == header.end()) return fallback;
    bool ok = false;
    const int n = QString::fromStdU16String(it->second).toInt(&ok);
    return ok ? n : fallback;
}

QString Text(int id) {
    return QString::fromStdU16String(sv::strings::Get(id));
}

}  // namespace

CAutosave::CAutosave(CDocManager& docs, QObject* parent) : QObject(parent), docs_(docs) {
    session_ = QString::number(QRandomGenerator::global()->generate64(), 16);
    writer_ = std::make_unique<sv::BackgroundWriter>(
        [this](const std::string& path, bool ok, const std::string& error) {
            const QString p = QFile::decodeName(QByteArray::fromStdString(path));
            const QString why = QString::fromStdString(error);
            QMetaObject::invokeMethod(
                this, [this, p, ok, why] { OnWritten(p, ok, why); }, Qt::QueuedConnection);
        });
    if (EnsureFolder()) {
        lock_ = std::make_unique<QLockFile>(
            QDir(RecoveryFolder()).filePath(session_ + QStringLiteral(".lock")));
        lock_->setStaleLockTime(0);
        (void)lock_->tryLock(0);
    }
    for (CSumvelleDoc* doc : docs_.documents()) Track(doc);
    connect(&docs_, &CDocManager::documentAdded, this, &CAutosave::Track);
    connect(&docs_, &CDocManager::documentRemoving, this, &CAutosave::OnClosing);
    connect(&docs_, &CDocManager::changesDiscarded, this, [this](CSumvelleDoc* doc) {
        if (entries_.contains(doc)) entries_[doc].discarded = true;
    });
    connect(&docs_, &CDocManager::scratchpadSaving, this, [this](CSumvelleDoc* doc) {
        const auto it = entries_.find(doc);
        if (it == entries_.end()) return;
        it->timer->stop();
        it->firstChange = -1;
        writer_->Cancel(FsPath(it->file));
    });
}

CAutosave::~CAutosave() {
    writer_.reset();  // finishes every queued write
}

QString CAutosave::RecoveryFolder() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) return {};
    return QStringLiteral("%1/QOR Software GmbH/Sumvelle/Recovery").arg(base);
}

QString CAutosave::RecoveryFile(CSumvelleDoc* doc) const {
    const auto it = entries_.constFind(doc);
    return it == entries_.cend() || doc->isScratchpad() ? QString() : it->file;
}

bool CAutosave::EnsureFolder() {
    const QString folder = RecoveryFolder();
    if (folder.isEmpty() || !QDir().mkpath(folder)) return false;
    // Unsaved sums are nobody else's business.
    return QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void CAutosave::Track(CSumvelleDoc* doc) {
    if (entries_.contains(doc)) return;
    Entry e;
    e.timer = new QTimer(this);
    e.timer->setSingleShot(true);
    connect(e.timer, &QTimer::timeout, this, [this, doc] { WriteNow(doc); });
    e.file = doc->isScratchpad()
                 ? CSumvelleDoc::ScratchpadPath()
                 : QDir(RecoveryFolder())
                       .filePath(QStringLiteral("%1-%2.smvl").arg(session_).arg(++serial_));
    entries_.insert(doc, e);
    connect(doc, &CSumvelleDoc::updated, this, [this, doc](int hint) {
        if (hint == CSumvelleDoc::kHintChanged) OnChanged(doc);
    });
    connect(doc, &CSumvelleDoc::titleChanged, this, [this, doc] { OnMarkChanged(doc); });
    connect(doc, &QObject::destroyed, this, [this, doc] {
        const auto it = entries_.find(doc);
        if (it == entries_.end()) return;
        delete it->timer;
        entries_.erase(it);
    });
}

void CAutosave::OnChanged(CSumvelleDoc* doc) {
    const auto it = entries_.find(doc);
    if (it == entries_.end() || (!doc->isScratchpad() && !doc->IsModified())) return;
    Entry& e = *it;
    e.discarded = false;
    const qint64 now = Now();
    if (e.firstChange < 0) e.firstChange = now;
    const qint64 due = std::min(now + idleMs, e.firstChange + latestMs);
    e.timer->start(static_cast<int>(std::max<qint64>(0, due - now)));
}

void CAutosave::OnMarkChanged(CSumvelleDoc* doc) {
    const auto it = entries_.find(doc);
    if (it == entries_.end() || doc->isScratchpad() || doc->IsModified()) return;
    // Saved, or back to its saved state: the copy has nothing left to keep.
    it->timer->stop();
    it->firstChange = -1;
    if (it->written) writer_->Remove(FsPath(it->file));
    it->written = false;
}

void CAutosave::OnClosing(CSumvelleDoc* doc) {
    const auto it = entries_.find(doc);
    if (it == entries_.end()) return;
    Entry& e = *it;
    e.timer->stop();
    if (doc->isScratchpad()) {
        // The document writes its own file as it closes; nothing of ours may follow.
        writer_->Cancel(FsPath(e.file));
    } else if (doc->IsModified() && !e.discarded) {
        // Closed without an answer (the session ends): the copy stays, up to date.
        if (e.firstChange >= 0 || !e.written) WriteNow(doc);
    } else if (e.written) {
        writer_->Remove(FsPath(e.file));
    }
    delete e.timer;
    entries_.erase(it);
}

void CAutosave::WriteNow(CSumvelleDoc* doc) {
    const auto it = entries_.find(doc);
    if (it == entries_.end()) return;
    Entry& e = *it;
    e.timer->stop();
    e.firstChange = -1;
    sv::TapeFile& file = doc->editor().file();
    if (doc->isScratchpad()) {
        if (e.file.isEmpty() || !doc->scratchpadWritable()) return;
        // A cleanup may have taken the data folder away while the program ran.
        QDir().mkpath(QFileInfo(e.file).absolutePath());
        const std::string own = FsPath(e.file);
        if (file.path != own) {
            // Its first file was never written: once, on this thread.
            const bool ok = file.SaveAs(own, sv::TapeFile::NewUuid());
            OnWritten(e.file, ok, QString::fromStdString(file.lastError));
            return;
        }
        if (!WriteLater(doc, file, own, 0)) OnWritten(e.file, false, QString::fromStdString(file.lastError));
        return;
    }
    if (!doc->IsModified()) return;
    if (!EnsureFolder()) {
        OnWritten(e.file, false,
                  QStringLiteral("cannot create the folder %1").arg(RecoveryFolder()));
        return;
    }
    // A native copy of the text, with what it takes to put it back where it belongs
    // (the file object only encodes; the tape is not changed).
    sv::TapeFile copy(doc->editor().tape());
    if (file.fileType == sv::FileType::NativeFile) copy.headerMap = file.headerMap;
    copy.fileType = sv::FileType::NativeFile;
    copy.encoding = sv::TextEncoding::Utf8Bom;
    copy.headerMap[kKeyPath] = Encoded(doc->pathName());
    copy.headerMap[kKeyTitle] = Encoded(doc->title());
    copy.headerMap[kKeyType] = QString::number(static_cast<int>(file.fileType)).toStdU16String();
    copy.headerMap[kKeyEncoding] =
        QString::number(static_cast<int>(file.encoding)).toStdU16String();
    copy.headerMap[kKeyLineEnd] = LineEndName(file.lineSeparator);
    if (file.stamp.valid)
        copy.headerMap[kKeyStamp] =
            QStringLiteral("%1 %2").arg(file.stamp.size).arg(file.stamp.modifiedNs).toStdU16String();
    if (!WriteLater(doc, copy, FsPath(e.file), 0600)) {
        OnWritten(e.file, false, QString::fromStdString(copy.lastError));
        return;
    }
    e.written = true;
}

bool CAutosave::WriteLater(CSumvelleDoc* doc, sv::TapeFile& file, const std::string& path, unsigned mode) {
    // Only the header and a capture of the lines are taken here; joining and
    // encoding a big tape's text would hold up typing for as long.
    std::u16string head;
    if (file.EncodeHead(u"", head)) {
        sv::UndoSnapshot lines = doc->editor().undo().Capture();
        writer_->Write(
            path,
            [head = std::move(head), lines = std::move(lines), separator = file.lineSeparator,
             encoding = file.encoding] { return sv::EncodeLines(head, lines, separator, encoding); },
            mode);
        return true;
    }
    std::string bytes;
    if (!file.Encode(u"", bytes)) return false;
    writer_->Write(path, std::move(bytes), mode);
    return true;
}

void CAutosave::OnWritten(const QString& path, bool ok, const QString& error) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->file != path) continue;
        if (ok || it->failed) {
            it->failed = !ok;
            return;
        }
        // Once per run of failures, not at every pause in the typing.
        it->failed = true;
        CSumvelleDoc* doc = it.key();
        const bool pad = doc->isScratchpad();
        const QString name = pad ? QDir::toNativeSeparators(path)
                             : doc->pathName().isEmpty()
                                 ? doc->title()
                                 : QDir::toNativeSeparators(doc->pathName());
        QString text = sv::FormatMessageText(
            Text(pad ? kTextScratchpadNotSaved : kTextNoRecoveryCopy), {name});
        if (!error.isEmpty())
            text += QStringLiteral("\n\n") +
                    sv::FormatMessageText(Text(CSumvelleDoc::kTextReason), {error});
        sv::CMsgBox::ShowText(sv::MB_OK | sv::MB_ICONWARNING, text);
        return;
    }
}

void CAutosave::FlushAll() {
    const QList<CSumvelleDoc*> docs = entries_.keys();
    for (CSumvelleDoc* doc : docs) {
        const Entry& e = entries_[doc];
        const bool copyMissing = !doc->isScratchpad() && doc->IsModified() && !e.written;
        if (e.firstChange >= 0 || copyMissing) WriteNow(doc);
    }
    writer_->Flush();
}

void CAutosave::OfferRecovery() {
    const QString folder = RecoveryFolder();
    if (folder.isEmpty()) return;
    const QDir dir(folder);
    QHash<QString, bool> ended;  // run -> its program is gone
    auto endedRun = [&](const QString& run) {
        if (run == session_) return false;
        if (!ended.contains(run)) {
            // A run still holding its lock is another program that is alive; the lock
            // of one that is gone is removed here.
            QLockFile other(dir.filePath(run + QStringLiteral(".lock")));
            other.setStaleLockTime(0);
            const bool free = other.tryLock(0);
            if (free) other.unlock();
            ended.insert(run, free);
        }
        return ended.value(run);
    };
    const QDir::Filters files = QDir::Files | QDir::Hidden;
    for (const QString& name : dir.entryList({QStringLiteral("*.lock")}, files))
        endedRun(name.section(u'.', 0, 0));
    // Temporary files of writes that a killed run left half done.
    for (const QString& name : dir.entryList({QStringLiteral(".*.smvl.tmp*")}, files))
        if (endedRun(name.mid(1).section(u'-', 0, 0))) QFile::remove(dir.filePath(name));
    for (const QString& name : dir.entryList({QStringLiteral("*.smvl")}, QDir::Files, QDir::Name))
        if (endedRun(name.section(u'-', 0, 0)) && !RecoverOne(dir.filePath(name))) return;
}

bool CAutosave::RecoverOne(const QString& path) {
    auto* doc = new CSumvelleDoc(&docs_);
    if (!doc->OnOpenDocument(path)) {
        // Its message was shown; the copy is kept, but not offered again. One
        // whose load the user cancelled is offered at the next start.
        const bool cancelled = doc->openCancelled();
        delete doc;
        if (!cancelled) QFile::rename(path, path + QStringLiteral(".unreadable"));
        return true;
    }
    sv::TapeFile& file = doc->editor().file();
    auto& header = file.headerMap;
    const QString original = header.count(kKeyPath) ? Decoded(header[kKeyPath]) : QString();
    const QString title = header.count(kKeyTitle) ? Decoded(header[kKeyTitle]) : QString();
    const int type = Number(header, kKeyType, 0);
    const int encoding = Number(header, kKeyEncoding, static_cast<int>(sv::TextEncoding::Utf8Bom));
    const std::u16string lineEnd = header.count(kKeyLineEnd) ? LineEnd(header[kKeyLineEnd]) : u"\n";
    sv::FileStamp stamp;  // none known: no question at the first save
    if (header.count(kKeyStamp)) {
        const QStringList parts = QString::fromStdU16String(header[kKeyStamp]).split(u' ');
        bool sizeOk = false, timeOk = false;
        if (parts.size() == 2) {
            stamp.size = parts[0].toLongLong(&sizeOk);
            stamp.modifiedNs = parts[1].toLongLong(&timeOk);
        }
        stamp.valid = sizeOk && timeOk;
    }
    for (const char16_t* key : {kKeyPath, kKeyTitle, kKeyType, kKeyEncoding, kKeyLineEnd, kKeyStamp})
        header.erase(key);

    const QString name = !original.isEmpty() ? QDir::toNativeSeparators(original)
                         : !title.isEmpty()  ? title
                                             : doc->title();
    const int answer =
        sv::CMsgBox::Show(sv::MB_YESNO | sv::MB_ICONQUESTION,
                          sv::ButtonLabelList(kTextRecover, kTextDiscard), kTextRecoverOffer, name);
    if (answer != sv::IDYES) {
        delete doc;
        if (answer == sv::IDNO) QFile::remove(path);
        return answer == sv::IDNO;
    }
    // The text goes back where it came from, as the file it came from is written,
    // and reaches that file only when the user saves.
    if (type >= 0 && type <= static_cast<int>(sv::FileType::PlainText))
        file.fileType = static_cast<sv::FileType>(type);
    if (encoding >= 1 && encoding <= static_cast<int>(sv::TextEncoding::Ansi))
        file.encoding = static_cast<sv::TextEncoding>(encoding);
    file.lineSeparator = lineEnd;
    if (file.fileType != sv::FileType::NativeFile) header.clear();
    file.path = FsPath(original);
    file.stamp = original.isEmpty() ? sv::FileStamp() : stamp;
    // The same file opened unchanged (from the command line) gives way to its changes.
    if (CSumvelleDoc* open = original.isEmpty() ? nullptr : docs_.FindByPath(original))
        if (!open->IsModified() && !open->isScratchpad()) docs_.CloseDocument(open);
    doc->MarkRecovered(original);
    docs_.Adopt(doc);
    Entry& e = entries_[doc];
    if (QFile::rename(path, e.file)) {
        e.written = true;
    } else {
        WriteNow(doc);
        writer_->Remove(FsPath(path));
    }
    emit docs_.activateRequested(doc);
    return true;
}
