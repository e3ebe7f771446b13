// Counts the calls the loaded module makes to the heap, to locks and to
// sleeps and waits, by replacing the module's own references to them (its
// import table on Windows, its global offset table elsewhere) with counting
// routines that go on to the real ones. Only the module's calls are seen:
// the validator's own go straight to the system.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace validator
{
enum class CallKind
{
    Allocation,
    Free,
    Lock,
    Sleep,
    Wait,
};

const char* CallKindName(CallKind kind);

// One watched routine, as this platform names it.
struct WatchedCall
{
    const char* symbol;  // the name the module imports
    const char* shown;   // the name a report gives it
    CallKind kind;
};

struct CallCount
{
    const WatchedCall* call;
    uint64_t times;
};

namespace call_watch
{
// Replaces the module's references to every watched routine it imports;
// false, with the reason, when this build cannot. `inside` is any address
// of the module's image (an export).
bool Install(const void* inside, std::string* error);

// Counting of calls, between Start and Stop; Start clears the counts.
void Start();
void Stop();
std::vector<CallCount> Counts();
// "malloc 200 times, free 200 times": the counts in words.
std::string Describe(const std::vector<CallCount>& counts);

// The module's heap blocks alive now, and their bytes, as the module's
// allocation and free calls since Install left them.
int64_t LiveBlocks();
int64_t LiveBytes();

// For the platform's replacement routines.
void Count(int id);
void Allocated(void* block, size_t size);
void Freed(void* block);
}  // namespace call_watch

// The platform's table of watched routines.
extern const WatchedCall kWatchedCalls[];
extern const size_t kWatchedCallCount;
}  // namespace validator
