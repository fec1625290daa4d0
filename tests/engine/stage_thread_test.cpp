// Stage threads: known to their waiters before they run, waited on with a
// bound, joined once.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/StageThread.h"

namespace {

TEST(StageThread, IsPublishedBeforeItRuns)
{
    // A thread that looked at its own slot as it started used to find it
    // empty now and then: a Cancel in that moment skipped the wait.
    int empty = 0;
    for (int i = 0; i < 300; ++i) {
        ThreadSlot slot;
        std::atomic<bool> seen{false};
        slot.Start([&] { seen = slot.Get() != nullptr; });
        ASSERT_TRUE(slot.WaitFor(5000));
        empty += !seen;
    }
    EXPECT_EQ(empty, 0);
}

TEST(StageThread, BoundedWaitsAndOneJoin)
{
    ThreadSlot slot;
    EXPECT_TRUE(slot.WaitFor(0)) << "an empty slot has nothing running";
    std::atomic<bool> release{false};
    StageThreadPtr t = slot.Start([&] {
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(slot.WaitFor(50));
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(50));
    EXPECT_FALSE(t->Finished());
    std::thread other([&] { t->Join(); });
    release = true;
    t->Join();
    other.join();
    EXPECT_TRUE(t->Finished());
    EXPECT_TRUE(slot.WaitFor(0));
}

} // namespace
