// modhost serve: the HTTP server (serve_http.h): a connection per client,
// the list of those held, the listener, the stop on Ctrl-C, and the
// system's words for a socket error.
#include "serve_http.h"

#include <stdio.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace
{
namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

// Bodies up to this size are read to their end and answered 400, so the
// client hears the answer; a longer one ends the connection after it.
const size_t kReadLimit = size_t{64} * 1024;
const size_t kHeaderLimit = size_t{8} * 1024;
// A connection gets this long to send its next request whole: an idle one
// and one that sends slowly are both closed after it.
const std::chrono::seconds kIdle(5);
const int kThreads = 4;

// The system's own words for a socket error: under Windows the runtime's
// text for most of them is "Unknown error (N)". Where the system has no text
// for one (wine has none for its socket errors), the common ones read as
// they do on POSIX systems.
std::string ErrorText(const beast::error_code& ec)
{
#if defined(_WIN32)
    if (ec.category() == asio::error::get_system_category())
    {
        char text[512] = "";
        const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                            static_cast<DWORD>(ec.value()), 0, text, sizeof text, nullptr);
        std::string line(text, length);
        while (!line.empty() &&
               (line.back() == '\n' || line.back() == '\r' || line.back() == ' ' || line.back() == '.'))
            line.pop_back();
        if (!line.empty())
            return line;
        switch (ec.value())
        {
        case WSAEACCES: return "Permission denied";
        case WSAEADDRINUSE: return "Address already in use";
        case WSAEADDRNOTAVAIL: return "Cannot assign requested address";
        case WSAEMFILE: return "Too many open files";
        case WSAENOBUFS: return "No buffer space available";
        case WSAENETDOWN: return "Network is down";
        default: break;
        }
    }
#endif
    return ec.message();
}

// The server's sockets stay in this process: a child started from it (the
// module's session) must not hold the port or a client's connection open.
void KeepInThisProcess(tcp::socket::native_handle_type socket)
{
#if defined(_WIN32)
    SetHandleInformation(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(socket)), HANDLE_FLAG_INHERIT, 0);
#else
    (void)socket;  // POSIX: the child closes every descriptor it was not given
#endif
}

class Connection;

// The connections held, oldest first. When the server is at its cap, or
// out of file handles, the oldest that is waiting for a request (idle, or
// sending one slowly) makes room for the newcomer, so that a user's
// request is answered while idle sockets pile up.
class Connections
{
public:
    void Add(const std::shared_ptr<Connection>& connection)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held.push_back(connection);
    }
    // From a connection's destructor: by then its entry has expired.
    void RemoveEnded()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held.remove_if([](const std::weak_ptr<Connection>& held) { return held.expired(); });
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_held.size();
    }
    // Closes the oldest connection waiting for a request; false when every
    // one is busy.
    bool CloseOldestIdle();

private:
    std::mutex m_mutex;
    std::list<std::weak_ptr<Connection>> m_held;
};

// One client connection: requests read and answered in turn; one that
// stays idle or sends too slowly is dropped, so a closed page leaves
// nothing behind.
class Connection : public std::enable_shared_from_this<Connection>
{
public:
    Connection(tcp::socket&& socket, const Api& api, std::shared_ptr<Connections> connections)
        : m_stream(std::move(socket)), m_api(api), m_connections(std::move(connections))
    {
    }
    ~Connection() { m_connections->RemoveEnded(); }

    void Start()
    {
        m_connections->Add(shared_from_this());
        asio::dispatch(m_stream.get_executor(), beast::bind_front_handler(&Connection::Read, shared_from_this()));
    }

    bool Idle() const { return m_idle; }

    // From any thread: ends the connection on its own strand.
    void Drop()
    {
        m_idle = false;
        asio::post(m_stream.get_executor(), [self = shared_from_this()] { self->Close(); });
    }

private:
    void Read()
    {
        m_parser.emplace();
        m_parser->header_limit(kHeaderLimit);
        m_parser->body_limit(kReadLimit);
        m_stream.expires_after(kIdle);
        m_idle = true;
        http::async_read(m_stream, m_buffer, *m_parser,
                         beast::bind_front_handler(&Connection::OnRead, shared_from_this()));
    }

    void OnRead(beast::error_code ec, size_t)
    {
        m_idle = false;
        if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == asio::error::operation_aborted ||
            ec == asio::error::connection_reset || ec == asio::error::eof || !m_stream.socket().is_open())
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
                          std::to_string(Api::kBodyLimit);
            else if (ec == http::error::header_limit)
                message = "the request's header is longer than " + std::to_string(kHeaderLimit) + " bytes";
            Reply(ServeAnswer::Error(400, message).Response(11, false));
            return;
        }
        // The answer may come from another thread: it is written from this
        // connection's own strand.
        // Made into its response there too, so that the thread that runs
        // the module's requests does no more than pass the answer on.
        auto self = shared_from_this();
        const unsigned version = m_parser->get().version();
        const bool keep_alive = m_parser->get().keep_alive();
        m_api.Answer(m_parser->get(), [self, version, keep_alive](ServeAnswer answer) {
            auto shared = std::make_shared<ServeAnswer>(std::move(answer));
            asio::dispatch(self->m_stream.get_executor(),
                           [self, shared, version, keep_alive] { self->Reply(shared->Response(version, keep_alive)); });
        });
    }

    void Reply(HttpResponse&& response)
    {
        if (!m_stream.socket().is_open())
            return;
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
    // sending, and lose the answer it was sent: stop sending, read what is
    // left for a moment, then close.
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
        m_idle = false;
        beast::error_code ignored;
        m_stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        m_stream.close();
    }

    beast::tcp_stream m_stream;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    HttpResponse m_response;
    bool m_close = false;
    std::atomic<bool> m_idle{false};
    char m_drain[4096];
    const Api& m_api;
    std::shared_ptr<Connections> m_connections;
};

bool Connections::CloseOldestIdle()
{
    // Copied first: a connection may end, and leave the list, while the
    // list is looked through.
    std::list<std::weak_ptr<Connection>> held;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        held = m_held;
    }
    for (const std::weak_ptr<Connection>& entry : held)
    {
        auto connection = entry.lock();
        if (connection && connection->Idle())
        {
            connection->Drop();
            return true;
        }
    }
    return false;
}

// Accepts while fewer than kMaxConnections are held. At the cap, and when
// accepting fails (out of file handles, say), the oldest idle connection
// makes room; when none is idle it waits a little, longer after each
// failure, instead of spinning.
class Listener : public std::enable_shared_from_this<Listener>
{
public:
    Listener(asio::io_context& context, tcp::acceptor& acceptor, const Api& api)
        : m_context(context), m_acceptor(acceptor), m_api(api), m_timer(context)
    {
    }

    void Accept()
    {
        if (!m_acceptor.is_open())
            return;
        if (m_connections->Count() >= static_cast<size_t>(kMaxConnections) && !m_connections->CloseOldestIdle())
            return Wait(std::chrono::milliseconds(20));
        m_acceptor.async_accept(asio::make_strand(m_context),
                                beast::bind_front_handler(&Listener::OnAccept, shared_from_this()));
    }

private:
    void OnAccept(beast::error_code ec, tcp::socket socket)
    {
        if (ec == asio::error::operation_aborted || !m_acceptor.is_open())
            return;
        if (ec)
        {
            m_connections->CloseOldestIdle();
            m_backoff = m_backoff.count() ? std::min(m_backoff * 2, std::chrono::milliseconds(1000))
                                          : std::chrono::milliseconds(10);
            return Wait(m_backoff);
        }
        m_backoff = std::chrono::milliseconds(0);
        KeepInThisProcess(socket.native_handle());
        std::make_shared<Connection>(std::move(socket), m_api, m_connections)->Start();
        Accept();
    }

    void Wait(std::chrono::milliseconds pause)
    {
        m_timer.expires_after(pause);
        m_timer.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (!ec)
                self->Accept();
        });
    }

    asio::io_context& m_context;
    tcp::acceptor& m_acceptor;
    const Api& m_api;
    asio::steady_timer m_timer;
    std::shared_ptr<Connections> m_connections = std::make_shared<Connections>();
    std::chrono::milliseconds m_backoff{0};
};

#if defined(_WIN32)
// Ctrl-C and its kin, from whichever thread the platform calls us on.
std::mutex g_stop_mutex;
std::function<void()> g_stop;
// Set once the session has ended after a stop, for a console that closes.
std::mutex g_stopped_mutex;
std::condition_variable g_stopped_changed;
bool g_stopped = false;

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
        // server its moment to end the session first.
        if (event == CTRL_CLOSE_EVENT || event == CTRL_SHUTDOWN_EVENT)
        {
            std::unique_lock<std::mutex> lock(g_stopped_mutex);
            g_stopped_changed.wait_for(lock, std::chrono::seconds(2), [] { return g_stopped; });
        }
        return TRUE;
    default: return FALSE;
    }
}
#endif
}  // namespace

bool RunHttpServer(int port, Api& api, const std::function<void(unsigned short port)>& listening,
                   const std::function<void()>& stopped, bool* failed, std::string* error)
{
    std::atomic<bool> failure{false};
    {
        asio::io_context context(kThreads);
        tcp::acceptor acceptor(context);
        const tcp::endpoint wanted(asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port));
        beast::error_code ec;
        acceptor.open(wanted.protocol(), ec);
        if (!ec)
            KeepInThisProcess(acceptor.native_handle());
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
            *error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + ErrorText(ec);
            return false;
        }
        const unsigned short bound = acceptor.local_endpoint().port();
        api.SetPort(bound);

        // A request to the module in progress holds its thread: it is
        // ended first, so that every thread can see the stop.
        auto stop = [&context, &acceptor, &api] {
            api.Stop();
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
        signals.async_wait([stop](beast::error_code signalled_error, int) {
            if (!signalled_error)
                stop();
        });
#endif
        std::make_shared<Listener>(context, acceptor, api)->Accept();
        listening(bound);

        auto run = [&context, &failure] {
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
                    failure = true;
                }
            }
        };
        std::vector<std::thread> threads;
        for (int i = 1; i < kThreads; ++i)
            threads.emplace_back(run);
        run();
        for (std::thread& thread : threads)
            thread.join();
        stopped();
#if defined(_WIN32)
        SetConsoleCtrlHandler(ConsoleControl, FALSE);
        SetStop(nullptr);
#endif
    }
    *failed = failure;
    return true;
}

void MarkServerStopped()
{
#if defined(_WIN32)
    {
        std::lock_guard<std::mutex> lock(g_stopped_mutex);
        g_stopped = true;
    }
    g_stopped_changed.notify_all();
#endif
}
