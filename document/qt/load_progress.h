#pragma once
// Opening a big file takes seconds: the load runs on a worker thread while the
// window goes on repainting and can be moved. After a short delay a progress
// dialog over the window shows how far it is; Cancel stops the load and throws
// away what it built, so nothing the user had changes. Until the load ends, input
// goes to that dialog only.

#include <QString>
#include <functional>

#include "document/load_control.h"

class QProgressDialog;
class QWidget;

class CLoadProgress {
public:
    static constexpr int kTextOpening = 62900;      // "%s" the file name
    static constexpr int kTextTitle = 62901;        // the dialog's title
    static constexpr int kTextProgressBar = 62902;  // the bar's accessible name
    static constexpr int kTextCancelHint = 62903;   // what Cancel does, for screen readers
    // Loads that end sooner show no dialog.
    static constexpr int kDelayMs = 300;

    enum class Outcome { Done, Failed, Cancelled };

    // Runs work on a worker thread and returns when it has ended or the user has
    // cancelled it; work returns false when it failed. Everything work touches
    // must be its own (captured by value): after a cancel it may still be ending
    // on its thread. Without a parent window the work runs here, without a dialog.
    static Outcome Run(QWidget* parent, const QString& fileName, std::function<bool(sv::LoadControl&)> work);

    // The dialog of the load now running, once it shows; nullptr otherwise (tests).
    static QProgressDialog* activeDialog();
    // Tests: runs on the worker before the work, to hold it until they are ready.
    static std::function<void()> workerStartHook;
};
