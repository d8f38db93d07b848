/*
 * Runs a SocketHub from Qt. The hub reports each change through its change observer. Sync turns
 * the hub's interest list into one QSocketNotifier per descriptor and direction, and sets a
 * single-shot timer for the nearest hub timer. A firing notifier or timer calls PumpNow, which
 * pumps the hub once without waiting and then syncs again. AttachToEventLoop returns null when
 * there is no QCoreApplication.
 */
#include "platform/net/qt_socket_hub_attachment.h"

#include "platform/net/socket_hub.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <set>

namespace net
{
std::unique_ptr<EventLoopAttachment> AttachToEventLoop(SocketHub& hub)
{
    if (!QCoreApplication::instance())
        return nullptr;
    return std::make_unique<QtSocketHubAttachment>(hub);
}

QtSocketHubAttachment::QtSocketHubAttachment(SocketHub& hub, QObject* parent) : QObject(parent), m_hub(hub)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &QtSocketHubAttachment::PumpNow);
    // Registered before the first Sync, so every later change in the hub's sockets, look-ups or
    // timers rebuilds the notifiers.
    m_hub.SetChangeObserver([this] { Sync(); });
    Sync();
}

QtSocketHubAttachment::~QtSocketHubAttachment()
{
    m_hub.SetChangeObserver(nullptr);
    for (auto& [fd, n] : m_notifiers)
    {
        delete n.read;
        delete n.write;
    }
}

void QtSocketHubAttachment::Drop(QSocketNotifier*& n)
{
    if (!n)
        return;
    // It may be the notifier whose signal is running right now.
    n->setEnabled(false);
    // deleteLater defers the delete to the event loop, so a notifier is never destroyed inside its
    // own activated signal.
    n->deleteLater();
    n = nullptr;
}

void QtSocketHubAttachment::Sync()
{
    std::set<int> seen;
    for (const SocketHub::Interest& i : m_hub.Interests())
    {
        seen.insert(i.fd);
        Notifiers& n = m_notifiers[i.fd];
        if (i.read && !n.read)
        {
            n.read = new QSocketNotifier(i.fd, QSocketNotifier::Read, this);
            connect(n.read, &QSocketNotifier::activated, this, &QtSocketHubAttachment::PumpNow);
        }
        else if (!i.read)
            Drop(n.read);
        if (i.write && !n.write)
        {
            n.write = new QSocketNotifier(i.fd, QSocketNotifier::Write, this);
            connect(n.write, &QSocketNotifier::activated, this, &QtSocketHubAttachment::PumpNow);
        }
        else if (!i.write)
            Drop(n.write);
    }
    for (auto it = m_notifiers.begin(); it != m_notifiers.end();)
    {
        if (seen.count(it->first))
        {
            ++it;
            continue;
        }
        Drop(it->second.read);
        Drop(it->second.write);
        // A descriptor missing from the interest list loses both notifiers and its map entry; this
        // covers sockets the hub has closed.
        it = m_notifiers.erase(it);
    }
    // -1 means no hub timer is pending; 0 fires on the next turn of the loop.
    int delay = m_hub.NextTimerDelay();
    if (delay < 0)
        m_timer.stop();
    else
        m_timer.start(delay);
}

void QtSocketHubAttachment::PumpNow()
{
    // A handler that waits inside the hub pumps it itself; the notifiers of
    // that wait's sockets must not start a second pump underneath it.
    if (m_pumping)
        return;
    m_pumping = true;
    m_hub.Pump(0);
    m_pumping = false;
    // Handlers may have opened, closed or re-selected sockets during the pump.
    Sync();
}
} // namespace net
