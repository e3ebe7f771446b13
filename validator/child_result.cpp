// The first look's names, the children's answers as JSON text and back
// (child_result.h), and the statuses a child may give itself.
#include "child_result.h"

#include <nlohmann/json.hpp>

namespace validator
{
const char kFirstLook[] = "first-look";
const char kMakingAudio[] = "makeModule(0, 1) with a host callback";
const char kCountingPins[] = "counting the pin descriptions (request 6 up to the first refusal)";
const char kMakingGui[] = "makeModule(0, 2) with a host callback";

namespace
{
using nlohmann::json;

// A module's texts are bytes, not necessarily UTF-8: replaced, never a
// reason to lose the result.
std::string Dump(const json& object)
{
    return object.dump(-1, ' ', false, json::error_handler_t::replace);
}

json Parse(const std::string& text)
{
    json parsed = json::parse(text, nullptr, false);
    return parsed.is_object() ? parsed : json();
}

std::string Text(const json& object, const char* key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? OneLine(found->get<std::string>()) : std::string();
}
}  // namespace

bool ChildStatus(const std::string& name, Status* status)
{
    return StatusFromName(name, status) && (*status == Status::Passed || *status == Status::Warning ||
                                            *status == Status::Skipped || *status == Status::Failed);
}

std::string ToText(const CheckAnswer& answer)
{
    return Dump(json{{"status", StatusName(answer.status)}, {"detail", answer.detail}, {"request", answer.request}});
}

std::string ToText(const GroupAnswer& answer)
{
    json checks = json::array();
    for (const GroupAnswer::Entry& entry : answer.checks)
        checks.push_back(json{{"name", entry.name},
                              {"status", StatusName(entry.answer.status)},
                              {"detail", entry.answer.detail},
                              {"request", entry.answer.request},
                              {"seconds", entry.seconds}});
    return Dump(json{{"error", answer.error}, {"pins", answer.pins}, {"checks", checks}, {"printed", answer.printed}});
}

std::string ToText(const FirstLookAnswer& answer)
{
    return Dump(json{{"error", answer.error}, {"pins", answer.pins}});
}

bool FromText(const std::string& text, CheckAnswer* answer)
{
    const json object = Parse(text);
    Status status = Status::Passed;
    if (object.is_null() || !ChildStatus(Text(object, "status"), &status))
        return false;
    answer->status = status;
    answer->detail = Text(object, "detail");
    answer->request = Text(object, "request");
    return true;
}

bool FromText(const std::string& text, GroupAnswer* answer)
{
    const json object = Parse(text);
    const auto checks = object.is_null() ? object.end() : object.find("checks");
    const auto printed = object.is_null() ? object.end() : object.find("printed");
    if (object.is_null() || checks == object.end() || !checks->is_array() || printed == object.end() ||
        !printed->is_number_integer())
        return false;
    GroupAnswer read;
    read.printed = printed->get<long long>();
    const auto pins = object.find("pins");
    read.pins = pins != object.end() && pins->is_number_integer() ? pins->get<int>() : -1;
    read.error = Text(object, "error");
    for (const json& check : *checks)
    {
        GroupAnswer::Entry entry;
        const auto seconds = check.is_object() ? check.find("seconds") : check.end();
        if (!check.is_object() || !ChildStatus(Text(check, "status"), &entry.answer.status) || seconds == check.end() ||
            !seconds->is_number())
            return false;
        entry.name = Text(check, "name");
        entry.answer.detail = Text(check, "detail");
        entry.answer.request = Text(check, "request");
        entry.seconds = seconds->get<double>();
        read.checks.push_back(entry);
    }
    *answer = read;
    return true;
}

bool FromText(const std::string& text, FirstLookAnswer* answer)
{
    const json object = Parse(text);
    if (object.is_null())
        return false;
    answer->error = Text(object, "error");
    const auto pins = object.find("pins");
    answer->pins = pins != object.end() && pins->is_number_integer() ? pins->get<int>() : -1;
    return true;
}
}  // namespace validator
