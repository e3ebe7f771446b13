#include "serve_api.h"

#include <algorithm>
#include <cctype>

#include "host.h"
#include "text_bytes.h"
#include "text_lines.h"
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

void SetCommonHeaders(HttpResponse& response, bool keep_alive)
{
    response.set(http::field::server, "modhost");
    response.set(http::field::cache_control, "no-store");
    response.set("X-Content-Type-Options", "nosniff");
    response.keep_alive(keep_alive);
}

HttpResponse Error(const HttpRequest& request, http::status status, const std::string& message)
{
    return ErrorResponse(status, message, request.version(), request.keep_alive());
}

HttpResponse NotAllowed(const HttpRequest& request, const std::string& allowed)
{
    HttpResponse response = Error(request, http::status::method_not_allowed,
                                  std::string(request.method_string()) + " " +
                                      std::string(request.target().substr(0, 60)) + ": use " + allowed);
    response.set(http::field::allow, allowed);
    return response;
}

HttpResponse Asset(const HttpRequest& request, const WebAsset& asset)
{
    HttpResponse response{http::status::ok, request.version()};
    SetCommonHeaders(response, request.keep_alive());
    response.set(http::field::content_type, asset.content_type);
    response.set("Content-Security-Policy",
                 "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'; form-action 'none'");
    response.body().assign(reinterpret_cast<const char*>(asset.data), asset.size);
    response.prepare_payload();
    return response;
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

HttpResponse JsonResponse(http::status status, const json& body, unsigned version, bool keep_alive)
{
    HttpResponse response{status, version};
    SetCommonHeaders(response, keep_alive);
    response.set(http::field::content_type, "application/json");
    // The module's path need not be UTF-8 (text_bytes.h).
    response.body() = JsonText(body) + "\n";
    response.prepare_payload();
    return response;
}

HttpResponse ErrorResponse(http::status status, const std::string& message, unsigned version, bool keep_alive)
{
    // One line, whatever the message quoted.
    return JsonResponse(status, json{{"error", OneLine(message)}}, version, keep_alive);
}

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
         [](const Api& api, const Call& call, const Done& done) {
             api.ToSession(call.request, json{{"op", "state"}}, done);
         }},
        {http::verb::get, "/api/curve",
         [](const Api& api, const Call& call, const Done& done) {
             int points = kCurvePointsDefault;
             std::string message;
             if (!CurvePoints(call.query, &points, &message))
                 return done(Error(call.request, http::status::bad_request, message));
             api.ToSession(call.request, json{{"op", "curve"}, {"points", points}}, done);
         }},
        {http::verb::post, "/api/handle",
         [](const Api& api, const Call& call, const Done& done) {
             json request{{"op", "handle"}};
             std::string message;
             if (!ReadFloats(call.body, {"value"}, &request, &message))
                 return done(Error(call.request, http::status::bad_request, message));
             api.ToSession(call.request, request, done);
         }},
        {http::verb::post, "/api/animation",
         [](const Api& api, const Call& call, const Done& done) {
             json request{{"op", "animation"}};
             std::string message;
             if (!ReadFloats(call.body, {"value"}, &request, &message))
                 return done(Error(call.request, http::status::bad_request, message));
             api.ToSession(call.request, request, done);
         }},
        {http::verb::post, "/api/detent",
         [](const Api& api, const Call& call, const Done& done) {
             json request{{"op", "detent"}};
             std::string message;
             if (!ReadFloats(call.body, {"position", "strength"}, &request, &message))
                 return done(Error(call.request, http::status::bad_request, message));
             api.ToSession(call.request, request, done);
         }},
        {http::verb::post, "/api/report",
         [](const Api& api, const Call& call, const Done& done) {
             std::string message;
             if (!OnlyFields(call.body, {"mode"}, &message))
                 return done(Error(call.request, http::status::bad_request, message));
             auto mode = call.body.find("mode");
             if (mode == call.body.end())
                 return done(Error(call.request, http::status::bad_request, "missing field \"mode\""));
             ReportMode report = ReportMode::Never;
             if (!mode->is_string() || !ParseReportMode(mode->get<std::string>(), &report))
                 return done(
                     Error(call.request, http::status::bad_request,
                           "\"mode\": " + Quoted(*mode) + " is not a report mode (\"now\", \"later\" or \"never\")"));
             api.ToSession(call.request, json{{"op", "report"}, {"mode", ReportModeName(report)}}, done);
         }},
        {http::verb::post, "/api/restart",
         [](const Api& api, const Call& call, const Done& done) {
             std::string message;
             if (!OnlyFields(call.body, {}, &message))
                 return done(Error(call.request, http::status::bad_request, message));
             api.ToSession(call.request, json{{"op", "restart"}}, done);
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
        done(Error(request, http::status::internal_server_error, std::string("internal error: ") + e.what()));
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

// Why the request's Host or Origin is refused; a 200 when neither is.
HttpResponse Api::Refusal(const HttpRequest& request) const
{
    const auto hosts = request.equal_range(http::field::host);
    const long count = std::distance(hosts.first, hosts.second);
    if (count > 1)
        return Error(request, http::status::bad_request,
                     "the request names its Host " + std::to_string(count) + " times; it takes one");
    if (count == 0 || !HostAllowed(std::string(hosts.first->value())))
    {
        const std::string given = count == 0 ? "none" : "\"" + std::string(hosts.first->value()) + "\"";
        const std::string port = std::to_string(m_port);
        return Error(request, http::status::forbidden,
                     "Host " + given + " is not this server (127.0.0.1:" + port + " or localhost:" + port + ")");
    }
    if (!OriginAllowed(request))
        return Error(request, http::status::forbidden,
                     "requests from the page at \"" + std::string(request[http::field::origin]) +
                         "\" are not accepted");
    return HttpResponse{http::status::ok, request.version()};
}

void Api::Dispatch(const HttpRequest& request, const Done& done) const
{
    HttpResponse refusal = Refusal(request);
    if (refusal.result() != http::status::ok)
        return done(std::move(refusal));

    const std::string target(request.target());
    const size_t mark = target.find('?');
    const std::string path = target.substr(0, mark);
    const std::string query = mark == std::string::npos ? "" : target.substr(mark + 1);

    if (path.compare(0, 5, "/api/") != 0)
    {
        const WebAsset* asset = FindWebAsset(path);
        if (!asset)
            return done(Error(request, http::status::not_found, "no page at " + Quoted(json(path))));
        if (request.method() != http::verb::get)
            return done(NotAllowed(request, "GET"));
        return done(Asset(request, *asset));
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
        return done(Error(request, http::status::not_found, "no API request " + Quoted(json(path))));
    if (!route)
        return done(NotAllowed(request, verbs));

    Call call{request, query, json()};
    if (route->verb == http::verb::post)
    {
        // A form elsewhere can post text without asking first; it cannot
        // post JSON without the browser asking this server, which says no.
        auto type = request.find(http::field::content_type);
        const std::string lower = type == request.end() ? "" : Lower(type->value());
        const std::string media = Trim(lower.substr(0, lower.find(';')));
        if (media != "application/json")
            return done(Error(request, http::status::unsupported_media_type,
                              "a POST takes a JSON body (Content-Type: application/json), not " +
                                  (type == request.end() ? std::string("a body without a type")
                                                         : Quoted(json(std::string(type->value()))))));
        if (request.body().size() > kBodyLimit)
            return done(Error(request, http::status::bad_request,
                              "the body is " + std::to_string(request.body().size()) +
                                  " bytes long; a request takes at most " + std::to_string(kBodyLimit)));
        std::string message;
        if (!ParseBody(request.body(), &call.body, &message))
            return done(Error(request, http::status::bad_request, message));
        if (!call.body.is_object())
            return done(
                Error(request, http::status::bad_request, "the body is " + JsonKind(call.body) + ", not an object"));
    }
    route->handler(*this, call, done);
}

void Api::ToSession(const HttpRequest& request, const json& call, const Done& done) const
{
    const unsigned version = request.version();
    const bool keep_alive = request.keep_alive();
    const bool curve = call["op"] == "curve";
    m_session.Call(call, [this, version, keep_alive, curve, done](SessionReply reply) {
        if (reply.status != 200)
        {
            const std::string message =
                reply.body.is_object() && reply.body.contains("error") && reply.body["error"].is_string()
                    ? reply.body["error"].get<std::string>()
                    : "the module's session answered nothing";
            return done(ErrorResponse(static_cast<http::status>(reply.status), message, version, keep_alive));
        }
        if (!curve)
        {
            reply.body["module"] = m_module;
            // A session that restarts from the file says which bytes it runs.
            if (!reply.body.contains("sha256"))
                reply.body["sha256"] = m_sha256;
        }
        done(JsonResponse(http::status::ok, reply.body, version, keep_alive));
    });
}
