// Work done side by side and handed on in order: job i's result is passed
// on as soon as it and every job before it are done, on the calling thread.
#pragma once

#include <stddef.h>

#include <functional>

namespace validator
{
// Runs `run(i)` for i in [0, count) on up to `jobs` threads at a time, and
// calls `deliver(i)` on the calling thread, in order, each as soon as every
// `run` up to i has returned. `jobs` below 2 runs everything in order on
// the calling thread.
void RunInOrder(size_t count, int jobs, const std::function<void(size_t)>& run,
                const std::function<void(size_t)>& deliver);

// The processors this machine offers: the default for --jobs.
int ProcessorCount();
}  // namespace validator
