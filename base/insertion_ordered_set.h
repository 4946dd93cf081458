#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <set>
#include <utility>
#include <vector>

#include "base/counted_less.h"
#include "base/work_meter.h"

namespace korvalt {

// A set that keeps its members in the order they were first added. Stored records list their
// sets in that order, so a set read back and written again comes out unchanged. The members come
// from files, in any number and of any value, so an ordered index beside the list finds a member
// in logarithmic time: reading a set of n members costs n log n, and no choice of values makes a
// lookup slower (a hash could be flooded with colliding ones).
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
        index_.insert(items_.back());
        return true;
    }
    // True when the value was a member. Linear: the later members move up.
    template <class U>
    bool erase(const U& value) {
        const auto at = index_.find(value);
        if (at == index_.end()) {
            return false;
        }
        const auto place = std::find_if(items_.begin(), items_.end(), [&](const T& item) {
            work_meter::add();
            return item == *at;
        });
        items_.erase(place);
        index_.erase(at);
        return true;
    }
    template <class U>
    bool contains(const U& value) const {
        return index_.find(value) != index_.end();
    }

    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }
    // The members in insertion order.
    const std::vector<T>& items() const { return items_; }

    // Equal when the members and their order are the same.
    friend bool operator==(const InsertionOrderedSet& a, const InsertionOrderedSet& b) {
        return a.items_ == b.items_;
    }

  private:
    std::vector<T> items_;
    // The same members, ordered by value.
    std::set<T, CountedLess> index_;
};

}  // namespace korvalt
