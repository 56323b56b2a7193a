#pragma once

#include <cstddef>
#include <iterator>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>

namespace keld {

// A map by text of at most `limit` entries: a lookup makes its entry the most recent, and an
// insertion into a full map drops the least recent one. So a cache of what busy clients use
// stays bounded however many clients come once, without the burst of misses that emptying it
// all at once would cause. One thread uses it.
template<typename Value>
class RecentCache final
{
public:
    explicit RecentCache(std::size_t limit)
        : m_limit(limit < 1 ? 1 : limit)
    {}

    // The entry for the key, made the most recent; null when there is none.
    Value *find(const std::string &key)
    {
        const auto found = m_entries.find(key);
        if (found == m_entries.end())
            return nullptr;
        m_order.splice(m_order.begin(), m_order, found->second.position);
        return &found->second.value;
    }

    // Stores the value as the most recent entry for the key, replacing any before it.
    Value &insert(const std::string &key, Value value)
    {
        if (Value *existing = find(key)) {
            *existing = std::move(value);
            return *existing;
        }
        if (m_entries.size() >= m_limit) {
            m_entries.erase(m_entries.find(*m_order.back()));
            m_order.pop_back();
        }
        const auto inserted = m_entries.emplace(key, Entry{std::move(value), {}}).first;
        m_order.push_front(&inserted->first);
        inserted->second.position = m_order.begin();
        return inserted->second.value;
    }

    void erase(const std::string &key)
    {
        const auto found = m_entries.find(key);
        if (found == m_entries.end())
            return;
        m_order.erase(found->second.position);
        m_entries.erase(found);
    }

    void clear()
    {
        m_entries.clear();
        m_order.clear();
    }

    std::size_t size() const { return m_entries.size(); }
    bool contains(const std::string &key) const { return m_entries.count(key) != 0; }

private:
    using Order = std::list<const std::string *>; // keys of m_entries, most recent first
    struct Entry
    {
        Value value;
        typename Order::iterator position;
    };

    std::unordered_map<std::string, Entry> m_entries;
    Order m_order;
    std::size_t m_limit;
};

} // namespace keld
