// The exports check: both resolve, and every cdecl entry keeps the stack
// pointer where the host's call sequence expects it.
#include "checks.h"

#include <inttypes.h>

#include "checked_call.h"
#include "fixtures.h"

namespace validator
{
void CheckExports(CheckContext& c)
{
    c.At("resolving the exports by name");
    void* properties = c.file.Resolve("getModuleProperties");
    void* make = c.file.Resolve("makeModule");
    if (!c.Expect(properties && make, "an export does not resolve by name"))
        return;
#if defined(_WIN32)
    c.At("resolving the exports by ordinal");
    void* first = c.file.ResolveOrdinal(1);
    void* second = c.file.ResolveOrdinal(2);
    if (!c.Expect(first == properties, "export 1 is not getModuleProperties"))
        return;
    if (!c.Expect(second == make, "export 2 is not makeModule"))
        return;
#endif
    if (!CheckedCallAvailable())
    {
        c.Note("ordinals and the stack-pointer thunk belong to the 32-bit Windows build; names only here");
        return;
    }
    // Every entry the host calls with the cdecl convention, once each.
    int32_t moved = 0;
    uint32_t record[16];
    Fill(record, 1);
    const uint32_t ask0[2] = {0, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(record))};
    c.At("getModuleProperties(0) through the thunk");
    CheckedCall(properties, ask0, 2, &moved);
    if (!c.Expect(moved == 0, Format("getModuleProperties moved the stack pointer by %" PRId32 " bytes", moved)))
        return;
    for (int32_t type : {SE_OBJECT_AUDIO, SE_OBJECT_GUI})
    {
        const uint32_t args[4] = {0, static_cast<uint32_t>(type),
                                  static_cast<uint32_t>(reinterpret_cast<uintptr_t>(HostSide::CallbackEntry())),
                                  0x5EC0DE00u};
        c.At("makeModule(0, %" PRId32 ") through the thunk", type);
        void* made = reinterpret_cast<void*>(static_cast<uintptr_t>(CheckedCall(make, args, 4, &moved)));
        if (!c.Expect(moved == 0, Format("makeModule moved the stack pointer by %" PRId32 " bytes", moved)))
            return;
        if (!made)
            continue;
        QuietHost host;
        host.AdoptRecord(made);
        const void* dispatcher = type == SE_OBJECT_GUI
                                     ? reinterpret_cast<const void*>(static_cast<GuiHostRecord*>(made)->dispatcher)
                                     : reinterpret_cast<const void*>(static_cast<AudioHostRecord*>(made)->dispatcher);
        if (type == SE_OBJECT_AUDIO)
        {
            HostEvent event = {0, 99, 0, 0, 0, 0};
            const uint32_t event_args[2] = {
                static_cast<uint32_t>(reinterpret_cast<uintptr_t>(static_cast<AudioHostRecord*>(made)->object)),
                static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&event))};
            c.At("the audio event entry through the thunk");
            CheckedCall(reinterpret_cast<const void*>(static_cast<AudioHostRecord*>(made)->event_entry), event_args, 2,
                        &moved);
            if (!c.Expect(moved == 0, Format("the event entry moved the stack pointer by %" PRId32 " bytes", moved)))
                return;
        }
        const uint32_t close_args[6] = {
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(made)), kCloseRequest, 0, 0, 0, 0};
        c.At("the %s dispatcher's close request through the thunk", type == SE_OBJECT_GUI ? "GUI" : "audio");
        CheckedCall(dispatcher, close_args, 6, &moved);
        HostSide::OrphanRequests().clear();
        if (!c.Expect(moved == 0, Format("the %s dispatcher moved the stack pointer by %" PRId32 " bytes",
                                         type == SE_OBJECT_GUI ? "GUI" : "audio", moved)))
            return;
    }
}
}  // namespace validator
