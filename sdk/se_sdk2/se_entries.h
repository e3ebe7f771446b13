// The plain functions that the host calls through a record; each finds its
// object through the record's `object` field and calls one virtual operation.
#pragma once

#include "se_audio_record.h"
#include "se_gui_record.h"

int32_t SE_CALL GuiDispatcherEntry(void* record, int32_t request, int32_t index, int32_t value, void* ptr, float opt);
int32_t SE_CALL AudioDispatcherEntry(void* record, int32_t request, int32_t index, int32_t value, void* ptr, float opt);
void SE_CALL AudioEventEntry(void* object, HostEvent* event);
