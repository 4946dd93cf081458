#pragma once

#include <cstddef>
#include <initializer_list>
#include <map>
#include <utility>
#include <vector>

#include "base/counted_less.h"

namespace korvalt {

// A map that keeps its keys in the order they were first added; assigning to a key that is
// already present replaces the value and keeps the key's place. JSON objects read into it come
// back out with their keys in the same order. Its keys come from files, in any number, so an
// ordered index (key to place in the list) finds one in logarithmic time whatever the keys are.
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
        const auto at = index_.find(key);
        if (at != index_.end()) {
            entries_[at->second].second = std::forward<VV>(value);
            return;
        }
        entries_.emplace_back(std::forward<KK>(key), std::forward<VV>(value));
        index_.emplace(entries_.back().first, entries_.size() - 1);
    }
    // The value under the key, or nullptr.
    template <class KK>
    const V* find(const KK& key) const {
        const auto at = index_.find(key);
        return at == index_.end() ? nullptr : &entries_[at->second].second;
    }
    template <class KK>
    V* find(const KK& key) {
        const auto at = index_.find(key);
        return at == index_.end() ? nullptr : &entries_[at->second].second;
    }
    template <class KK>
    bool contains(const KK& key) const {
        return index_.find(key) != index_.end();
    }
    // True when the key was present. Linear: the later entries move up.
    template <class KK>
    bool erase(const KK& key) {
        const auto at = index_.find(key);
        if (at == index_.end()) {
            return false;
        }
        const std::size_t place = at->second;
        index_.erase(at);
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(place));
        for (auto& [indexed, indexedPlace] : index_) {
            if (indexedPlace > place) {
                --indexedPlace;
            }
        }
        return true;
    }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    const std::vector<value_type>& entries() const { return entries_; }

    // Equal when the entries and their order are the same.
    friend bool operator==(const InsertionOrderedMap& a, const InsertionOrderedMap& b) {
        return a.entries_ == b.entries_;
    }

  private:
    std::vector<value_type> entries_;
    // Each key's place in `entries_`.
    std::map<K, std::size_t, CountedLess> index_;
};

}  // namespace korvalt
