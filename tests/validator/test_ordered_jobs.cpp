// Work side by side, handed on in order: each result is delivered once it
// and every one before it are done, whichever finished first.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ordered_jobs.h"

namespace
{
using validator::RunInOrder;

TEST(RunInOrder, DeliversInOrderEachAsSoonAsEveryEarlierOneIsDone)
{
    for (int jobs : {1, 2, 4, 16})
    {
        const size_t count = 12;
        std::vector<std::atomic<bool>> done(count);
        std::atomic<int> running{0}, most{0};
        std::vector<size_t> delivered;
        RunInOrder(
            count, jobs,
            [&](size_t i) {
                const int now = ++running;
                int seen = most.load();
                while (now > seen && !most.compare_exchange_weak(seen, now))
                {
                }
                // The earlier jobs take the longest: later ones finish first.
                std::this_thread::sleep_for(std::chrono::milliseconds(2 * static_cast<int>(count - i)));
                done[i] = true;
                --running;
            },
            [&](size_t i) {
                for (size_t before = 0; before <= i; ++before)
                    EXPECT_TRUE(done[before]) << "job " << before << " not done when " << i << " was delivered";
                delivered.push_back(i);
            });
        std::vector<size_t> order(count);
        for (size_t i = 0; i < count; ++i)
            order[i] = i;
        EXPECT_EQ(delivered, order) << jobs << " jobs";
        EXPECT_LE(most.load(), jobs < 2 ? 1 : jobs) << jobs << " jobs";
        if (jobs >= 4)
        {
            EXPECT_GT(most.load(), 1) << jobs << " jobs: nothing ran side by side";
        }
    }
}
}  // namespace
