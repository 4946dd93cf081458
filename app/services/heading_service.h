#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "base/time.h"

namespace korvalt {

// One compass reading. Nothing on the desktop produces one; a platform with a compass would.
struct HeadingSample {
    double headingDeg = 0;              // clockwise from north
    std::optional<double> accuracyDeg;  // when the sensor reports it
    Instant at{};
};

class HeadingService;
// The shared state behind a service's stream; outlives the service while subscriptions hold it.
struct HeadingController;

// A listener's hold on the heading stream. Cancelling it (or destroying it) stops delivery to
// that listener; it is safe after the service is gone.
class HeadingSubscription {
  public:
    HeadingSubscription() = default;
    ~HeadingSubscription() { cancel(); }
    HeadingSubscription(HeadingSubscription&& other) noexcept;
    HeadingSubscription& operator=(HeadingSubscription&& other) noexcept;
    HeadingSubscription(const HeadingSubscription&) = delete;
    HeadingSubscription& operator=(const HeadingSubscription&) = delete;

    void cancel();
    bool active() const;

  private:
    friend class HeadingStream;
    HeadingSubscription(std::weak_ptr<HeadingController> controller, std::uint64_t id)
        : controller_(std::move(controller)), id_(id) {}

    std::weak_ptr<HeadingController> controller_;
    std::uint64_t id_ = 0;
};

// A broadcast stream of headings: any number of listeners, each may leave at any time. When the
// stream closes, every listener still present hears `onDone` once.
class HeadingStream {
  public:
    using OnSample = std::function<void(const HeadingSample&)>;
    using OnDone = std::function<void()>;

    // Listening to a closed stream calls `onDone` at once and gives an inactive subscription.
    [[nodiscard]] HeadingSubscription listen(OnSample onSample, OnDone onDone = {}) const;

  private:
    friend class HeadingService;
    explicit HeadingStream(std::shared_ptr<HeadingController> controller)
        : controller_(std::move(controller)) {}
    std::shared_ptr<HeadingController> controller_;
};

// The one place compass headings would reach the screens. The field screen creates it, stops it
// on Exit and disposes of it with the screen. Everything runs on the calling thread.
class HeadingService {
  public:
    HeadingService();
    ~HeadingService();
    HeadingService(const HeadingService&) = delete;
    HeadingService& operator=(const HeadingService&) = delete;

    HeadingStream stream() const { return HeadingStream(controller_); }

    // A platform with a compass hands over how to cancel its sensor subscription.
    void attachSource(std::function<void()> cancelSource);
    // Delivers a reading to every listener, in arrival order; ignored once disposed.
    bool add(const HeadingSample& sample);

    // Cancels the heading source when there is one; again, or without one, does nothing.
    void stop();
    // Stops, then closes the stream, ending every listener's stream. Final; again does nothing.
    void dispose();
    bool disposed() const;

  private:
    std::shared_ptr<HeadingController> controller_;
    std::function<void()> cancelSource_;
};

}  // namespace korvalt
