// Base of a module's audio-side object: request dispatch, the process
// routine, the pin objects and timed events. Every virtual operation is a
// hook with a do-nothing default.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "se_audio_record.h"
#include "se_contract.h"
#include "se_module_description.h"

class SEModule_base;

// A member routine that runs the object's audio work, given the block's
// start offset and sample count. The host calls its code word, which
// process_entry holds, as a member routine of the object.
typedef void (SEModule_base::*ProcessFunction)(int32_t start, int32_t count);

// One audio-side pin: where its value lives and the status the host last
// reported for it. Nothing derives from it: the compiler then knows that
// ending the pin array runs no code, so the audio base's destructor calls
// nothing through a table.
class SEPin final
{
public:
    // Pins are cleared at creation, so an unbound pin has no module, no
    // storage and a zero status.
    SEPin() noexcept;
    virtual ~SEPin() {}

    void Init(SEModule_base* module, int32_t index, int32_t datatype, void* variable);
    void OnStatusUpdate(int32_t status);

    void* Variable() const { return m_variable; }
    SEModule_base* Module() const { return m_module; }
    int32_t Index() const { return m_index; }
    int32_t Status() const { return m_status; }
    int32_t Datatype() const { return m_datatype; }

    static void* operator new[](size_t size) noexcept { return malloc(size); }
    static void operator delete[](void* block) noexcept { free(block); }
    // Pins are never deleted one by one; this only gives the deleting
    // destructor that the virtual destructor brings the same allocator, so
    // the global operator delete (and the C++ runtime behind it) stays out
    // of the library.
    static void operator delete(void* block) noexcept { free(block); }

private:
    void* m_variable;
    SEModule_base* m_module;
    int32_t m_index;
    int32_t m_status;
    int32_t m_datatype;
    union
    {
        int16_t int16;
        uint8_t byte;
        float float32;
        int32_t int32;
        float* buffer;  // a sample pin's buffer, the host's
    } m_local;
};

class SEModule_base
{
public:
    SEModule_base(HostCallback callback, int32_t host_data);

    // The record holds this object's address, the host holds the record's
    // and the object owns its pin array: a copy would free the pins twice,
    // and a copy or a moved-from object would leave the record pointing at
    // the wrong object.
    SEModule_base(const SEModule_base&) = delete;
    SEModule_base& operator=(const SEModule_base&) = delete;
    SEModule_base(SEModule_base&&) = delete;
    SEModule_base& operator=(SEModule_base&&) = delete;

    // The slot order below is part of the interface: a deferred call names
    // a virtual routine by its offset in the table of virtual operations.
    virtual ~SEModule_base();
    virtual void OnPinStatusChanged(SEPin* /*pin*/) {}
    virtual void HandleEvent(HostEvent* e);
    virtual int32_t Dispatch(int32_t request, int32_t index, int32_t value, void* ptr, float opt);
    virtual void Open();
    virtual void Close() {}
    virtual void SetSampleRate(float rate) { m_sampleRate = rate; }
    virtual void SetBlockSize(int32_t size) { m_blockSize = size; }
    virtual bool GetPinProperties(int32_t /*index*/, SEPinProperties* /*properties*/) { return false; }
    virtual void OnModuleRequest8() {}
    virtual void OnModuleRequest8Index(int32_t /*index*/) {}
    virtual void OnEventType2(uint32_t /*time_stamp*/, int32_t /*param1*/, int16_t /*param2*/) {}
    virtual void OnModuleRequest12(int32_t /*value*/, int32_t /*index*/, void* /*ptr*/) {}

    // Answers 0 and calls nothing when the host gave no callback. In line:
    // the process routine's one request should cost the host's call alone.
    int32_t CallHost(int32_t request, int32_t index, int32_t value, void* ptr, float opt)
    {
        if (!seaudioMaster)
            return 0;
        return seaudioMaster(&m_record, request, index, value, ptr, opt);
    }
    // Asked anew on every call: the host's clock moves between calls.
    uint32_t SampleClock();
    void SetProcessFunction(ProcessFunction function);
    bool GetPinPropertiesClean(int32_t index, SEPinProperties* properties);
    SEPin* GetPin(int32_t index);

    // The routine installed at construction: it does nothing.
    void DefaultProcess(int32_t /*start*/, int32_t /*count*/) {}

    AudioHostRecord* Record() { return &m_record; }
    float SampleRate() const { return m_sampleRate; }
    int32_t BlockSize() const { return m_blockSize; }
    SEPin* Pins() const { return m_pins; }
    int32_t PinCount() const { return m_pinCount; }
    ProcessFunction InstalledProcess() const { return m_processFunction; }

    // Objects live on the platform heap; a lack of memory gives a null
    // object instead of an exception, which must never reach the host.
    static void* operator new(size_t size) noexcept { return malloc(size); }
    static void operator delete(void* block) noexcept { free(block); }

protected:
    HostCallback seaudioMaster;
    AudioHostRecord m_record;
    float m_sampleRate;
    int32_t m_blockSize;
    SEPin* m_pins;
    int32_t m_pinCount;  // elements of m_pins, so a host's pin number can be checked
    ProcessFunction m_processFunction;
};
