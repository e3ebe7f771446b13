// modhost: drives a module file through its exports as a host does.
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "host.h"
#include "module_file.h"
#include "plot.h"
#include "validator.h"

namespace
{
int Usage()
{
    fprintf(stderr,
            "usage: modhost info FILE [--pins N]\n"
            "       modhost sweep FILE [--position P] [--strength S] [--steps N] [--report never|now|later]\n"
            "       modhost validate FILE [--only NAME[,NAME...]] [--seed N] [--cycles N] [--steps N]\n"
            "                             [--timeout SECONDS] [--json FILE] [--junit FILE]\n"
            "       modhost validate --list\n"
            "       modhost plot FILE [--position P] [--strength S] [--steps N] -o FILE.svg\n");
    return 2;
}

const char* Text(const char* text)
{
    return text ? text : "(null)";
}

const char* DirectionName(int32_t direction)
{
    switch (direction)
    {
    case DR_IN: return "DR_IN";
    case DR_OUT: return "DR_OUT";
    default: return "?";
    }
}

const char* DatatypeName(int32_t datatype)
{
    switch (datatype)
    {
    case DT_INT16: return "DT_INT16";
    case DT_BYTE: return "DT_BYTE";
    case DT_FSAMPLE: return "DT_FSAMPLE";
    case DT_FLOAT32: return "DT_FLOAT32";
    case DT_INT32: return "DT_INT32";
    default: return "?";
    }
}

std::string FlagNames(int32_t flags)
{
    static const struct
    {
        int32_t bit;
        const char* name;
    } names[] = {{IO_AUTO_REPEAT, "IO_AUTO_REPEAT"},
                 {IO_PRIVATE, "IO_PRIVATE"},
                 {IO_UI_COMMUNICATION, "IO_UI_COMMUNICATION"},
                 {IO_UI_DUAL, "IO_UI_DUAL"},
                 {IO_PATCH_STORE, "IO_PATCH_STORE"}};
    std::string text;
    for (const auto& entry : names)
    {
        if (flags & entry.bit)
            text += (text.empty() ? "" : "|") + std::string(entry.name);
        flags &= ~entry.bit;
    }
    if (flags)
    {
        char rest[16];
        snprintf(rest, sizeof rest, "0x%" PRIx32, static_cast<uint32_t>(flags));
        text += (text.empty() ? "" : "|") + std::string(rest);
    }
    return text.empty() ? "0" : text;
}

bool GetsPinObject(int32_t flags)
{
    return (flags & IO_UI_COMMUNICATION) == 0 || (flags & IO_UI_DUAL) != 0;
}

std::string Requests(const std::vector<HostRequestRecord>& log, const char* (*name)(int32_t))
{
    std::string text;
    for (const auto& request : log)
        text += (text.empty() ? "" : ", ") + std::string(name(request.code)) + " (" + std::to_string(request.code) +
                ")";
    return text.empty() ? "none" : text;
}

int Info(ModuleFile& file, const std::string& path, int32_t pin_count)
{
    ModuleProperties properties;
    memset(&properties, 0, sizeof properties);
    const int32_t answer = file.getModuleProperties(0, &properties);
    printf("module file   %s\n", path.c_str());
    printf("description   getModuleProperties(0) answered %" PRId32 "\n", answer);
    printf("  name        \"%s\"\n", Text(properties.name));
    printf("  id          \"%s\"\n", Text(properties.id));
    printf("  about       \"%s\"\n", Text(properties.about));
    printf("  flags       0x%" PRIx32 "\n", static_cast<uint32_t>(properties.flags));
    printf("  flags2      0x%" PRIx32 "\n", static_cast<uint32_t>(properties.flags2));
    printf("  sdk_version %" PRId32 "\n", properties.sdk_version);

    AudioHost audio(file.makeModule);
    audio.pin_count = pin_count;
    if (!audio.Create())
    {
        printf("audio side    makeModule(0, 1) answered null\n");
    }
    else
    {
        printf("\npins (MODULE_GET_PIN_PROPERTIES)\n");
        printf("  %-3s %-22s %-9s %-11s %-26s %s\n", "#", "label", "direction", "datatype", "flags", "audio pin");
        int32_t index = 0;
        int32_t audio_pins = 0;
        for (; index < 1024; ++index)
        {
            SEPinProperties pin;
            memset(&pin, 0, sizeof pin);
            if (audio.Send(MODULE_GET_PIN_PROPERTIES, index, 0, &pin) != 1)
                break;
            const std::string label = "\"" + std::string(Text(pin.name)) + "\"";
            const std::string audio_pin = GetsPinObject(pin.flags) ? std::to_string(audio_pins++) : "none (GUI only)";
            printf("  %-3" PRId32 " %-22s %-9s %-11s %-26s %s\n", index, label.c_str(), DirectionName(pin.direction),
                   DatatypeName(pin.datatype), FlagNames(pin.flags).c_str(), audio_pin.c_str());
        }
        printf("  %" PRId32 " descriptions; index %" PRId32 " refused\n", index, index);

        const ProcessEntry before = audio.Record()->process_entry;
        audio.log.clear();
        audio.Send(MODULE_OPEN);
        printf("\naudio side    first opening, host pin count %" PRId32 "\n", pin_count);
        printf("  requests    %s\n", Requests(audio.log, AudioHostRequestName).c_str());
        printf("  process     %s\n",
               audio.Record()->process_entry != before ? "process_entry replaced" : "process_entry unchanged");
        const int32_t bound = audio_pins < pin_count ? audio_pins : pin_count;
        printf("  pins        %" PRId32 " of %" PRId32 " host pins bound by the descriptions\n", bound > 0 ? bound : 0,
               pin_count);
        audio.log.clear();
        audio.Process(0, 64);
        printf("  one block   %s\n", Requests(audio.log, AudioHostRequestName).c_str());
    }

    GuiHost gui(file.makeModule);
    if (!gui.Create())
    {
        printf("gui side      makeModule(0, 2) answered null\n");
        return 1;
    }
    gui.Send(GUI_INITIALISE);
    printf("\ngui side      GUI_INITIALISE on zero pins\n");
    printf("  requests    %s\n", Requests(gui.log, GuiHostRequestName).c_str());
    for (const auto& request : gui.log)
        if (request.code == GUIHOST_SET_PIN_VALUE)
            printf("  writes      pin %" PRId32 " = %s\n", request.index, FloatText(request.opt).c_str());
    return 0;
}

int Sweep(ModuleFile& file, float position, float strength, int steps, ReportMode mode)
{
    GuiHost gui(file.makeModule);
    if (!gui.Create())
    {
        fprintf(stderr, "modhost: makeModule(0, 2) answered null\n");
        return 1;
    }
    gui.report = mode;
    gui.SetPin(4, position);
    gui.SetPin(5, strength);
    gui.Send(GUI_INITIALISE);
    printf("# Tolvar Position %s, Tolvar Strength %s\n", FloatText(gui.Pin(4)).c_str(), FloatText(gui.Pin(5)).c_str());
    printf("# handle sweep\n%-14s %-14s %s\n", "handle", "animation", "indicator");
    for (int step = 0; step <= steps; ++step)
    {
        const float handle = static_cast<float>(step) / static_cast<float>(steps);
        gui.ChangePin(2, handle);
        printf("%-14s %-14s %s\n", FloatText(handle).c_str(), FloatText(gui.Pin(0)).c_str(),
               FloatText(gui.Pin(3)).c_str());
    }
    printf("# animation sweep\n%-14s %s\n", "animation", "handle");
    for (int step = 0; step <= steps; ++step)
    {
        const float animation = static_cast<float>(step) / static_cast<float>(steps);
        gui.ChangePin(0, animation);
        printf("%-14s %s\n", FloatText(animation).c_str(), FloatText(gui.Pin(2)).c_str());
    }
    return 0;
}

bool ParseFloat(const char* text, float* out)
{
    char* end = nullptr;
    *out = strtof(text, &end);
    return end != text && *end == '\0';
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 2)
    {
        const std::vector<std::string> rest(argv + 2, argv + argc);
        const std::string word = argv[1];
        if (word == "validate")
            return ValidateCommand(rest);
        // The validator's children: one check each, in a process of its own.
        if (word == "--run-check")
            return RunCheckCommand(std::vector<std::string>(argv + 1, argv + argc));
    }
    if (argc < 3)
        return Usage();
    const std::string command = argv[1];
    const std::string path = argv[2];
    std::string output;

    float position = 0.5f;
    float strength = 0.1f;
    int steps = 20;
    bool steps_given = false;
    int32_t pins = 0;
    ReportMode mode = ReportMode::Never;
    for (int i = 3; i < argc; ++i)
    {
        const std::string option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!value)
            return Usage();
        ++i;
        if ((option == "-o" || option == "--output") && command == "plot")
        {
            output = value;
            continue;
        }
        if (option == "--position" && ParseFloat(value, &position))
            continue;
        if (option == "--strength" && ParseFloat(value, &strength))
            continue;
        if (option == "--steps" && (steps = atoi(value)) > 0)
        {
            steps_given = true;
            continue;
        }
        if (option == "--pins")
        {
            pins = atoi(value);
            continue;
        }
        if (option == "--report")
        {
            const std::string name = value;
            if (name == "never")
                mode = ReportMode::Never;
            else if (name == "now")
                mode = ReportMode::AtOnce;
            else if (name == "later")
                mode = ReportMode::Later;
            else
                return Usage();
            continue;
        }
        return Usage();
    }

    ModuleFile file;
    if (!file.Load(path))
    {
        fprintf(stderr, "modhost: %s\n", file.Error().c_str());
        return 2;
    }
    if (command == "info")
        return Info(file, path, pins);
    if (command == "sweep")
        return Sweep(file, position, strength, steps, mode);
    if (command == "plot")
    {
        if (output.empty())
            return Usage();
        PlotOptions plot;
        plot.position = position;
        plot.strength = strength;
        plot.steps = steps_given ? steps : plot.steps;
        plot.output = output;
        return WriteTransferPlot(file, plot) ? 0 : 1;
    }
    return Usage();
}
