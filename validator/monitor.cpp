// A host request in words, and the objects made under the monitor's eye
// (monitor.h).
#include "monitor.h"

#include <inttypes.h>
#include <string.h>

namespace validator
{
std::string DescribeHostRequest(bool gui, const HostRequestRecord& r)
{
    return Format("%s (%" PRId32 "): index %" PRId32 ", value %" PRId32 ", ptr %s, opt %s",
                  gui ? GuiHostRequestName(r.code) : AudioHostRequestName(r.code), r.code, r.index, r.value,
                  r.ptr_null ? "null" : "set", FloatText(r.opt).c_str());
}

bool IsZero(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits == 0;
}

bool CreateGui(GuiHost& host, Monitor& monitor, bool with_callback)
{
    const bool made = host.Create(0, with_callback);
    monitor.Baseline();
    if (made)
        monitor.Watch(host);
    return made;
}

bool CreateAudio(AudioHost& host, Monitor& monitor)
{
    const bool made = host.Create(0, true);
    monitor.Baseline();
    if (made)
        monitor.Watch(host);
    return made;
}

bool FailNullObject(CheckContext& c, int32_t type)
{
    return c.Fail(Format("makeModule(0, %d) answered null on a later call", static_cast<int>(type)));
}
}  // namespace validator
