// The pin-descriptions check: request 6 up to the first refusal, each answer
// within what the module owns and the same every time.
#include "checks.h"

#include <inttypes.h>
#include <limits.h>
#include <string.h>

#include <vector>

#include "fixtures.h"
#include "monitor.h"
#include "pin_walk.h"

namespace validator
{
namespace
{
bool KnownDatatype(int32_t datatype)
{
    switch (datatype)
    {
    case DT_INT16:
    case DT_BYTE:
    case DT_FSAMPLE:
    case DT_FLOAT32:
    case DT_INT32: return true;
    default: return false;
    }
}

struct PinAnswer
{
    int32_t answer = 0;
    SEPinProperties pin;
    std::string label;
};

// Request 6 into a pattern-filled record; checks what the module may write.
bool AskPin(CheckContext& c, AudioHost& host, int32_t index, uint32_t salt, PinAnswer* out)
{
    const size_t size = sizeof(SEPinProperties);
    alignas(8) uint8_t bytes[sizeof(SEPinProperties) + 16];
    uint8_t pattern[sizeof bytes];
    FillBytes(bytes, sizeof bytes, salt);
    // The host must pass a record that keeps the patch-store rule even if
    // the module writes nothing: the pattern's flags carry no IO_PATCH_STORE.
    int32_t flags;
    memcpy(&flags, bytes + offsetof(SEPinProperties, flags), sizeof flags);
    flags &= ~IO_PATCH_STORE;
    memcpy(bytes + offsetof(SEPinProperties, flags), &flags, sizeof flags);
    memcpy(pattern, bytes, sizeof pattern);
    c.At("MODULE_GET_PIN_PROPERTIES (6), index %" PRId32, index);
    out->answer = host.Send(MODULE_GET_PIN_PROPERTIES, index, 0, bytes);
    memcpy(&out->pin, bytes, size);
    out->label.clear();
    const std::string which = Format("description %" PRId32, index);
    if (out->answer != 1)
    {
        if (!c.Expect(out->answer == 0, which + Format(" answered %" PRId32 ", neither 0 nor 1", out->answer)))
            return false;
        const int touched = Touched(bytes, pattern, 0, sizeof bytes);
        return c.Expect(touched < 0, which + Format(" was refused but the record was written at byte %d", touched));
    }
    const SEPinProperties& pin = out->pin;
    // Three words are the host's, and nothing past the record is the module's;
    // variable_address stays as the host filled it too.
    const struct
    {
        size_t offset, length;
    } hosts[] = {{offsetof(SEPinProperties, variable_address), sizeof(void*)},
                 {offsetof(SEPinProperties, reserved1), 4},
                 {offsetof(SEPinProperties, reserved2), 4},
                 {offsetof(SEPinProperties, reserved3), 4},
                 {size, 16}};
    for (const auto& word : hosts)
    {
        const int touched = Touched(bytes, pattern, word.offset, word.offset + word.length);
        if (!c.Expect(touched < 0, which + Format(" wrote the byte at offset %d, which is the host's", touched)))
            return false;
    }
    if (!c.Expect(TextOk(pin.name), which + ": the label is null or not NUL-terminated"))
        return false;
    out->label = pin.name;
    if (!c.Expect(pin.direction == DR_IN || pin.direction == DR_OUT,
                  which + Format(": unknown direction code %" PRId32, pin.direction)))
        return false;
    if (!c.Expect(KnownDatatype(pin.datatype), which + Format(": unknown data type code %" PRId32, pin.datatype)))
        return false;
    const bool store_ok = (pin.flags & IO_PATCH_STORE) == 0 || (pin.flags & IO_PRIVATE) != 0 ||
                          pin.direction == DR_OUT || (pin.flags & IO_UI_COMMUNICATION) != 0;
    return c.Expect(store_ok, which + ": IO_PATCH_STORE on a " + DirectionName(pin.direction) +
                                  " pin without IO_PRIVATE or IO_UI_COMMUNICATION breaks the patch-store rule");
}

// The fields a module owns in a description, compared between two answers.
bool SameDescription(const PinAnswer& a, const PinAnswer& b)
{
    if (a.answer != b.answer)
        return false;
    return a.answer != 1 || (a.pin.direction == b.pin.direction && a.pin.datatype == b.pin.datatype &&
                             a.pin.name == b.pin.name && a.pin.flags == b.pin.flags && a.label == b.label);
}
}  // namespace

void CheckPinDescriptions(CheckContext& c)
{
    Monitor monitor(c, -1);
    AudioHost host(c.file.makeModule);
    if (!CreateAudio(host, monitor))
        return c.Skip("the module has no audio side");
    std::vector<PinAnswer> first;
    for (int32_t index = 0;; ++index)
    {
        if (!c.Expect(index < kMaxPinDescriptions,
                      Format("no refusal among the first %" PRId32 " descriptions", kMaxPinDescriptions)))
            return;
        PinAnswer answer;
        if (!AskPin(c, host, index, static_cast<uint32_t>(index), &answer))
            return;
        if (answer.answer != 1)
            break;
        first.push_back(answer);
    }
    for (int32_t index : {-1, -2, INT_MIN, INT_MAX, static_cast<int32_t>(first.size()) + 1})
    {
        PinAnswer answer;
        if (!AskPin(c, host, index, 0x77, &answer))
            return;
        if (!c.Expect(answer.answer == 0, Format("description %" PRId32 " was answered", index)))
            return;
    }
    // The same answers on later calls, before and after opening.
    for (int round = 0; round < 2; ++round)
    {
        if (round == 1)
        {
            c.At("MODULE_OPEN (0) with %d host pins", static_cast<int>(first.size()));
            host.pin_count = static_cast<int32_t>(first.size());
            host.Send(MODULE_OPEN);
        }
        for (int repeat = 0; repeat < 3; ++repeat)
            for (size_t index = 0; index <= first.size(); ++index)
            {
                PinAnswer answer;
                if (!AskPin(c, host, static_cast<int32_t>(index), static_cast<uint32_t>(1000 + repeat * 31 + round),
                            &answer))
                    return;
                const PinAnswer& expected = index < first.size() ? first[index] : PinAnswer();
                if (!c.Expect(SameDescription(answer, expected),
                              Format("description %d answered differently %s", static_cast<int>(index),
                                     round == 1 ? "after opening" : "on a later call")))
                    return;
            }
    }
    c.At("MODULE_CLOSE (1)");
    host.Close();
    if (!monitor.Clean(&host))
        return;
    // Flag bits the format does not define: a remark, not a breach.
    const int32_t known = IO_AUTO_REPEAT | IO_PRIVATE | IO_UI_COMMUNICATION | IO_UI_DUAL | IO_PATCH_STORE;
    for (size_t index = 0; index < first.size(); ++index)
        if ((first[index].pin.flags & ~known) != 0)
            return c.Warn(Format("description %d carries pin flag bits %s outside the format's set (%s)",
                                 static_cast<int>(index),
                                 Hex(static_cast<uint32_t>(first[index].pin.flags & ~known)).c_str(),
                                 Hex(static_cast<uint32_t>(known)).c_str()),
                          Format("MODULE_GET_PIN_PROPERTIES (6), index %d", static_cast<int>(index)));
    if (first.empty())
        c.Note("the module describes no pins");
}
}  // namespace validator
