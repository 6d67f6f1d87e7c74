#include "app/instance_inbox.h"

#include <QApplication>
#include <QDir>
#include <QWidget>

#include <sys/stat.h>

#include "app/single_instance.h"
#include "document/qt/doc_manager.h"
#include "document/qt/sumvelle_doc.h"
#include "platform/file_name.h"
#include "platform/msgbox.h"
#include "resources/string_table.h"

namespace {

// How long the queue waits for someone else's modal window before looking again.
constexpr int kModalRetryMs = 200;

QString Text(int id) {
    return QString::fromStdU16String(sv::strings::Get(id));
}

}  // namespace

InstanceInbox::InstanceInbox(CDocManager& docs, QObject* parent) : QObject(parent), docs_(docs) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &InstanceInbox::Drain);
}

void InstanceInbox::Post(const QString& text) {
    if (text.size() > kMaxPathLength) return;
    if (!queue_.contains(text)) {
        if (queue_.size() >= kMaxQueued) {
            ++dropped_;
            return;
        }
        queue_.append(text);
    }
    if (!timer_.isActive()) timer_.start(0);
}

void InstanceInbox::Drain() {
    // Re-entered from the event loop of our own box: the box's end restarts us.
    if (busy_) return;
    if (QApplication::activeModalWidget()) {
        timer_.start(kModalRetryMs);
        return;
    }
    if (!queue_.isEmpty()) {
        busy_ = true;
        Handle(queue_.takeFirst());
        busy_ = false;
    }
    // One request per turn of the event loop keeps the window responsive.
    if (!queue_.isEmpty()) {
        timer_.start(0);
        return;
    }
    if (!errors_.isEmpty() || dropped_ > 0) ShowErrors();
}

void InstanceInbox::Handle(const QString& text) {
    if (text == QString::fromUtf16(SingleInstance::kTerminate)) {
        if (onTerminate) onTerminate();
        return;
    }
    if (onBringToFront) onBringToFront();
    if (text.isEmpty()) {
        if (docs_.documents().isEmpty() && onActivate) onActivate(docs_.NewDocument());
        return;
    }
    // Senders pass absolute paths; anything else, or a name that is not there, is ignored.
    // The name's own bytes are looked up: one that is no valid UTF-8 must be found too.
    struct stat info;
    if (!QDir::isAbsolutePath(text) || ::stat(sv::EncodeFileName(text).constData(), &info) != 0) return;
    CSumvelleDoc::errorSink = [this](const QString& error) { errors_.append(error); };
    CSumvelleDoc* doc = docs_.OpenDocumentFile(text);
    CSumvelleDoc::errorSink = nullptr;
    if (doc && onActivate) onActivate(doc);
}

void InstanceInbox::ShowErrors() {
    QStringList shown = errors_.mid(0, kMaxErrorsShown);
    if (errors_.size() > kMaxErrorsShown)
        shown << sv::FormatMessageText(Text(kTextMoreErrors),
                                       {sv::ToMsgArg(errors_.size() - kMaxErrorsShown)});
    if (dropped_ > 0) shown << sv::FormatMessageText(Text(kTextDropped), {sv::ToMsgArg(dropped_)});
    errors_.clear();
    dropped_ = 0;
    busy_ = true;
    sv::CMsgBox::ShowText(sv::MB_OK | sv::MB_ICONERROR, shown.join(QStringLiteral("\n\n")));
    busy_ = false;
    if (!queue_.isEmpty()) timer_.start(0);
}
