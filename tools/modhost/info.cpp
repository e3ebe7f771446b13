// modhost info: the module description, the pin table as the host sees it,
// and what each side asks of the host when it starts. Works on any module
// file of the format.
#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "commands.h"
#include "host.h"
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
        text += (text.empty() ? "" : ", ") + std::string(name(request.code)) + " (" + std::to_string(request.code) +
                ")";
    return text.empty() ? "none" : text;
}

}  // namespace

int InfoCommand(ModuleFile& file, const std::string& path, int32_t pin_count)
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
        const PinWalk walk = WalkPinDescriptions(audio);
        int32_t audio_pins = 0;
        int32_t index = 0;
        for (const SEPinProperties& pin : walk.pins)
        {
            const std::string label = "\"" + std::string(Text(pin.name)) + "\"";
            const std::string audio_pin = GetsPinObject(pin.flags) ? std::to_string(audio_pins++) : "none (GUI only)";
            printf("  %-3" PRId32 " %-22s %-9s %-11s %-26s %s\n", index, label.c_str(), DirectionName(pin.direction),
                   DatatypeName(pin.datatype), FlagNames(pin.flags).c_str(), audio_pin.c_str());
            ++index;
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

