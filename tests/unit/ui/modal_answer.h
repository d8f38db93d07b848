// Answers a dialog that a handler runs through the real modal loop: once a
// modal widget of the wanted type is up (polled every 20 ms, for at most
// 20 s), `act` runs on it. The caller then starts the handler, whose exec()
// returns when `act` ends the dialog.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>
#include <memory>

namespace uitest
{
template <class D>
void WhenModal(std::function<void(D*)> act, int timeoutMs = 20000)
{
    auto* timer = new QTimer;
    auto waited = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, act, waited, timeoutMs] {
        if (auto* d = qobject_cast<D*>(QApplication::activeModalWidget()))
        {
            timer->stop();
            timer->deleteLater();
            act(d);
            return;
        }
        *waited += 20;
        if (*waited > timeoutMs)
        {
            timer->stop();
            timer->deleteLater();
            if (auto* other = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                other->reject();
        }
    });
    timer->start(20);
}
} // namespace uitest
