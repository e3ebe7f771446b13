// modhost serve: the JSON API and the page's files. ServeSession is the
// module's side, which answers the API's calls; Api is the table of
// routes (verb, path, handler) that maps an HTTP request to its answer,
// made into a response by ServeAnswer (serve_answer.h). Nothing here
// touches a socket: the server (serve_http.h) reads the requests and
// writes the responses, and the tests call Answer directly.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "serve_answer.h"
#include "serve_json.h"

// The module's side of the API. A request is a JSON object naming its
// "op" ("state", "handle", "animation", "detent", "report", "curve",
// "restart") with the op's fields, already checked; `done` is called once,
// on any thread, perhaps before Call returns, with the module's answer or a
// failure: 502 when the module crashed or ended its process, 504 when it
// ran past its time, 503 when it is not running.
class ServeSession
{
public:
    using Done = std::function<void(ServeAnswer)>;
    virtual ~ServeSession() = default;
    virtual void Call(const json& request, Done done) = 0;
    // The server stops: a request in progress is not waited for.
    virtual void Stop() {}
};

class Api
{
public:
    // The answer, which the caller makes its response (on the thread that
    // writes it, not the one the module's session answers on).
    using Done = std::function<void(ServeAnswer)>;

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
    // The server stops (serve_http.h).
    void Stop() const { m_session.Stop(); }

private:
    struct Call
    {
        const HttpRequest& request;
        std::string query;
        json body;  // a POST's, parsed; null for a GET
    };
    using Reply = Done;
    using Handler = std::function<void(const Api&, const Call&, const Reply&)>;
    struct RouteEntry
    {
        http::verb verb;
        const char* path;
        Handler handler;
    };

    static const std::vector<RouteEntry>& Routes();
    void Dispatch(const HttpRequest& request, const Reply& reply) const;
    void ToSession(const json& call, const Reply& reply) const;
    // Why the request's Host or Origin is refused; empty when neither is.
    std::string Refusal(const HttpRequest& request, int* status) const;
    bool HostAllowed(const std::string& host) const;
    bool OriginAllowed(const HttpRequest& request) const;

    ServeSession& m_session;
    std::string m_module;
    std::string m_sha256;
    unsigned short m_port = 0;
    std::vector<std::string> m_hosts;
};
