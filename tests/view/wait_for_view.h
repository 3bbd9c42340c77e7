// Test helper: runs the view's frames and the event loop until a condition holds.
#pragma once

#include "runtime/qt/view.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

// Returns cond(), after at most timeoutMs of flushing the view and running the event loop.
inline bool WaitForView(const std::function<bool()>& cond, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!cond()) {
        if (timer.elapsed() > timeoutMs) return false;
        FlushQtView();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}
