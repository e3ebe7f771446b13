// The null-audio-callback check: the audio side goes without a host
// callback, answering as if every request to the host answered 0.
#include "checks.h"

#include <inttypes.h>
#include <string.h>

#include "pin_walk.h"

namespace validator
{
void CheckNullAudioCallback(CheckContext& c)
{
    c.At("makeModule(0, 1) with a null host callback");
    void* made = c.file.makeModule(0, SE_OBJECT_AUDIO, nullptr, 0x4E55);
    if (!made)
        return c.Skip("the module has no audio side");
    AudioHostRecord* record = static_cast<AudioHostRecord*>(made);
    const DispatcherEntry dispatcher = record->dispatcher;
    void* object = record->object;
    // As many descriptions as the first look found, and the refusal after
    // them; none when that walk did not finish (pin-descriptions says why).
    for (int32_t index = 0; index <= c.options.pins; ++index)
    {
        SEPinProperties properties;
        memset(&properties, 0, sizeof properties);
        c.At("MODULE_GET_PIN_PROPERTIES (6) for index %" PRId32 " without a host callback", index);
        if (dispatcher(made, MODULE_GET_PIN_PROPERTIES, index, 0, &properties, 0.0f) == 0)
            break;
    }
    c.At("sample rate and block size without a host callback");
    dispatcher(made, MODULE_SET_SAMPLE_RATE, 0, 0, nullptr, 48000.0f);
    dispatcher(made, MODULE_SET_BLOCK_SIZE, 0, 128, nullptr, 0.0f);
    c.At("MODULE_OPEN (0) without a host callback");
    dispatcher(made, MODULE_OPEN, 0, 0, nullptr, 0.0f);
    for (int block = 0; block < 4; ++block)
    {
        c.At("the process entry without a host callback, block %d", block);
        record->process_entry(object, block * 128, 128);
    }
    // Without a host the sample clock reads 0: events stamped 0 are on time.
    for (int32_t type : {static_cast<int32_t>(EVENT_TYPE_2), 99})
    {
        HostEvent event = {0, type, 7, 0x0001FFFF, 0, 0};
        c.At("an event of type %" PRId32 " stamped 0 without a host callback", type);
        record->event_entry(object, &event);
    }
    c.At("MODULE_PROCESS_INFO (13) without a host callback");
    dispatcher(made, MODULE_PROCESS_INFO, 0, 0, nullptr, 0.0f);
    // What the answers are is for the checks that own them; here only that
    // the object goes on.
    c.At("MODULE_CLOSE (1) without a host callback");
    dispatcher(made, MODULE_CLOSE, 0, 0, nullptr, 0.0f);
}
}  // namespace validator
