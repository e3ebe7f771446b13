// The call watch's shared half (call_watch.h): the kinds' names, the
// counts per watched routine between Start and Stop, their words, and the
// live heap blocks the module's allocations and frees leave.
#include "call_watch.h"
#include "call_watch_heap.h"

#include <atomic>
#include <unordered_map>

#include "check.h"

namespace validator
{
namespace
{
std::atomic<bool> g_counting{false};
std::vector<std::atomic<uint64_t>>& Tallies()
{
    static std::vector<std::atomic<uint64_t>> tallies(kWatchedCallCount);
    return tallies;
}

// The live blocks: a module's calls may come from any thread.
std::atomic_flag g_busy = ATOMIC_FLAG_INIT;
std::unordered_map<void*, size_t>* g_blocks = nullptr;
int64_t g_bytes = 0;

struct Hold
{
    Hold()
    {
        while (g_busy.test_and_set(std::memory_order_acquire))
        {
        }
    }
    ~Hold() { g_busy.clear(std::memory_order_release); }
};
}  // namespace

const char* CallKindName(CallKind kind)
{
    switch (kind)
    {
    case CallKind::Allocation: return "heap allocation";
    case CallKind::Free: return "heap free";
    case CallKind::Lock: return "lock";
    case CallKind::Sleep: return "sleep";
    case CallKind::Wait: return "wait";
    }
    return "?";
}

namespace call_watch
{
void* g_original[kMostWatched];

void Start()
{
    for (auto& tally : Tallies())
        tally.store(0);
    g_counting = true;
}

void Stop()
{
    g_counting = false;
}

std::vector<CallCount> Counts()
{
    std::vector<CallCount> counts;
    for (size_t i = 0; i < kWatchedCallCount; ++i)
        if (const uint64_t times = Tallies()[i].load())
            counts.push_back({&kWatchedCalls[i], times});
    return counts;
}

std::string Describe(const std::vector<CallCount>& counts)
{
    std::string text;
    for (const CallCount& count : counts)
    {
        if (!text.empty())
            text += ", ";
        text += Format("%s %llu time%s", count.call->shown, static_cast<unsigned long long>(count.times),
                       count.times == 1 ? "" : "s");
    }
    return text;
}

int64_t LiveBlocks()
{
    Hold hold;
    return g_blocks ? static_cast<int64_t>(g_blocks->size()) : 0;
}

int64_t LiveBytes()
{
    Hold hold;
    return g_bytes;
}

void Count(int id)
{
    if (g_counting.load(std::memory_order_relaxed))
        Tallies()[static_cast<size_t>(id)].fetch_add(1, std::memory_order_relaxed);
}

void Allocated(void* block, size_t size)
{
    if (!block)
        return;
    Hold hold;
    if (!g_blocks)
        g_blocks = new std::unordered_map<void*, size_t>();
    auto found = g_blocks->find(block);
    if (found != g_blocks->end())
        g_bytes -= static_cast<int64_t>(found->second);
    (*g_blocks)[block] = size;
    g_bytes += static_cast<int64_t>(size);
}

void Freed(void* block)
{
    if (!block)
        return;
    Hold hold;
    if (!g_blocks)
        return;
    // A block the module did not get through a watched call (before the
    // watch, say) is not counted either way.
    auto found = g_blocks->find(block);
    if (found == g_blocks->end())
        return;
    g_bytes -= static_cast<int64_t>(found->second);
    g_blocks->erase(found);
}
}  // namespace call_watch
}  // namespace validator
