#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/detail/meta/type_traits.hpp>

#include "base/json_object_index.h"
#include "base/work_meter.h"

namespace korvalt {

// The object type of `Json`: members in the order they were inserted, as nlohmann's ordered_map
// keeps them (a key inserted again keeps its first place; parsing a key twice keeps the first
// place with the last value), but never searched along all of them once there are many. Up to
// kLinearMembers members an object is a plain vector searched from the front, which for a few
// members is cheaper than any index and costs nothing more per object than a pointer; past
// that it keeps a JsonObjectIndex of its members' positions, so a member is found in a few
// steps whatever names a file gives (see JsonObjectIndex for why no file can flood it).
//
// The members are private: everything that adds, erases or reorders them goes through the
// members below, which keep the index true. Keys are const, so a member's key never changes
// under the index; values change freely through iterators. Every key compared and slot probed
// adds a step to `work_meter`.
//
// The template parameters are those nlohmann::basic_json hands its object type; the ordering
// one is not used.
template <class Key, class T, class IgnoredLess = std::less<Key>,
          class Allocator = std::allocator<std::pair<const Key, T>>>
class JsonObjectMap {
  public:
    using key_type = Key;
    using mapped_type = T;
    using value_type = std::pair<const Key, T>;
    using Container = std::vector<value_type, Allocator>;
    using allocator_type = Allocator;
    using iterator = typename Container::iterator;
    using const_iterator = typename Container::const_iterator;
    using reverse_iterator = typename Container::reverse_iterator;
    using const_reverse_iterator = typename Container::const_reverse_iterator;
    using size_type = typename Container::size_type;
    using difference_type = typename Container::difference_type;
    using reference = value_type&;
    using const_reference = const value_type&;
    using key_compare = std::equal_to<>;

    static constexpr size_type kLinearMembers = 16;

    template <class KeyType>
    using usable_key = nlohmann::detail::enable_if_t<
        nlohmann::detail::is_usable_as_key_type<key_compare, key_type, KeyType>::value, int>;

    JsonObjectMap() noexcept(noexcept(Container())) = default;
    explicit JsonObjectMap(const Allocator& alloc) noexcept : entries_(alloc) {}
    template <class It>
    JsonObjectMap(It first, It last, const Allocator& alloc = Allocator()) : entries_(alloc) {
        insert(first, last);
    }
    JsonObjectMap(std::initializer_list<value_type> init, const Allocator& alloc = Allocator())
        : entries_(alloc) {
        insert(init.begin(), init.end());
    }
    JsonObjectMap(const JsonObjectMap& other)
        : entries_(other.entries_),
          index_(other.index_ != nullptr ? std::make_unique<JsonObjectIndex>(*other.index_)
                                         : nullptr) {}
    JsonObjectMap(JsonObjectMap&& other) noexcept
        : entries_(std::move(other.entries_)), index_(std::move(other.index_)) {
        other.entries_.clear();
    }
    JsonObjectMap& operator=(const JsonObjectMap& other) {
        if (this != &other) {
            JsonObjectMap copy(other);
            swap(copy);
        }
        return *this;
    }
    JsonObjectMap& operator=(JsonObjectMap&& other) noexcept {
        if (this != &other) {
            entries_ = std::move(other.entries_);
            index_ = std::move(other.index_);
            other.entries_.clear();
        }
        return *this;
    }
    ~JsonObjectMap() = default;

    void swap(JsonObjectMap& other) noexcept {
        entries_.swap(other.entries_);
        index_.swap(other.index_);
    }
    friend void swap(JsonObjectMap& a, JsonObjectMap& b) noexcept { a.swap(b); }

    // ---- lookup ----

    iterator find(const key_type& key) { return iteratorAt(probe(key).position); }
    const_iterator find(const key_type& key) const { return iteratorAt(probe(key).position); }
    template <class KeyType, usable_key<KeyType> = 0>
    iterator find(KeyType&& key) {
        return iteratorAt(probe(key).position);
    }
    template <class KeyType, usable_key<KeyType> = 0>
    const_iterator find(KeyType&& key) const {
        return iteratorAt(probe(key).position);
    }

    size_type count(const key_type& key) const { return found(probe(key)) ? 1 : 0; }
    template <class KeyType, usable_key<KeyType> = 0>
    size_type count(KeyType&& key) const {
        return found(probe(key)) ? 1 : 0;
    }

    bool contains(const key_type& key) const { return found(probe(key)); }
    template <class KeyType, usable_key<KeyType> = 0>
    bool contains(KeyType&& key) const {
        return found(probe(key));
    }

    T& at(const key_type& key) { return valueAt(probe(key)); }
    const T& at(const key_type& key) const { return valueAt(probe(key)); }
    template <class KeyType, usable_key<KeyType> = 0>
    T& at(KeyType&& key) {
        return valueAt(probe(key));
    }
    template <class KeyType, usable_key<KeyType> = 0>
    const T& at(KeyType&& key) const {
        return valueAt(probe(key));
    }

    // ---- insertion: a key already present keeps its place and its value ----

    std::pair<iterator, bool> emplace(const key_type& key, T&& t) {
        return emplaceFound(probe(key), key, std::move(t));
    }
    template <class KeyType, usable_key<KeyType> = 0>
    std::pair<iterator, bool> emplace(KeyType&& key, T&& t) {
        const Probe p = probe(key);
        return emplaceFound(p, std::forward<KeyType>(key), std::move(t));
    }

    T& operator[](const key_type& key) { return emplace(key, T{}).first->second; }
    template <class KeyType, usable_key<KeyType> = 0>
    T& operator[](KeyType&& key) {
        return emplace(std::forward<KeyType>(key), T{}).first->second;
    }
    const T& operator[](const key_type& key) const { return at(key); }
    template <class KeyType, usable_key<KeyType> = 0>
    const T& operator[](KeyType&& key) const {
        return at(key);
    }

    std::pair<iterator, bool> insert(value_type&& value) {
        return emplace(value.first, std::move(value.second));
    }
    std::pair<iterator, bool> insert(const value_type& value) {
        const Probe p = probe(value.first);
        if (found(p)) {
            return {entries_.begin() + static_cast<difference_type>(p.position), false};
        }
        return {append(p, value), true};
    }
    // The place is ignored: a new member goes last (as std::inserter and ordered_map have it).
    iterator insert(const_iterator, const value_type& value) { return insert(value).first; }
    iterator insert(const_iterator, value_type&& value) { return insert(std::move(value)).first; }

    template <class InputIt>
    using require_input_iter = typename std::enable_if<
        std::is_convertible<typename std::iterator_traits<InputIt>::iterator_category,
                            std::input_iterator_tag>::value>::type;

    template <class InputIt, class = require_input_iter<InputIt>>
    void insert(InputIt first, InputIt last) {
        for (auto it = first; it != last; ++it) {
            insert(value_type(*it));
        }
    }

    // ---- erasure ----

    size_type erase(const key_type& key) { return eraseFound(probe(key)); }
    template <class KeyType, usable_key<KeyType> = 0>
    size_type erase(KeyType&& key) {
        return eraseFound(probe(key));
    }

    iterator erase(const_iterator pos) { return erase(pos, std::next(pos)); }
    iterator erase(iterator pos) {
        return erase(const_iterator(pos), std::next(const_iterator(pos)));
    }
    iterator erase(iterator first, iterator last) {
        return erase(const_iterator(first), const_iterator(last));
    }
    iterator erase(const_iterator first, const_iterator last) {
        const auto offset = static_cast<size_type>(first - entries_.cbegin());
        const auto count = static_cast<size_type>(last - first);
        if (count == 0) {
            return entries_.begin() + static_cast<difference_type>(offset);
        }
        const size_type after = entries_.size() - count;
        if (index_ != nullptr) {
            if (after <= kLinearMembers) {
                index_.reset();
            } else {
                for (size_type i = offset; i < offset + count; ++i) {
                    index_->remove(index_->hash(keyView(entries_[i].first)),
                                   static_cast<std::uint32_t>(i));
                }
                if (offset + count < entries_.size()) {
                    index_->moveDown(static_cast<std::uint32_t>(offset + count),
                                     static_cast<std::uint32_t>(count));
                }
            }
        }
        // Keys are const and cannot be assigned: each member after the erased ones is made
        // again in place, `count` places earlier, as ordered_map does.
        for (size_type i = offset; i + count < entries_.size(); ++i) {
            value_type* slot = &entries_[i];
            slot->~value_type();
            ::new (static_cast<void*>(slot)) value_type(std::move(entries_[i + count]));
        }
        while (entries_.size() > after) {
            entries_.pop_back();
        }
        return entries_.begin() + static_cast<difference_type>(offset);
    }

    void clear() noexcept {
        entries_.clear();
        index_.reset();
    }

    // ---- size and order ----

    size_type size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }
    size_type max_size() const noexcept { return entries_.max_size(); }
    size_type capacity() const noexcept { return entries_.capacity(); }
    void reserve(size_type members) {
        entries_.reserve(members);
        if (index_ != nullptr) {
            index_->reserve(members);
        }
    }
    allocator_type get_allocator() const { return entries_.get_allocator(); }

    iterator begin() noexcept { return entries_.begin(); }
    iterator end() noexcept { return entries_.end(); }
    const_iterator begin() const noexcept { return entries_.begin(); }
    const_iterator end() const noexcept { return entries_.end(); }
    const_iterator cbegin() const noexcept { return entries_.cbegin(); }
    const_iterator cend() const noexcept { return entries_.cend(); }
    reverse_iterator rbegin() noexcept { return entries_.rbegin(); }
    reverse_iterator rend() noexcept { return entries_.rend(); }
    const_reverse_iterator rbegin() const noexcept { return entries_.rbegin(); }
    const_reverse_iterator rend() const noexcept { return entries_.rend(); }
    value_type& front() { return entries_.front(); }
    const value_type& front() const { return entries_.front(); }
    value_type& back() { return entries_.back(); }
    const value_type& back() const { return entries_.back(); }

    // Whether the index is kept (more than kLinearMembers members); for tests.
    bool indexed() const noexcept { return index_ != nullptr; }

    // Equal when the members and their order are; ordered as their sequences are.
    friend bool operator==(const JsonObjectMap& a, const JsonObjectMap& b) {
        return a.entries_ == b.entries_;
    }
    friend auto operator<=>(const JsonObjectMap& a, const JsonObjectMap& b) {
        return a.entries_ <=> b.entries_;
    }

  private:
    static constexpr size_type kAbsent = static_cast<size_type>(-1);

    struct Probe {
        size_type position = kAbsent;
        // The key's hash, when the object is indexed.
        std::uint64_t hash = 0;
    };

    template <class K>
    static std::string_view keyView(const K& key) {
        return std::string_view(key);
    }

    static bool found(const Probe& p) { return p.position != kAbsent; }

    template <class K>
    Probe probe(const K& key) const {
        const std::string_view wanted = keyView(key);
        if (index_ != nullptr) {
            Probe p;
            p.hash = index_->hash(wanted);
            const std::uint32_t at = index_->find(
                wanted, p.hash, [this](std::uint32_t i) { return keyView(entries_[i].first); });
            p.position = at == JsonObjectIndex::kNone ? kAbsent : at;
            return p;
        }
        for (size_type i = 0; i < entries_.size(); ++i) {
            work_meter::add();
            if (keyView(entries_[i].first) == wanted) {
                return Probe{i, 0};
            }
        }
        return Probe{};
    }

    iterator iteratorAt(size_type position) {
        return position == kAbsent ? entries_.end()
                                   : entries_.begin() + static_cast<difference_type>(position);
    }
    const_iterator iteratorAt(size_type position) const {
        return position == kAbsent ? entries_.end()
                                   : entries_.begin() + static_cast<difference_type>(position);
    }

    T& valueAt(const Probe& p) {
        if (!found(p)) {
            throw std::out_of_range("key not found");
        }
        return entries_[p.position].second;
    }
    const T& valueAt(const Probe& p) const {
        if (!found(p)) {
            throw std::out_of_range("key not found");
        }
        return entries_[p.position].second;
    }

    template <class K>
    std::pair<iterator, bool> emplaceFound(const Probe& p, K&& key, T&& t) {
        if (found(p)) {
            return {entries_.begin() + static_cast<difference_type>(p.position), false};
        }
        return {append(p, std::forward<K>(key), std::move(t)), true};
    }

    // Adds a member whose key `p` did not find; the index (made now when the object grows past
    // kLinearMembers) takes its position. Nothing changes when it throws.
    template <class... Args>
    iterator append(const Probe& p, Args&&... args) {
        const size_type position = entries_.size();
        if (index_ != nullptr) {
            index_->reserve(position + 1);
        }
        entries_.emplace_back(std::forward<Args>(args)...);
        if (index_ != nullptr) {
            index_->add(p.hash, static_cast<std::uint32_t>(position));
        } else if (entries_.size() > kLinearMembers) {
            try {
                makeIndex();
            } catch (...) {
                entries_.pop_back();
                throw;
            }
        }
        return entries_.begin() + static_cast<difference_type>(position);
    }

    void makeIndex() {
        auto index = std::make_unique<JsonObjectIndex>(entries_.size());
        for (size_type i = 0; i < entries_.size(); ++i) {
            index->add(index->hash(keyView(entries_[i].first)), static_cast<std::uint32_t>(i));
        }
        index_ = std::move(index);
    }

    size_type eraseFound(const Probe& p) {
        if (!found(p)) {
            return 0;
        }
        const auto at = entries_.cbegin() + static_cast<difference_type>(p.position);
        erase(at, std::next(at));
        return 1;
    }

    Container entries_;
    // Made once the object holds more than kLinearMembers members, dropped when it holds no more.
    std::unique_ptr<JsonObjectIndex> index_;
};

}  // namespace korvalt
