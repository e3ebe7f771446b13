#include "ordered_jobs.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace validator
{
void RunInOrder(size_t count, int jobs, const std::function<void(size_t)>& run,
                const std::function<void(size_t)>& deliver)
{
    if (jobs < 2 || count < 2)
    {
        for (size_t i = 0; i < count; ++i)
        {
            run(i);
            deliver(i);
        }
        return;
    }
    std::mutex lock;
    std::condition_variable changed;
    std::vector<char> done(count, 0);
    size_t next = 0;
    auto worker = [&] {
        for (;;)
        {
            size_t mine;
            {
                std::lock_guard<std::mutex> hold(lock);
                if (next == count)
                    return;
                mine = next++;
            }
            run(mine);
            {
                std::lock_guard<std::mutex> hold(lock);
                done[mine] = 1;
            }
            changed.notify_all();
        }
    };
    std::vector<std::thread> threads;
    const size_t workers = static_cast<size_t>(jobs) < count ? static_cast<size_t>(jobs) : count;
    for (size_t i = 0; i < workers; ++i)
        threads.emplace_back(worker);
    for (size_t i = 0; i < count; ++i)
    {
        {
            std::unique_lock<std::mutex> hold(lock);
            changed.wait(hold, [&] { return done[i] != 0; });
        }
        deliver(i);
    }
    for (std::thread& thread : threads)
        thread.join();
}

int ProcessorCount()
{
    const unsigned count = std::thread::hardware_concurrency();
    return count > 0 ? static_cast<int>(count) : 1;
}
}  // namespace validator
