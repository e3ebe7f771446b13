// The GUI side of the control module's binding: the object the host
// drives through a GuiHostRecord, and its pin accessor.
#pragma once

#include "control_records.h"

class SEGUI_base;

struct IndexValuePair
{
    int32_t index;
    int32_t value;
};

struct GuiPinRef
{
    int32_t index;
    SEGUI_base* object;

    // Defined below, inline: a float returned from a call on 32-bit x86
    // passes through the x87 stack, which quiets a signalling NaN, and the
    // host's bits must reach the mapping unchanged.
    float GetValueFloat() const;
    void SetValueFloat(float value) const;
};

class SEGUI_base
{
public:
    SEGUI_base(HostCallback callback, int32_t host_data);

    virtual ~SEGUI_base() {}
    virtual int32_t Dispatch(int32_t request, int32_t index, int32_t value, void* ptr, float opt);
    virtual void Initialise(bool) {}
    virtual void Close() {}
    virtual void OnGuiRequest2(int32_t, void*) {}
    virtual void OnGuiRequest3(void*, float, IndexValuePair&) {}
    virtual void OnGuiRequest4(void*, float, IndexValuePair&) {}
    virtual void OnGuiRequest5(void*, float, IndexValuePair&) {}
    virtual void OnGuiRequest8(void*) {}
    virtual void OnGuiRequest9(void*) {}
    virtual bool OnGuiRequest10() { return false; }
    virtual void OnGuiRequest11(int32_t) {}
    virtual void OnGuiRequest12(int32_t) {}
    virtual void OnGuiRequest6(int32_t, int32_t, void*) {}
    virtual void OnPinValueChanged(GuiPinRef&) {}

    int32_t CallHost(int32_t request, int32_t index, int32_t value, void* ptr, float opt);
    GuiPinRef GetPin(int32_t index)
    {
        GuiPinRef pin = {index, this};
        return pin;
    }
    void* Record() { return &m_record; }

private:
    HostCallback seaudioMaster;
    GuiHostRecord m_record;
};

inline float GuiPinRef::GetValueFloat() const
{
    float value = 0.0f;
    object->CallHost(14, index, 0, &value, 0.0f);
    return value;
}

inline void GuiPinRef::SetValueFloat(float value) const
{
    object->CallHost(15, index, 0, 0, value);
}
