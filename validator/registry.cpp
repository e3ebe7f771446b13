#include "registry.h"

#include "checks/checks.h"

namespace validator
{
namespace
{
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
}  // namespace

CheckTable AllChecks()
{
    return {kChecks, sizeof kChecks / sizeof kChecks[0]};
}

const Check* FindCheck(const std::string& name)
{
    for (const Check& check : kChecks)
        if (name == check.name)
            return &check;
    return nullptr;
}
}  // namespace validator
