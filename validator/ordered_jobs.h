// Work done side by side and handed on in order: an item's result is passed
// on as soon as it and every item before it are done, on the calling thread.
#pragma once

#include <stddef.h>

#include <functional>

namespace validator
{
// Runs `run(u)` for each unit of work u in [0, units) on up to `jobs`
// threads at a time, and calls `deliver(i)` for each item i in [0, items)
// on the calling thread, in order, each as soon as the unit that holds it,
// `unit_of(i)`, and those of every item before it have run. `jobs` below 2
// runs the units in order on the calling thread.
void RunInOrder(size_t units, int jobs, const std::function<void(size_t)>& run, size_t items,
                const std::function<size_t(size_t)>& unit_of, const std::function<void(size_t)>& deliver);

// Each unit of work its own item.
void RunInOrder(size_t count, int jobs, const std::function<void(size_t)>& run,
                const std::function<void(size_t)>& deliver);

// The processors this machine offers: the default for --jobs.
int ProcessorCount();
}  // namespace validator
