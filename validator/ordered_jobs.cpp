// RunInOrder, work side by side handed on in order, and the processor
// count that --jobs defaults to (ordered_jobs.h).
#include "ordered_jobs.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace validator
{
void RunInOrder(size_t units, int jobs, const std::function<void(size_t)>& run, size_t items,
                const std::function<size_t(size_t)>& unit_of, const std::function<void(size_t)>& deliver)
{
    if (jobs < 2 || units < 2)
    {
        std::vector<char> done(units, 0);
        size_t item = 0;
        for (size_t unit = 0; unit < units; ++unit)
        {
            run(unit);
            done[unit] = 1;
            for (; item < items && done[unit_of(item)]; ++item)
                deliver(item);
        }
        return;
    }
    std::mutex lock;
    std::condition_variable changed;
    std::vector<char> done(units, 0);
    size_t next = 0;
    auto worker = [&] {
        for (;;)
        {
            size_t mine;
            {
                std::lock_guard<std::mutex> hold(lock);
                if (next == units)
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
    const size_t workers = static_cast<size_t>(jobs) < units ? static_cast<size_t>(jobs) : units;
    for (size_t i = 0; i < workers; ++i)
        threads.emplace_back(worker);
    for (size_t item = 0; item < items; ++item)
    {
        const size_t unit = unit_of(item);
        {
            std::unique_lock<std::mutex> hold(lock);
            changed.wait(hold, [&] { return done[unit] != 0; });
        }
        deliver(item);
    }
    for (std::thread& thread : threads)
        thread.join();
}

void RunInOrder(size_t count, int jobs, const std::function<void(size_t)>& run,
                const std::function<void(size_t)>& deliver)
{
    RunInOrder(
        count, jobs, run, count, [](size_t item) { return item; }, deliver);
}

int ProcessorCount()
{
    const unsigned count = std::thread::hardware_concurrency();
    return count > 0 ? static_cast<int>(count) : 1;
}
}  // namespace validator
