// Base of a module's GUI-side object: turns each host request into one
// virtual handler with a do-nothing default, and reaches the host's pin
// values through GuiPinRef.
#pragma once

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "se_contract.h"
#include "se_entries.h"
#include "se_gui_record.h"

class SEGUI_base;

// Kept in line whatever the optimisation level. A pin value crosses the
// binding as raw float bits: returned from a function of its own on 32-bit
// x86 it would pass through the x87 stack, which quiets a signalling NaN,
// and the module copies some values from pin to pin bit for bit.
#define SE_PIN_ACCESS __attribute__((always_inline)) inline

// Requests 3, 4 and 5 hand their handler the request's index and value.
struct IndexValuePair
{
    int32_t index;
    int32_t value;
};

// Names one pin of one GUI object. A plain value: copying it is free and it
// stays usable while its object lives. Each access is one host request; the
// module keeps no copy of any pin value.
struct GuiPinRef
{
    int32_t index;
    SEGUI_base* object;

    SE_PIN_ACCESS float GetValueFloat() const;
    SE_PIN_ACCESS void SetValueFloat(float value) const;
};

class SEGUI_base
{
public:
    // Both in line, so that a derived object's constructor and destructor
    // take them in: the base's own table of virtual operations, set on the
    // way in and out and never called through, is then left out of the
    // file, with its destructors.
    SEGUI_base(HostCallback callback, int32_t host_data) : seaudioMaster(callback)
    {
        memset(&m_record, 0, sizeof m_record);
        m_record.magic = GUI_RECORD_MAGIC;
        m_record.version = 1;
        m_record.dispatcher = GuiDispatcherEntry;
        m_record.host_data = host_data;
        m_record.object = this;
    }
    virtual ~SEGUI_base() {}

    // The record holds this object's address and the host holds the
    // record's: a copy or a moved-from object would leave one of them
    // pointing at the wrong object.
    SEGUI_base(const SEGUI_base&) = delete;
    SEGUI_base& operator=(const SEGUI_base&) = delete;
    SEGUI_base(SEGUI_base&&) = delete;
    SEGUI_base& operator=(SEGUI_base&&) = delete;

    virtual int32_t Dispatch(int32_t request, int32_t index, int32_t value, void* ptr, float opt);

    // Request handlers, in the slot order the host's request codes rely on.
    virtual void Initialise(bool /*flag*/) {}
    virtual void Close() {}
    virtual void OnGuiRequest2(int32_t /*index*/, void* /*ptr*/) {}
    virtual void OnGuiRequest3(void* /*ptr*/, float /*opt*/, IndexValuePair& /*pair*/) {}
    virtual void OnGuiRequest4(void* /*ptr*/, float /*opt*/, IndexValuePair& /*pair*/) {}
    virtual void OnGuiRequest5(void* /*ptr*/, float /*opt*/, IndexValuePair& /*pair*/) {}
    virtual void OnGuiRequest8(void* /*ptr*/) {}
    virtual void OnGuiRequest9(void* /*ptr*/) {}
    virtual bool OnGuiRequest10() { return false; }
    virtual void OnGuiRequest11(int32_t /*index*/) {}
    virtual void OnGuiRequest12(int32_t /*index*/) {}
    virtual void OnGuiRequest6(int32_t /*value*/, int32_t /*index*/, void* /*ptr*/) {}
    virtual void OnPinValueChanged(GuiPinRef& /*pin*/) {}

    // A GUI object needs a host: calling without one ends the process.
    // Defined here, as are the pin accessors below, because every pin
    // access is one host call: kept in line, the binding adds no calls of
    // its own to the host's traffic.
    SE_PIN_ACCESS int32_t CallHost(int32_t request, int32_t index, int32_t value, void* ptr, float opt)
    {
        SE_CONTRACT(SE_SOURCE_GUI, SE_CHECK_GUI_CALLBACK, seaudioMaster);
        return seaudioMaster(&m_record, request, index, value, ptr, opt);
    }

    // No host call and no check of the index: the host validates pins.
    SE_PIN_ACCESS GuiPinRef GetPin(int32_t index) { return GuiPinRef{index, this}; }

    GuiHostRecord* Record() { return &m_record; }

    // Objects live on the platform heap; a lack of memory gives a null
    // object instead of an exception, which must never reach the host.
    static void* operator new(size_t size) noexcept { return malloc(size); }
    static void operator delete(void* block) noexcept { free(block); }

protected:
    HostCallback seaudioMaster;
    GuiHostRecord m_record;
};

float GuiPinRef::GetValueFloat() const
{
    // The host must fill the buffer; should it not, the pin reads 0.0.
    float value = 0.0f;
    object->CallHost(GUIHOST_GET_PIN_VALUE, index, 0, &value, 0.0f);
    return value;
}

void GuiPinRef::SetValueFloat(float value) const
{
    object->CallHost(GUIHOST_SET_PIN_VALUE, index, 0, nullptr, value);
}
