// modhost serve: the JSON API and the page's files, as a table of routes
// (verb, path, handler) that maps an HTTP request to its response. Nothing
// here touches a socket: the server (serve_http.h) reads the requests and
// writes the responses, and the tests call Answer directly.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <boost/beast/http.hpp>

#include "serve_json.h"

namespace http = boost::beast::http;
using HttpRequest = http::request<http::string_body>;
using HttpResponse = http::response<http::string_body>;

// What a request to the module came to: 200 with the body, or a failure
// (502 when the module crashed or ended its process, 504 when it ran past
// its time, 503 when it is not running) with {"error": "..."}.
struct SessionReply
{
    int status = 200;
    json body;
};

// The module's side of the API. A request is a JSON object naming its
// "op" ("state", "handle", "animation", "detent", "report", "curve",
// "restart") with the op's fields, already checked; `done` is called once,
// on any thread, perhaps before Call returns.
class ServeSession
{
public:
    using Done = std::function<void(SessionReply)>;
    virtual ~ServeSession() = default;
    virtual void Call(const json& request, Done done) = 0;
};

class Api
{
public:
    using Done = std::function<void(HttpResponse)>;

    // The largest body the API takes: its requests are a few dozen bytes.
    static constexpr size_t kBodyLimit = 1024;
    static constexpr int kCurvePointsDefault = 201;
    static constexpr int kCurvePointsMax = 10001;

    // `module` is the file's absolute path and `sha256` its hash, as the
    // log prints them.
    Api(ServeSession& session, std::string module, std::string sha256);

    // The port the server listens on: the Host and Origin a request may
    // name follow from it.
    void SetPort(unsigned short port);

    // Answers `request` through `done`, once.
    void Answer(const HttpRequest& request, const Done& done) const;

private:
    struct Call
    {
        const HttpRequest& request;
        std::string query;
        json body;  // a POST's, parsed; null for a GET
    };
    using Handler = std::function<void(const Api&, const Call&, const Done&)>;
    struct RouteEntry
    {
        http::verb verb;
        const char* path;
        Handler handler;
    };

    static const std::vector<RouteEntry>& Routes();
    void Dispatch(const HttpRequest& request, const Done& done) const;
    void ToSession(const HttpRequest& request, const json& call, const Done& done) const;
    HttpResponse Refusal(const HttpRequest& request) const;
    bool HostAllowed(const std::string& host) const;
    bool OriginAllowed(const HttpRequest& request) const;

    ServeSession& m_session;
    std::string m_module;
    std::string m_sha256;
    unsigned short m_port = 0;
    std::vector<std::string> m_hosts;
};

// A response with a JSON body, and one with {"error": MESSAGE} on one line.
HttpResponse JsonResponse(http::status status, const json& body, unsigned version, bool keep_alive);
HttpResponse ErrorResponse(http::status status, const std::string& message, unsigned version, bool keep_alive);
