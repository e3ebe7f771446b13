// The audio side of the control module's binding: the object the host
// drives through an AudioHostRecord, its pins and its events.
#pragma once

#include "control_records.h"

class SEModule_base;

class SEPin
{
public:
    SEPin() : m_variable(0), m_module(0), m_index(0), m_status(0), m_datatype(0), m_local(0) {}
    virtual ~SEPin() {}

    void Init(SEModule_base* module, int32_t index, int32_t datatype, void* variable);
    void OnStatusUpdate(int32_t status);

    void* m_variable;
    SEModule_base* m_module;
    int32_t m_index;
    int32_t m_status;
    int32_t m_datatype;
    uint32_t m_local;  // four bytes, read as whatever the data type holds
};

class SEModule_base
{
public:
    typedef void (SEModule_base::*ProcessFunction)(int32_t start, int32_t count);

    SEModule_base(HostCallback callback, int32_t host_data);

    // The slot order is the host's: it names Open and Close by their place
    // in this table in deferred-call events.
    virtual ~SEModule_base();
    virtual void OnPinStatusChanged(SEPin*) {}
    virtual void HandleEvent(HostEvent* e);
    virtual int32_t Dispatch(int32_t request, int32_t index, int32_t value, void* ptr, float opt);
    virtual void Open();
    virtual void Close() {}
    virtual void SetSampleRate(float rate) { m_sampleRate = rate; }
    virtual void SetBlockSize(int32_t size) { m_blockSize = size; }
    virtual bool GetPinProperties(int32_t, SEPinProperties*) { return false; }
    virtual void OnModuleRequest8() {}
    virtual void OnModuleRequest8Index(int32_t) {}
    virtual void OnEventType2(uint32_t, int32_t, int16_t) {}
    virtual void OnModuleRequest12(int32_t, int32_t, void*) {}

    int32_t CallHost(int32_t request, int32_t index, int32_t value, void* ptr, float opt);
    uint32_t SampleClock();
    void SetProcessFunction(ProcessFunction routine);
    bool GetPinPropertiesClean(int32_t index, SEPinProperties* properties);
    SEPin* GetPin(int32_t index);
    void* Record() { return &m_record; }

protected:
    void DoNothing(int32_t, int32_t) {}
    void CallDeferred(uint32_t word);

    HostCallback seaudioMaster;
    AudioHostRecord m_record;
    float m_sampleRate;
    int32_t m_blockSize;
    SEPin* m_pins;
    ProcessFunction m_processFunction;
};
