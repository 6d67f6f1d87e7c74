/*
 * Shows the release notes of a new version and, on request, downloads its installer, checks its
 * signature and hands both to the caller. Notes and installer are fetched by separate workers,
 * each with its own link, through which results are posted back to the dialog. The notes start
 * with the first show and may fail silently; the download starts with the install button and
 * reports through OnProgress and OnDownloadEnded. The worker owns the file on disk until the
 * success call runs, and every earlier way out after its creation deletes it. Only success accepts
 * the dialog; a failure leaves it open for another try.
 */
#include "update/download_dialog.h"

#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <cerrno>

#include "platform/msgbox.h"
#include "resources/string_table.h"
#include "update/rtf_reader.h"
#include "update/signature.h"
#include "update/worker_link.h"

namespace sv::update {

namespace {

constexpr std::uint64_t kProgressStep = 64 * 1024;  // bytes between two progress reports
constexpr std::size_t kMaxSignatureBytes = 4096;

QString Text(int id) { return QString::fromStdU16String(sv::strings::Get(id)); }

// A detached signature as sent: 64 raw bytes, or 128 hexadecimal digits with blanks around.
std::string DecodeSignature(const std::string& body) {
    // The length alone decides the form: a body of exactly kSignatureBytes is taken as raw bytes,
    // before any blanks are stripped. Any other body must come to twice that many characters
    // without its blanks, or the result is empty.
    if (body.size() == kSignatureBytes) return body;
    std::string hex;
    for (char c : body)
        if (c != ' ' && c != '\r' && c != '\n' && c != '\t') hex.push_back(c);
    if (hex.size() != 2 * kSignatureBytes) return {};
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const std::string pair = hex.substr(i, 2);
        char* end = nullptr;
        const long v = std::strtol(pair.c_str(), &end, 16);
        // Both characters of a pair must be consumed: "4f" gives 79, while "4g" stops after the 4
        // and rejects the whole signature.
        if (end != pair.c_str() + 2) return {};
        out.push_back(static_cast<char>(v));
    }
    return out;
}

// Creates "SumvelleSetup-%d" + extension with the smallest free number, with O_EXCL
// so that nothing already there is touched.
int CreateInstaller(const QString& folder, const QString& extension, QString& path) {
    for (int n = 0; n < 10000; ++n) {
        path = QDir(folder).filePath(QStringLiteral("SumvelleSetup-%1%2").arg(n).arg(extension));
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Only a name already taken moves on to the next number; with SumvelleSetup-0.exe present,
        // SumvelleSetup-1.exe is tried. Any other error, such as a missing folder, would recur for
        // each number and is returned at once. On failure, path still holds the last name tried,
        // which may be someone else's file.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// write() may take just part of the bytes, so the loop continues with the rest. An interrupted
// call is repeated; a result of 0 counts as failure, since retrying it could loop forever.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

CDownloadUpdateDialog::CDownloadUpdateDialog(const UpdateInfo& info, std::string language,
                                             std::string userAgent, std::string publicKey,
                                             QWidget* parent)
    : QDialog(parent),
      info_(info),
      language_(std::move(language)),
      userAgent_(std::move(userAgent)),
      publicKey_(std::move(publicKey)) {
    setWindowTitle(Text(kTextCaption));
    auto* layout = new QVBoxLayout(this);
    notes_ = new QTextBrowser;
    notes_->setAccessibleName(Text(62806));
    notes_->setOpenLinks(false);
    notes_->setLineWrapMode(QTextEdit::WidgetWidth);
    layout->addWidget(notes_, 1);
    progress_ = new QProgressBar;
    progress_->setAccessibleName(Text(62807));
    progress_->hide();
    layout->addWidget(progress_);
    status_ = new QLabel;
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    status_->hide();
    layout->addWidget(status_);
    buttons_ = new QDialogButtonBox;
    // ActionRole keeps the button box from accepting the dialog on a click, so the dialog stays
    // open while the download runs.
    install_ = buttons_->addButton(Text(kTextInstall), QDialogButtonBox::ActionRole);
    install_->setDefault(true);
    QPushButton* cancel = buttons_->addButton(QDialogButtonBox::Cancel);
    cancel->setText(Text(sv::IDS_CANCEL));
    layout->addWidget(buttons_);
    connect(install_, &QPushButton::clicked, this, &CDownloadUpdateDialog::StartDownload);
    connect(cancel, &QPushButton::clicked, this, &CDownloadUpdateDialog::reject);
    resize(560, 420);
}

// Accepting the dialog does not detach the notes worker, which may still be fetching; its posted
// call uses this dialog, so the links are let go here too.
CDownloadUpdateDialog::~CDownloadUpdateDialog() {
    if (notesLink_) notesLink_->Detach();
    if (downloadLink_) downloadLink_->Detach();
}

// The result becomes part of a local file name, so just a short run of letters and digits is let
// through. For a last segment "setup.exe?x=1", the query is cut first, the dot is at 5 of 9
// characters, and ".exe" is returned. A name that starts with its only dot, or has more than seven
// characters after the last one, gives an empty extension.
QString CDownloadUpdateDialog::UrlExtension(const std::string& url) {
    Endpoint server;
    std::string path;
    if (!SplitUrl(url, server, path)) return {};
    path = path.substr(0, path.find_first_of("?#"));
    const std::string name = path.substr(path.rfind('/') + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || name.size() - dot > 8) return {};
    const QString ext = QString::fromStdString(name.substr(dot));
    for (QChar c : ext.mid(1))
        if (!c.isLetterOrNumber()) return {};
    return ext;
}

void CDownloadUpdateDialog::FillDocument(QTextDocument& document, const RtfDocument& rtf) {
    document.clear();
    QTextCursor cursor(&document);
    for (const RtfPiece& piece : rtf.pieces) {
        if (piece.paragraphEnd) {
            cursor.insertBlock();
            continue;
        }
        QTextCharFormat format;
        if (piece.format.bold) format.setFontWeight(QFont::Bold);
        format.setFontItalic(piece.format.italic);
        format.setFontUnderline(piece.format.underline);
        // Sizes arrive in half points: 24 becomes 12 pt.
        format.setFontPointSize(piece.format.halfPoints / 2.0);
        const int index = piece.format.color;
        // An index outside the colour table, or a negative entry in it, leaves the document's
        // default text colour.
        if (index >= 0 && static_cast<std::size_t>(index) < rtf.colors.size() && rtf.colors[index] >= 0)
            format.setForeground(QColor::fromRgb(static_cast<QRgb>(rtf.colors[index])));
        cursor.insertText(QString::fromStdU16String(piece.text), format);
    }
}

void CDownloadUpdateDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog can be shown more than once, for example after being hidden; the notes are fetched
    // just the first time.
    if (!notesStarted_) {
        notesStarted_ = true;
        StartNotes();
    }
}

// Any failure just leaves the notes empty, so missing notes do not stop the installation. Parsing
// is done on the worker; the document belongs to a widget and is filled in the posted call.
void CDownloadUpdateDialog::StartNotes() {
    notesLink_ = std::make_shared<WorkerLink>(this);
    StartWorker([link = notesLink_, url = LocalizedDetailsUrl(info_.detailsUrl, language_),
                 agent = userAgent_, this] {
        Endpoint server;
        std::string path, body;
        if (!SplitUrl(url, server, path)) return;
        if (!Fetch(server, path, agent, kMaxNotesBytes, &link->cancelled, body).ok()) return;
        auto rtf = std::make_shared<RtfDocument>(ReadRtf(body));
        link->Post([this, rtf] {
            FillDocument(*notes_->document(), *rtf);
        });
    });
}

void CDownloadUpdateDialog::StartDownload() {
    install_->setEnabled(false);
    status_->hide();
    // An empty range makes the bar a busy indicator until the header brings a length.
    progress_->setRange(0, 0);
    progress_->show();
    if (downloadLink_) downloadLink_->Detach();
    downloadLink_ = std::make_shared<WorkerLink>(this);
    const QString folder = QDir::tempPath();
    const QString extension = UrlExtension(info_.primaryUrl);
    StartWorker([link = downloadLink_, url = info_.primaryUrl, agent = userAgent_,
                 key = publicKey_, folder, extension, this] {
        auto fail = [&](const QString& error) {
            link->Post([this, error] { OnDownloadEnded(false, {}, {}, error); });
        };
        Endpoint server;
        std::string path;
        if (!SplitUrl(url, server, path)) {
            fail(QString::fromStdU16String(FailureText(Failure::Connect, url)));
            return;
        }
        QString file;
        int fd = -1;
        std::uint64_t length = 0, count = 0, reported = 0;
        Sink sink;
        sink.header = [&](std::string_view header) {
            length = ContentLength(header);
            // The file is created once the header has been accepted, so a refused connection or a
            // bad status leaves nothing on disk.
            fd = CreateInstaller(folder, extension, file);
            if (fd < 0) return false;
            link->Post([this, length] { OnProgress(0, length); });
            return true;
        };
        sink.data = [&](std::string_view part) {
            if (!WriteAll(fd, part)) return false;
            count += part.size();
            // Reads bring at most 4096 bytes, so reporting each one would flood the dialog; at 64
            // KiB steps, about one full read in 16 posts a call. The last byte of an announced
            // length is reported at once.
            if (count - reported >= kProgressStep || count == length) {
                reported = count;
                link->Post([this, count, length] { OnProgress(count, length); });
            }
            return true;
        };
        const Result r = Get(server, path, agent, sink, kMaxInstallerBytes, &link->cancelled);
        if (r.ok() && count != reported)
            link->Post([this, count, length] { OnProgress(count, length); });
        // fsync brings delayed write errors to light before the file is judged complete. written
        // is also false when no file was created.
        const bool written = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0) ::close(fd);
        const QByteArray native = QFile::encodeName(file);
        auto discard = [&] {
            // Without a descriptor, file may name something that was there before, so nothing may
            // be deleted.
            if (fd >= 0) ::unlink(native.constData());
        };
        if (r.failure == Failure::Cancelled || link->cancelled) {
            discard();
            return;
        }
        // Get() takes the server's close as the end of the body, so a cut connection can look like
        // success. Comparing with the announced length catches it: 4,900,000 of 5,000,000 bytes
        // counts as Broken. A length of 0 means none is known and is not compared.
        if (!r.ok() || !written || (length != 0 && count != length)) {
            discard();
            fail(QString::fromStdU16String(
                FailureText(r.ok() ? Failure::Broken : r.failure, server.host)));
            return;
        }
        Endpoint sigServer;
        std::string sigPath, body;
        const bool fetched = SplitUrl(url + ".sig", sigServer, sigPath) &&
                             Fetch(sigServer, sigPath, agent, kMaxSignatureBytes, &link->cancelled, body).ok();
        const std::string signature = fetched ? DecodeSignature(body) : std::string();
        if (!VerifyFileSignature(native.toStdString(), signature, key)) {
            discard();
            // A cancel during the signature's fetch also leaves the signature empty; this test
            // keeps it from being reported as an unsigned installer.
            if (link->cancelled) return;
            fail(Text(kTextUnsigned));
            return;
        }
        // The installer is the dialog's only once the call arrives: a Cancel that
        // comes first drops the call, and with it the file.
        auto unclaimed = std::shared_ptr<QByteArray>(new QByteArray(native), [](QByteArray* p) {
            // The path doubles as the ownership mark: the last holder deletes the file unless the
            // path has been cleared. All holders share one QByteArray, so clearing it in the
            // posted call also counts for the worker's copy.
            if (!p->isEmpty()) ::unlink(p->constData());
            delete p;
        });
        link->Post([this, file, signature, unclaimed] {
            unclaimed->clear();
            OnDownloadEnded(true, file, signature, {});
        });
    });
}

void CDownloadUpdateDialog::OnProgress(quint64 count, quint64 length) {
    // The call with count 0 comes from the header and sets the range; later calls move the bar.
    // QProgressBar takes int, hence the clamp to INT_MAX.
    if (count == 0) {
        if (length) progress_->setRange(0, static_cast<int>(std::min<quint64>(length, INT_MAX)));
        else progress_->setRange(0, 0);  // no length sent: a busy bar
        return;
    }
    if (length) {
        progress_->setValue(static_cast<int>(std::min<quint64>(count, INT_MAX)));
    } else {
        // Without a length the bar cannot show a share, so the caption counts instead: 2,500,000
        // bytes show as 2500.
        setWindowTitle(QString::fromStdU16String(sv::strings::Get(kTextDownloaded))
                           .replace(QStringLiteral("%d"), QString::number(count / 1000)));
    }
}

void CDownloadUpdateDialog::OnDownloadEnded(bool ok, const QString& path, const std::string& signature,
                                            const QString& error) {
    if (ok) {
        // The results are stored before accept(), because the caller may read them as soon as the
        // dialog closes.
        installerPath_ = path;
        signature_ = signature;
        accept();
        return;
    }
    progress_->hide();
    install_->setEnabled(true);
    status_->setText(error);
    status_->show();
    if (error == Text(kTextUnsigned))
        sv::CMsgBox::ShowText(sv::MB_OK | sv::MB_ICONERROR, error);
}

void CDownloadUpdateDialog::reject() {
    // The workers stop at their next wait; the download worker deletes its partial file.
    if (notesLink_) notesLink_->Detach();
    if (downloadLink_) downloadLink_->Detach();
    QDialog::reject();
}

}  // namespace sv::update
