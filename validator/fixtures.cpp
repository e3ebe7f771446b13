// HasSide, the patterns and their comparison, the library text's check
// and the hex form of a word (fixtures.h).
#include "fixtures.h"

#include <inttypes.h>
#include <string.h>

#include "check.h"

namespace validator
{
bool HasSide(ModuleFile& file, int32_t type)
{
    // The object made to tell is left alive: closing it is the lifecycle check's
    // business, and what it asks of a host that does not know it is the
    // creation check's.
    void* record = file.makeModule(0, type, HostSide::CallbackEntry(), 0);
    HostSide::OrphanRequests().clear();
    return record != nullptr;
}

void FillBytes(uint8_t* bytes, size_t size, uint32_t salt)
{
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(0xA5u ^ (size_t{salt} * 131u + i * 29u));
}

int Touched(const uint8_t* bytes, const uint8_t* pattern, size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i)
        if (bytes[i] != pattern[i])
            return static_cast<int>(i);
    return -1;
}

bool TextOk(const char* text)
{
    return text && memchr(text, '\0', 4096) != nullptr;
}
}  // namespace validator
