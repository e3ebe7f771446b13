// modhost serve: values, states, traces and curves as JSON, and the
// checks on a request's body and fields (serve_json.h).
#include "serve_json.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "names.h"

json FloatJson(float value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    return static_cast<double>(value);
}

json FloatsJson(const std::vector<float>& values)
{
    json array = json::array();
    for (float value : values)
        array.push_back(FloatJson(value));
    return array;
}

std::string JsonLine(const json& value)
{
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string Quoted(const json& value)
{
    std::string text = JsonLine(value);
    if (text.size() > 40)
        text = text.substr(0, 37) + "...";
    return text;
}

bool ReadFloat(const json& body, const char* field, float* out, std::string* error)
{
    auto found = body.find(field);
    if (found == body.end())
    {
        *error = std::string("missing field \"") + field + "\"";
        return false;
    }
    const json& value = *found;
    if (value.is_number())
    {
        // Every number that rounds to a finite float is that float: the
        // page shows FLT_MAX as 3.4028235e38, above it as a double, and
        // sends back what it shows. Halfway to the next power of two rounds
        // to infinity.
        const double number = value.get<double>();
        if (!(std::fabs(number) < 0x1.ffffffp127))
        {
            *error = std::string("\"") + field + "\": " + Quoted(value) +
                     " lies outside single precision's range (use \"inf\" or \"-inf\")";
            return false;
        }
        *out = static_cast<float>(number);
        return true;
    }
    if (value.is_string())
    {
        const std::string& text = value.get_ref<const std::string&>();
        if (text == "nan")
            *out = NAN;
        else if (text == "inf")
            *out = INFINITY;
        else if (text == "-inf")
            *out = -INFINITY;
        else
        {
            *error = std::string("\"") + field + "\": " + Quoted(value) +
                     " is not a number (a JSON number, or \"nan\", \"inf\", \"-inf\")";
            return false;
        }
        return true;
    }
    *error = std::string("\"") + field + "\": " + Quoted(value) + " is " + JsonKind(value) + ", not a number";
    return false;
}

std::string JsonKind(const json& value)
{
    switch (value.type())
    {
    case json::value_t::null: return "null";
    case json::value_t::object: return "an object";
    case json::value_t::array: return "an array";
    case json::value_t::string: return "a string";
    case json::value_t::boolean: return "a boolean";
    default: return "a number";
    }
}

bool ParseBody(const std::string& text, json* body, std::string* error)
{
    // The library keeps the last of two equal keys without a word; a body
    // that says a field twice is refused, as one that misspells it is.
    std::vector<std::vector<std::string>> keys;
    std::string twice;
    const json::parser_callback_t note = [&](int, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::object_start)
            keys.emplace_back();
        else if (event == json::parse_event_t::object_end && !keys.empty())
            keys.pop_back();
        else if (event == json::parse_event_t::key && !keys.empty() && parsed.is_string())
        {
            const std::string& key = parsed.get_ref<const std::string&>();
            if (twice.empty() && std::find(keys.back().begin(), keys.back().end(), key) != keys.back().end())
                twice = key;
            keys.back().push_back(key);
        }
        return true;
    };
    if (text.empty())
    {
        *error = "malformed JSON: the body is empty";
        return false;
    }
    try
    {
        *body = json::parse(text, note);
    }
    catch (const json::parse_error& e)
    {
        // Its own words name the library's internals: the place says it.
        // (byte counts from 1; past the end, the text ran out.)
        *error = e.byte > text.size()
                     ? std::string("malformed JSON: the body ends before its value does")
                     : "malformed JSON at byte " + std::to_string(e.byte) + " of " + std::to_string(text.size());
        return false;
    }
    catch (const json::exception&)
    {
        *error = "malformed JSON";
        return false;
    }
    if (!twice.empty())
    {
        *error = "the field " + Quoted(json(twice)) + " is given twice";
        return false;
    }
    return true;
}

bool OnlyFields(const json& body, std::initializer_list<const char*> fields, std::string* error)
{
    for (auto item = body.begin(); item != body.end(); ++item)
    {
        if (std::find_if(fields.begin(), fields.end(), [&](const char* f) { return item.key() == f; }) == fields.end())
        {
            std::string names;
            for (const char* f : fields)
                names += (names.empty() ? "\"" : ", \"") + std::string(f) + "\"";
            *error = "unknown field " + Quoted(json(item.key())) + " (this request takes " +
                     (names.empty() ? std::string("no fields") : names) + ")";
            return false;
        }
    }
    return true;
}

json StateJson(const DetentState& state)
{
    json pins = json::array();
    for (float pin : state.pins)
        pins.push_back(FloatJson(pin));
    return json{{"pins", pins},
                {"position", FloatJson(state.pins[4])},
                {"strength", FloatJson(state.pins[5])},
                {"report", ReportModeName(state.report)}};
}

namespace
{
json TraceEntryJson(const TraceEntry& entry)
{
    json out;
    if (entry.to_object)
    {
        out["to"] = "object";
        out["request"] = GuiRequestName(entry.code);
        out["code"] = entry.code;
        out["index"] = entry.index;
        out["answer"] = entry.answer;
        json nested = json::array();
        for (const TraceEntry& inner : entry.nested)
            nested.push_back(TraceEntryJson(inner));
        out["nested"] = nested;
    }
    else
    {
        out["to"] = "host";
        out["request"] = GuiHostRequestName(entry.code);
        out["code"] = entry.code;
        out["index"] = entry.index;
        if (entry.code == GUIHOST_GET_PIN_VALUE || entry.code == GUIHOST_SET_PIN_VALUE)
            out["value"] = FloatJson(entry.opt);
    }
    return out;
}
}  // namespace

json TraceJson(const Trace& trace)
{
    json requests = json::array();
    for (const TraceEntry& entry : trace.requests)
        requests.push_back(TraceEntryJson(entry));
    return json{{"requests", requests},
                {"count", trace.count},
                {"truncated", trace.truncated},
                {"dropped_reports", trace.dropped_reports}};
}

namespace
{
// The keys below are written in the order the library keeps them (by
// their bytes), and the names are ASCII words: nothing in them to escape.
void PutFloat(std::string& out, float value)
{
    const json number = FloatJson(value);
    if (number.is_string())
        out += "\"" + number.get<std::string>() + "\"";
    else
        out += number.dump();
}

void PutEntry(std::string& out, const TraceEntry& entry)
{
    const std::string index = std::to_string(entry.index);
    if (entry.to_object)
    {
        out += "{\"answer\":" + std::to_string(entry.answer) + ",\"code\":" + std::to_string(entry.code) +
               ",\"index\":" + index + ",\"nested\":[";
        for (size_t i = 0; i < entry.nested.size(); ++i)
        {
            if (i)
                out += ',';
            PutEntry(out, entry.nested[i]);
        }
        out += std::string("],\"request\":\"") + GuiRequestName(entry.code) + "\",\"to\":\"object\"}";
        return;
    }
    out += "{\"code\":" + std::to_string(entry.code) + ",\"index\":" + index + ",\"request\":\"" +
           GuiHostRequestName(entry.code) + "\",\"to\":\"host\"";
    if (entry.code == GUIHOST_GET_PIN_VALUE || entry.code == GUIHOST_SET_PIN_VALUE)
    {
        out += ",\"value\":";
        PutFloat(out, entry.opt);
    }
    out += '}';
}
}  // namespace

std::string StateJsonText(const DetentState& state, const Trace* trace)
{
    std::string out = "{\"pins\":[";
    for (size_t i = 0; i < state.pins.size(); ++i)
    {
        if (i)
            out += ',';
        PutFloat(out, state.pins[i]);
    }
    out += "],\"position\":";
    PutFloat(out, state.pins[4]);
    out += std::string(",\"report\":\"") + ReportModeName(state.report) + "\",\"strength\":";
    PutFloat(out, state.pins[5]);
    if (trace)
    {
        out += ",\"trace\":{\"count\":" + std::to_string(trace->count) +
               ",\"dropped_reports\":" + std::to_string(trace->dropped_reports) + ",\"requests\":[";
        for (size_t i = 0; i < trace->requests.size(); ++i)
        {
            if (i)
                out += ',';
            PutEntry(out, trace->requests[i]);
        }
        out += std::string("],\"truncated\":") + (trace->truncated ? "true" : "false") + "}";
    }
    return out + "}";
}

json CurveJson(const TransferCurve& curve)
{
    return json{{"position", FloatJson(curve.position)},
                {"strength", FloatJson(curve.strength)},
                {"points", curve.grid.size()},
                {"handle_sweep",
                 {{"handle", FloatsJson(curve.grid)},
                  {"animation", FloatsJson(curve.animation)},
                  {"indicator", FloatsJson(curve.indicator)}}},
                {"animation_sweep", {{"animation", FloatsJson(curve.grid)}, {"handle", FloatsJson(curve.handle)}}}};
}
