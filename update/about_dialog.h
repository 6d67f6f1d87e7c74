#pragma once
// The About box: icon, version, the product's website, and a check for a newer
// version on demand.

#include <QDialog>
#include <memory>

class QLabel;
class QPushButton;

namespace sv::update {

class CUpdateChecker;
class WorkerLink;
struct UpdateInfo;

class CAboutDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTextCaption = 100;        // "About Sumvelle"
    static constexpr int kTextVersion = 62808;      // "Version %d.%d.%d"
    static constexpr int kTextCheck = 62809;        // "Check for Update"
    static constexpr int kTextWebsite = 62810;      // the website link's label
    static constexpr int kTextLatest = 1044;        // "You are using the latest version of Sumvelle."

    explicit CAboutDialog(CUpdateChecker& checker, QWidget* parent = nullptr);
    ~CAboutDialog() override;

    QPushButton* okButton() const { return ok_; }
    QPushButton* checkButton() const { return check_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* versionLabel() const { return version_; }

public slots:
    void reject() override;
    void done(int result) override;

private:
    void StartCheck();
    void OnCheckEnded(const UpdateInfo& info);
    void AbandonCheck();

    CUpdateChecker& checker_;
    QLabel* version_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* check_ = nullptr;
    QPushButton* cancel_ = nullptr;
    std::shared_ptr<WorkerLink> link_;
    bool closing_ = false;
};

}  // namespace sv::update
