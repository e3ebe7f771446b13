// The whole boundary where the host's plain calls become calls on objects.
// Each entry finds its object only through the record's `object` field,
// never from the record's own address.
#include "se_entries.h"

#include "SEGUI_base.h"
#include "SEModule_base.h"

int32_t SE_CALL GuiDispatcherEntry(void* record, int32_t request, int32_t index, int32_t value, void* ptr, float opt)
{
    SEGUI_base* object = static_cast<SEGUI_base*>(static_cast<GuiHostRecord*>(record)->object);
    return object->Dispatch(request, index, value, ptr, opt);
}

int32_t SE_CALL AudioDispatcherEntry(void* record, int32_t request, int32_t index, int32_t value, void* ptr, float opt)
{
    SEModule_base* object = static_cast<SEModule_base*>(static_cast<AudioHostRecord*>(record)->object);
    return object->Dispatch(request, index, value, ptr, opt);
}

void SE_CALL AudioEventEntry(void* object, HostEvent* event)
{
    static_cast<SEModule_base*>(object)->HandleEvent(event);
}
