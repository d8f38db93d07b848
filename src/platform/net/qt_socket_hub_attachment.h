// Runs a SocketHub from the Qt event loop of the thread that owns both: a
// socket notifier per watched descriptor and a single-shot timer for the hub's
// timers; whenever one fires, the hub pumps once without waiting. The hub must
// outlive the attachment; both belong to the thread that made them.
#pragma once

#include "platform/net/event_loop_attachment.h"

#include <QObject>
#include <QTimer>
#include <map>

class QSocketNotifier;

namespace net
{
class SocketHub;

class QtSocketHubAttachment : public QObject, public EventLoopAttachment
{
    Q_OBJECT
public:
    explicit QtSocketHubAttachment(SocketHub& hub, QObject* parent = nullptr);
    ~QtSocketHubAttachment() override;

private:
    struct Notifiers
    {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };
    void Sync();
    void PumpNow();
    static void Drop(QSocketNotifier*& n);

    SocketHub& m_hub;
    std::map<int, Notifiers> m_notifiers;
    QTimer m_timer;
    bool m_pumping = false;
};
} // namespace net
