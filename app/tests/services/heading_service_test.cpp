/*
 * Checks how heading samples reach listeners and how their streams end. A listener gives a sample
 * callback, may add a done callback, and holds a subscription it can cancel; dispose ends the
 * stream, after which add returns false. The sensor is represented only by a cancel callback, so
 * the tests count calls and need no hardware.
 */
#include "app/services/heading_service.h"

#include <gtest/gtest.h>

namespace korvalt {
namespace {

TEST(HeadingServiceTest, DisposeEndsEveryListenersStreamOnceAndNothingArrivesAfter) {
    HeadingService service;
    int samplesA = 0, samplesB = 0, doneA = 0, doneB = 0;
    HeadingSubscription a =
        service.stream().listen([&](const HeadingSample&) { ++samplesA; }, [&] { ++doneA; });
    HeadingSubscription b =
        service.stream().listen([&](const HeadingSample&) { ++samplesB; }, [&] { ++doneB; });
    EXPECT_TRUE(service.add(HeadingSample{90, std::nullopt, {}}));
    EXPECT_EQ(samplesA, 1);
    EXPECT_EQ(samplesB, 1);

    b.cancel();  // a listener may leave at any time
    service.add(HeadingSample{});
    EXPECT_EQ(samplesA, 2);
    EXPECT_EQ(samplesB, 1);
    // Listens again so that b is active when dispose comes. doneB is 1 afterwards, not 2, which
    // shows that the cancel above did not call done.
    b = service.stream().listen([&](const HeadingSample&) { ++samplesB; }, [&] { ++doneB; });

    service.dispose();
    EXPECT_EQ(doneA, 1);
    EXPECT_EQ(doneB, 1);
    EXPECT_FALSE(service.add(HeadingSample{}));
    service.dispose();
    EXPECT_EQ(samplesA, 2);
    EXPECT_EQ(samplesB, 1);
    EXPECT_EQ(doneA, 1);
    EXPECT_EQ(doneB, 1);
    EXPECT_FALSE(a.active());

    int lateDone = 0;
    // A listener that comes after dispose is told done before listen returns.
    const HeadingSubscription late =
        service.stream().listen([](const HeadingSample&) { FAIL(); }, [&] { ++lateDone; });
    EXPECT_EQ(lateDone, 1);
    EXPECT_FALSE(late.active());
}

TEST(HeadingServiceTest, StopCancelsTheSourceOnceAndDisposeStopsFirst) {
    HeadingService service;
    service.stop();  // no source: nothing to do
    int cancels = 0;
    service.attachSource([&] { ++cancels; });
    service.stop();
    service.stop();
    EXPECT_EQ(cancels, 1);

    // The first source was used up by stop, so dispose needs a new one to cancel: 1 + 1 = 2.
    service.attachSource([&] { ++cancels; });
    service.dispose();
    EXPECT_EQ(cancels, 2);
    EXPECT_TRUE(service.disposed());
}

TEST(HeadingServiceTest, ListenersMayLeaveWhileBeingCalledAndSubscriptionsOutliveTheService) {
    // Declared outside the block so that it outlives the service.
    HeadingSubscription second;
    int firstCalls = 0;
    int secondCalls = 0;
    {
        HeadingService service;
        HeadingSubscription first = service.stream().listen([&](const HeadingSample&) {
            ++firstCalls;
            // Runs before the second listener is reached, and must keep this same sample from it:
            // secondCalls stays 0.
            second.cancel();
        });
        second = service.stream().listen([&](const HeadingSample&) { ++secondCalls; });
        service.add(HeadingSample{});
        EXPECT_EQ(firstCalls, 1);
        EXPECT_EQ(secondCalls, 0);
        second = service.stream().listen([&](const HeadingSample&) { ++secondCalls; });
    }
    second.cancel();  // the service is gone; nothing to reach
    EXPECT_FALSE(second.active());
}

}  // namespace
}  // namespace korvalt
