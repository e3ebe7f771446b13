// The smallest host that can drive the module: it loads the module file
// through its exports, keeps the GUI side's pin values in a plain array and
// reports none of the module's writes back. The floors make the same calls
// through the same callbacks, so what the two measure differs only by the
// module's own work.
#pragma once

#include <stdint.h>

#include "pin_table.h"
#include "se_abi.h"
#include "se_audio_record.h"
#include "se_exports.h"
#include "se_gui_record.h"
#include "se_module_description.h"

// The GUI side's pin values, indexed by pin (TolvarPin). The callback masks the index,
// so the store has no bounds branch that the floor would not share.
constexpr int32_t kPinSlots = 8;
extern float g_pins[kPinSlots];

// Kept in its own translation unit: neither the module nor a floor can see
// into it, and both pay the same call.
int32_t SE_CALL GuiHostCallback(void* record, int32_t request, int32_t index, int32_t value, void* ptr, float opt);
// Answers 0 to everything (no pins on opening) and counts HOST_REQUEST_10.
int32_t SE_CALL AudioHostCallback(void* record, int32_t request, int32_t index, int32_t value, void* ptr, float opt);
extern uint64_t g_processRequests;

struct LoadedModule
{
    void* handle = nullptr;
    GetModulePropertiesFn getModuleProperties = nullptr;
    MakeModuleFn makeModule = nullptr;
};

// Loads the module file once per process: the path in KX_TOLVAR_MODULE if
// set, else the one this build made. Ends the process with a message when
// the file does not load, since no figure would mean anything then.
const LoadedModule& TolvarModule();

// A GUI object made through makeModule and initialised; P and S set to
// the given values in the pin store.
GuiHostRecord* MakeGuiObject(float position, float strength);
void CloseGuiObject(GuiHostRecord* record);

// An audio object made through makeModule and opened (the host holds no
// audio pins).
AudioHostRecord* MakeOpenAudioObject();
void CloseAudioObject(AudioHostRecord* record);
