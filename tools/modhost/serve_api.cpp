// modhost serve: the API's table of routes and what it checks before a
// request reaches the session: Host and Origin, method, a POST's type and
// body, the curve's query (serve_api.h).
#include "serve_api.h"

#include <algorithm>
#include <cctype>

#include "host.h"
#include "web_assets.h"

namespace
{
std::string Lower(boost::beast::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

ServeAnswer NotAllowed(const HttpRequest& request, const std::string& allowed)
{
    ServeAnswer answer = ServeAnswer::Error(405, std::string(request.method_string()) + " " +
                                                     std::string(request.target().substr(0, 60)) + ": use " + allowed);
    answer.allow = allowed;
    return answer;
}

ServeAnswer Asset(const WebAsset& asset)
{
    ServeAnswer answer;
    answer.asset = &asset;
    return answer;
}

// A POST's body, read as an object: 200, or the status that refuses it
// with the reason.
int ReadBody(const HttpRequest& request, json* body, std::string* error)
{
    // A form elsewhere can post text without asking first; it cannot
    // post JSON without the browser asking this server, which says no.
    auto type = request.find(http::field::content_type);
    const std::string lower = type == request.end() ? "" : Lower(type->value());
    const std::string media = Trim(lower.substr(0, lower.find(';')));
    if (media != "application/json")
    {
        *error =
            "a POST takes a JSON body (Content-Type: application/json), not " +
            (type == request.end() ? std::string("a body without a type") : Quoted(json(std::string(type->value()))));
        return 415;
    }
    if (request.body().size() > Api::kBodyLimit)
    {
        *error = "the body is " + std::to_string(request.body().size()) + " bytes long; a request takes at most " +
                 std::to_string(Api::kBodyLimit);
        return 400;
    }
    if (!ParseBody(request.body(), body, error))
        return 400;
    if (!body->is_object())
    {
        *error = "the body is " + JsonKind(*body) + ", not an object";
        return 400;
    }
    return 200;
}

// "points=N" and nothing else; false, with the reason, for anything else.
bool CurvePoints(const std::string& query, int* points, std::string* error)
{
    size_t start = 0;
    bool given = false;
    while (start < query.size())
    {
        size_t end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        const std::string item = query.substr(start, end - start);
        start = end + 1;
        if (item.empty())
            continue;
        const size_t equals = item.find('=');
        const std::string key = item.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : item.substr(equals + 1);
        if (key != "points")
        {
            *error = "unknown parameter " + Quoted(json(key)) + " (the curve takes \"points\")";
            return false;
        }
        if (given)
        {
            *error = "\"points\" is given twice";
            return false;
        }
        given = true;
        const bool digits = !value.empty() && value.size() <= 6 &&
                            std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
        const int number = digits ? std::stoi(value) : -1;
        if (number < 2 || number > Api::kCurvePointsMax)
        {
            *error = "points: " + Quoted(json(value)) + " is not a whole number from 2 to " +
                     std::to_string(Api::kCurvePointsMax);
            return false;
        }
        *points = number;
    }
    return true;
}

// The fields of a change, copied into the session's request once they
// read as values: false, with the reason, when one does not.
bool ReadFloats(const json& body, std::initializer_list<const char*> fields, json* call, std::string* error)
{
    if (!OnlyFields(body, fields, error))
        return false;
    for (const char* field : fields)
    {
        float value = 0.0f;
        if (!ReadFloat(body, field, &value, error))
            return false;
        (*call)[field] = FloatJson(value);
    }
    return true;
}
}  // namespace

Api::Api(ServeSession& session, std::string module, std::string sha256)
    : m_session(session), m_module(std::move(module)), m_sha256(std::move(sha256))
{
}

void Api::SetPort(unsigned short port)
{
    m_port = port;
    const std::string suffix = ":" + std::to_string(port);
    m_hosts = {"127.0.0.1" + suffix, "localhost" + suffix};
    // A client leaves out the port that HTTP assumes.
    if (port == 80)
        m_hosts.insert(m_hosts.end(), {"127.0.0.1", "localhost"});
}

const std::vector<Api::RouteEntry>& Api::Routes()
{
    static const std::vector<RouteEntry> routes = {
        {http::verb::get, "/api/state",
         [](const Api& api, const Call&, const Reply& reply) {
             api.ToSession(json{{"op", "state"}}, reply);
         }},
        {http::verb::get, "/api/curve",
         [](const Api& api, const Call& call, const Reply& reply) {
             int points = kCurvePointsDefault;
             std::string message;
             if (!CurvePoints(call.query, &points, &message))
                 return reply(ServeAnswer::Error(400, message));
             api.ToSession(json{{"op", "curve"}, {"points", points}}, reply);
         }},
        {http::verb::post, "/api/handle",
         [](const Api& api, const Call& call, const Reply& reply) {
             json request{{"op", "handle"}};
             std::string message;
             if (!ReadFloats(call.body, {"value"}, &request, &message))
                 return reply(ServeAnswer::Error(400, message));
             api.ToSession(request, reply);
         }},
        {http::verb::post, "/api/animation",
         [](const Api& api, const Call& call, const Reply& reply) {
             json request{{"op", "animation"}};
             std::string message;
             if (!ReadFloats(call.body, {"value"}, &request, &message))
                 return reply(ServeAnswer::Error(400, message));
             api.ToSession(request, reply);
         }},
        {http::verb::post, "/api/detent",
         [](const Api& api, const Call& call, const Reply& reply) {
             json request{{"op", "detent"}};
             std::string message;
             if (!ReadFloats(call.body, {"position", "strength"}, &request, &message))
                 return reply(ServeAnswer::Error(400, message));
             api.ToSession(request, reply);
         }},
        {http::verb::post, "/api/report",
         [](const Api& api, const Call& call, const Reply& reply) {
             std::string message;
             if (!OnlyFields(call.body, {"mode"}, &message))
                 return reply(ServeAnswer::Error(400, message));
             auto mode = call.body.find("mode");
             if (mode == call.body.end())
                 return reply(ServeAnswer::Error(400, "missing field \"mode\""));
             ReportMode report = ReportMode::Never;
             if (!mode->is_string() || !ParseReportMode(mode->get<std::string>(), &report))
                 return reply(ServeAnswer::Error(400, "\"mode\": " + Quoted(*mode) +
                                                          " is not a report mode (\"now\", \"later\" or \"never\")"));
             api.ToSession(json{{"op", "report"}, {"mode", ReportModeName(report)}}, reply);
         }},
        {http::verb::post, "/api/restart",
         [](const Api& api, const Call& call, const Reply& reply) {
             std::string message;
             if (!OnlyFields(call.body, {}, &message))
                 return reply(ServeAnswer::Error(400, message));
             api.ToSession(json{{"op", "restart"}}, reply);
         }},
    };
    return routes;
}

void Api::Answer(const HttpRequest& request, const Done& done) const
{
    try
    {
        Dispatch(request, done);
    }
    catch (const std::exception& e)
    {
        done(ServeAnswer::Error(500, std::string("internal error: ") + e.what()));
    }
}

bool Api::HostAllowed(const std::string& host) const
{
    return std::find(m_hosts.begin(), m_hosts.end(), Lower(host)) != m_hosts.end();
}

// A page of another origin gets nothing here, even where its browser would
// send the request.
bool Api::OriginAllowed(const HttpRequest& request) const
{
    auto origin = request.find(http::field::origin);
    if (origin == request.end())
        return true;
    const std::string name = Lower(origin->value());
    for (const std::string& host : m_hosts)
        if (name == "http://" + host)
            return true;
    return false;
}

std::string Api::Refusal(const HttpRequest& request, int* status) const
{
    *status = 400;
    const auto hosts = request.equal_range(http::field::host);
    const long count = std::distance(hosts.first, hosts.second);
    if (count > 1)
        return "the request names its Host " + std::to_string(count) + " times; it takes one";
    *status = 403;
    if (count == 0 || !HostAllowed(std::string(hosts.first->value())))
    {
        const std::string given = count == 0 ? "none" : "\"" + std::string(hosts.first->value()) + "\"";
        const std::string port = std::to_string(m_port);
        return "Host " + given + " is not this server (127.0.0.1:" + port + " or localhost:" + port + ")";
    }
    if (!OriginAllowed(request))
        return "requests from the page at \"" + std::string(request[http::field::origin]) + "\" are not accepted";
    return std::string();
}

void Api::Dispatch(const HttpRequest& request, const Reply& reply) const
{
    int refused = 0;
    const std::string refusal = Refusal(request, &refused);
    if (!refusal.empty())
        return reply(ServeAnswer::Error(refused, refusal));

    const std::string target(request.target());
    const size_t mark = target.find('?');
    const std::string path = target.substr(0, mark);
    const std::string query = mark == std::string::npos ? "" : target.substr(mark + 1);

    if (path.compare(0, 5, "/api/") != 0)
    {
        const WebAsset* asset = FindWebAsset(path);
        if (!asset)
            return reply(ServeAnswer::Error(404, "no page at " + Quoted(json(path))));
        if (request.method() != http::verb::get)
            return reply(NotAllowed(request, "GET"));
        return reply(Asset(*asset));
    }

    const Api::RouteEntry* route = nullptr;
    std::string verbs;
    for (const Api::RouteEntry& candidate : Routes())
    {
        if (path != candidate.path)
            continue;
        verbs += (verbs.empty() ? "" : ", ") + std::string(http::to_string(candidate.verb));
        if (candidate.verb == request.method())
            route = &candidate;
    }
    if (verbs.empty())
        return reply(ServeAnswer::Error(404, "no API request " + Quoted(json(path))));
    if (!route)
        return reply(NotAllowed(request, verbs));

    Call call{request, query, json()};
    if (route->verb == http::verb::post)
    {
        std::string message;
        const int status = ReadBody(request, &call.body, &message);
        if (status != 200)
            return reply(ServeAnswer::Error(status, message));
    }
    route->handler(*this, call, reply);
}

void Api::ToSession(const json& call, const Reply& reply) const
{
    const bool curve = call["op"] == "curve";
    m_session.Call(call, [this, curve, reply](ServeAnswer answer) {
        if (answer.status != 200 && answer.error.empty())
            return reply(ServeAnswer::Error(answer.status, "the module's session answered nothing"));
        // The curve is the module's alone; every state names the module by
        // its path and, when the session does not (one that restarts from
        // the file says which bytes it runs), its hash.
        if (answer.Ok() && !curve)
        {
            answer.added["module"] = m_module;
            if (!answer.added.contains("sha256") && !answer.Holds("sha256"))
                answer.added["sha256"] = m_sha256;
        }
        reply(std::move(answer));
    });
}
