#pragma once

#include <QApplication>
#include <QString>

// The application host: the event loop with an exception hook, quitting and
// the version text.
class UiApplication : public QApplication
{
public:
    UiApplication(int &argc, char **argv);
    // Calls every event handler under exception handling: an exception that
    // escapes a handler is reported on stderr and the loop goes on.
    bool notify(QObject *receiver, QEvent *event) override;
};

// Thrown by QuitApp to unwind the start-up step that asked to quit.
struct QuitRequested
{
    int exitCode = 0;
};

// Asks the event loop to end with the exit code and unwinds the caller, so
// that nothing more of the current start-up step runs.
[[noreturn]] void QuitApp(int exitCode = 0);
bool QuitWasRequested();
void ResetQuitRequest(); // tests

// The application's version text.
QString VersionText();
