// modhost serve: ServeAnswer's constructors and its one response
// (serve_answer.h), and the merge of members into an object's text, with
// the scan of that text's top-level members it rests on.
#include "serve_answer.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "text_bytes.h"
#include "text_lines.h"
#include "web_assets.h"

namespace
{
// One member of an object's text: its key as written between the quotes
// and its value's text.
struct Member
{
    std::string key;
    std::string value;
};

// Past the string that starts at `at` (its opening quote); npos when it
// does not end.
size_t SkipString(const std::string& text, size_t at)
{
    for (size_t i = at + 1; i < text.size(); ++i)
    {
        if (text[i] == '\\')
            ++i;
        else if (text[i] == '"')
            return i + 1;
    }
    return std::string::npos;
}

// Past the value that starts at `at`: a string, an object or array with
// everything in it, or a number or word up to the next ',' or '}'.
size_t SkipValue(const std::string& text, size_t at)
{
    if (at >= text.size())
        return std::string::npos;
    if (text[at] == '"')
        return SkipString(text, at);
    int depth = 0;
    for (size_t i = at; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == '"')
        {
            i = SkipString(text, i);
            if (i == std::string::npos)
                return i;
            --i;
        }
        else if (c == '{' || c == '[')
            ++depth;
        else if (c == '}' || c == ']')
        {
            if (depth == 0)
                return i;
            if (--depth == 0)
                return i + 1;
        }
        else if (c == ',' && depth == 0)
            return i;
    }
    return std::string::npos;
}

// The members of an object's compact text, in order; false when it is not
// one, or its keys are escaped or out of order (then it is not known to be
// nlohmann's own text, and is merged the slow way).
bool Members(const std::string& text, std::vector<Member>* members)
{
    if (text.size() < 2 || text.front() != '{' || text.back() != '}')
        return false;
    size_t at = 1;
    if (text.size() == 2)
        return true;
    for (;;)
    {
        if (text[at] != '"')
            return false;
        const size_t key_end = SkipString(text, at);
        if (key_end == std::string::npos || key_end >= text.size() || text[key_end] != ':')
            return false;
        std::string key = text.substr(at + 1, key_end - at - 2);
        if (key.find('\\') != std::string::npos || (!members->empty() && !(members->back().key < key)))
            return false;
        const size_t value_end = SkipValue(text, key_end + 1);
        if (value_end == std::string::npos || value_end == key_end + 1 || value_end >= text.size())
            return false;
        members->push_back({std::move(key), text.substr(key_end + 1, value_end - key_end - 1)});
        if (text[value_end] == '}')
            return value_end == text.size() - 1;
        if (text[value_end] != ',')
            return false;
        at = value_end + 1;
    }
}

// The text of `body` with `added`'s members set; for a text that is not
// an object as nlohmann writes it, parsed and written again. Empty when it
// is no object at all.
std::string WithMembers(const std::string& text, const json& added)
{
    if (added.empty())
        return text;
    std::string merged = MergedJsonText(text, added);
    if (!merged.empty())
        return merged;
    json body = json::parse(text, nullptr, false);
    if (!body.is_object())
        return std::string();
    for (auto item = added.begin(); item != added.end(); ++item)
        body[item.key()] = item.value();
    return JsonText(body);
}
}  // namespace

std::string MergedJsonText(const std::string& object, const json& added)
{
    std::vector<Member> members;
    if (!added.is_object() || !Members(object, &members))
        return std::string();
    std::string out = "{";
    auto put = [&out](const std::string& quoted_key, const std::string& value) {
        if (out.size() > 1)
            out += ',';
        out += quoted_key;
        out += ':';
        out += value;
    };
    auto own = members.begin();
    for (auto item = added.begin(); item != added.end(); ++item)
    {
        for (; own != members.end() && own->key < item.key(); ++own)
            put("\"" + own->key + "\"", own->value);
        if (own != members.end() && own->key == item.key())
            ++own;  // replaced
        put(JsonQuoted(item.key()), JsonText(item.value()));
    }
    for (; own != members.end(); ++own)
        put("\"" + own->key + "\"", own->value);
    return out + "}";
}

ServeAnswer ServeAnswer::Error(int status, std::string message)
{
    ServeAnswer answer;
    answer.status = status;
    answer.error = std::move(message);
    return answer;
}

ServeAnswer ServeAnswer::Json(json body)
{
    ServeAnswer answer;
    answer.body = std::move(body);
    return answer;
}

ServeAnswer ServeAnswer::Text(std::string text)
{
    ServeAnswer answer;
    answer.text = std::move(text);
    return answer;
}

bool ServeAnswer::Holds(const std::string& name) const
{
    if (!text.empty())
    {
        std::vector<Member> members;
        if (Members(text, &members))
            return std::any_of(members.begin(), members.end(), [&](const Member& m) { return m.key == name; });
        const json parsed = json::parse(text, nullptr, false);
        return parsed.is_object() && parsed.contains(name);
    }
    return body.is_object() && body.contains(name);
}

HttpResponse ServeAnswer::Response(unsigned version, bool keep_alive) const
{
    std::string content;
    int code = status;
    if (!asset)
    {
        if (error.empty() && !text.empty())
            content = WithMembers(text, added);
        else if (error.empty())
        {
            json merged = body.is_object() ? body : json::object();
            for (auto item = added.begin(); item != added.end(); ++item)
                merged[item.key()] = item.value();
            content = JsonText(body.is_object() || !added.empty() ? merged : body);
        }
        if (!error.empty() || content.empty())
        {
            // One line, whatever the message quoted.
            const std::string line =
                OneLine(error.empty() ? "the module's session sent an answer that is not JSON" : error);
            content = JsonText(json{{"error", line}});
            code = error.empty() ? 502 : status;
        }
        content += "\n";
    }
    HttpResponse response{static_cast<http::status>(code), version};
    response.set(http::field::server, "modhost");
    response.set(http::field::cache_control, "no-store");
    response.set("X-Content-Type-Options", "nosniff");
    response.keep_alive(keep_alive);
    if (asset)
    {
        response.set(http::field::content_type, asset->content_type);
        response.set("Content-Security-Policy",
                     "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'; form-action 'none'");
        response.body().assign(reinterpret_cast<const char*>(asset->data), asset->size);
    }
    else
    {
        response.set(http::field::content_type, "application/json");
        // The module's path need not be UTF-8 (text_bytes.h).
        response.body() = std::move(content);
    }
    response.prepare_payload();
    if (!allow.empty())
        response.set(http::field::allow, allow);
    return response;
}
