/*
 * Delivers headings from one service to its listeners through a shared controller. The service and
 * its streams own the controller, while a subscription holds only a weak reference and an id, so
 * it never keeps the controller alive. Samples go from `add` to each listener's callback directly,
 * without a queue, so callbacks may call back into these classes while a delivery or a close is
 * under way.
 */
#include "app/services/heading_service.h"

#include <vector>

namespace korvalt {

struct HeadingController {
    struct Listener {
        HeadingStream::OnSample onSample;
        HeadingStream::OnDone onDone;
    };
    std::map<std::uint64_t, Listener> listeners;
    // Ids start at 1 and are not reused, so 0 can mean no subscription; the map's order by id is
    // the order of arrival.
    std::uint64_t nextId = 1;
    bool closed = false;
};

HeadingSubscription::HeadingSubscription(HeadingSubscription&& other) noexcept
    : controller_(std::move(other.controller_)), id_(other.id_) {
    other.controller_.reset();
    other.id_ = 0;
}

HeadingSubscription& HeadingSubscription::operator=(HeadingSubscription&& other) noexcept {
    if (this != &other) {
        // The listener held so far must leave first, or it would stay registered with nothing left
        // to cancel it.
        cancel();
        controller_ = std::move(other.controller_);
        id_ = other.id_;
        other.controller_.reset();
        other.id_ = 0;
    }
    return *this;
}

void HeadingSubscription::cancel() {
    // Once the controller is gone there is nothing to erase, and a repeated cancel does nothing.
    if (const auto controller = controller_.lock()) {
        controller->listeners.erase(id_);
    }
    controller_.reset();
    id_ = 0;
}

bool HeadingSubscription::active() const {
    const auto controller = controller_.lock();
    return controller && controller->listeners.count(id_) > 0;
}

HeadingSubscription HeadingStream::listen(OnSample onSample, OnDone onDone) const {
    if (controller_->closed) {
        if (onDone) {
            onDone();
        }
        return HeadingSubscription();
    }
    const std::uint64_t id = controller_->nextId++;
    controller_->listeners.emplace(
        id, HeadingController::Listener{std::move(onSample), std::move(onDone)});
    return HeadingSubscription(controller_, id);
}

HeadingService::HeadingService() : controller_(std::make_shared<HeadingController>()) {}

HeadingService::~HeadingService() {
    dispose();
}

void HeadingService::attachSource(std::function<void()> cancelSource) {
    // The previous source is cancelled before its cancel function is replaced, so at most one is
    // attached.
    stop();
    if (!controller_->closed) {
        cancelSource_ = std::move(cancelSource);
    }
}

bool HeadingService::add(const HeadingSample& sample) {
    if (controller_->closed) {
        return false;
    }
    // A listener may leave, or add others, while it is being called: deliver to those present
    // now and still present when their turn comes.
    std::vector<std::uint64_t> ids;
    ids.reserve(controller_->listeners.size());
    for (const auto& [id, listener] : controller_->listeners) {
        ids.push_back(id);
    }
    for (const std::uint64_t id : ids) {
        const auto it = controller_->listeners.find(id);
        if (it == controller_->listeners.end() || controller_->closed) {
            continue;
        }
        // A copy, because a listener that cancels itself during the call erases its map entry and
        // would destroy the function being run.
        const HeadingStream::OnSample onSample = it->second.onSample;
        if (onSample) {
            onSample(sample);
        }
    }
    return true;
}

void HeadingService::stop() {
    if (cancelSource_) {
        // Taken out of the member before the call, so a cancel function that calls `stop()` again
        // finds none and does not recurse.
        const std::function<void()> cancel = std::move(cancelSource_);
        cancelSource_ = nullptr;
        cancel();
    }
}

void HeadingService::dispose() {
    if (controller_->closed) {
        return;
    }
    stop();
    // Closed before the callbacks run: a listener that listens again from `onDone` is told of the
    // end at once instead of being added.
    controller_->closed = true;
    // The callbacks run over a local map, so a subscription cancelled inside one cannot invalidate
    // the loop.
    auto listeners = std::move(controller_->listeners);
    controller_->listeners.clear();
    for (auto& [id, listener] : listeners) {
        if (listener.onDone) {
            listener.onDone();
        }
    }
}

bool HeadingService::disposed() const {
    return controller_->closed;
}

}  // namespace korvalt
