#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/time.h"

namespace korvalt {

// The identity of one sensor series. The id is kept trimmed and lower-cased, so "Heart_Rate"
// and "heart_rate" name the same channel.
class Channel {
  public:
    explicit Channel(std::string_view id);

    static Channel heartRate() { return Channel("heart_rate"); }
    static Channel cadence() { return Channel("cadence"); }
    static Channel power() { return Channel("power"); }
    static Channel temperature() { return Channel("temperature"); }
    static Channel speed() { return Channel("speed"); }
    static Channel distance() { return Channel("distance"); }

    const std::string& id() const { return id_; }
    // "Channel(heart_rate)".
    std::string toString() const { return "Channel(" + id_ + ")"; }

    friend bool operator==(const Channel&, const Channel&) = default;

  private:
    std::string id_{};
};

// One channel value at an instant.
struct Sample {
    Instant time{};
    double value = 0.0;

    friend bool operator==(const Sample&, const Sample&) = default;
};

// Sample lists of one activity by channel, in the order the channels were first met. Readers
// append in file order; the channel cursor expects each list in ascending time.
class ChannelMap {
  public:
    struct Entry {
        Channel channel;
        std::vector<Sample> samples;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // Index of the channel's entry, appending an empty one when the channel is new.
    std::size_t indexOf(const Channel& channel);
    std::vector<Sample>& samplesAt(std::size_t index) { return entries_[index].samples; }
    void append(const Channel& channel, Sample sample) {
        samplesAt(indexOf(channel)).push_back(sample);
    }

    // The channel's samples, or null when the map has no such channel.
    const std::vector<Sample>* find(const Channel& channel) const;

    const std::vector<Entry>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

    friend bool operator==(const ChannelMap&, const ChannelMap&) = default;

  private:
    std::vector<Entry> entries_{};
};

}  // namespace korvalt

template <>
struct std::hash<korvalt::Channel> {
    std::size_t operator()(const korvalt::Channel& c) const noexcept {
        return std::hash<std::string>{}(c.id());
    }
};
