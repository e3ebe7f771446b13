// The description check: getModuleProperties writes what it owns and
// nothing else, the same on every call.
#include "checks.h"

#include <inttypes.h>
#include <limits.h>
#include <string.h>

#include "fixtures.h"

namespace validator
{
void CheckDescription(CheckContext& c)
{
    // The record and as much again after it, so a write past it shows.
    const size_t size = sizeof(ModuleProperties);
    const size_t sdk = offsetof(ModuleProperties, sdk_version);
    alignas(8) uint8_t bytes[2 * sizeof(ModuleProperties)];
    uint8_t pattern[sizeof bytes];
    ModuleProperties* record = reinterpret_cast<ModuleProperties*>(bytes);
    FillBytes(bytes, sizeof bytes, 7);
    FillBytes(pattern, sizeof pattern, 7);
    c.At("getModuleProperties(0, pattern-filled record)");
    const int32_t answer = c.file.getModuleProperties(0, record);
    if (!c.Expect(answer == 1, Format("getModuleProperties(0) answered %" PRId32 ", not 1", answer)))
        return;
    ModuleProperties first;
    memcpy(&first, bytes, sizeof first);
    const int past = Touched(bytes, pattern, size, sizeof bytes);
    if (!c.Expect(past < 0, Format("getModuleProperties(0) wrote past the record, at byte %d", past)))
        return;
    if (!c.Expect(Touched(bytes, pattern, sdk, sdk + 4) >= 0, "getModuleProperties(0) left sdk_version unwritten"))
        return;
    if (!c.Expect(TextOk(first.name) && TextOk(first.id) && TextOk(first.about),
                  "a text of the description is null or not NUL-terminated"))
        return;
    const std::string name = first.name, id = first.id, about = first.about;
    const int32_t sdk_version = first.sdk_version;
    for (uint32_t round = 0; round < 200; ++round)
    {
        FillBytes(bytes, sizeof bytes, round + 100);
        c.At("getModuleProperties(0), call %" PRIu32, round + 2);
        c.file.getModuleProperties(0, record);
        ModuleProperties again;
        memcpy(&again, bytes, sizeof again);
        if (!c.Expect(again.name == first.name && again.id == first.id && again.about == first.about &&
                          again.flags == first.flags && again.flags2 == first.flags2 &&
                          again.sdk_version == first.sdk_version && name == again.name && id == again.id &&
                          about == again.about,
                      "getModuleProperties(0) answered differently on a later call"))
            return;
    }
    for (int32_t index : {1, 2, -1, 100, INT_MAX, INT_MIN})
    {
        FillBytes(bytes, sizeof bytes, static_cast<uint32_t>(index));
        FillBytes(pattern, sizeof pattern, static_cast<uint32_t>(index));
        c.At("getModuleProperties(%" PRId32 ", pattern-filled record)", index);
        const int32_t other = c.file.getModuleProperties(index, record);
        if (!c.Expect(other == 0, Format("getModuleProperties(%" PRId32 ") answered %" PRId32 ", not 0", index, other)))
            return;
        int touched = Touched(bytes, pattern, 0, sdk);
        if (touched < 0)
            touched = Touched(bytes, pattern, sdk + 4, sizeof bytes);
        if (!c.Expect(touched < 0,
                      Format("getModuleProperties(%" PRId32 ") wrote the byte at offset %d, which it does not own",
                             index, touched)))
            return;
        // sdk_version is written on every call, whatever the index.
        if (!c.Expect(Touched(bytes, pattern, sdk, sdk + 4) >= 0,
                      Format("getModuleProperties(%" PRId32 ") left sdk_version unwritten", index)))
            return;
        if (!c.Expect(record->sdk_version == first.sdk_version,
                      Format("getModuleProperties(%" PRId32 ") wrote sdk_version %" PRId32 ", not %" PRId32
                             " as for index 0",
                             index, record->sdk_version, first.sdk_version)))
            return;
    }
    // A version the binding does not speak: a remark, not a breach.
    if (sdk_version != SE_SDK_VERSION)
        c.Warn(Format("getModuleProperties writes sdk_version %" PRId32 ", not %d", sdk_version,
                      static_cast<int>(SE_SDK_VERSION)),
               "getModuleProperties(0, pattern-filled record)");
}
}  // namespace validator
