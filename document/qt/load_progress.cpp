#include "document/qt/load_progress.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/msgbox.h"
#include "resources/string_table.h"

namespace {

QString Text(int id) { return QString::fromStdU16String(sv::strings::Get(id)); }

// What the worker and the waiting thread share; the worker keeps it alive until
// it ends, even when the waiting side has long given up on it.
struct Job {
    sv::LoadControl control;
    std::function<bool(sv::LoadControl&)> work;
    std::atomic<bool> done{false};
    bool ok = false;
    std::mutex mutex;
    std::condition_variable ended;
};

// Loads of the program's own: ending the program waits for one that is still
// stopping after a cancel.
QThreadPool& Workers() {
    static QThreadPool pool;
    return pool;
}

QPointer<QProgressDialog> g_active;

// While a load runs the window must not change under it: input to every window
// but the progress dialog is dropped, and the main window does not close.
class InputGate : public QObject {
public:
    QPointer<QProgressDialog> dialog;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::Close:
            break;
        default:
            return false;
        }
        // Input reaches the dialog's window before its widgets.
        if (dialog && (watched == dialog->windowHandle() ||
                       (watched->isWidgetType() && dialog->isAncestorOf(static_cast<QWidget*>(watched))) ||
                       watched == dialog))
            return false;
        event->ignore();
        return true;
    }
};

}  // namespace

std::function<void()> CLoadProgress::workerStartHook;

QProgressDialog* CLoadProgress::activeDialog() { return g_active; }

CLoadProgress::Outcome CLoadProgress::Run(QWidget* parent, const QString& fileName,
                                          std::function<bool(sv::LoadControl&)> work) {
    if (!parent) {
        sv::LoadControl control;
        return work(control) ? Outcome::Done : Outcome::Failed;
    }
    auto job = std::make_shared<Job>();
    job->work = std::move(work);
    Workers().start([job, hook = workerStartHook] {
        if (hook) hook();
        job->ok = job->work(job->control);
        // A cancelled load's tape goes away here, not on the window's thread.
        if (job->control.Cancelled()) job->work = nullptr;
        std::lock_guard lock(job->mutex);
        job->done.store(true, std::memory_order_release);
        job->ended.notify_all();
    });

    // Most loads end before anyone would notice: they take no event loop, so
    // nothing else runs meanwhile and no input is held back.
    {
        std::unique_lock lock(job->mutex);
        if (job->ended.wait_for(lock, std::chrono::milliseconds(kDelayMs), [&] { return job->done.load(); }))
            return job->ok ? Outcome::Done : Outcome::Failed;
    }

    QProgressDialog dialog(parent);
    dialog.setWindowTitle(Text(kTextTitle));
    dialog.setAccessibleName(Text(kTextTitle));
    dialog.setLabelText(Text(kTextOpening).replace(QLatin1String("%s"), fileName));
    auto* bar = new QProgressBar(&dialog);
    bar->setAccessibleName(Text(kTextProgressBar));
    dialog.setBar(bar);
    auto* cancel = new QPushButton(Text(sv::IDS_CANCEL), &dialog);
    cancel->setAccessibleName(Text(sv::IDS_CANCEL));
    cancel->setAccessibleDescription(Text(kTextCancelHint));
    dialog.setCancelButton(cancel);
    dialog.setRange(0, 1000);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setMinimumDuration(0);
    dialog.setWindowModality(Qt::WindowModal);

    InputGate gate;
    gate.dialog = &dialog;
    qApp->installEventFilter(&gate);
    QEventLoop loop;
    bool cancelled = false;
    QObject::connect(&dialog, &QProgressDialog::canceled, &loop, [&] {
        cancelled = true;
        loop.quit();
    });
    QTimer tick;
    tick.setInterval(15);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (job->done.load(std::memory_order_acquire)) return loop.quit();
        dialog.setValue(job->control.Permille());
    });
    g_active = &dialog;
    dialog.setValue(job->control.Permille());
    dialog.show();
    tick.start();
    loop.exec();
    tick.stop();
    qApp->removeEventFilter(&gate);
    g_active = nullptr;
    // The loop also ends when the program quits: a load not done by then is dropped.
    const bool done = !cancelled && job->done.load(std::memory_order_acquire);
    if (!done) {
        job->control.Cancel();
        return Outcome::Cancelled;
    }
    return job->ok ? Outcome::Done : Outcome::Failed;
}
