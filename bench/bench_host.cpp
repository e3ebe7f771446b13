// The smallest host (bench_host.h): the module file loaded once through
// its exports, the two callbacks that answer the GUI and audio objects, and
// the making and closing of each side's object.
#include "bench_host.h"

#include <stdio.h>
#include <stdlib.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

float g_pins[kPinSlots];
uint64_t g_processRequests;

int32_t SE_CALL GuiHostCallback(void*, int32_t request, int32_t index, int32_t, void* ptr, float opt)
{
    if (request == GUIHOST_GET_PIN_VALUE)
        *static_cast<float*>(ptr) = g_pins[index & (kPinSlots - 1)];
    else if (request == GUIHOST_SET_PIN_VALUE)
        g_pins[index & (kPinSlots - 1)] = opt;
    return 0;
}

int32_t SE_CALL AudioHostCallback(void*, int32_t request, int32_t, int32_t, void*, float)
{
    if (request == HOST_REQUEST_10)
        ++g_processRequests;
    return 0;
}

static LoadedModule Load()
{
    const char* path = getenv("KX_TOLVAR_MODULE");
    if (!path || !*path)
        path = KX_TOLVAR_MODULE;
    LoadedModule module;
#if defined(_WIN32)
    HMODULE library = LoadLibraryA(path);
    if (!library)
    {
        fprintf(stderr, "cannot load %s: error %lu\n", path, GetLastError());
        exit(2);
    }
    module.handle = library;
    module.getModuleProperties = reinterpret_cast<GetModulePropertiesFn>(
        reinterpret_cast<void*>(GetProcAddress(library, "getModuleProperties")));
    module.makeModule = reinterpret_cast<MakeModuleFn>(reinterpret_cast<void*>(GetProcAddress(library, "makeModule")));
#else
    module.handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!module.handle)
    {
        fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
        exit(2);
    }
    module.getModuleProperties = reinterpret_cast<GetModulePropertiesFn>(dlsym(module.handle, "getModuleProperties"));
    module.makeModule = reinterpret_cast<MakeModuleFn>(dlsym(module.handle, "makeModule"));
#endif
    if (!module.getModuleProperties || !module.makeModule)
    {
        fprintf(stderr, "%s lacks getModuleProperties or makeModule\n", path);
        exit(2);
    }
    return module;
}

const LoadedModule& TolvarModule()
{
    static const LoadedModule module = Load();
    return module;
}

GuiHostRecord* MakeGuiObject(float position, float strength)
{
    for (float& pin : g_pins)
        pin = 0.0f;
    g_pins[PIN_POSITION] = position;
    g_pins[PIN_STRENGTH] = strength;
    auto* record = static_cast<GuiHostRecord*>(TolvarModule().makeModule(0, SE_OBJECT_GUI, GuiHostCallback, 0));
    if (!record)
    {
        fprintf(stderr, "makeModule gave no GUI object\n");
        exit(2);
    }
    record->dispatcher(record, GUI_INITIALISE, 0, 0, nullptr, 0.0f);
    return record;
}

void CloseGuiObject(GuiHostRecord* record)
{
    record->dispatcher(record, GUI_CLOSE, 0, 0, nullptr, 0.0f);
}

AudioHostRecord* MakeOpenAudioObject()
{
    auto* record = static_cast<AudioHostRecord*>(TolvarModule().makeModule(0, SE_OBJECT_AUDIO, AudioHostCallback, 0));
    if (!record)
    {
        fprintf(stderr, "makeModule gave no audio object\n");
        exit(2);
    }
    record->dispatcher(record, MODULE_OPEN, 0, 0, nullptr, 0.0f);
    return record;
}

void CloseAudioObject(AudioHostRecord* record)
{
    record->dispatcher(record, MODULE_CLOSE, 0, 0, nullptr, 0.0f);
}
