// The host traffic that `modhost compare` sends to both files: a step
// (CompareStepKind, CompareEvent, CompareStep, IsGuiStep), one script made
// from a seed, the same on every platform (CompareScript,
// MakeCompareScript), the fixed edges that open the GUI traffic
// (EdgeValue, EdgeSpecialValues, WithNeighbours, DetentEdge, DetentEdges),
// the texts a trace shows for them (AudioRequestName, DescribeCompareStep,
// FloatBits), and the selection of steps that a run or a replay takes
// (ParseStepList, StepListText).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

enum class CompareStepKind
{
    Detent,        // the host changes P (pin 4) and S (pin 5), each reported
    Handle,        // the host changes the handle (pin 2)
    Animation,     // the host changes the animation position (pin 0)
    OtherPin,      // the host changes a pin the mappings only write
    Initialise,    // GUI_INITIALISE again, index 0 or 1
    GuiRequest,    // any other request to the GUI object, known or not
    Process,       // one call of the installed process routine
    Event,         // one event through the event entry
    AudioRequest,  // a request to the audio object, known or not
};

// Event steps: what `code` holds.
enum CompareEvent : int32_t
{
    kEventPinStatus = 0,
    kEventType2 = 1,
    kEventUnknown = 2,
    kEventDeferredOpen = 3,
    kEventDeferredClose = 4,
};

struct CompareStep
{
    CompareStepKind kind = CompareStepKind::Handle;
    int32_t code = 0;     // request code, pin, event kind
    int32_t index = 0;    // request index; process start
    int32_t value = 0;    // request value; process count; event param1
    int32_t extra = 0;    // event param2 or type; detent: 1 when S goes first
    float x = 0.0f;       // the value written (P for a detent), the request's opt
    float y = 0.0f;       // S for a detent
    bool buffer = false;  // a request that lends the module a host buffer
    std::string why;      // where the value comes from, for the reader
};

bool IsGuiStep(const CompareStep& step);

// Requests from the host to an audio object by name; "MODULE_REQUEST" for
// the codes without one.
const char* AudioRequestName(int32_t code);

struct CompareScript
{
    uint32_t seed = 0;
    float position = 0.0f;  // P and S in the host's pins before GUI_INITIALISE
    float strength = 0.0f;
    int32_t host_pins = 0;  // what the host answers HOST_GET_PIN_COUNT
    std::vector<CompareStep> steps;
};

// The same script for the same seed and length, on every build.
CompareScript MakeCompareScript(uint32_t seed, int steps);

// The fixed steps every comparison opens with, before the seeded traffic
// and the same on every seed, so that a change confined to an edge is found
// whatever the seed: a fresh GUI object with every pin 0, initialised; each
// pin set to each special value; each value the module wrote or read fed
// back to every pin with its neighbours one ulp either side; and for the
// detent the handle at P and at the zone's bounds as the module computes
// them, for a strength above zero, zero, below zero and NaN.
struct EdgeValue
{
    float value;
    std::string why;
};

// 0, -0, 1, the smallest subnormal, the largest finite float, both
// infinities and NaN.
std::vector<EdgeValue> EdgeSpecialValues();

// Each value, then the float one ulp below and above it; a NaN alone. A
// value already listed is left out, so each appears once.
std::vector<EdgeValue> WithNeighbours(const std::vector<float>& values);

struct DetentEdge
{
    float position, strength;
    std::vector<EdgeValue> handles;     // P, P+S and P-S and their neighbours
    std::vector<EdgeValue> animations;  // P and its neighbours
};

// P and S pairs and the handles and animation positions at their edges.
// The bounds are P+S and P-S in double precision, as the module computes
// them, each rounded to the nearest float.
std::vector<DetentEdge> DetentEdges();

// What a step sends, in one line, floats with their bits:
// "handle (pin 2) = 0x3f19999a (0.6): the zone's upper bound P+S".
std::string DescribeCompareStep(const CompareStep& step);

// A float as the trace shows it: its bits and its shortest text.
std::string FloatBits(float value);

// Step selections as the command line gives them: "0-9,12,40-41", in
// ascending order. False, with the reason, for text that is not one, or
// names a step at or beyond `count`.
bool ParseStepList(const std::string& text, int count, std::vector<int>* steps, std::string* error);
std::string StepListText(const std::vector<int>& steps);
