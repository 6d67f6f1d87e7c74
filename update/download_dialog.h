#pragma once
// The dialog that shows a new version's release notes and downloads its installer
// into the temporary folder. The installer is kept only with a valid signature.

#include <QDialog>
#include <QString>
#include <memory>
#include <string>

#include "update/pad_check.h"

class QDialogButtonBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTextBrowser;
class QTextDocument;

namespace sv::update {

class WorkerLink;
struct RtfDocument;

class CDownloadUpdateDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTextCaption = 342;        // "Sumvelle Update Available"
    static constexpr int kTextInstall = 62805;      // "Install Update"
    static constexpr int kTextDownloaded = 1049;    // "Downloaded %d KByte..."

    // language: the two letters that replace "xx" in the release-notes address.
    CDownloadUpdateDialog(const UpdateInfo& info, std::string language, std::string userAgent,
                          std::string publicKey, QWidget* parent = nullptr);
    ~CDownloadUpdateDialog() override;

    // After OK: the verified installer and its signature.
    QString installerPath() const { return installerPath_; }
    const std::string& signature() const { return signature_; }

    QTextBrowser* notes() const { return notes_; }
    QProgressBar* progress() const { return progress_; }
    QPushButton* installButton() const { return install_; }
    QLabel* status() const { return status_; }

    // The extension of the address's last path segment (".exe"), or empty.
    static QString UrlExtension(const std::string& url);
    static void FillDocument(QTextDocument& document, const RtfDocument& rtf);

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void StartNotes();
    void StartDownload();
    void OnProgress(quint64 count, quint64 length);
    void OnDownloadEnded(bool ok, const QString& path, const std::string& signature,
                         const QString& error);

    UpdateInfo info_;
    std::string language_;
    std::string userAgent_;
    std::string publicKey_;
    QTextBrowser* notes_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* install_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    std::shared_ptr<WorkerLink> notesLink_;
    std::shared_ptr<WorkerLink> downloadLink_;
    QString installerPath_;
    std::string signature_;
    bool notesStarted_ = false;
};

}  // namespace sv::update
