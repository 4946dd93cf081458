#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <vector>

namespace korvalt {

// A set that keeps its members in the order they were first added. Stored records list their
// sets in that order, so a set read back and written again comes out unchanged. Sizes are small
// (cube ids of one scenario), so a linear search is cheaper than keeping an index.
template <class T>
class InsertionOrderedSet {
  public:
    using const_iterator = typename std::vector<T>::const_iterator;

    InsertionOrderedSet() = default;
    InsertionOrderedSet(std::initializer_list<T> items) {
        for (const T& item : items) {
            insert(item);
        }
    }
    template <class It>
    InsertionOrderedSet(It first, It last) {
        for (; first != last; ++first) {
            insert(*first);
        }
    }

    // Adds the value at the end unless it is already a member; true when it was added.
    template <class U>
    bool insert(U&& value) {
        if (contains(value)) {
            return false;
        }
        items_.emplace_back(std::forward<U>(value));
        return true;
    }
    // True when the value was a member.
    template <class U>
    bool erase(const U& value) {
        const auto it = std::find(items_.begin(), items_.end(), value);
        if (it == items_.end()) {
            return false;
        }
        items_.erase(it);
        return true;
    }
    template <class U>
    bool contains(const U& value) const {
        return std::find(items_.begin(), items_.end(), value) != items_.end();
    }

    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }
    // The members in insertion order.
    const std::vector<T>& items() const { return items_; }

    // Equal when the members and their order are the same.
    friend bool operator==(const InsertionOrderedSet&, const InsertionOrderedSet&) = default;

  private:
    std::vector<T> items_;
};

}  // namespace korvalt
