#pragma once
// What the Qt tests share: the one QApplication of the test program (on the
// offscreen platform), bounded waits on the real loop, a private folder, and
// synthetic input.
//
// Real time is unavoidable here: every wait has a deadline far above what it
// needs, and the tests assert on what happened and in which order, never on
// how long it took.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include "platform/qt/QtMessageLoop.h"
#include "testing/TempDir.h"

inline constexpr int WaitLimitMs = 10000;

// Pumps the loop until pred holds; false when the deadline came first. A
// Qt-level heartbeat keeps each blocking wait short, without putting anything
// into the loop's own queue.
inline bool PumpUntil(QtMessageLoop& loop, const std::function<bool()>& pred, int maxMs = WaitLimitMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QTimer::singleShot(5, [] {});
        loop.WaitAndProcessMessages();
    }
    return true;
}

// Lets Qt alone run (its timers and events, our wake-ups among them) until
// pred holds or the deadline passes.
inline bool QtUntil(const std::function<bool()>& pred, int maxMs = WaitLimitMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QTimer::singleShot(5, [] {});
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

inline void SendMouse(QWidget* w, QEvent::Type type, Qt::MouseButton button, QPoint at)
{
    const QPointF local(at);
    QMouseEvent e(type, local, w->mapToGlobal(local), button, type == QEvent::MouseButtonRelease ? Qt::NoButton : button,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A left click in the middle of the widget, as the mouse makes it.
inline void Click(QWidget* w)
{
    const QPoint c = w->rect().center();
    SendMouse(w, QEvent::MouseButtonPress, Qt::LeftButton, c);
    SendMouse(w, QEvent::MouseButtonRelease, Qt::LeftButton, c);
}

inline void DoubleClick(QWidget* w, QPoint at)
{
    SendMouse(w, QEvent::MouseButtonPress, Qt::LeftButton, at);
    SendMouse(w, QEvent::MouseButtonRelease, Qt::LeftButton, at);
    SendMouse(w, QEvent::MouseButtonDblClick, Qt::LeftButton, at);
    SendMouse(w, QEvent::MouseButtonRelease, Qt::LeftButton, at);
}

inline void Key(QWidget* w, int key, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

inline void Type(QWidget* w, const QString& text)
{
    for (QChar ch : text) Key(w, 0, QString(ch));
}
