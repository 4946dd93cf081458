/*
 * Normalises channel ids and finds a channel's samples by a linear scan over the entries.
 */
#include "activity_files/models/channel.h"

#include "base/text.h"

namespace korvalt {

Channel::Channel(std::string_view id) : id_(toLowerAscii(trimBlanks(id))) {}

std::size_t ChannelMap::indexOf(const Channel& channel) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].channel == channel) {
            return i;
        }
    }
    // Growth can move the entries, so references from samplesAt and pointers from find may dangle
    // afterwards; indexes stay good.
    entries_.push_back(Entry{channel, {}});
    return entries_.size() - 1;
}

const std::vector<Sample>* ChannelMap::find(const Channel& channel) const {
    for (const auto& e : entries_) {
        if (e.channel == channel) {
            return &e.samples;
        }
    }
    return nullptr;
}

}  // namespace korvalt
