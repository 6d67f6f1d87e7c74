#pragma once
// SIGTERM, SIGHUP and SIGINT as a Qt signal: the handler only writes the signal's
// number into a socket pair, and the event loop reads it (the self-pipe), so the
// program ends the orderly way on its own thread. After the first one the default
// actions are back, so a second signal ends a program that no longer responds.

#include <QObject>

class QSocketNotifier;

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void received(int signalNumber);

private:
    void OnReadable();
    QSocketNotifier* notifier_ = nullptr;
};
