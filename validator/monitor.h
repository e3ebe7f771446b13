// The monitor of host rules: watches every request a module sends to the
// hosts a check gives it. With it, a host request in words, and the making
// of objects under its eye.
#pragma once

#include <stdint.h>

#include <string>
#include <thread>
#include <vector>

#include "check.h"
#include "host.h"

namespace validator
{
// A host request in words: its name, code and arguments.
std::string DescribeHostRequest(bool gui, const HostRequestRecord& r);
// True for +0.0 only: an argument the request does not take must be 0.
bool IsZero(float value);

// Watches every request a module sends to the hosts it is given, and keeps
// the first that breaks the host's rules: a record the host does not know
// (no object of its own, a closed one, or one under construction), a call
// from another thread or from outside any request, a code the side does not
// have, or arguments the code does not take.
class Monitor
{
public:
    explicit Monitor(CheckContext& context, int pins)
        : m_context(context), m_pins(pins), m_thread(std::this_thread::get_id())
    {
        Baseline();
    }

    void Watch(GuiHost& host)
    {
        host.observer = [this](const HostRequestRecord& r) { OnGui(r); };
    }

    void Watch(AudioHost& host)
    {
        AudioHost* watched = &host;
        host.observer = [this, watched](const HostRequestRecord& r) { OnAudio(*watched, r); };
    }

    // Requests with an unknown record from here on are breaches; those
    // before (a constructor's, which the creation check judges) are not.
    void Baseline() { m_orphans = HostSide::OrphanRequests().size(); }

    // Fails the check with the first breach so far; true when there is none.
    bool Clean(const HostSide* host = nullptr)
    {
        if (!m_first.empty())
            return m_context.Fail(m_first, m_first_request);
        const std::vector<std::string>& orphans = HostSide::OrphanRequests();
        if (orphans.size() > m_orphans)
            return m_context.Fail("the module called the host with a record the host does not hold",
                                  orphans[m_orphans]);
        if (host && !host->breaches.empty())
            return m_context.Fail("the module broke a host rule: " + host->breaches.front());
        return true;
    }

private:
    void Breach(const std::string& what, bool gui, const HostRequestRecord& r)
    {
        if (m_first.empty())
        {
            m_first = what;
            m_first_request = DescribeHostRequest(gui, r);
        }
    }

    void Common(bool gui, const HostRequestRecord& r)
    {
        if (std::this_thread::get_id() != m_thread)
            Breach("a host call from a thread other than the host's", gui, r);
        if (r.depth < 1)
            Breach("a host call outside any request of the host's", gui, r);
    }

    void OnGui(const HostRequestRecord& r)
    {
        Common(true, r);
        const bool pin_known = m_pins <= 0 || (r.index >= 0 && r.index < m_pins);
        switch (r.code)
        {
        case GUIHOST_GET_PIN_VALUE:
            if (r.ptr_null)
                Breach("a pin read without a buffer", true, r);
            else if (r.value != 0 || !IsZero(r.opt))
                Breach("a pin read with arguments it does not take", true, r);
            else if (!pin_known)
                Breach("a pin read of a pin the module does not describe", true, r);
            break;
        case GUIHOST_SET_PIN_VALUE:
            if (r.value != 0 || !r.ptr_null)
                Breach("a pin write with arguments it does not take (the value travels in opt)", true, r);
            else if (!pin_known)
                Breach("a pin write of a pin the module does not describe", true, r);
            break;
        case GUIHOST_REQUEST_22:
            if (r.index != 0 || r.value != 0 || !r.ptr_null || !IsZero(r.opt))
                Breach("request 22 with arguments it does not take", true, r);
            break;
        default: Breach("a request code the GUI side does not have", true, r);
        }
    }

    void OnAudio(AudioHost& host, const HostRequestRecord& r)
    {
        Common(false, r);
        const bool rest_zero = r.value == 0 && r.ptr_null && IsZero(r.opt);
        switch (r.code)
        {
        case HOST_GET_PIN_BUFFER:
            if (!rest_zero || r.index < 0 || r.index >= host.pin_count)
                Breach("a sample buffer asked for a pin the host does not hold, or with other arguments", false, r);
            break;
        case HOST_GET_SAMPLE_CLOCK:
        case HOST_REQUEST_10:
        case HOST_GET_PIN_COUNT:
        case HOST_PROCESS_CHANGED:
            if (!rest_zero || r.index != 0)
                Breach("a request with arguments it does not take", false, r);
            break;
        default: Breach("a request code the audio side does not have", false, r);
        }
    }

    CheckContext& m_context;
    int m_pins;
    std::thread::id m_thread;
    size_t m_orphans = 0;
    std::string m_first;
    std::string m_first_request;
};

// Creates the object and watches it from then on; what its constructor
// asked of a host that does not know it yet is the creation check's.
bool CreateGui(GuiHost& host, Monitor& monitor, bool with_callback = true);
bool CreateAudio(AudioHost& host, Monitor& monitor);

// Fails the check for a makeModule(0, type) that answered null although the
// module made an object of that side when it was first listed.
bool FailNullObject(CheckContext& c, int32_t type);
}  // namespace validator
