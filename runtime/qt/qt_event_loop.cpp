#include "runtime/qt/qt_event_loop.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QMetaObject>

#include <utility>

void QtEventLoopBackend::post(std::function<void()> call) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return; // the view is closed: nothing runs calls any more
    QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
}

int QtEventLoopBackend::run() {
    {
        std::lock_guard lock(mutex_);
        // A quit that arrived before the loop started ends it at once.
        if (quitRequested_) {
            quitRequested_ = false;
            return quitCode_;
        }
    }
    QEventLoop loop;
    loops_.push_back(&loop);
    const int code = loop.exec();
    loops_.pop_back();
    return code;
}

void QtEventLoopBackend::quit(int code) {
    {
        std::lock_guard lock(mutex_);
        quitRequested_ = true;
        quitCode_ = code;
    }
    // Queued: the loop ends after the running callback has returned.
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return;
    QMetaObject::invokeMethod(
        app, [this] { deliverQuit(); }, Qt::QueuedConnection);
}

void QtEventLoopBackend::deliverQuit() {
    if (loops_.empty()) return; // the next run() takes the pending quit
    // A message box or file dialog runs a loop of its own above ours: it is answered "no" and
    // closed, so that the end of the program (a signal, the close box) does not wait for a
    // person to click it away.
    for (int i = 0; i < 16; ++i) {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) break;
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
        if (modal->isVisible()) break; // it refused to close
    }
    int code = 0;
    {
        std::lock_guard lock(mutex_);
        if (!quitRequested_) return; // already taken
        quitRequested_ = false;
        code = quitCode_;
    }
    loops_.back()->exit(code);
}

void QtEventLoopBackend::processEvents() {
    // A person's clicks and keys wait for the loop proper: a callback that processes events
    // while it waits (a port write does) must not run another callback of the person's in the
    // middle of its own (a second Exit while the first still writes "O:0").
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
