// modhost serve: a local web page that drives one GUI object of a module
// file through the simulated host, and the JSON API it uses.
#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "commands.h"
#include "detent_session.h"
#include "host.h"
#include "file_hash.h"
#include "module_file.h"
#include "web_assets.h"

namespace
{
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using json = nlohmann::json;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

// The largest body the API takes: its requests are a few dozen bytes.
const size_t kBodyLimit = 1024;
// Bodies up to this size are read to their end and answered 400, so the
// client hears the answer; a longer one ends the connection after it.
const size_t kReadLimit = 64 * 1024;
const size_t kHeaderLimit = 8 * 1024;
const std::chrono::seconds kIdle(60);
const int kCurvePointsDefault = 201;
const int kCurvePointsMax = 10001;
const int kThreads = 4;

// ---- values -----------------------------------------------------------------

// JSON has no NaN or infinity: those travel as strings.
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

std::string Quoted(const json& value)
{
    std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
    if (text.size() > 40)
        text = text.substr(0, 37) + "...";
    return text;
}

// A pin value as the API takes it: a number within single precision's
// range, or "nan", "inf", "-inf".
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
        const double number = value.get<double>();
        if (!(std::fabs(number) <= static_cast<double>(FLT_MAX)))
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
    *error = std::string("\"") + field + "\": " + Quoted(value) + " is a " + value.type_name() +
             ", not a number";
    return false;
}

// Only the named fields, so that a misspelt one is not silently ignored.
bool OnlyFields(const json& body, std::initializer_list<const char*> fields, std::string* error)
{
    for (auto item = body.begin(); item != body.end(); ++item)
    {
        if (std::find_if(fields.begin(), fields.end(), [&](const char* f) { return item.key() == f; }) ==
            fields.end())
        {
            std::string names;
            for (const char* f : fields)
                names += (names.empty() ? "\"" : ", \"") + std::string(f) + "\"";
            *error = "unknown field " + Quoted(json(item.key())) + " (this request takes " + names + ")";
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

// ---- HTTP -------------------------------------------------------------------

std::string Lower(beast::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

Response JsonResponse(http::status status, const json& body, unsigned version, bool keep_alive)
{
    Response response{status, version};
    response.set(http::field::server, "modhost");
    response.set(http::field::content_type, "application/json");
    response.set(http::field::cache_control, "no-store");
    response.set("X-Content-Type-Options", "nosniff");
    response.keep_alive(keep_alive);
    response.body() = body.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    response.prepare_payload();
    return response;
}

Response ErrorResponse(http::status status, const std::string& message, unsigned version, bool keep_alive)
{
    // One line, whatever the message quoted.
    std::string line = message;
    std::replace_if(line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
    return JsonResponse(status, json{{"error", line}}, version, keep_alive);
}

class Api
{
public:
    Api(DetentSession& session, std::string module) : m_session(session), m_module(std::move(module)) {}

    void SetPort(unsigned short port)
    {
        m_port = port;
        const std::string suffix = ":" + std::to_string(port);
        m_hosts = {"127.0.0.1" + suffix, "localhost" + suffix};
        // A client leaves out the port that HTTP assumes.
        if (port == 80)
            m_hosts.insert(m_hosts.end(), {"127.0.0.1", "localhost"});
    }

    Response Answer(const Request& request) const
    {
        const unsigned version = request.version();
        const bool keep_alive = request.keep_alive();
        try
        {
            return Route(request);
        }
        catch (const std::exception& e)
        {
            return ErrorResponse(http::status::internal_server_error, std::string("internal error: ") + e.what(),
                                 version, keep_alive);
        }
    }

private:
    bool HostAllowed(const Request& request) const
    {
        auto host = request.find(http::field::host);
        if (host == request.end())
            return false;
        const std::string name = Lower(host->value());
        return std::find(m_hosts.begin(), m_hosts.end(), name) != m_hosts.end();
    }

    // A page of another origin gets nothing here, even where its browser
    // would send the request.
    bool OriginAllowed(const Request& request) const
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

    Response Route(const Request& request) const
    {
        const unsigned version = request.version();
        const bool keep_alive = request.keep_alive();
        auto error = [&](http::status status, const std::string& message) {
            return ErrorResponse(status, message, version, keep_alive);
        };

        if (!HostAllowed(request))
        {
            auto host = request.find(http::field::host);
            const std::string given = host == request.end() ? "none" : "\"" + std::string(host->value()) + "\"";
            return error(http::status::forbidden, "Host " + given + " is not this server (127.0.0.1:" +
                                                      std::to_string(m_port) + " or localhost:" +
                                                      std::to_string(m_port) + ")");
        }
        if (!OriginAllowed(request))
            return error(http::status::forbidden,
                         "requests from the page at \"" + std::string(request[http::field::origin]) +
                             "\" are not accepted");

        const std::string target(request.target());
        const size_t mark = target.find('?');
        const std::string path = target.substr(0, mark);
        const std::string query = mark == std::string::npos ? "" : target.substr(mark + 1);
        const bool get = request.method() == http::verb::get;
        const bool post = request.method() == http::verb::post;

        if (path.compare(0, 5, "/api/") != 0)
        {
            const WebAsset* asset = FindWebAsset(path);
            if (!asset)
                return error(http::status::not_found, "no page at " + Quoted(json(path)));
            if (!get)
                return NotAllowed(request, "GET");
            Response response{http::status::ok, version};
            response.set(http::field::server, "modhost");
            response.set(http::field::content_type, asset->content_type);
            response.set(http::field::cache_control, "no-store");
            response.set("X-Content-Type-Options", "nosniff");
            response.set("Content-Security-Policy",
                         "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'; form-action 'none'");
            response.keep_alive(keep_alive);
            response.body().assign(reinterpret_cast<const char*>(asset->data), asset->size);
            response.prepare_payload();
            return response;
        }

        if (path == "/api/state")
        {
            if (!get)
                return NotAllowed(request, "GET");
            return JsonResponse(http::status::ok, StateBody(m_session.State()), version, keep_alive);
        }
        if (path == "/api/curve")
        {
            if (!get)
                return NotAllowed(request, "GET");
            int points = kCurvePointsDefault;
            std::string message;
            if (!CurvePoints(query, &points, &message))
                return error(http::status::bad_request, message);
            return JsonResponse(http::status::ok, CurveJson(m_session.Curve(points)), version, keep_alive);
        }

        const bool known = path == "/api/handle" || path == "/api/animation" || path == "/api/detent" ||
                           path == "/api/report";
        if (!known)
            return error(http::status::not_found, "no API request " + Quoted(json(path)));
        if (!post)
            return NotAllowed(request, "POST");

        // A form elsewhere can post text without asking first; it cannot
        // post JSON without the browser asking this server, which says no.
        auto type = request.find(http::field::content_type);
        const std::string media =
            type == request.end() ? "" : Trim(Lower(type->value()).substr(0, Lower(type->value()).find(';')));
        if (media != "application/json")
            return error(http::status::unsupported_media_type,
                         "a POST takes a JSON body (Content-Type: application/json), not " +
                             (type == request.end() ? std::string("a body without a type")
                                                    : Quoted(json(std::string(type->value())))));
        if (request.body().size() > kBodyLimit)
            return error(http::status::bad_request, "the body is " + std::to_string(request.body().size()) +
                                                        " bytes long; a request takes at most " +
                                                        std::to_string(kBodyLimit));

        json body;
        try
        {
            body = json::parse(request.body());
        }
        catch (const json::exception& e)
        {
            return error(http::status::bad_request, std::string("malformed JSON: ") + e.what());
        }
        if (!body.is_object())
            return error(http::status::bad_request,
                         std::string("the body is a JSON ") + body.type_name() + ", not an object");

        std::string message;
        if (path == "/api/handle" || path == "/api/animation")
        {
            float value = 0.0f;
            if (!OnlyFields(body, {"value"}, &message) || !ReadFloat(body, "value", &value, &message))
                return error(http::status::bad_request, message);
            Trace trace;
            const DetentState state = path == "/api/handle" ? m_session.ChangeHandle(value, &trace)
                                                            : m_session.ChangeAnimation(value, &trace);
            json out = StateBody(state);
            out["trace"] = TraceJson(trace);
            return JsonResponse(http::status::ok, out, version, keep_alive);
        }
        if (path == "/api/detent")
        {
            float position = 0.0f, strength = 0.0f;
            if (!OnlyFields(body, {"position", "strength"}, &message) ||
                !ReadFloat(body, "position", &position, &message) || !ReadFloat(body, "strength", &strength, &message))
                return error(http::status::bad_request, message);
            Trace trace;
            json out = StateBody(m_session.ChangeDetent(position, strength, &trace));
            out["trace"] = TraceJson(trace);
            return JsonResponse(http::status::ok, out, version, keep_alive);
        }
        // /api/report
        if (!OnlyFields(body, {"mode"}, &message))
            return error(http::status::bad_request, message);
        auto mode = body.find("mode");
        if (mode == body.end())
            return error(http::status::bad_request, "missing field \"mode\"");
        ReportMode report = ReportMode::Never;
        if (!mode->is_string() || !ParseReportMode(mode->get<std::string>(), &report))
            return error(http::status::bad_request,
                         "\"mode\": " + Quoted(*mode) + " is not a report mode (\"now\", \"later\" or \"never\")");
        return JsonResponse(http::status::ok, StateBody(m_session.SetReport(report)), version, keep_alive);
    }

    json StateBody(const DetentState& state) const
    {
        json out = StateJson(state);
        out["module"] = m_module;
        return out;
    }

    static Response NotAllowed(const Request& request, const char* allowed)
    {
        Response response = ErrorResponse(http::status::method_not_allowed,
                                          std::string(request.method_string()) + " " +
                                              std::string(request.target().substr(0, 60)) + ": use " + allowed,
                                          request.version(), request.keep_alive());
        response.set(http::field::allow, allowed);
        return response;
    }

    static bool CurvePoints(const std::string& query, int* points, std::string* error)
    {
        size_t start = 0;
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
            const bool digits = !value.empty() && value.size() <= 6 &&
                                std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
            const int number = digits ? std::stoi(value) : -1;
            if (number < 2 || number > kCurvePointsMax)
            {
                *error = "points: " + Quoted(json(value)) + " is not a whole number from 2 to " +
                         std::to_string(kCurvePointsMax);
                return false;
            }
            *points = number;
        }
        return true;
    }

    DetentSession& m_session;
    std::string m_module;
    unsigned short m_port = 0;
    std::vector<std::string> m_hosts;
};

// One client connection: requests read and answered in turn, idle ones
// dropped after a while, so a closed page leaves nothing behind.
class Connection : public std::enable_shared_from_this<Connection>
{
public:
    Connection(tcp::socket&& socket, const Api& api) : m_stream(std::move(socket)), m_api(api) {}

    void Start()
    {
        asio::dispatch(m_stream.get_executor(), beast::bind_front_handler(&Connection::Read, shared_from_this()));
    }

private:
    void Read()
    {
        m_parser.emplace();
        m_parser->header_limit(kHeaderLimit);
        m_parser->body_limit(kReadLimit);
        m_stream.expires_after(kIdle);
        http::async_read(m_stream, m_buffer, *m_parser,
                         beast::bind_front_handler(&Connection::OnRead, shared_from_this()));
    }

    void OnRead(beast::error_code ec, size_t)
    {
        if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == asio::error::operation_aborted ||
            ec == asio::error::connection_reset || ec == asio::error::eof)
        {
            Close();
            return;
        }
        if (ec)
        {
            // The request cannot be read to its end: answer, then close.
            std::string message = "malformed request: " + ec.message();
            if (ec == http::error::body_limit)
                message = "the body is longer than " + std::to_string(kReadLimit) + " bytes; a request takes at most " +
                          std::to_string(kBodyLimit);
            else if (ec == http::error::header_limit)
                message = "the request's header is longer than " + std::to_string(kHeaderLimit) + " bytes";
            Reply(ErrorResponse(http::status::bad_request, message, 11, false));
            return;
        }
        Reply(m_api.Answer(m_parser->get()));
    }

    void Reply(Response&& response)
    {
        m_response = std::move(response);
        m_close = !m_response.keep_alive();
        m_stream.expires_after(kIdle);
        http::async_write(m_stream, m_response, beast::bind_front_handler(&Connection::OnWrite, shared_from_this()));
    }

    void OnWrite(beast::error_code ec, size_t)
    {
        if (ec)
        {
            Close();
            return;
        }
        if (m_close)
        {
            Linger();
            return;
        }
        Read();
    }

    // Closing at once could reset the connection under a client still
    // sending, and lose the answer it was sent: stop sending, read what
    // is left for a moment, then close.
    void Linger()
    {
        beast::error_code ignored;
        m_stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        m_stream.expires_after(std::chrono::seconds(2));
        Drain();
    }

    void Drain()
    {
        auto self = shared_from_this();
        m_stream.async_read_some(asio::buffer(m_drain), [self](beast::error_code ec, size_t) {
            if (ec)
                self->Close();
            else
                self->Drain();
        });
    }

    void Close()
    {
        beast::error_code ignored;
        m_stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        m_stream.close();
    }

    beast::tcp_stream m_stream;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    Response m_response;
    bool m_close = false;
    char m_drain[4096];
    const Api& m_api;
};

class Listener : public std::enable_shared_from_this<Listener>
{
public:
    Listener(asio::io_context& context, tcp::acceptor& acceptor, const Api& api)
        : m_context(context), m_acceptor(acceptor), m_api(api)
    {
    }

    void Accept()
    {
        m_acceptor.async_accept(asio::make_strand(m_context),
                                beast::bind_front_handler(&Listener::OnAccept, shared_from_this()));
    }

private:
    void OnAccept(beast::error_code ec, tcp::socket socket)
    {
        if (ec == asio::error::operation_aborted || !m_acceptor.is_open())
            return;
        if (!ec)
            std::make_shared<Connection>(std::move(socket), m_api)->Start();
        Accept();
    }

    asio::io_context& m_context;
    tcp::acceptor& m_acceptor;
    const Api& m_api;
};

struct ServeOptions
{
    std::string path;
    int port = 8080;             // 0 picks a free one
    std::string report = "now";  // the host's report mode at start: now, later or never
};

#if defined(_WIN32)
// Ctrl-C and its kin, from whichever thread the platform calls us on.
std::mutex g_stop_mutex;
std::function<void()> g_stop;

void SetStop(std::function<void()> stop)
{
    std::lock_guard<std::mutex> lock(g_stop_mutex);
    g_stop = std::move(stop);
}

void Stop()
{
    std::lock_guard<std::mutex> lock(g_stop_mutex);
    if (g_stop)
        g_stop();
}

std::atomic<bool> g_stopped{false};

BOOL WINAPI ConsoleControl(DWORD event)
{
    switch (event)
    {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        Stop();
        // After a close event the process ends once this returns: give the
        // server its moment to close the object first.
        if (event == CTRL_CLOSE_EVENT || event == CTRL_SHUTDOWN_EVENT)
            for (int i = 0; i < 40 && !g_stopped; ++i)
                Sleep(50);
        return TRUE;
    default: return FALSE;
    }
}
#endif

void AddServeOptions(CLI::App& app, ServeOptions& options)
{
    app.add_option("FILE", options.path, "the module file, loaded through its two exports")->required();
    app.add_option("--port", options.port, "the port on 127.0.0.1 (0 picks a free one)")
        ->check(CLI::Range(0, 65535))
        ->capture_default_str();
    app.add_option("--report", options.report, "how the host reports the module's own pin writes at the start")
        ->check(CLI::IsMember({"now", "later", "never"}))
        ->capture_default_str();
}

// Serves until Ctrl-C: 0 after a clean stop, 1 when it cannot listen or
// create the object, 2 when the file does not load.
int RunServe(const ServeOptions& options)
{
    ReportMode report = ReportMode::AtOnce;
    ParseReportMode(options.report, &report);

    // The file is named by its absolute path from here on, with its hash,
    // so the page and the log say exactly which bytes it drives.
    std::string path, error;
    if (!ResolveModulePath(options.path, &path, &error))
    {
        fprintf(stderr, "modhost serve: cannot load %s: %s\n", DisplayPath(options.path).c_str(), error.c_str());
        return 2;
    }
    const std::string sha256 = FileSha256(path, &error);
    ModuleFile file;
    if (sha256.empty() || !file.Load(path))
    {
        fprintf(stderr, "modhost serve: %s\n",
                sha256.empty() ? ("cannot load " + DisplayPath(path) + ": " + error).c_str() : file.Error().c_str());
        return 2;
    }
    // The session and the API outlive the I/O context, which holds the
    // connections that use them.
    DetentSession session(file.makeModule);
    if (!session.Open(report, &error))
    {
        fprintf(stderr, "modhost serve: %s\n", error.c_str());
        return 1;
    }
    Api api(session, options.path);

    int status = 0;
    {
        asio::io_context context(kThreads);
        tcp::acceptor acceptor(context);
        const tcp::endpoint wanted(asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(options.port));
        beast::error_code ec;
        acceptor.open(wanted.protocol(), ec);
#if !defined(_WIN32)
        // Under Windows this would let another program take the port too.
        if (!ec)
            acceptor.set_option(asio::socket_base::reuse_address(true), ec);
#endif
        if (!ec)
            acceptor.bind(wanted, ec);
        if (!ec)
            acceptor.listen(asio::socket_base::max_listen_connections, ec);
        if (ec)
        {
            fprintf(stderr, "modhost serve: cannot listen on 127.0.0.1:%d: %s\n", options.port, ec.message().c_str());
            return 1;
        }
        const unsigned short port = acceptor.local_endpoint().port();
        api.SetPort(port);

        auto stop = [&context, &acceptor] {
            asio::post(context, [&context, &acceptor] {
                beast::error_code ignored;
                acceptor.close(ignored);
                context.stop();
            });
        };
#if defined(_WIN32)
        SetStop(stop);
        SetConsoleCtrlHandler(ConsoleControl, TRUE);
#else
        asio::signal_set signals(context, SIGINT, SIGTERM);
        signals.async_wait([stop](beast::error_code ec, int) {
            if (!ec)
                stop();
        });
#endif
        std::make_shared<Listener>(context, acceptor, api)->Accept();

        printf("http://127.0.0.1:%u/\n", static_cast<unsigned>(port));
        fflush(stdout);
        fprintf(stderr, "modhost serve: %s (sha256 %s) on http://127.0.0.1:%u/ (report %s); Ctrl-C stops\n",
                DisplayPath(path).c_str(), sha256.c_str(), static_cast<unsigned>(port), options.report.c_str());

        auto run = [&context, &status] {
            for (;;)
            {
                try
                {
                    context.run();
                    return;
                }
                catch (const std::exception& e)
                {
                    fprintf(stderr, "modhost serve: %s\n", e.what());
                    status = 1;
                }
            }
        };
        std::vector<std::thread> threads;
        for (int i = 1; i < kThreads; ++i)
            threads.emplace_back(run);
        run();
        for (std::thread& thread : threads)
            thread.join();
#if defined(_WIN32)
        SetConsoleCtrlHandler(ConsoleControl, FALSE);
        SetStop(nullptr);
#endif
    }
    session.Close();
#if defined(_WIN32)
    g_stopped = true;
#endif
    fprintf(stderr, "modhost serve: stopped\n");
    return status;
}

}  // namespace

void AddServeCommand(CLI::App& modhost, CommandRun& run)
{
    auto options = std::make_shared<ServeOptions>();
    CLI::App* serve =
        modhost.add_subcommand("serve", "a page on 127.0.0.1 that drives the detent (kx_Tolvar's own tool)");
    AddServeOptions(*serve, *options);
    serve->footer("The detent's own tool, for kx_Tolvar: drives one GUI object of FILE through the simulated host "
                  "and serves a page and the JSON API it uses on 127.0.0.1 only. Prints http://127.0.0.1:PORT/ "
                  "once it listens; Ctrl-C stops it.\n"
                  "API: GET /api/state, GET /api/curve?points=N, POST /api/handle {\"value\": x},\n"
                  "     POST /api/animation {\"value\": x}, POST /api/detent {\"position\": P, \"strength\": S},\n"
                  "     POST /api/report {\"mode\": \"now\"|\"later\"|\"never\"}");
    serve->callback([options, &run] { run = [options] { return RunServe(*options); }; });
}
