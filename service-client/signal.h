#pragma once

#include <QObject>
#include <QPointer>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace keld_client {

namespace detail {

// The listener list shared by KeldSignal and KeldStream. Delivery works on the list's shared
// state, so a listener may unsubscribe itself or others, close the signal, or destroy its owner
// while it runs: the state outlives the delivery, removed listeners are skipped, and listeners
// added during a delivery first hear the next one.
template<typename... Args>
struct ListenerList
{
    struct Entry
    {
        quint64 id = 0;
        std::function<void(Args...)> callback;
        bool bound = false;        // a context was given
        QPointer<QObject> context; // skipped and dropped once it is gone
    };

    bool closed = false;
    quint64 nextId = 1;
    std::vector<Entry> entries;

    quint64 add(std::function<void(Args...)> callback, QObject *context)
    {
        const quint64 id = nextId++;
        entries.push_back(Entry{id, std::move(callback), context != nullptr, context});
        return id;
    }

    void remove(quint64 id)
    {
        std::erase_if(entries, [id](const Entry &entry) { return entry.id == id; });
    }

    // One delivery to the listeners registered when it starts; stops when the list closes.
    template<typename... Values>
    static void deliver(const std::shared_ptr<ListenerList> &list, const Values &...values)
    {
        std::vector<quint64> ids;
        ids.reserve(list->entries.size());
        for (const auto &entry : list->entries) {
            ids.push_back(entry.id);
        }
        for (const quint64 id : ids) {
            if (list->closed) {
                return;
            }
            auto it = std::find_if(list->entries.begin(), list->entries.end(),
                                   [id](const Entry &entry) { return entry.id == id; });
            if (it == list->entries.end()) {
                continue;
            }
            if (it->bound && !it->context) {
                list->entries.erase(it);
                continue;
            }
            // A copy: the listener may remove itself, which destroys the stored function.
            auto callback = it->callback;
            callback(values...);
        }
    }
};

// Removes one listener when destroyed or reset.
template<typename List>
class ListenerHandle final
{
public:
    ListenerHandle() = default;
    ListenerHandle(std::weak_ptr<List> list, quint64 id)
        : m_list(std::move(list))
        , m_id(id)
    {}
    ListenerHandle(ListenerHandle &&other) noexcept
        : m_list(std::move(other.m_list))
        , m_id(std::exchange(other.m_id, 0))
    {}
    ListenerHandle &operator=(ListenerHandle &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_list = std::move(other.m_list);
            m_id = std::exchange(other.m_id, 0);
        }
        return *this;
    }
    ListenerHandle(const ListenerHandle &) = delete;
    ListenerHandle &operator=(const ListenerHandle &) = delete;
    ~ListenerHandle() { reset(); }

    void reset()
    {
        if (auto list = m_list.lock(); list && m_id != 0) {
            list->remove(m_id);
        }
        m_list.reset();
        m_id = 0;
    }

private:
    std::weak_ptr<List> m_list;
    quint64 m_id = 0;
};

} // namespace detail

// The client's data-less change signal ("something about me changed; read my state"). Listeners
// run synchronously inside notify(), always after the owner has set the state they announce.
// A notify() raised while a delivery runs (by a listener, directly or through the owner) does not
// nest: it marks the delivery pending and the running delivery repeats once more afterwards, so
// any number of such notifications cause exactly one further delivery and a listener never runs
// recursively. Safe when a listener unsubscribes, closes the signal or destroys the owner during
// delivery. After close() (or destruction) nothing is delivered any more.
class KeldSignal final
{
public:
    using List = detail::ListenerList<>;
    using Subscription = detail::ListenerHandle<List>;

    KeldSignal();
    ~KeldSignal();
    KeldSignal(const KeldSignal &) = delete;
    KeldSignal &operator=(const KeldSignal &) = delete;

    // The listener stays until the subscription is dropped.
    [[nodiscard]] Subscription subscribe(std::function<void()> listener);
    // The listener stays while context lives (or until the signal closes).
    void connect(QObject *context, std::function<void()> listener);

    void notify();
    void close();
    bool isClosed() const noexcept;
    bool isDelivering() const noexcept;

private:
    struct Delivery
    {
        bool delivering = false;
        bool pending = false;
    };
    std::shared_ptr<List> m_list;
    std::shared_ptr<Delivery> m_delivery;
};

// A synchronous broadcast stream of values (snapshots, invalidations, operations). Listeners run
// inside publish(). A value published while a delivery runs is queued and delivered, in order,
// after the current one ends; listeners never run recursively. Same safety rules as KeldSignal.
template<typename T>
class KeldStream final
{
public:
    using List = detail::ListenerList<const T &>;
    using Subscription = detail::ListenerHandle<List>;

    KeldStream() = default;
    ~KeldStream() { close(); }
    KeldStream(const KeldStream &) = delete;
    KeldStream &operator=(const KeldStream &) = delete;

    [[nodiscard]] Subscription subscribe(std::function<void(const T &)> listener)
    {
        if (m_list->closed) {
            return {};
        }
        return Subscription(m_list, m_list->add(std::move(listener), nullptr));
    }

    void connect(QObject *context, std::function<void(const T &)> listener)
    {
        if (!m_list->closed) {
            m_list->add(std::move(listener), context);
        }
    }

    void publish(T value)
    {
        const auto list = m_list;
        const auto queue = m_queue;
        if (list->closed) {
            return;
        }
        queue->values.push_back(std::move(value));
        if (queue->delivering) {
            return;
        }
        queue->delivering = true;
        struct Reset
        {
            Queue *queue;
            ~Reset()
            {
                queue->delivering = false;
                queue->values.clear();
            }
        } reset{queue.get()};
        while (!queue->values.empty() && !list->closed) {
            T next = std::move(queue->values.front());
            queue->values.pop_front();
            List::deliver(list, next);
        }
    }

    void close()
    {
        m_list->closed = true;
        m_list->entries.clear();
    }
    bool isClosed() const noexcept { return m_list->closed; }

private:
    struct Queue
    {
        bool delivering = false;
        std::deque<T> values;
    };
    std::shared_ptr<List> m_list = std::make_shared<List>();
    std::shared_ptr<Queue> m_queue = std::make_shared<Queue>();
};

} // namespace keld_client
