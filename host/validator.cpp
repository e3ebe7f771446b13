#include "validator.h"

#include <inttypes.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "checked_call.h"
#include "child_process.h"
#include "host.h"
#include "module_file.h"
#include "sha256.h"

namespace
{
// ---- where a child is, for its crash report ---------------------------------

char g_step[512] = "\n@@at loading the module\n";

const char* StepNote()
{
    return g_step;
}

// ---- results --------------------------------------------------------------

enum class Status
{
    Passed,
    Warning,
    Skipped,
    Failed,
    Crashed,
    TimedOut,
};

const char* StatusName(Status status)
{
    switch (status)
    {
    case Status::Passed: return "PASSED";
    case Status::Warning: return "WARNING";
    case Status::Skipped: return "SKIPPED";
    case Status::Failed: return "FAILED";
    case Status::Crashed: return "CRASHED";
    case Status::TimedOut: return "TIMEOUT";
    }
    return "?";
}

bool StatusFromName(const std::string& name, Status* status)
{
    for (Status candidate : {Status::Passed, Status::Warning, Status::Skipped, Status::Failed, Status::Crashed,
                             Status::TimedOut})
        if (name == StatusName(candidate))
        {
            *status = candidate;
            return true;
        }
    return false;
}

bool IsFailure(Status status)
{
    return status == Status::Failed || status == Status::Crashed || status == Status::TimedOut;
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

// One line of text, whatever the module put in it.
std::string OneLine(std::string text)
{
    for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// ---- a check's view of the module, inside the child -------------------------

class CheckContext
{
public:
    CheckContext(ModuleFile& file, const ValidateOptions& options) : file(file), options(options) {}

    ModuleFile& file;
    const ValidateOptions& options;

    // Names the step in progress: a crash or a hang reports it.
    void At(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        char text[400];
        va_list arguments;
        va_start(arguments, format);
        vsnprintf(text, sizeof text, format, arguments);
        va_end(arguments);
        m_step = text;
        snprintf(g_step, sizeof g_step, "\n@@at %s\n", text);
    }

    // The first failure stands; the answer lets a check stop at once.
    bool Fail(const std::string& detail, const std::string& request = std::string())
    {
        if (m_status != Status::Failed)
        {
            m_status = Status::Failed;
            m_detail = detail;
            m_request = request.empty() ? m_step : request;
        }
        return false;
    }
    bool Expect(bool condition, const std::string& detail)
    {
        return condition ? true : Fail(detail);
    }
    void Warn(const std::string& detail, const std::string& request)
    {
        if (m_status == Status::Passed || m_status == Status::Skipped)
        {
            m_status = Status::Warning;
            m_detail = detail;
            m_request = request;
        }
    }
    void Skip(const std::string& detail)
    {
        if (m_status == Status::Passed)
        {
            m_status = Status::Skipped;
            m_detail = detail;
        }
    }
    // A remark on a check that passed: what it could not look at here.
    void Note(const std::string& detail)
    {
        if (m_status == Status::Passed && m_detail.empty())
            m_detail = detail;
    }
    bool Failed() const { return m_status == Status::Failed; }

    void Print() const
    {
        printf("@@result %s\n", StatusName(m_status));
        if (!m_detail.empty())
            printf("@@detail %s\n", OneLine(m_detail).c_str());
        if (!m_request.empty() && m_status != Status::Passed)
            printf("@@request %s\n", OneLine(m_request).c_str());
        fflush(stdout);
    }

    // Described pins as the parent found them, or a stand-in when it could not.
    int Pins() const { return options.pins > 0 ? options.pins : 8; }

private:
    Status m_status = Status::Passed;
    std::string m_detail;
    std::string m_request;
    std::string m_step;
};

// ---- host traffic -------------------------------------------------------------

std::string FloatText(float value)
{
    return Format("%.9g", static_cast<double>(value));
}

std::string DescribeHostRequest(bool gui, const HostRequestRecord& r)
{
    return Format("%s (%" PRId32 "): index %" PRId32 ", value %" PRId32 ", ptr %s, opt %s",
                  gui ? GuiHostRequestName(r.code) : AudioHostRequestName(r.code), r.code, r.index, r.value,
                  r.ptr_null ? "null" : "set", FloatText(r.opt).c_str());
}

bool IsZero(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits == 0;
}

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
        GuiHost* watched = &host;
        host.observer = [this, watched](const HostRequestRecord& r) { OnGui(*watched, r); };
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

    void OnGui(GuiHost& host, const HostRequestRecord& r)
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
        (void)host;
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

bool CreateGui(GuiHost& host, Monitor& monitor, bool with_callback = true)
{
    const bool made = host.Create(0, with_callback);
    monitor.Baseline();
    if (made)
        monitor.Watch(host);
    return made;
}

bool CreateAudio(AudioHost& host, Monitor& monitor)
{
    const bool made = host.Create(0, true);
    monitor.Baseline();
    if (made)
        monitor.Watch(host);
    return made;
}

// A host for objects that the validator drives by hand: it logs and answers 0.
struct QuietHost : HostSide
{
    int32_t Answer(int32_t, int32_t, int32_t, void*, float) override { return 0; }
};

bool HasSide(ModuleFile& file, int32_t type)
{
    // The probe object is left alive: closing it is the lifecycle check's
    // business, and what it asks of a host that does not know it is the
    // creation check's.
    void* record = file.makeModule(0, type, HostSide::CallbackEntry(), 0);
    HostSide::OrphanRequests().clear();
    return record != nullptr;
}

// A record full of a pattern that no module writes by chance.
template <size_t N>
void Fill(uint32_t (&words)[N], uint32_t salt)
{
    for (size_t i = 0; i < N; ++i)
        words[i] = 0xA5C30000u ^ (salt * 0x9E3779B9u) ^ static_cast<uint32_t>(i * 0x01010101u);
}

// A text of the library: non-null and NUL-terminated within a sane length.
bool TextOk(const char* text)
{
    return text && memchr(text, '\0', 4096) != nullptr;
}

std::string Hex(uint32_t word)
{
    return Format("0x%08" PRIx32, word);
}

// ---- the checks -------------------------------------------------------------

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
    for (int32_t type : {1, 2})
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
        const void* dispatcher = type == 2 ? reinterpret_cast<const void*>(static_cast<GuiHostRecord*>(made)->dispatcher)
                                           : reinterpret_cast<const void*>(static_cast<AudioHostRecord*>(made)->dispatcher);
        if (type == 1)
        {
            HostEvent event = {0, 99, 0, 0, 0, 0};
            const uint32_t event_args[2] = {
                static_cast<uint32_t>(reinterpret_cast<uintptr_t>(static_cast<AudioHostRecord*>(made)->object)),
                static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&event))};
            c.At("the audio event entry through the thunk");
            CheckedCall(reinterpret_cast<const void*>(static_cast<AudioHostRecord*>(made)->event_entry), event_args,
                        2, &moved);
            if (!c.Expect(moved == 0, Format("the event entry moved the stack pointer by %" PRId32 " bytes", moved)))
                return;
        }
        const uint32_t close_args[6] = {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(made)), 1, 0, 0, 0, 0};
        c.At("the %s dispatcher's close request through the thunk", type == 2 ? "GUI" : "audio");
        CheckedCall(dispatcher, close_args, 6, &moved);
        HostSide::OrphanRequests().clear();
        if (!c.Expect(moved == 0, Format("the %s dispatcher moved the stack pointer by %" PRId32 " bytes",
                                         type == 2 ? "GUI" : "audio", moved)))
            return;
    }
}

void FillBytes(uint8_t* bytes, size_t size, uint32_t salt)
{
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(0xA5u ^ (salt * 131u + i * 29u));
}

// The first byte in [from, to) that differs from the pattern, or -1.
int Touched(const uint8_t* bytes, const uint8_t* pattern, size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i)
        if (bytes[i] != pattern[i])
            return static_cast<int>(i);
    return -1;
}

void CheckDescription(CheckContext& c)
{
    // The record and as much again after it, so a write past it shows.
    const size_t size = sizeof(ModuleProperties);
    const size_t sdk = offsetof(ModuleProperties, sdk_version);
    alignas(8) uint8_t bytes[2 * sizeof(ModuleProperties)];
    uint8_t pattern[sizeof bytes];
    ModuleProperties* record = reinterpret_cast<ModuleProperties*>(bytes);
    FillBytes(bytes, sizeof bytes, 7);
    FillBytes(pattern, sizeof pattern, 7);
    c.At("getModuleProperties(0, pattern-filled record)");
    const int32_t answer = c.file.getModuleProperties(0, record);
    if (!c.Expect(answer == 1, Format("getModuleProperties(0) answered %" PRId32 ", not 1", answer)))
        return;
    ModuleProperties first;
    memcpy(&first, bytes, sizeof first);
    const int past = Touched(bytes, pattern, size, sizeof bytes);
    if (!c.Expect(past < 0, Format("getModuleProperties(0) wrote past the record, at byte %d", past)))
        return;
    if (!c.Expect(Touched(bytes, pattern, sdk, sdk + 4) >= 0, "getModuleProperties(0) left sdk_version unwritten"))
        return;
    if (!c.Expect(TextOk(first.name) && TextOk(first.id) && TextOk(first.about),
                  "a text of the description is null or not NUL-terminated"))
        return;
    const std::string name = first.name, id = first.id, about = first.about;
    for (uint32_t round = 0; round < 200; ++round)
    {
        FillBytes(bytes, sizeof bytes, round + 100);
        c.At("getModuleProperties(0), call %" PRIu32, round + 2);
        c.file.getModuleProperties(0, record);
        ModuleProperties again;
        memcpy(&again, bytes, sizeof again);
        if (!c.Expect(again.name == first.name && again.id == first.id && again.about == first.about &&
                          again.flags == first.flags && again.flags2 == first.flags2 &&
                          again.sdk_version == first.sdk_version && name == again.name && id == again.id &&
                          about == again.about,
                      "getModuleProperties(0) answered differently on a later call"))
            return;
    }
    for (int32_t index : {1, 2, -1, 100, INT_MAX, INT_MIN})
    {
        FillBytes(bytes, sizeof bytes, static_cast<uint32_t>(index));
        FillBytes(pattern, sizeof pattern, static_cast<uint32_t>(index));
        c.At("getModuleProperties(%" PRId32 ", pattern-filled record)", index);
        const int32_t other = c.file.getModuleProperties(index, record);
        if (!c.Expect(other == 0, Format("getModuleProperties(%" PRId32 ") answered %" PRId32 ", not 0", index, other)))
            return;
        int touched = Touched(bytes, pattern, 0, sdk);
        if (touched < 0)
            touched = Touched(bytes, pattern, sdk + 4, sizeof bytes);
        if (!c.Expect(touched < 0, Format("getModuleProperties(%" PRId32
                                          ") wrote the byte at offset %d, which it does not own",
                                          index, touched)))
            return;
        if (!c.Expect(Touched(bytes, pattern, sdk, sdk + 4) < 0 || record->sdk_version == first.sdk_version,
                      Format("getModuleProperties(%" PRId32 ") wrote another sdk_version", index)))
            return;
    }
}

void CheckCreation(CheckContext& c)
{
    std::vector<std::string>& orphans = HostSide::OrphanRequests();
    orphans.clear();
    const struct
    {
        int32_t index, type;
    } refused[] = {{1, 1}, {1, 2}, {-1, 1}, {-1, 2}, {7, 2}, {0, 0}, {0, 3}, {0, -1}, {0, 100}, {INT_MIN, 2}};
    for (const auto& r : refused)
    {
        c.At("makeModule(%" PRId32 ", %" PRId32 ")", r.index, r.type);
        void* made = c.file.makeModule(r.index, r.type, HostSide::CallbackEntry(), 0x600D);
        if (!c.Expect(made == nullptr, Format("makeModule(%" PRId32 ", %" PRId32 ") made an object", r.index, r.type)))
            return;
        if (!orphans.empty())
            return void(c.Fail("makeModule called the host while refusing", orphans.front()));
    }

    int sides = 0;
    const int32_t host_data = 0x5A17C0DE;
    for (int32_t type : {1, 2})
    {
        const char* side = type == 1 ? "audio" : "GUI";
        c.At("makeModule(0, %" PRId32 ")", type);
        void* made = c.file.makeModule(0, type, HostSide::CallbackEntry(), host_data);
        if (!orphans.empty())
            return void(c.Fail(Format("the %s object called the host while it was being constructed", side),
                               orphans.front()));
        if (!made)
            continue;
        ++sides;
        QuietHost host;
        host.AdoptRecord(made);
        DispatcherEntry dispatcher;
        if (type == 1)
        {
            const AudioHostRecord* r = static_cast<AudioHostRecord*>(made);
            dispatcher = r->dispatcher;
            if (!c.Expect(r->magic == AUDIO_RECORD_MAGIC, Format("the audio record's magic is %s, not %s",
                                                                 Hex(static_cast<uint32_t>(r->magic)).c_str(),
                                                                 Hex(AUDIO_RECORD_MAGIC).c_str())) ||
                !c.Expect(r->version == 1, Format("the audio record's version is %" PRId32, r->version)) ||
                !c.Expect(r->host_data == host_data, "the audio record does not carry the host's host_data") ||
                !c.Expect(r->object != nullptr, "the audio record names no object") ||
                !c.Expect(r->dispatcher && r->process_entry && r->event_entry, "the audio record lacks an entry") ||
                !c.Expect(r->reserved0 == 0 && r->reserved[0] == 0 && r->reserved[1] == 0 && r->reserved[2] == 0 &&
                              r->reserved[3] == 0,
                          "a reserved word of the audio record is not zero"))
                return;
        }
        else
        {
            const GuiHostRecord* r = static_cast<GuiHostRecord*>(made);
            dispatcher = r->dispatcher;
            if (!c.Expect(r->magic == GUI_RECORD_MAGIC, Format("the GUI record's magic is %s, not %s",
                                                               Hex(static_cast<uint32_t>(r->magic)).c_str(),
                                                               Hex(GUI_RECORD_MAGIC).c_str())) ||
                !c.Expect(r->version == 1, Format("the GUI record's version is %" PRId32, r->version)) ||
                !c.Expect(r->host_data == host_data, "the GUI record does not carry the host's host_data") ||
                !c.Expect(r->object != nullptr, "the GUI record names no object") ||
                !c.Expect(r->dispatcher != nullptr, "the GUI record lacks its dispatcher") ||
                !c.Expect(std::all_of(r->reserved, r->reserved + 5, [](int32_t w) { return w == 0; }),
                          "a reserved word of the GUI record is not zero"))
                return;
        }
        c.At("closing the %s object", side);
        const int32_t closed = dispatcher(made, 1, 0, 0, nullptr, 0.0f);
        if (!c.Expect(closed == 1, Format("the %s close request answered %" PRId32 ", not 1", side, closed)))
            return;
    }
    if (!c.Expect(sides > 0, "makeModule(0, 1) and makeModule(0, 2) both answered null"))
        return;

    // Many objects at once: each its own record, none overlapping another,
    // each intact while the others live.
    c.At("creating 200 live objects");
    struct Live
    {
        std::unique_ptr<QuietHost> host;
        char* record;
        size_t size;
        std::vector<uint8_t> bytes;
    };
    std::vector<Live> live;
    for (int i = 0; i < 200; ++i)
    {
        const int32_t type = 1 + i % 2;
        void* made = c.file.makeModule(0, type, HostSide::CallbackEntry(), i);
        if (!made)
            continue;
        Live entry{std::unique_ptr<QuietHost>(new QuietHost), static_cast<char*>(made),
                   type == 1 ? sizeof(AudioHostRecord) : sizeof(GuiHostRecord), {}};
        entry.bytes.assign(entry.record, entry.record + entry.size);
        entry.host->AdoptRecord(made);
        live.push_back(std::move(entry));
    }
    if (!orphans.empty())
        return void(c.Fail("an object called the host while it was being constructed", orphans.front()));
    std::vector<std::pair<char*, size_t>> spans;
    for (const Live& entry : live)
        spans.emplace_back(entry.record, entry.size);
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i)
        if (!c.Expect(spans[i - 1].first + spans[i - 1].second <= spans[i].first,
                      "two live objects share or overlap their records"))
            return;
    for (const Live& entry : live)
        if (!c.Expect(memcmp(entry.bytes.data(), entry.record, entry.size) == 0,
                      "a record changed while other objects were created"))
            return;
    c.At("closing 200 live objects");
    for (Live& entry : live)
    {
        const DispatcherEntry dispatcher = entry.size == sizeof(AudioHostRecord)
                                               ? reinterpret_cast<AudioHostRecord*>(entry.record)->dispatcher
                                               : reinterpret_cast<GuiHostRecord*>(entry.record)->dispatcher;
        if (!c.Expect(dispatcher(entry.record, 1, 0, 0, nullptr, 0.0f) == 1, "a close request did not answer 1"))
            return;
    }
}

// Everything an object asked of its host, one text per request, so that
// two runs can be compared request by request.
std::vector<std::string> Traffic(const std::vector<HostRequestRecord>& log)
{
    std::vector<std::string> texts;
    for (const HostRequestRecord& r : log)
    {
        uint32_t bits;
        memcpy(&bits, &r.opt, sizeof bits);
        texts.push_back(Format("%" PRId32 ":%" PRId32 ":%" PRId32 ":%d:%08" PRIx32 ":%d", r.code, r.index, r.value,
                               r.ptr_null ? 0 : 1, bits, r.depth));
    }
    return texts;
}

// The first request at which two runs part.
size_t FirstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    return at;
}

// One GUI object's session from a seed: the same seed gives the same session.
struct GuiSession
{
    GuiSession(ModuleFile& file, uint32_t seed, int pins) : host(file.makeModule), random(seed), pins(pins) {}
    bool Start(Monitor& monitor)
    {
        if (!CreateGui(host, monitor))
            return false;
        for (int pin = 0; pin < pins; ++pin)
            host.SetPin(pin, Draw());
        host.Send(GUI_INITIALISE, 0);
        return true;
    }
    void Step()
    {
        const int pin = static_cast<int>(random() % static_cast<uint32_t>(pins));
        host.ChangePin(pin, Draw());
    }
    float Draw() { return static_cast<float>(random() % 1001) / 1000.0f; }

    GuiHost host;
    std::mt19937 random;
    int pins;
};

struct AudioSession
{
    AudioSession(ModuleFile& file, uint32_t seed) : host(file.makeModule), random(seed) {}
    bool Start(Monitor& monitor, int32_t pin_count)
    {
        if (!CreateAudio(host, monitor))
            return false;
        host.pin_count = pin_count;
        host.Send(MODULE_SET_SAMPLE_RATE, 0, 0, nullptr, 22050.0f + static_cast<float>(random() % 4) * 11025.0f);
        host.Send(MODULE_SET_BLOCK_SIZE, 0, 64 << (random() % 4));
        host.Send(MODULE_OPEN);
        return true;
    }
    void Step() { host.Process(0, 16 + static_cast<int32_t>(random() % 64)); }

    AudioHost host;
    std::mt19937 random;
};

void CheckIndependence(CheckContext& c)
{
    Monitor monitor(c, c.options.pins);
    const int pins = c.Pins();
    const int steps = 200;
    const uint32_t seed_b = c.options.seed ^ 0xB0B0B0B0u;
    const uint32_t seed_a = c.options.seed ^ 0x0A0A0A0Au;

    // The GUI side: object B's traffic alone, then beside object A (made
    // before it, then after it) fed other values, must be the same.
    if (HasSide(c.file, 2))
    {
        for (ReportMode mode : {ReportMode::Never, ReportMode::AtOnce})
        {
            std::vector<std::string> alone;
            {
                c.At("GUI object alone");
                GuiSession b(c.file, seed_b, pins);
                b.host.report = mode;
                if (!b.Start(monitor))
                    return void(c.Fail("makeModule(0, 2) answered null on a later call"));
                for (int i = 0; i < steps; ++i)
                    b.Step();
                alone = Traffic(b.host.log);
                c.At("closing the GUI object that ran alone");
                b.host.Close();
                if (!monitor.Clean(&b.host))
                    return;
            }
            for (bool a_first : {true, false})
            {
                c.At("GUI object beside another made %s it", a_first ? "before" : "after");
                std::unique_ptr<GuiSession> a, b;
                if (a_first)
                    a.reset(new GuiSession(c.file, seed_a, pins));
                b.reset(new GuiSession(c.file, seed_b, pins));
                if (!a_first)
                    a.reset(new GuiSession(c.file, seed_a, pins));
                a->host.report = b->host.report = mode;
                if (a_first ? !(a->Start(monitor) && b->Start(monitor)) : !(b->Start(monitor) && a->Start(monitor)))
                    return void(c.Fail("makeModule(0, 2) answered null with another object alive"));
                for (int i = 0; i < steps; ++i)
                {
                    c.At("GUI objects side by side, step %d", i);
                    a->Step();
                    b->Step();
                }
                const std::vector<std::string> beside = Traffic(b->host.log);
                c.At("closing the GUI objects that ran side by side");
                b->host.Close();
                a->host.Close();
                if (!monitor.Clean(&a->host) || !monitor.Clean(&b->host))
                    return;
                if (beside != alone)
                {
                    const size_t at = FirstDifference(beside, alone);
                    const std::string request = at < b->host.log.size()
                                                    ? DescribeHostRequest(true, b->host.log[at])
                                                    : std::string("the end of the session");
                    return void(c.Fail(Format("a GUI object asked its host differently with another object alive "
                                              "(request %d of its session differs%s)",
                                              static_cast<int>(at + 1), mode == ReportMode::AtOnce ? ", writes reported at once" : ""),
                                       request));
                }
            }
        }
    }

    if (HasSide(c.file, 1))
    {
        std::vector<std::string> alone;
        {
            c.At("audio object alone");
            AudioSession b(c.file, seed_b);
            if (!b.Start(monitor, 2))
                return void(c.Fail("makeModule(0, 1) answered null on a later call"));
            for (int i = 0; i < steps; ++i)
                b.Step();
            alone = Traffic(b.host.log);
            c.At("closing the audio object that ran alone");
            b.host.Close();
            if (!monitor.Clean(&b.host))
                return;
        }
        c.At("audio object beside another");
        AudioSession a(c.file, seed_a);
        AudioSession b(c.file, seed_b);
        if (!a.Start(monitor, pins) || !b.Start(monitor, 2))
            return void(c.Fail("makeModule(0, 1) answered null with another object alive"));
        for (int i = 0; i < steps; ++i)
        {
            c.At("audio objects side by side, step %d", i);
            a.Step();
            b.Step();
        }
        const std::vector<std::string> beside = Traffic(b.host.log);
        c.At("closing the audio objects that ran side by side");
        b.host.Close();
        a.host.Close();
        if (!monitor.Clean(&a.host) || !monitor.Clean(&b.host))
            return;
        if (beside != alone)
        {
            const size_t at = FirstDifference(beside, alone);
            return void(c.Fail(Format("an audio object asked its host differently with another object alive "
                                      "(request %d of its session differs)",
                                      static_cast<int>(at + 1)),
                               at < b.host.log.size() ? DescribeHostRequest(false, b.host.log[at])
                                                      : std::string("the end of the session")));
        }
    }
}

const char* DirectionName(int32_t direction)
{
    return direction == DR_IN ? "DR_IN" : direction == DR_OUT ? "DR_OUT" : "?";
}

bool KnownDatatype(int32_t datatype)
{
    switch (datatype)
    {
    case DT_INT16:
    case DT_BYTE:
    case DT_FSAMPLE:
    case DT_FLOAT32:
    case DT_INT32: return true;
    default: return false;
    }
}

struct PinAnswer
{
    int32_t answer = 0;
    SEPinProperties pin;
    bool variable_written = false;  // a module may leave variable_address as the host passed it
    std::string label;
};

// Request 6 into a pattern-filled record; checks what the module may write.
bool AskPin(CheckContext& c, AudioHost& host, int32_t index, uint32_t salt, PinAnswer* out)
{
    const size_t size = sizeof(SEPinProperties);
    alignas(8) uint8_t bytes[sizeof(SEPinProperties) + 16];
    uint8_t pattern[sizeof bytes];
    FillBytes(bytes, sizeof bytes, salt);
    // The host must pass a record that keeps the patch-store rule even if
    // the module writes nothing: the pattern's flags carry no IO_PATCH_STORE.
    int32_t flags;
    memcpy(&flags, bytes + offsetof(SEPinProperties, flags), sizeof flags);
    flags &= ~IO_PATCH_STORE;
    memcpy(bytes + offsetof(SEPinProperties, flags), &flags, sizeof flags);
    memcpy(pattern, bytes, sizeof pattern);
    c.At("MODULE_GET_PIN_PROPERTIES (6), index %" PRId32, index);
    out->answer = host.Send(MODULE_GET_PIN_PROPERTIES, index, 0, bytes);
    memcpy(&out->pin, bytes, size);
    out->label.clear();
    const std::string which = Format("description %" PRId32, index);
    if (out->answer != 1)
    {
        if (!c.Expect(out->answer == 0, which + Format(" answered %" PRId32 ", neither 0 nor 1", out->answer)))
            return false;
        const int touched = Touched(bytes, pattern, 0, sizeof bytes);
        return c.Expect(touched < 0, which + Format(" was refused but the record was written at byte %d", touched));
    }
    const SEPinProperties& pin = out->pin;
    out->variable_written = Touched(bytes, pattern, 0, sizeof(void*)) >= 0;
    // Three words are the host's, and nothing past the record is the module's.
    const struct
    {
        size_t offset, length;
    } hosts[] = {{offsetof(SEPinProperties, reserved1), 4},
                 {offsetof(SEPinProperties, reserved2), 4},
                 {offsetof(SEPinProperties, reserved3), 4},
                 {size, 16}};
    for (const auto& word : hosts)
    {
        const int touched = Touched(bytes, pattern, word.offset, word.offset + word.length);
        if (!c.Expect(touched < 0, which + Format(" wrote the byte at offset %d, which is the host's", touched)))
            return false;
    }
    if (!c.Expect(TextOk(pin.name), which + ": the label is null or not NUL-terminated"))
        return false;
    out->label = pin.name;
    if (!c.Expect(pin.direction == DR_IN || pin.direction == DR_OUT,
                  which + Format(": unknown direction code %" PRId32, pin.direction)))
        return false;
    if (!c.Expect(KnownDatatype(pin.datatype), which + Format(": unknown data type code %" PRId32, pin.datatype)))
        return false;
    const bool store_ok = (pin.flags & IO_PATCH_STORE) == 0 || (pin.flags & IO_PRIVATE) != 0 ||
                          pin.direction == DR_OUT || (pin.flags & IO_UI_COMMUNICATION) != 0;
    return c.Expect(store_ok, which + ": IO_PATCH_STORE on a " + DirectionName(pin.direction) +
                                  " pin without IO_PRIVATE or IO_UI_COMMUNICATION breaks the patch-store rule");
}

// The fields a module owns in a description, compared between two answers.
bool SameDescription(const PinAnswer& a, const PinAnswer& b)
{
    if (a.answer != b.answer)
        return false;
    const bool same_variable = a.variable_written == b.variable_written &&
                               (!a.variable_written || a.pin.variable_address == b.pin.variable_address);
    return a.answer != 1 || (same_variable && a.pin.direction == b.pin.direction &&
                             a.pin.datatype == b.pin.datatype && a.pin.name == b.pin.name &&
                             a.pin.flags == b.pin.flags && a.label == b.label);
}

void CheckPinDescriptions(CheckContext& c)
{
    Monitor monitor(c, -1);
    AudioHost host(c.file.makeModule);
    if (!CreateAudio(host, monitor))
        return c.Skip("the module has no audio side");
    std::vector<PinAnswer> first;
    for (int32_t index = 0;; ++index)
    {
        if (!c.Expect(index < 4096, "no refusal among the first 4096 descriptions"))
            return;
        PinAnswer answer;
        if (!AskPin(c, host, index, static_cast<uint32_t>(index), &answer))
            return;
        if (answer.answer != 1)
            break;
        first.push_back(answer);
    }
    for (int32_t index : {-1, -2, INT_MIN, INT_MAX, static_cast<int32_t>(first.size()) + 1})
    {
        PinAnswer answer;
        if (!AskPin(c, host, index, 0x77, &answer))
            return;
        if (!c.Expect(answer.answer == 0, Format("description %" PRId32 " was answered", index)))
            return;
    }
    // The same answers on later calls, before and after opening.
    for (int round = 0; round < 2; ++round)
    {
        if (round == 1)
        {
            c.At("MODULE_OPEN (0) with %d host pins", static_cast<int>(first.size()));
            host.pin_count = static_cast<int32_t>(first.size());
            host.Send(MODULE_OPEN);
        }
        for (int repeat = 0; repeat < 3; ++repeat)
            for (size_t index = 0; index <= first.size(); ++index)
            {
                PinAnswer answer;
                if (!AskPin(c, host, static_cast<int32_t>(index), static_cast<uint32_t>(1000 + repeat * 31 + round),
                            &answer))
                    return;
                const PinAnswer& expected =
                    index < first.size() ? first[index] : PinAnswer();
                if (!c.Expect(SameDescription(answer, expected),
                              Format("description %d answered differently %s", static_cast<int>(index),
                                     round == 1 ? "after opening" : "on a later call")))
                    return;
            }
    }
    c.At("MODULE_CLOSE (1)");
    host.Close();
    if (!monitor.Clean(&host))
        return;
    if (first.empty())
        c.Note("the module describes no pins");
}

// Where the answer to request 13 can be read: a 32-bit address.
bool CheckProcessInfo(CheckContext& c, AudioHost& host, int32_t* address)
{
    if (sizeof(void*) != 4)
        return true;
    c.At("MODULE_PROCESS_INFO (13)");
    const int32_t answer = host.Send(MODULE_PROCESS_INFO);
    if (!c.Expect(answer != 0, "request 13 answered 0, not the address of its record"))
        return false;
    if (*address != 0 && !c.Expect(answer == *address, "request 13 answered a record at another address"))
        return false;
    *address = answer;
    const ProcessInfo* info = reinterpret_cast<const ProcessInfo*>(static_cast<uintptr_t>(static_cast<uint32_t>(answer)));
    if (!c.Expect(info->word0 == 1 && info->word1 == 8 && info->word3 == 1002,
                  Format("the process record reads %" PRId32 ", %" PRId32 ", -, %" PRId32 ", not 1, 8, -, 1002",
                         info->word0, info->word1, info->word3)))
        return false;
    uint32_t code_word;
    memcpy(&code_word, info->process_function, sizeof code_word);
    return c.Expect(code_word == static_cast<uint32_t>(reinterpret_cast<uintptr_t>(host.Record()->process_entry)),
                    "the process record's routine is not the one in process_entry");
}

void CheckLifecycle(CheckContext& c)
{
    Monitor monitor(c, c.options.pins);
    const int pins = c.Pins();
    const bool audio = HasSide(c.file, 1);
    const bool gui = HasSide(c.file, 2);
    const int32_t counts[] = {0, 1, 2, static_cast<int32_t>(pins), static_cast<int32_t>(pins) + 3};
    int32_t info_address = 0;
    std::mt19937 random(c.options.seed);
    for (int cycle = 0; cycle < c.options.cycles; ++cycle)
    {
        if (audio)
        {
            AudioHost host(c.file.makeModule);
            c.At("cycle %d: makeModule(0, 1)", cycle);
            if (!CreateAudio(host, monitor))
                return void(c.Fail("makeModule(0, 1) answered null on a later call"));
            host.pin_count = counts[cycle % 5];
            c.At("cycle %d: the process entry before opening", cycle);
            host.Process(0, 32);
            if (!CheckProcessInfo(c, host, &info_address))
                return;
            c.At("cycle %d: sample rate and block size", cycle);
            host.Send(MODULE_SET_SAMPLE_RATE, 0, 0, nullptr, 48000.0f);
            host.Send(MODULE_SET_BLOCK_SIZE, 0, 128);
            c.At("cycle %d: MODULE_OPEN (0) with %" PRId32 " host pins", cycle, host.pin_count);
            host.Send(MODULE_OPEN);
            for (int block = 0; block < 4; ++block)
            {
                c.At("cycle %d: the process entry after opening, block %d", cycle, block);
                host.Process(block * 32, 32);
            }
            if (!CheckProcessInfo(c, host, &info_address))
                return;
            c.At("cycle %d: MODULE_CLOSE (1)", cycle);
            const int32_t closed = host.Close();
            if (!c.Expect(closed == 1, Format("the audio close request answered %" PRId32 ", not 1", closed)) ||
                !monitor.Clean(&host))
                return;
        }
        if (gui)
        {
            GuiHost host(c.file.makeModule);
            c.At("cycle %d: makeModule(0, 2)", cycle);
            if (!CreateGui(host, monitor))
                return void(c.Fail("makeModule(0, 2) answered null on a later call"));
            host.report = cycle % 2 ? ReportMode::AtOnce : ReportMode::Later;
            c.At("cycle %d: GUI_INITIALISE (0)", cycle);
            host.Send(GUI_INITIALISE, cycle % 3 == 0 ? 1 : 0);
            for (int step = 0; step < 3; ++step)
            {
                const int pin = static_cast<int>(random() % static_cast<uint32_t>(pins));
                c.At("cycle %d: GUI_PIN_VALUE_CHANGED (7) for pin %d", cycle, pin);
                host.ChangePin(pin, static_cast<float>(random() % 101) / 100.0f);
            }
            if (cycle % 4 == 0)
            {
                c.At("cycle %d: a second GUI_INITIALISE (0)", cycle);
                host.Send(GUI_INITIALISE, 1);
            }
            c.At("cycle %d: GUI_CLOSE (1)", cycle);
            const int32_t closed = host.Close();
            if (!c.Expect(closed == 1, Format("the GUI close request answered %" PRId32 ", not 1", closed)) ||
                !monitor.Clean(&host))
                return;
        }
    }
    if (!audio && !gui)
        return c.Skip("the module makes no objects");
    if (sizeof(void*) != 4)
        c.Note("ProcessInfo not read: its address does not fit the 32-bit answer here");
}

void CheckUnknownRequests(CheckContext& c)
{
    Monitor monitor(c, c.options.pins);
    uint32_t buffer[16], pattern[16];
    // An unknown request touches nothing: no answer but 0, no host call, no
    // write through ptr.
    auto probe = [&](HostSide& host, auto send, const char* side, int32_t code, const char* when) {
        Fill(buffer, static_cast<uint32_t>(code));
        Fill(pattern, static_cast<uint32_t>(code));
        const size_t before = host.log.size();
        c.At("%s request %" PRId32 " %s (index 3, value 9, ptr to a pattern, opt 0.25)", side, code, when);
        const int32_t answer = send(code);
        if (!c.Expect(answer == 0, Format("%s request %" PRId32 " %s answered %" PRId32 ", not 0", side, code, when,
                                          answer)))
            return false;
        if (host.log.size() != before)
            return c.Fail(Format("%s request %" PRId32 " %s called the host", side, code, when),
                          DescribeHostRequest(strcmp(side, "GUI") == 0, host.log[before]));
        return c.Expect(memcmp(buffer, pattern, sizeof buffer) == 0,
                        Format("%s request %" PRId32 " %s wrote through ptr", side, code, when));
    };
    bool any = false;
    if (HasSide(c.file, 1))
    {
        any = true;
        AudioHost host(c.file.makeModule);
        if (!CreateAudio(host, monitor))
            return void(c.Fail("makeModule(0, 1) answered null on a later call"));
        host.pin_count = 1;
        auto send = [&](int32_t code) { return host.Send(code, 3, 9, buffer, 0.25f); };
        const int32_t codes[] = {4, 5, 9, 11, 14, 15, 22, 100, 255, INT_MAX, -1, -2, INT_MIN};
        for (const char* when : {"before opening", "after opening"})
        {
            if (strcmp(when, "after opening") == 0)
                host.Send(MODULE_OPEN);
            for (int32_t code : codes)
                if (!probe(host, send, "audio", code, when))
                    return;
        }
        c.At("MODULE_CLOSE (1)");
        host.Close();
        if (!monitor.Clean(&host))
            return;
    }
    if (HasSide(c.file, 2))
    {
        any = true;
        GuiHost host(c.file.makeModule);
        if (!CreateGui(host, monitor))
            return void(c.Fail("makeModule(0, 2) answered null on a later call"));
        auto send = [&](int32_t code) { return host.Send(code, 3, 9, buffer, 0.25f); };
        const int32_t codes[] = {13, 14, 15, 22, 100, 255, INT_MAX, -1, -2, INT_MIN};
        for (const char* when : {"before initialising", "after initialising"})
        {
            if (strcmp(when, "after initialising") == 0)
                host.Send(GUI_INITIALISE);
            for (int32_t code : codes)
                if (!probe(host, send, "GUI", code, when))
                    return;
        }
        c.At("GUI_CLOSE (1)");
        host.Close();
        if (!monitor.Clean(&host))
            return;
    }
    if (!any)
        c.Skip("the module makes no objects");
}

void CheckHostTraffic(CheckContext& c)
{
    Monitor monitor(c, c.options.pins);
    const int pins = c.Pins();
    bool any = false;
    if (HasSide(c.file, 2))
    {
        any = true;
        GuiHost host(c.file.makeModule);
        if (!CreateGui(host, monitor))
            return void(c.Fail("makeModule(0, 2) answered null on a later call"));
        c.At("GUI_INITIALISE (0)");
        host.Send(GUI_INITIALISE, 1);
        const float values[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
        for (ReportMode mode : {ReportMode::Never, ReportMode::AtOnce, ReportMode::Later})
        {
            host.report = mode;
            for (int pin = 0; pin < pins; ++pin)
                for (float value : values)
                {
                    c.At("GUI_PIN_VALUE_CHANGED (7) for pin %d = %s", pin, FloatText(value).c_str());
                    host.ChangePin(pin, value);
                    if (!monitor.Clean(&host))
                        return;
                }
        }
        c.At("GUI_REQUEST_10 (10)");
        host.Send(GUI_REQUEST_10);
        c.At("GUI_CLOSE (1)");
        host.Close();
        if (!monitor.Clean(&host))
            return;
    }
    if (HasSide(c.file, 1))
    {
        any = true;
        AudioHost host(c.file.makeModule);
        if (!CreateAudio(host, monitor))
            return void(c.Fail("makeModule(0, 1) answered null on a later call"));
        host.pin_count = pins;
        c.At("sample rate, block size and MODULE_OPEN (0) with %d host pins", pins);
        host.Send(MODULE_SET_SAMPLE_RATE, 0, 0, nullptr, 44100.0f);
        host.Send(MODULE_SET_BLOCK_SIZE, 0, 256);
        host.Send(MODULE_OPEN);
        if (!monitor.Clean(&host))
            return;
        for (int block = 0; block < 8; ++block)
        {
            c.At("the process entry, block %d", block);
            host.Process(0, 256);
        }
        for (int pin = 0; pin < pins; ++pin)
            for (int32_t status : {2, 1, 0})
            {
                c.At("pin-status event: pin %d, status %" PRId32, pin, status);
                host.Deliver(HostEvent{host.clock, EVENT_PIN_STATUS, status, 0, pin, 0});
            }
        c.At("event of type 2");
        host.Deliver(HostEvent{host.clock + 5, EVENT_TYPE_2, 7, 0x0001FFFF, 0, 0});
        c.At("event of an unknown type");
        host.Deliver(HostEvent{host.clock + 9, 99, 0, 0, 0, 0});
        c.At("MODULE_CLOSE (1)");
        host.Close();
        if (!monitor.Clean(&host))
            return;
    }
    if (!any)
        c.Skip("the module makes no objects");
}

bool AllWithinUnit(const GuiHost& host, int pins)
{
    for (int pin = 0; pin < pins; ++pin)
    {
        const float value = host.Pin(pin);
        if (!(value >= 0.0f && value <= 1.0f))
            return false;
    }
    return true;
}

void CheckPinFuzz(CheckContext& c)
{
    if (!HasSide(c.file, 2))
        return c.Skip("the module has no GUI side");
    Monitor monitor(c, c.options.pins);
    const int pins = c.Pins();
    std::mt19937 random(c.options.seed);
    auto uniform = [&](float low, float high) {
        return low + (high - low) * static_cast<float>(random() % 1000001) / 1000000.0f;
    };
    auto draw = [&](const char** kind) {
        const uint32_t roll = random() % 100;
        const float inf = std::numeric_limits<float>::infinity();
        if (roll < 40)
            return *kind = "in range", uniform(0.0f, 1.0f);
        if (roll < 55)
            return *kind = "a bound", (random() % 2 ? 1.0f : 0.0f);
        if (roll < 70)
        {
            *kind = "out of range";
            return random() % 2 ? uniform(-4.0f, -1e-6f) : uniform(1.000001f, 5.0f);
        }
        if (roll < 80)
            return *kind = "a zero", (random() % 2 ? -0.0f : 0.0f);
        if (roll < 90)
            return *kind = "an infinity", (random() % 2 ? -inf : inf);
        return *kind = "NaN", std::numeric_limits<float>::quiet_NaN();
    };

    GuiHost host(c.file.makeModule);
    if (!CreateGui(host, monitor))
        return void(c.Fail("makeModule(0, 2) answered null on a later call"));
    // A write that is not finite although everything the host held was
    // finite and within 0 to 1: legal, but a host downstream may choke.
    std::string warning;
    auto watch = host.observer;
    host.observer = [&, watch](const HostRequestRecord& r) {
        watch(r);
        if (r.code == GUIHOST_SET_PIN_VALUE && !std::isfinite(r.opt) && warning.empty() && AllWithinUnit(host, pins))
            warning = DescribeHostRequest(true, r);
    };
    for (int pin = 0; pin < pins; ++pin)
        host.SetPin(pin, uniform(0.0f, 1.0f));
    c.At("GUI_INITIALISE (0)");
    host.Send(GUI_INITIALISE, 0);
    std::string loop_warning, loop_request;
    const ReportMode modes[] = {ReportMode::AtOnce, ReportMode::Later, ReportMode::Never};
    const char* mode_names[] = {"reported at once", "reported later", "not reported"};
    for (int step = 0; step < c.options.steps; ++step)
    {
        const int segment = (step / 50) % 3;
        host.report = modes[segment];
        const int pin = static_cast<int>(random() % static_cast<uint32_t>(pins));
        const char* kind = "";
        const float value = draw(&kind);
        c.At("fuzz step %d: the host writes %s (%s) to pin %d, writes %s", step, FloatText(value).c_str(), kind, pin,
             mode_names[segment]);
        const std::string at = Format("GUI_PIN_VALUE_CHANGED (7) for pin %d after the host wrote %s", pin,
                                      FloatText(value).c_str());
        const bool sane = AllWithinUnit(host, pins) && value >= 0.0f && value <= 1.0f;
        host.ChangePin(pin, value);
        if (host.dropped_reports > 0)
        {
            std::string held;
            for (int p = 0; p < pins; ++p)
                held += Format("%s%d = %s", p ? ", " : "", p, FloatText(host.Pin(p)).c_str());
            const std::string what = Format("reports of the module's own writes kept coming past %d (writes %s; "
                                            "the host then held pins %s)",
                                            host.report_cap, mode_names[segment], held.c_str());
            // From values within range a module must settle; from values out
            // of range its mappings may chase each other for a long while,
            // which a host should hear of but which breaks no rule.
            if (sane)
                return void(c.Fail("a request loop from pin values all within 0 to 1: " + what, at));
            if (loop_warning.empty())
            {
                loop_warning = "reports did not settle from pin values out of range: " + what;
                loop_request = at;
            }
            host.dropped_reports = 0;
        }
        if (!monitor.Clean(&host))
            return;
        // Now and then the host starts over from values within range.
        if (step % 97 == 96)
            for (int p = 0; p < pins; ++p)
                host.SetPin(p, uniform(0.0f, 1.0f));
    }
    c.At("GUI_CLOSE (1)");
    host.Close();
    if (!monitor.Clean(&host))
        return;
    if (!warning.empty())
        c.Warn("the module wrote a value that is not finite from inputs all finite and within 0 to 1", warning);
    if (!loop_warning.empty())
        c.Warn(loop_warning, loop_request);
}

// Scenarios that the contract ends the process for; the parent judges how.
void FatalNullGuiCallback(CheckContext& c)
{
    c.At("makeModule(0, 2) with a null host callback");
    void* made = c.file.makeModule(0, 2, nullptr, 0);
    if (!made)
        return c.Skip("the module has no GUI side");
    const DispatcherEntry dispatcher = static_cast<GuiHostRecord*>(made)->dispatcher;
    c.At("GUI_INITIALISE (0) to an object without a host callback");
    dispatcher(made, GUI_INITIALISE, 0, 0, nullptr, 0.0f);
    // An object that asks nothing of the host while initialising has had no
    // chance to end yet: the first host call it makes must end the process.
    for (int pin = 0; pin < c.Pins(); ++pin)
    {
        c.At("GUI_PIN_VALUE_CHANGED (7) for pin %d to an object without a host callback", pin);
        dispatcher(made, GUI_PIN_VALUE_CHANGED, pin, 0, nullptr, 0.0f);
    }
    c.At("GUI_CLOSE (1) to an object without a host callback");
    dispatcher(made, GUI_CLOSE, 0, 0, nullptr, 0.0f);
    c.Warn("the process went on: without a host callback the object made no host call that ended it",
           "GUI_INITIALISE, GUI_PIN_VALUE_CHANGED for every pin and GUI_CLOSE");
}

void FatalAudioRequest(CheckContext& c, int32_t code)
{
    Monitor monitor(c, c.options.pins);
    AudioHost host(c.file.makeModule);
    if (!CreateAudio(host, monitor))
        return c.Skip("the module has no audio side");
    c.At("audio request %" PRId32 ", which the host never sends", code);
    host.Send(code);
    c.Fail(Format("the process went on after audio request %" PRId32, code));
}

void FatalAudioRequest7(CheckContext& c)
{
    FatalAudioRequest(c, 7);
}

void FatalAudioRequest10(CheckContext& c)
{
    FatalAudioRequest(c, 10);
}

void FatalLateEvent(CheckContext& c)
{
    Monitor monitor(c, c.options.pins);
    AudioHost host(c.file.makeModule);
    if (!CreateAudio(host, monitor))
        return c.Skip("the module has no audio side");
    host.Send(MODULE_OPEN);
    host.clock = 1000;
    c.At("an event stamped 999 delivered at clock 1000");
    host.DeliverNow(HostEvent{999, 99, 0, 0, 0, 0});
    c.Fail("the process went on after an event delivered late");
}

struct Check
{
    const char* name;
    void (*run)(CheckContext&);
    const char* summary;
    // For a scenario the contract ends the process for: what its report
    // must say. Null for an ordinary check.
    const char* death_text;
};

const Check kChecks[] = {
    {"exports", CheckExports,
     "both exports resolve (by name, and on Windows by ordinal to the same address); on 32-bit x86 every cdecl "
     "entry keeps the stack pointer",
     nullptr},
    {"description", CheckDescription,
     "getModuleProperties: 1 for index 0, the same on every call, texts NUL-terminated; 0 for other indices, "
     "writing nothing but sdk_version",
     nullptr},
    {"creation", CheckCreation,
     "makeModule: null for unknown indices and types; records with their magic, version 1, host_data, object, "
     "entries and zero reserved words; no host call while constructing; 200 live objects at once",
     nullptr},
    {"independence", CheckIndependence,
     "an object asks its host the same with other objects alive as alone", nullptr},
    {"pin-descriptions", CheckPinDescriptions,
     "request 6 up to the first refusal: labels, known codes, the patch-store rule, the host's words untouched, "
     "the same answers before and after opening",
     nullptr},
    {"lifecycle", CheckLifecycle,
     "create/open/process/close cycles with 0, 1 and more pins; the process entry before and after opening; "
     "ProcessInfo on 32-bit; GUI initialise/close cycles",
     nullptr},
    {"unknown-requests", CheckUnknownRequests,
     "request codes outside each side's table answer 0, call the host not at all and write nothing", nullptr},
    {"host-traffic", CheckHostTraffic,
     "a full session on each side: every host call with the module's own record, from the host's thread, "
     "inside a request, with a known code and its arguments",
     nullptr},
    {"pin-fuzz", CheckPinFuzz,
     "seeded random pin values written by the host, reported at once, later or not: no crash, hang or request "
     "loop",
     nullptr},
    {"fatal-null-gui-callback", FatalNullGuiCallback,
     "a GUI object without a host callback ends the process at its first host call (GUI_INITIALISE, then pin "
     "reports, then close)",
     "seaudioMaster"},
    {"fatal-audio-request-7", FatalAudioRequest7, "audio request 7 ends the process", "false"},
    {"fatal-audio-request-10", FatalAudioRequest10, "audio request 10 ends the process", "false"},
    {"fatal-late-event", FatalLateEvent, "an event delivered off its time stamp ends the process",
     "e->time_stamp == SampleClock()"},
};

const Check* FindCheck(const std::string& name)
{
    for (const Check& check : kChecks)
        if (name == check.name)
            return &check;
    return nullptr;
}

// ---- the parent -------------------------------------------------------------

struct CheckResult
{
    std::string name;
    Status status = Status::Passed;
    double seconds = 0.0;
    std::string detail;
    std::string request;
    std::string output;  // the child's stderr, for CI logs
};

std::string LineValue(const std::string& text, const std::string& key)
{
    std::string found;
    size_t at = 0;
    while ((at = text.find(key, at)) != std::string::npos)
    {
        if (at == 0 || text[at - 1] == '\n')
        {
            const size_t end = text.find('\n', at);
            found = text.substr(at + key.size(), end == std::string::npos ? std::string::npos : end - at - key.size());
            while (!found.empty() && found.back() == '\r')
                found.pop_back();
        }
        at += key.size();
    }
    return found;  // the last one: a child names its latest step last
}

// The runtime's report of a failed assertion, if the child's stderr has one.
std::string AssertionLine(const std::string& err)
{
    size_t start = 0;
    while (start < err.size())
    {
        size_t end = err.find('\n', start);
        if (end == std::string::npos)
            end = err.size();
        const std::string line = err.substr(start, end - start);
        if (line.find("ssertion") != std::string::npos)
            return OneLine(line);
        start = end + 1;
    }
    return std::string();
}

std::string WithoutNotes(const std::string& err)
{
    std::string kept;
    size_t start = 0;
    while (start < err.size())
    {
        size_t end = err.find('\n', start);
        if (end == std::string::npos)
            end = err.size();
        const std::string line = err.substr(start, end - start);
        if (line.compare(0, 2, "@@") != 0 && !line.empty())
            kept += line + "\n";
        start = end + 1;
    }
    return kept;
}

std::vector<std::string> ChildArguments(const std::string& check, const ValidateOptions& options)
{
    return {"--run-check",
            check,
            options.path,
            "--seed",
            std::to_string(options.seed),
            "--cycles",
            std::to_string(options.cycles),
            "--steps",
            std::to_string(options.steps),
            "--pins",
            std::to_string(options.pins)};
}

CheckResult Judge(const Check& check, const ValidateOptions& options)
{
    CheckResult result;
    result.name = check.name;
    const ChildOutcome child = RunSelf(ChildArguments(check.name, options), options.timeout);
    result.seconds = child.seconds;
    result.output = WithoutNotes(child.err);
    const std::string at = LineValue(child.err, "@@at ");
    const std::string assertion = AssertionLine(child.err);
    const std::string reported = LineValue(child.out, "@@result ");
    Status status = Status::Passed;
    const bool finished = child.ending == ChildOutcome::Exited && child.code == 0 && StatusFromName(reported, &status);

    if (child.ending == ChildOutcome::NotStarted)
    {
        result.status = Status::Crashed;
        result.detail = "the check's process did not start: " + child.error;
        return result;
    }
    if (child.ending == ChildOutcome::TimedOut)
    {
        result.status = Status::TimedOut;
        result.detail = Format("still running after %.0f s", options.timeout);
        result.request = at;
        return result;
    }
    if (finished)
    {
        result.status = status;
        result.detail = LineValue(child.out, "@@detail ");
        result.request = LineValue(child.out, "@@request ");
        return result;
    }
    // The child ended before it could report.
    if (check.death_text)
    {
        const bool said = !assertion.empty() && assertion.find(check.death_text) != std::string::npos;
        result.status = said ? Status::Passed : Status::Failed;
        result.detail = said ? "ended as the contract requires: " + assertion
                             : Format("ended (%s) without reporting the check \"%s\"%s%s", DescribeEnding(child).c_str(),
                                      check.death_text, assertion.empty() ? "" : "; it reported: ", assertion.c_str());
        if (!said)
            result.request = at;
        return result;
    }
    result.request = at;
    if (!assertion.empty() && assertion.find("IO_PATCH_STORE") != std::string::npos &&
        strcmp(check.name, "pin-descriptions") == 0)
    {
        // The binding checks its own descriptions after request 6 and ends
        // the process: the module's description breaks the rule.
        result.status = Status::Failed;
        result.detail = "a description breaks the patch-store rule (IO_PATCH_STORE on an input without IO_PRIVATE "
                        "or IO_UI_COMMUNICATION); the module's own contract check ended the process: " +
                        assertion;
        return result;
    }
    result.status = Status::Crashed;
    result.detail = assertion.empty() ? "the process ended: " + DescribeEnding(child)
                                      : "the process ended by a failed assertion: " + assertion;
    return result;
}

std::string Platform()
{
#if defined(_WIN32)
    typedef const char*(__cdecl * WineVersion)();
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    WineVersion version = ntdll ? reinterpret_cast<WineVersion>(
                                      reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")))
                                : nullptr;
    if (version)
        return std::string("wine ") + version() + " (Windows API)";
    return "Windows";
#elif defined(__linux__)
    return "native Linux";
#else
    return "native";
#endif
}

std::string Architecture()
{
#if defined(__i386__)
    return "x86, 32-bit";
#elif defined(__x86_64__)
    return "x86-64, 64-bit";
#elif defined(__aarch64__)
    return "arm64, 64-bit";
#else
    return sizeof(void*) == 4 ? "32-bit" : "64-bit";
#endif
}

std::string JsonText(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text)
    {
        switch (c)
        {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20)
                out += Format("\\u%04x", c);
            else
                out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string XmlText(const std::string& text)
{
    std::string out;
    for (unsigned char c : text)
    {
        switch (c)
        {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default:
            if (c < 0x20 && c != '\n' && c != '\t')
                out += ' ';
            else
                out += static_cast<char>(c);
        }
    }
    return out;
}

std::string Repro(const ValidateOptions& options, const std::string& check)
{
    std::string command = "modhost validate " + options.path + " --only " + check + " --seed " +
                          std::to_string(options.seed);
    if (options.cycles != 1000)
        command += " --cycles " + std::to_string(options.cycles);
    if (options.steps != 3000)
        command += " --steps " + std::to_string(options.steps);
    return command;
}

struct Header
{
    std::string sha256, architecture, platform;
};

bool WriteJson(const std::string& path, const ValidateOptions& options, const Header& header,
               const std::vector<CheckResult>& results, int passed, int failed, bool success)
{
    FILE* file = fopen(path.c_str(), "w");
    if (!file)
        return false;
    fprintf(file, "{\n  \"validator\": %s,\n  \"module\": %s,\n  \"sha256\": %s,\n  \"architecture\": %s,\n",
            JsonText("modhost validate " MODHOST_VALIDATOR_VERSION).c_str(), JsonText(options.path).c_str(),
            JsonText(header.sha256).c_str(), JsonText(header.architecture).c_str());
    fprintf(file, "  \"platform\": %s,\n  \"seed\": %" PRIu32 ",\n  \"cycles\": %d,\n  \"steps\": %d,\n",
            JsonText(header.platform).c_str(), options.seed, options.cycles, options.steps);
    fprintf(file, "  \"checks\": [\n");
    for (size_t i = 0; i < results.size(); ++i)
    {
        const CheckResult& r = results[i];
        fprintf(file,
                "    {\"name\": %s, \"status\": %s, \"seconds\": %.3f, \"detail\": %s, \"request\": %s, \"repro\": %s}%s\n",
                JsonText(r.name).c_str(), JsonText(StatusName(r.status)).c_str(), r.seconds,
                JsonText(r.detail).c_str(), JsonText(r.request).c_str(),
                JsonText(IsFailure(r.status) ? Repro(options, r.name) : std::string()).c_str(),
                i + 1 < results.size() ? "," : "");
    }
    fprintf(file, "  ],\n  \"passed\": %d,\n  \"failed\": %d,\n  \"result\": %s\n}\n", passed, failed,
            success ? "\"SUCCESS\"" : "\"FAILURE\"");
    return fclose(file) == 0;
}

bool WriteJunit(const std::string& path, const ValidateOptions& options, const Header& header,
                const std::vector<CheckResult>& results)
{
    FILE* file = fopen(path.c_str(), "w");
    if (!file)
        return false;
    int failures = 0, errors = 0, skipped = 0;
    double total = 0.0;
    for (const CheckResult& r : results)
    {
        failures += r.status == Status::Failed;
        errors += r.status == Status::Crashed || r.status == Status::TimedOut;
        skipped += r.status == Status::Skipped;
        total += r.seconds;
    }
    fprintf(file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    fprintf(file,
            "<testsuites>\n  <testsuite name=\"modhost validate\" tests=\"%d\" failures=\"%d\" errors=\"%d\" "
            "skipped=\"%d\" time=\"%.3f\">\n",
            static_cast<int>(results.size()), failures, errors, skipped, total);
    fprintf(file,
            "    <properties>\n      <property name=\"module\" value=\"%s\"/>\n      <property name=\"sha256\" "
            "value=\"%s\"/>\n      <property name=\"architecture\" value=\"%s\"/>\n      <property "
            "name=\"platform\" value=\"%s\"/>\n      <property name=\"seed\" value=\"%" PRIu32 "\"/>\n    "
            "</properties>\n",
            XmlText(options.path).c_str(), header.sha256.c_str(), XmlText(header.architecture).c_str(),
            XmlText(header.platform).c_str(), options.seed);
    for (const CheckResult& r : results)
    {
        fprintf(file, "    <testcase classname=\"modhost.validate\" name=\"%s\" time=\"%.3f\">", XmlText(r.name).c_str(),
                r.seconds);
        const std::string message = r.detail + (r.request.empty() ? "" : " (at " + r.request + ")");
        if (r.status == Status::Failed)
            fprintf(file, "\n      <failure message=\"%s\">%s</failure>", XmlText(message).c_str(),
                    XmlText(Repro(options, r.name)).c_str());
        else if (IsFailure(r.status))
            fprintf(file, "\n      <error type=\"%s\" message=\"%s\">%s</error>", StatusName(r.status),
                    XmlText(message).c_str(), XmlText(Repro(options, r.name)).c_str());
        else if (r.status == Status::Skipped)
            fprintf(file, "\n      <skipped message=\"%s\"/>", XmlText(r.detail).c_str());
        else if (r.status == Status::Warning)
            fprintf(file, "\n      <system-out>WARNING: %s</system-out>", XmlText(message).c_str());
        if (!r.output.empty())
            fprintf(file, "\n      <system-err>%s</system-err>", XmlText(r.output).c_str());
        fprintf(file, "%s</testcase>\n", r.status == Status::Passed && r.output.empty() ? "" : "\n    ");
    }
    fprintf(file, "  </testsuite>\n</testsuites>\n");
    return fclose(file) == 0;
}

int ValidateUsage()
{
    fprintf(stderr,
            "usage: modhost validate FILE [--only NAME[,NAME...]] [--seed N] [--cycles N] [--steps N]\n"
            "                             [--timeout SECONDS] [--json FILE] [--junit FILE]\n"
            "       modhost validate --list\n");
    return 2;
}

bool ParseCount(const std::string& text, long long low, long long high, long long* out)
{
    char* end = nullptr;
    const long long value = strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < low || value > high)
        return false;
    *out = value;
    return true;
}

// Options common to the parent and the child; false on a bad one.
bool ParseOptions(const std::vector<std::string>& arguments, size_t first, ValidateOptions* options, bool* list)
{
    for (size_t i = first; i < arguments.size(); ++i)
    {
        const std::string& option = arguments[i];
        if (option == "--list" && list)
        {
            *list = true;
            continue;
        }
        if (i + 1 >= arguments.size())
            return false;
        const std::string& value = arguments[++i];
        long long number = 0;
        if (option == "--only")
        {
            size_t start = 0;
            while (start <= value.size())
            {
                const size_t comma = value.find(',', start);
                const std::string name = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                if (!FindCheck(name))
                {
                    fprintf(stderr, "modhost: no check named \"%s\" (see --list)\n", name.c_str());
                    return false;
                }
                options->only.push_back(name);
                if (comma == std::string::npos)
                    break;
                start = comma + 1;
            }
        }
        else if (option == "--seed" && ParseCount(value, 0, 4294967295LL, &number))
            options->seed = static_cast<uint32_t>(number);
        else if (option == "--cycles" && ParseCount(value, 1, 10000000, &number))
            options->cycles = static_cast<int>(number);
        else if (option == "--steps" && ParseCount(value, 1, 10000000, &number))
            options->steps = static_cast<int>(number);
        else if (option == "--pins" && ParseCount(value, -1, 4096, &number))
            options->pins = static_cast<int>(number);
        else if (option == "--timeout" && ParseCount(value, 1, 86400, &number))
            options->timeout = static_cast<double>(number);
        else if (option == "--json")
            options->json = value;
        else if (option == "--junit")
            options->junit = value;
        else
            return false;
    }
    return true;
}
}  // namespace

// A check may leave module objects alive on purpose (closing them is the
// lifecycle check's business), so the child ends at once once its report is
// out: no exit-time work that could run into the module or count its
// objects as leaks of the validator's.
[[noreturn]] static void EndChild()
{
    fflush(stdout);
    fflush(stderr);
    _Exit(0);
}

int RunCheckCommand(const std::vector<std::string>& arguments)
{
    // --run-check NAME FILE [options]
    if (arguments.size() < 3)
        return 2;
    const Check* check = FindCheck(arguments[1]);
    ValidateOptions options;
    options.path = arguments[2];
    if (!ParseOptions(arguments, 3, &options, nullptr))
        return 2;
    PrepareChildForCrashes(StepNote);
    ModuleFile file;
    if (!file.Load(options.path))
    {
        printf("@@loaderror %s\n", OneLine(file.Error()).c_str());
        return 0;
    }
    if (!check)
    {
        // The parent's probe: how many pins the module describes, which
        // every check that writes pins needs. A module that ends the
        // process here leaves the count unknown.
        if (arguments[1] != "probe")
            return 2;
        int32_t count = -1;
        if (file.makeModule)
        {
            snprintf(g_step, sizeof g_step, "\n@@at counting the pin descriptions\n");
            AudioHost host(file.makeModule);
            if (host.Create())
            {
                count = 0;
                SEPinProperties pin;
                while (count < 4096)
                {
                    memset(&pin, 0, sizeof pin);
                    if (host.Send(MODULE_GET_PIN_PROPERTIES, count, 0, &pin) != 1)
                        break;
                    ++count;
                }
            }
        }
        printf("@@pins %" PRId32 "\n", count);
        EndChild();
    }
    CheckContext context(file, options);
    check->run(context);
    context.Print();
    EndChild();
}

int ValidateCommand(const std::vector<std::string>& arguments)
{
    ValidateOptions options;
    bool list = false;
    size_t first = 0;
    if (!arguments.empty() && arguments[0].compare(0, 2, "--") != 0)
    {
        options.path = arguments[0];
        first = 1;
    }
    if (!ParseOptions(arguments, first, &options, &list))
        return ValidateUsage();
    if (list)
    {
        for (const Check& check : kChecks)
            printf("%-24s %s\n", check.name, check.summary);
        return 0;
    }
    if (options.path.empty())
        return ValidateUsage();
    bool seeded = false;
    for (size_t i = first; i < arguments.size(); ++i)
        seeded = seeded || arguments[i] == "--seed";
    if (!seeded)
        options.seed = static_cast<uint32_t>(time(nullptr)) ^ static_cast<uint32_t>(clock() * 2654435761u);

    Header header;
    header.sha256 = FileSha256(NativeModulePath(options.path));
    if (header.sha256.empty())
        header.sha256 = FileSha256(options.path);
    if (header.sha256.empty())
    {
        fprintf(stderr, "modhost: cannot read %s\n", options.path.c_str());
        return 2;
    }
    header.architecture = Architecture();
    header.platform = Platform();

    // Loading and counting the pins happen in a child as well: a module
    // may already misbehave there.
    const ChildOutcome probe = RunSelf(ChildArguments("probe", options), options.timeout);
    const std::string load_error = LineValue(probe.out, "@@loaderror ");
    if (probe.ending == ChildOutcome::NotStarted)
    {
        fprintf(stderr, "modhost: %s\n", probe.error.c_str());
        return 2;
    }
    if (!load_error.empty())
    {
        fprintf(stderr, "modhost: %s\n", load_error.c_str());
        return 2;
    }
    const std::string pins = LineValue(probe.out, "@@pins ");
    options.pins = pins.empty() ? -1 : atoi(pins.c_str());

    printf("modhost validate %s\n", MODHOST_VALIDATOR_VERSION);
    printf("module        %s\n", options.path.c_str());
    printf("sha256        %s\n", header.sha256.c_str());
    printf("architecture  %s\n", header.architecture.c_str());
    printf("platform      %s\n", header.platform.c_str());
    printf("seed          %" PRIu32 "\n", options.seed);
    printf("cycles        %d lifecycle rounds, %d fuzz steps, %.0f s per check\n", options.cycles, options.steps,
           options.timeout);
    printf("pins          %s\n\n", options.pins >= 0 ? std::to_string(options.pins).c_str()
                                                     : "unknown (the description walk did not finish)");
    fflush(stdout);

    std::vector<CheckResult> results;
    for (const Check& check : kChecks)
    {
        if (!options.only.empty() &&
            std::find(options.only.begin(), options.only.end(), check.name) == options.only.end())
            continue;
        CheckResult result = Judge(check, options);
        std::string dots = " ";
        dots.append(std::max<size_t>(2, 26 - strlen(check.name)), '.');
        printf("  %s%s %-8s %6.2fs", check.name, dots.c_str(), StatusName(result.status), result.seconds);
        if (!result.detail.empty())
            printf("  %s", result.detail.c_str());
        printf("\n");
        if (!result.request.empty() && result.status != Status::Passed && result.status != Status::Skipped)
            printf("      at: %s\n", result.request.c_str());
        if (IsFailure(result.status))
            printf("      repro: %s\n", Repro(options, check.name).c_str());
        fflush(stdout);
        results.push_back(result);
    }

    int passed = 0, failed = 0, warnings = 0, skipped = 0;
    for (const CheckResult& r : results)
    {
        passed += r.status == Status::Passed || r.status == Status::Warning;
        failed += IsFailure(r.status);
        warnings += r.status == Status::Warning;
        skipped += r.status == Status::Skipped;
    }
    const bool success = failed == 0;
    printf("\n%d passed, %d failed (%d warning%s, %d skipped)\n%s\n", passed, failed, warnings,
           warnings == 1 ? "" : "s", skipped, success ? "SUCCESS" : "FAILURE");
    if (!options.json.empty() && !WriteJson(options.json, options, header, results, passed, failed, success))
    {
        fprintf(stderr, "modhost: cannot write %s\n", options.json.c_str());
        return 2;
    }
    if (!options.junit.empty() && !WriteJunit(options.junit, options, header, results))
    {
        fprintf(stderr, "modhost: cannot write %s\n", options.junit.c_str());
        return 2;
    }
    return success ? 0 : 1;
}
