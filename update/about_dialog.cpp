/*
 * Shows the product's name, icon and running version, opens its website, and looks for a newer
 * version on request. A check runs on a worker thread; its result comes back as a call posted
 * through link_, and OnCheckEnded turns it into a message box or the download dialog. Dialog and
 * worker share ownership of the link, whose cancelled flag the worker hands to the check, so the
 * dialog can go away before the worker ends. While a check runs, OK is disabled and Cancel stands
 * in for the check button.
 */
#include "update/about_dialog.h"

#include <QApplication>
#include <QCommandLinkButton>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/msgbox.h"
#include "resources/string_table.h"
#include "update/update_checker.h"
#include "update/worker_link.h"

namespace sv::update {

namespace {
QString Text(int id) { return QString::fromStdU16String(sv::strings::Get(id)); }
}  // namespace

CAboutDialog::CAboutDialog(CUpdateChecker& checker, QWidget* parent)
    : QDialog(parent), checker_(checker) {
    setWindowTitle(Text(kTextCaption));
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    auto* icon = new QLabel;
    icon->setPixmap(QApplication::windowIcon().pixmap(64, 64));
    icon->setAccessibleName(QStringLiteral("Sumvelle"));
    top->addWidget(icon, 0, Qt::AlignTop);

    // The version on a white panel, as on the program's other About surfaces.
    auto* panel = new QFrame;
    panel->setAutoFillBackground(true);
    QPalette white = panel->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    panel->setPalette(white);
    panel->setFrameShape(QFrame::StyledPanel);
    auto* panelLayout = new QVBoxLayout(panel);
    auto* name = new QLabel(QStringLiteral("QOR Sumvelle"));
    QFont big = name->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    name->setFont(big);
    const Version& v = checker_.running();
    // QString::arg fills %1, %2 and %3, so the printf-style pattern from the string table is
    // rewritten first. Version 3, 1, 24 then reads "Version 3.1.24".
    version_ = new QLabel(Text(kTextVersion)
                              .replace(QStringLiteral("%d.%d.%d"), QStringLiteral("%1.%2.%3"))
                              .arg(v.major)
                              .arg(v.minor)
                              .arg(v.build));
    version_->setTextFormat(Qt::PlainText);
    version_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    panelLayout->addWidget(name);
    panelLayout->addWidget(version_);
    top->addWidget(panel, 1);
    layout->addLayout(top);

    auto* website = new QCommandLinkButton(Text(kTextWebsite), CUpdateChecker::Website());
    website->setAccessibleName(Text(kTextWebsite));
    website->setAutoDefault(false);  // Enter closes the box, wherever the focus is
    connect(website, &QPushButton::clicked, this,
            [] { QDesktopServices::openUrl(QUrl(CUpdateChecker::Website())); });
    layout->addWidget(website);

    // "Cancel" takes the place of "Check for Update" while a check runs.
    auto* buttons = new QHBoxLayout;
    check_ = new QPushButton(Text(kTextCheck));
    cancel_ = new QPushButton(Text(sv::IDS_CANCEL));
    cancel_->hide();
    ok_ = new QPushButton(QStringLiteral("OK"));
    ok_->setDefault(true);
    buttons->addWidget(check_);
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    layout->addLayout(buttons);
    ok_->setFocus(Qt::OtherFocusReason);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(check_, &QPushButton::clicked, this, &CAboutDialog::StartCheck);
    connect(cancel_, &QPushButton::clicked, this, &CAboutDialog::AbandonCheck);
}

CAboutDialog::~CAboutDialog() {
    if (link_) link_->Detach();
}

void CAboutDialog::StartCheck() {
    ok_->setEnabled(false);
    check_->hide();
    cancel_->show();
    link_ = std::make_shared<WorkerLink>(this);
    // The server and the running version are copied, so the worker does not touch checker_. It
    // uses the dialog only inside the posted call, and info is shared so that it lives until that
    // call has run.
    StartWorker([link = link_, server = checker_.server(), running = checker_.running(), this] {
        auto info = std::make_shared<UpdateInfo>();
        PadCheck(server, running, *info, &link->cancelled);
        link->Post([this, info] { OnCheckEnded(*info); });
    });
}

void CAboutDialog::OnCheckEnded(const UpdateInfo& info) {
    link_.reset();
    if (closing_ || !isVisible()) return;
    // An update is offered only when both addresses are present. Otherwise a non-empty error is
    // shown, and an empty one means there is nothing newer.
    if (info.primaryUrl.empty() || info.detailsUrl.empty()) {
        if (!info.error.empty())
            sv::CMsgBox::ShowText(sv::MB_OK | sv::MB_ICONERROR, QString::fromStdU16String(info.error));
        else
            sv::CMsgBox::Show(sv::MB_OK | sv::MB_ICONINFORMATION, sv::ButtonLabelList(), kTextLatest);
    } else if (checker_.RunDownloadDialog(this, info)) {
        accept();  // the program closes to run the installer
        return;
    }
    ok_->setEnabled(true);
    cancel_->hide();
    check_->show();
}

// Restores the buttons at once instead of waiting for the worker to stop. With no check running,
// the link is null and just the button states are set again.
void CAboutDialog::AbandonCheck() {
    if (link_) link_->Detach();
    link_.reset();
    ok_->setEnabled(true);
    cancel_->hide();
    check_->show();
}

void CAboutDialog::reject() {
    AbandonCheck();
    QDialog::reject();
}

// QDialog's accept() and reject() both end here. closing_ is set before the base class hides the
// dialog, so a late result opens no message box.
void CAboutDialog::done(int result) {
    closing_ = true;
    if (link_) link_->Detach();
    QDialog::done(result);
}

}  // namespace sv::update
