/*
 * Hosts the event loop and quitting. notify catches whatever escapes an event handler. QuitApp
 * sets a flag, queues the exit and throws QuitRequested, which notify swallows without a report.
 */
#include "AppHost.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <exception>

UiApplication::UiApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool UiApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const QuitRequested &) {
        // QuitRequested is the expected way out of a handler that called QuitApp, so it is not
        // reported.
        return true;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "tavrin: unhandled error in an event handler: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "tavrin: unhandled error in an event handler\n");
    }
    // After a report the event counts as handled, so the loop goes on.
    return true;
}

namespace {
// Only ResetQuitRequest clears it, so it stays set once a quit has been asked for.
bool quitRequested = false;
}

void QuitApp(int exitCode)
{
    quitRequested = true;
    if (auto *app = QCoreApplication::instance()) {
        // Queued, so that it also ends a loop that has not started yet.
        QTimer::singleShot(0, app, [exitCode] { QCoreApplication::exit(exitCode); });
    }
    throw QuitRequested{exitCode};
}

bool QuitWasRequested()
{
    return quitRequested;
}

void ResetQuitRequest()
{
    quitRequested = false;
}

QString VersionText()
{
    return QCoreApplication::applicationVersion();
}
