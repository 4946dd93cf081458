#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace korvalt {

namespace detail {

// The part of a notifier that its subscriptions reach: they may outlive the notifier, so they
// hold it weakly and only ever remove their own listener.
class NotifierListeners {
  public:
    virtual ~NotifierListeners() = default;
    virtual void remove(std::uint64_t id) = 0;
};

}  // namespace detail

// A listener's hold on a ValueNotifier. Destroying it (or `cancel`) stops delivery to that
// listener, so a listener never outlives the object that owns its subscription; both are safe
// after the notifier has gone.
class NotifierSubscription {
  public:
    NotifierSubscription() = default;
    ~NotifierSubscription() { cancel(); }
    NotifierSubscription(NotifierSubscription&& other) noexcept
        : listeners_(std::move(other.listeners_)), id_(std::exchange(other.id_, 0)) {}
    NotifierSubscription& operator=(NotifierSubscription&& other) noexcept {
        if (this != &other) {
            cancel();
            listeners_ = std::move(other.listeners_);
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }
    NotifierSubscription(const NotifierSubscription&) = delete;
    NotifierSubscription& operator=(const NotifierSubscription&) = delete;

    void cancel() {
        if (const auto listeners = listeners_.lock()) {
            listeners->remove(id_);
        }
        listeners_.reset();
        id_ = 0;
    }
    // Still listening: not cancelled and the notifier still exists.
    bool active() const { return id_ != 0 && !listeners_.expired(); }

  private:
    template <class T>
    friend class ValueNotifier;
    NotifierSubscription(std::weak_ptr<detail::NotifierListeners> listeners, std::uint64_t id)
        : listeners_(std::move(listeners)), id_(id) {}

    std::weak_ptr<detail::NotifierListeners> listeners_;
    std::uint64_t id_ = 0;
};

// One value and the listeners that want to hear when it changes. Setting an equal value tells
// nobody. Listeners run on the caller's thread in the order they subscribed; a listener may
// cancel itself or another one, or subscribe a new one (heard from the next change on).
template <class T>
class ValueNotifier {
  public:
    using Listener = std::function<void(const T&)>;

    explicit ValueNotifier(T initial = T{})
        : state_(std::make_shared<State>()), value_(std::move(initial)) {}
    ValueNotifier(const ValueNotifier&) = delete;
    ValueNotifier& operator=(const ValueNotifier&) = delete;

    const T& value() const { return value_; }

    void set(T value) {
        if constexpr (std::equality_comparable<T>) {
            if (value == value_) {
                return;
            }
        }
        value_ = std::move(value);
        notify();
    }

    // `listener` hears every later change until the subscription ends.
    [[nodiscard]] NotifierSubscription listen(Listener listener) const {
        const std::uint64_t id = ++state_->nextId;
        state_->listeners.emplace(id, std::make_shared<Listener>(std::move(listener)));
        return NotifierSubscription(state_, id);
    }

    std::size_t listenerCount() const { return state_->listeners.size(); }

  private:
    struct State final : detail::NotifierListeners {
        void remove(std::uint64_t id) override { listeners.erase(id); }
        std::uint64_t nextId = 0;
        std::map<std::uint64_t, std::shared_ptr<Listener>> listeners;
    };

    void notify() {
        // Ids taken first, so listeners may change the set while it is walked; the value is
        // copied so that a listener setting it again hands the others a stable one.
        std::vector<std::uint64_t> ids;
        ids.reserve(state_->listeners.size());
        for (const auto& [id, listener] : state_->listeners) {
            ids.push_back(id);
        }
        const std::shared_ptr<State> state = state_;
        const T current = value_;
        for (const std::uint64_t id : ids) {
            const auto it = state->listeners.find(id);
            if (it == state->listeners.end()) {
                continue;
            }
            const std::shared_ptr<Listener> listener = it->second;
            (*listener)(current);
        }
    }

    std::shared_ptr<State> state_;
    T value_;
};

}  // namespace korvalt
