#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace korvalt {

// A map that keeps its keys in the order they were first added; assigning to a key that is
// already present replaces the value and keeps the key's place. JSON objects read into it come
// back out with their keys in the same order. Meant for small maps: lookups are linear.
template <class K, class V>
class InsertionOrderedMap {
  public:
    using value_type = std::pair<K, V>;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    InsertionOrderedMap() = default;
    InsertionOrderedMap(std::initializer_list<value_type> entries) {
        for (const auto& [key, value] : entries) {
            set(key, value);
        }
    }

    template <class KK, class VV>
    void set(KK&& key, VV&& value) {
        const auto it = findIt(key);
        if (it != entries_.end()) {
            it->second = std::forward<VV>(value);
        } else {
            entries_.emplace_back(std::forward<KK>(key), std::forward<VV>(value));
        }
    }
    // The value under the key, or nullptr.
    template <class KK>
    const V* find(const KK& key) const {
        const auto it = std::find_if(entries_.begin(), entries_.end(),
                                     [&](const value_type& e) { return e.first == key; });
        return it == entries_.end() ? nullptr : &it->second;
    }
    template <class KK>
    V* find(const KK& key) {
        const auto it = findIt(key);
        return it == entries_.end() ? nullptr : &it->second;
    }
    template <class KK>
    bool contains(const KK& key) const {
        return find(key) != nullptr;
    }
    template <class KK>
    bool erase(const KK& key) {
        const auto it = findIt(key);
        if (it == entries_.end()) {
            return false;
        }
        entries_.erase(it);
        return true;
    }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    const std::vector<value_type>& entries() const { return entries_; }

    // Equal when the entries and their order are the same.
    friend bool operator==(const InsertionOrderedMap&, const InsertionOrderedMap&) = default;

  private:
    template <class KK>
    typename std::vector<value_type>::iterator findIt(const KK& key) {
        return std::find_if(entries_.begin(), entries_.end(),
                            [&](const value_type& e) { return e.first == key; });
    }

    std::vector<value_type> entries_;
};

}  // namespace korvalt
