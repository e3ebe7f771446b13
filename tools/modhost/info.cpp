// modhost info: the module description, the pin table as the host sees it,
// and what each side asks of the host when it starts. Works on any module
// file of the format.
#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "command_line.h"
#include "commands.h"
#include "exit_status.h"
#include "host.h"
#include "module_run.h"
#include "pin_walk.h"

namespace
{
const char* Text(const char* text)
{
    return text ? text : "(null)";
}

bool GetsPinObject(int32_t flags)
{
    return (flags & IO_UI_COMMUNICATION) == 0 || (flags & IO_UI_DUAL) != 0;
}

std::string Requests(const std::vector<HostRequestRecord>& log, const char* (*name)(int32_t))
{
    std::string text;
    for (const auto& request : log)
        text +=
            (text.empty() ? "" : ", ") + std::string(name(request.code)) + " (" + std::to_string(request.code) + ")";
    return text.empty() ? "none" : text;
}

struct InfoOptions
{
    std::string path;
    int32_t pins = 0;
    double timeout = 10.0;
};

ModuleAnswer Describe(ModuleFile& file, int32_t pin_count)
{
    std::string out;
    ModuleProperties properties;
    memset(&properties, 0, sizeof properties);
    Step("getModuleProperties(0)");
    const int32_t answer = file.getModuleProperties(0, &properties);
    Append(&out, "description   getModuleProperties(0) answered %" PRId32 "\n", answer);
    Append(&out, "  name        \"%s\"\n", Text(properties.name));
    Append(&out, "  id          \"%s\"\n", Text(properties.id));
    Append(&out, "  about       \"%s\"\n", Text(properties.about));
    Append(&out, "  flags       0x%" PRIx32 "\n", static_cast<uint32_t>(properties.flags));
    Append(&out, "  flags2      0x%" PRIx32 "\n", static_cast<uint32_t>(properties.flags2));
    Append(&out, "  sdk_version %" PRId32 "\n", properties.sdk_version);

    AudioHost audio(file.makeModule);
    audio.pin_count = pin_count;
    Step("makeModule(0, 1), the audio object");
    if (!audio.Create())
    {
        Append(&out, "audio side    makeModule(0, 1) answered null\n");
    }
    else
    {
        Append(&out, "\npins (MODULE_GET_PIN_PROPERTIES)\n");
        Append(&out, "  %-3s %-22s %-9s %-11s %-26s %s\n", "#", "label", "direction", "datatype", "flags", "audio pin");
        Step("the audio side's pin descriptions (MODULE_GET_PIN_PROPERTIES)");
        const PinWalk walk = WalkPinDescriptions(audio);
        int32_t audio_pins = 0;
        int32_t index = 0;
        for (const SEPinProperties& pin : walk.pins)
        {
            const std::string label = "\"" + std::string(Text(pin.name)) + "\"";
            const std::string audio_pin = GetsPinObject(pin.flags) ? std::to_string(audio_pins++) : "none (GUI only)";
            Append(&out, "  %-3" PRId32 " %-22s %-9s %-11s %-26s %s\n", index, label.c_str(),
                   DirectionName(pin.direction), DatatypeName(pin.datatype), FlagNames(pin.flags).c_str(),
                   audio_pin.c_str());
            ++index;
        }
        if (walk.complete)
            Append(&out, "  %" PRId32 " descriptions; index %" PRId32 " refused\n", index, index);
        else
            Append(&out, "  %" PRId32 " descriptions and no refusal: the walk stopped there\n", index);

        const ProcessEntry before = audio.Record()->process_entry;
        audio.log.clear();
        Step("MODULE_OPEN with %" PRId32 " host pins", pin_count);
        audio.Send(MODULE_OPEN);
        Append(&out, "\naudio side    first opening, host pin count %" PRId32 "\n", pin_count);
        Append(&out, "  requests    %s\n", Requests(audio.log, AudioHostRequestName).c_str());
        Append(&out, "  process     %s\n",
               audio.Record()->process_entry != before ? "process_entry replaced" : "process_entry unchanged");
        const int32_t bound = audio_pins < pin_count ? audio_pins : pin_count;
        Append(&out, "  pins        %" PRId32 " of %" PRId32 " host pins bound by the descriptions\n",
               bound > 0 ? bound : 0, pin_count);
        audio.log.clear();
        Step("processing one block of 64 samples");
        audio.Process(0, 64);
        Append(&out, "  one block   %s\n", Requests(audio.log, AudioHostRequestName).c_str());
        Step("closing the audio object");
    }

    GuiHost gui(file.makeModule);
    Step("makeModule(0, 2), the GUI object");
    if (!gui.Create())
    {
        // A module without a GUI side is still a module of the format.
        Append(&out, "gui side      makeModule(0, 2) answered null\n");
        return {true, out};
    }
    Step("GUI_INITIALISE");
    gui.Send(GUI_INITIALISE);
    Append(&out, "\ngui side      GUI_INITIALISE on zero pins\n");
    Append(&out, "  requests    %s\n", Requests(gui.log, GuiHostRequestName).c_str());
    for (const auto& request : gui.log)
        if (request.code == GUIHOST_SET_PIN_VALUE)
            Append(&out, "  writes      pin %" PRId32 " = %s\n", request.index, FloatText(request.opt).c_str());
    Step("closing the GUI object");
    return {true, out};
}

int Info(const InfoOptions& options)
{
    ModuleRun run;
    run.command = "info";
    run.path = options.path;
    run.timeout = options.timeout;
    run.options = {"--pins", std::to_string(options.pins), "--timeout", std::to_string(options.timeout)};
    run.header = [](const std::string& path, const std::string& sha256) {
        return "module file   " + path + "\nsha256        " + sha256 + "\n";
    };
    const int32_t pins = options.pins;
    run.work = [pins](ModuleFile& file) { return Describe(file, pins); };
    run.deliver = [](const std::string& text) {
        fputs(text.c_str(), stdout);
        return exit_status::kDone;
    };
    return RunOnModule(run);
}
}  // namespace

void AddInfoCommand(CLI::App& modhost, CommandRun& run)
{
    auto options = std::make_shared<InfoOptions>();
    CLI::App* info =
        modhost.add_subcommand("info", "the module's description, its pins and its first requests (any module file)");
    info->footer("The module's description, its pin table as the host sees it, and what each side asks of the host "
                 "when it starts. Works on any module file of the format.");
    info->add_option("FILE", options->path, "the module file")->required();
    WholeNumber(info->add_option("--pins", options->pins, "host pins offered when the audio side opens"), 0,
                kMaxPinDescriptions)
        ->type_name("N")
        ->capture_default_str();
    AddTimeoutOption(*info, &options->timeout, "wall-clock limit of the module's run");
    info->callback([options, &run] { run = [options] { return Info(*options); }; });
}
