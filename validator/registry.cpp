// The table of checks, in run order, each with its summary and basis, and
// the look-ups by name and by the part of the first look a check answers
// for (registry.h).
#include "registry.h"

#include "checks/checks.h"
// The ending each fatal- check awaits, and the breach pin-descriptions
// reads from the binding's own ending, are the binding's contract texts.
#include "se_contract.h"

namespace validator
{
namespace
{
constexpr Check kChecks[] = {
    Check("exports", CheckExports)
        .Summary(
            "both exports resolve (by name, and on Windows by ordinal to the same address); on 32-bit x86 every cdecl "
            "entry keeps the stack pointer")
        .Basis("format: the module's two exports, 1 and 2, plain functions of the platform's C calling convention"),
    Check("description", CheckDescription)
        .Summary(
            "getModuleProperties: 1 for index 0, the same on every call, texts NUL-terminated; sdk_version written on "
            "every call (a version other than 2230 warned of); 0 for other indices, writing nothing else")
        .MakesNoObjects()
        .Basis("format: the module description"),
    Check("creation", CheckCreation)
        .Summary(
            "makeModule: null for unknown indices and types (compared on all 32 bits); records with their magic, "
            "version 1, host_data, object, entries and zero reserved words; no host call while constructing; 200 live "
            "objects")
        .AnswersFor(FirstLookPart::MakingObjects)
        .Basis("format: the module factory; each side's host record"),
    Check("independence", CheckIndependence)
        .Summary("an object asks its host the same with other objects alive as alone")
        .Basis("format: objects share nothing but the ProcessInfo record"),
    Check("pin-descriptions", CheckPinDescriptions)
        .Summary(
            "request 6 up to the first refusal: labels, known codes, the patch-store rule, the host's words and "
            "variable_address untouched, the same answers before and after opening; flag bits outside the format's set "
            "warned of")
        .AnswersFor(FirstLookPart::WalkingPins)
        // The binding checks its own descriptions after request 6 and ends
        // the process.
        .OwnContract(SE_CHECK_PATCH_STORE_RULE,
                     "a description breaks the patch-store rule (IO_PATCH_STORE on an input without IO_PRIVATE or "
                     "IO_UI_COMMUNICATION)")
        .Basis("format: the pin description record, its codes and the patch-store rule"),
    Check("lifecycle", CheckLifecycle)
        .Summary(
            "create/open/process/close cycles with 0, 1 and more pins; the process entry before and after opening; GUI "
            "initialise/close cycles; every close answers 1")
        .LongRunning()
        .Basis("format: the host contract (creation, one opening, one close per object); request dispatch"),
    Check("known-requests", CheckKnownRequests)
        .Summary(
            "each request of each side's table answers what the format fixes (0 where it answers nothing) and writes "
            "nothing into a buffer that carries nothing")
        .Basis("format: each side's request table"),
    Check("unknown-requests", CheckUnknownRequests)
        .Summary("request codes outside each side's table answer 0, call the host not at all and write nothing")
        .Basis("format: request codes outside a side's table"),
    Check("process-routine", CheckProcessRoutine)
        .Summary(
            "ProcessInfo (request 13): one record in the module's image, all four words rewritten by every request, a "
            "member of the answering object with the installed routine's code word and adjustment 0; the routine "
            "before "
            "opening calls nothing; HOST_PROCESS_CHANGED once process_entry holds the new routine, and not on opening "
            "again")
        .Basis("format: the audio-side record, its process routine and ProcessInfo"),
    Check("events", CheckEvents)
        .Summary("event types compared on all 32 bits; the event record left as the host gave it; each event one "
                 "sample-clock "
                 "request first; a deferred call reaches the routine its word names, virtual or not")
        .Basis("format: host events"),
    Check("host-traffic", CheckHostTraffic)
        .Summary("a full session on each side: every host call with the module's own record, from the host's thread, "
                 "inside a "
                 "request, with a known code and its arguments")
        .Basis("format: the host contract; each side's requests to the host and their arguments"),
    Check("null-audio-callback", CheckNullAudioCallback)
        .Summary("an audio object made without a host callback describes its pins, opens, processes, takes events and "
                 "request 13, and closes")
        .Basis("format: the audio side without a host callback"),
    Check("pin-fuzz", CheckPinFuzz)
        .Summary(
            "seeded random pin values written by the host (within 0 to 1; with --out-of-range any float), reported at "
            "once, later or not: no crash, hang or request loop")
        .LongRunning()
        .Basis("format: the host contract (pin values, writes reported at once or later)"),
    Check("record-words", CheckRecordWords)
        .Summary("every word of each side's record, the reserved ones included, as at creation whenever the module "
                 "calls its "
                 "host and after every request")
        .Basis("format: each side's host record (only process_entry ever changes)"),
    Check("real-time", CheckRealTime)
        .Summary(
            "the process and event entries make no heap allocation or free, take no lock, and neither sleep nor wait "
            "(the "
            "module's own calls, counted); the process entry's time per block, warned of past a tenth of its real-time "
            "budget")
        .Basis("real-time practice, which the format does not state: at most a WARNING"),
    Check("close-frees", CheckCloseFrees)
        .Summary(
            "over create/close rounds of each side, the module's heap (blocks and bytes from its own allocation calls) "
            "does not grow")
        .Basis("format: an object deletes itself, and its pins, on the close request"),
    Check("fatal-null-gui-callback", FatalNullGuiCallback)
        .Summary(
            "a GUI object without a host callback ends the process at its first host call (GUI_INITIALISE, then pin "
            "reports, then close)")
        .EndsWith(SE_CHECK_GUI_CALLBACK)
        .Basis("format: the GUI side's contract check on a missing host callback"),
    Check("fatal-audio-request-7", FatalAudioRequest7)
        .Summary("audio request 7 ends the process")
        .EndsWith(SE_CHECK_NEVER_SENT)
        .Basis("format: the audio side's contract checks (requests 7 and 10 are never sent)"),
    Check("fatal-audio-request-10", FatalAudioRequest10)
        .Summary("audio request 10 ends the process")
        .EndsWith(SE_CHECK_NEVER_SENT)
        .Basis("format: the audio side's contract checks (requests 7 and 10 are never sent)"),
    Check("fatal-late-event", FatalLateEvent)
        .Summary("an event delivered off its time stamp ends the process")
        .EndsWith(SE_CHECK_EVENT_ON_TIME)
        .Basis("format: host events (the contract check on the time stamp)"),
    Check("fatal-patch-store-rule", FatalPatchStoreRule)
        .Summary("a refused description whose record carries IO_PATCH_STORE alone on an input ends the process; the "
                 "combinations the rule allows do not")
        .EndsWith(SE_CHECK_PATCH_STORE_RULE)
        .Basis("format: the audio side's contract checks (the patch-store rule)"),
    Check("fatal-status-without-pins", FatalStatusWithoutPins)
        .Summary("a pin-status event to an object that holds no pins ends the process")
        .EndsWith(SE_CHECK_HAS_PINS)
        .Basis("format: audio-side pins (the contract check on an object without pins)"),
    Check("fatal-status-past-last-pin", FatalStatusPastLastPin)
        .Summary(
            "a pin-status event for the pin number equal to the count ends the process; events for the pins it holds, "
            "with statuses that name no pin, do not")
        .EndsWith(SE_CHECK_PIN_EXISTS)
        .Basis("format: host events (pins the host holds, status and pin in their own words); the pin-number bound: "
               "this binding "
               "only, at most a WARNING")
        .TrustsHost("the module trusts the host's pin number"),
};
}  // namespace

const Check* CheckAnswering(FirstLookPart part)
{
    for (const Check& check : kChecks)
        if (part != FirstLookPart::None && check.answers_for == part)
            return &check;
    return nullptr;
}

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
