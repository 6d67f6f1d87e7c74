#include "document/qt/load_progress.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <memory>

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
        for (QObject* o = watched; o; o = o->parent())
            if (o == dialog) return false;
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
        job->done.store(true, std::memory_order_release);
    });

    InputGate gate;
    qApp->installEventFilter(&gate);
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QProgressDialog> dialog;
    bool cancelled = false;
    QTimer tick;
    tick.setInterval(15);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (job->done.load(std::memory_order_acquire)) return loop.quit();
        if (!dialog && clock.elapsed() >= kDelayMs) {
            dialog = std::make_unique<QProgressDialog>(parent);
            dialog->setWindowTitle(Text(kTextTitle));
            dialog->setAccessibleName(Text(kTextTitle));
            dialog->setLabelText(Text(kTextOpening).replace(QLatin1String("%s"), fileName));
            auto* bar = new QProgressBar(dialog.get());
            bar->setAccessibleName(Text(kTextProgressBar));
            dialog->setBar(bar);
            auto* cancel = new QPushButton(Text(sv::IDS_CANCEL), dialog.get());
            cancel->setAccessibleName(Text(sv::IDS_CANCEL));
            cancel->setAccessibleDescription(Text(kTextCancelHint));
            dialog->setCancelButton(cancel);
            dialog->setRange(0, 1000);
            dialog->setAutoClose(false);
            dialog->setAutoReset(false);
            dialog->setMinimumDuration(0);
            dialog->setWindowModality(Qt::WindowModal);
            QObject::connect(dialog.get(), &QProgressDialog::canceled, &loop, [&] {
                cancelled = true;
                loop.quit();
            });
            gate.dialog = dialog.get();
            g_active = dialog.get();
            dialog->show();
        }
        if (dialog) dialog->setValue(job->control.Permille());
    });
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
