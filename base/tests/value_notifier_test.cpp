#include "base/value_notifier.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvalt {
namespace {

TEST(ValueNotifierTest, ListenersHearChangesInOrderAndEqualValuesStaySilent) {
    ValueNotifier<std::optional<double>> heading;
    std::vector<std::string> heard;
    const auto first = heading.listen([&](const std::optional<double>& v) {
        heard.push_back("a" + (v ? std::to_string(static_cast<int>(*v)) : std::string("-")));
    });
    const auto second = heading.listen([&](const std::optional<double>& v) {
        heard.push_back("b" + (v ? std::to_string(static_cast<int>(*v)) : std::string("-")));
    });
    heading.set(90.0);
    heading.set(90.0);  // the same value: nobody hears it
    heading.set(std::nullopt);
    EXPECT_EQ(heard, (std::vector<std::string>{"a90", "b90", "a-", "b-"}));
    EXPECT_FALSE(heading.value().has_value());
}

TEST(ValueNotifierTest, ASubscriptionEndsWithItsOwnerAndOutlivesTheNotifierSafely) {
    auto live = std::make_unique<ValueNotifier<bool>>(true);
    int calls = 0;
    {
        const auto held = live->listen([&](bool) { ++calls; });
        live->set(false);
        EXPECT_EQ(live->listenerCount(), 1u);
    }
    EXPECT_EQ(live->listenerCount(), 0u);  // its owner went, so did the listener
    live->set(true);
    EXPECT_EQ(calls, 1);

    NotifierSubscription orphan = live->listen([&](bool) { ++calls; });
    NotifierSubscription moved = std::move(orphan);
    EXPECT_FALSE(orphan.active());
    EXPECT_TRUE(moved.active());
    live.reset();
    EXPECT_FALSE(moved.active());
    moved.cancel();  // the notifier is gone: nothing to do, nothing to crash
}

TEST(ValueNotifierTest, ListenersMayCancelOthersAndSubscribeDuringANotification) {
    ValueNotifier<int> count(0);
    std::vector<std::string> heard;
    NotifierSubscription second;
    NotifierSubscription late;
    const auto first = count.listen([&](int v) {
        heard.push_back("first " + std::to_string(v));
        second.cancel();  // the one after it does not hear this change
        if (!late.active()) {
            late = count.listen([&](int w) { heard.push_back("late " + std::to_string(w)); });
        }
    });
    second = count.listen([&](int v) { heard.push_back("second " + std::to_string(v)); });
    count.set(1);
    count.set(2);
    EXPECT_EQ(heard, (std::vector<std::string>{"first 1", "first 2", "late 2"}));
}

}  // namespace
}  // namespace korvalt
