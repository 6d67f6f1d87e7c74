#pragma once
// Shared set-up of every widget suite. Compiled into each ui test executable; before
// main runs it points HOME, the XDG folders and QSettings at a private temporary
// folder, enables QStandardPaths' test mode and picks the offscreen platform, so no
// suite ever touches the real user's settings or data.
//
// In a test class:
//   void initTestCase() { fixture.Start(); }
//   void cleanup() { fixture.CheckNoDialogs(); }
// Message boxes are answered through the CMsgBox hook (the first button unless
// QueueAnswers says otherwise) and recorded; any other modal dialog that shows up is
// closed by the watchdog and fails the test.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <deque>

#include "platform/msgbox.h"

namespace sv::test {

// The private root folder (HOME of the test process).
QString TempRoot();
// Folder that QSettings writes its files to.
QString SettingsFolder();

class UiFixture : public QObject {
    Q_OBJECT
public:
    UiFixture();
    ~UiFixture() override;

    // Installs the message-box hook and starts the modal-dialog watchdog.
    void Start();
    // Removes every stored setting (the settings files of the temporary folder).
    void ClearSettings();

    // Queue the result codes of the next message boxes (the first button once the queue is empty).
    void QueueAnswers(std::initializer_list<int> codes);
    // Requests seen by the message-box hook since the last TakeMessages.
    QList<MsgBoxRequest> TakeMessages();

    // Fails the running test when the watchdog closed a dialog since the last call.
    void CheckNoDialogs();
    // Titles of the dialogs the watchdog had to close.
    QStringList unexpectedDialogs;

private:
    void Sweep();

    QTimer watchdog_;
    std::deque<int> answers_;
    QList<MsgBoxRequest> messages_;
    MsgBoxHook previousHook_;
};

}  // namespace sv::test
