/*
 * Delivers a change signal without data to its listeners, one pass at a time. The listener list
 * and the delivery flags live in shared state, which notify() holds locally, so a pass can finish
 * its bookkeeping after the signal is gone.
 */
#include "service-client/signal.h"

namespace keld_client {

KeldSignal::KeldSignal()
    : m_list(std::make_shared<List>())
    , m_delivery(std::make_shared<Delivery>())
{}

KeldSignal::~KeldSignal()
{
    // A delivery in progress holds the shared state and stops at its next listener.
    close();
}

KeldSignal::Subscription KeldSignal::subscribe(std::function<void()> listener)
{
    if (m_list->closed) {
        // An empty subscription has id 0, so dropping it removes nothing.
        return {};
    }
    return Subscription(m_list, m_list->add(std::move(listener), nullptr));
}

void KeldSignal::connect(QObject *context, std::function<void()> listener)
{
    if (!m_list->closed) {
        m_list->add(std::move(listener), context);
    }
}

void KeldSignal::notify()
{
    // Local copies: a listener may destroy this signal.
    const auto list = m_list;
    const auto delivery = m_delivery;
    if (list->closed) {
        return;
    }
    if (delivery->delivering) {
        delivery->pending = true;
        return;
    }
    delivery->delivering = true;
    // Also runs when a listener throws; otherwise delivering would stay set and later
    // notifications would only be marked pending.
    struct Reset
    {
        Delivery *delivery;
        ~Reset()
        {
            delivery->delivering = false;
            delivery->pending = false;
        }
    } reset{delivery.get()};
    do {
        // Cleared before the pass, so that a notification raised during it is seen by the loop
        // condition.
        delivery->pending = false;
        List::deliver(list);
    } while (delivery->pending && !list->closed);
}

void KeldSignal::close()
{
    m_list->closed = true;
    m_list->entries.clear();
}

bool KeldSignal::isClosed() const noexcept
{
    return m_list->closed;
}

bool KeldSignal::isDelivering() const noexcept
{
    return m_delivery->delivering;
}

} // namespace keld_client
