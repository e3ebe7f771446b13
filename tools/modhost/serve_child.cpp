#include "serve_child.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "child_channel.h"
#include "child_mode.h"
#include "child_process.h"
#include "exit_status.h"
#include "file_hash.h"
#include "file_system.h"
#include "module_file.h"
#include "names.h"
#include "serve_session.h"

namespace
{
// Under wine a process takes a while to start: the time limit counts from
// the child's first word, which it gets this long to say.
const double kStartSeconds = 60.0;
const size_t kLineLimit = size_t{64} * 1024 * 1024;

json Reply(const SessionReply& reply)
{
    return json{{"reply", {{"status", reply.status}, {"body", reply.body}}}};
}

// The file's size, modification time and identity: when none moved, its
// bytes are taken to be the ones hashed last.
std::string FileStamp(const std::string& path)
{
#if defined(_WIN32)
    struct _stat64 status;
    if (_wstat64(PathToWide(path).c_str(), &status) != 0)
        return std::string();
    return std::to_string(status.st_size) + ":" + std::to_string(status.st_mtime);
#else
    struct stat status;
    if (stat(path.c_str(), &status) != 0)
        return std::string();
    return std::to_string(status.st_size) + ":" + std::to_string(status.st_mtim.tv_sec) + "." +
           std::to_string(status.st_mtim.tv_nsec) + ":" + std::to_string(status.st_dev) + ":" +
           std::to_string(status.st_ino);
#endif
}

std::string Value(const json& request, const char* field)
{
    float value = 0.0f;
    std::string ignored;
    ReadFloat(request, field, &value, &ignored);
    return FloatText(value);
}
}  // namespace

int RunSessionChild(const std::vector<std::string>& arguments)
{
    ReportMode report = ReportMode::AtOnce;
    if (arguments.size() != 5 || arguments[1] != "--report" || !ParseReportMode(arguments[2], &report) ||
        arguments[3] != "--channel")
    {
        fprintf(stderr, "modhost child session: FILE --report now|later|never --channel IN,OUT\n");
        return exit_status::kUsage;
    }
    const std::string& path = arguments[0];
    const std::string& handles = arguments[4];
    SessionChannel channel;
    auto send = [&channel](const json& line) { return channel.WriteLine(JsonLine(line)); };
    if (!channel.Open(handles) || !send(json{{"step", std::string(kLoadingStep)}}))
    {
        fprintf(stderr, "modhost serve: --channel %s names no channel\n", handles.c_str());
        return exit_status::kUsage;
    }
    PrepareChildForCrashes(nullptr);
    ModuleFile file;
    if (!file.Load(path))
    {
        send(json{{"load", file.Error()}});
        return exit_status::kUsage;
    }
    send(json{{"step", "makeModule(0, 2) and GUI_INITIALISE"}});
    LocalSession session(file.makeModule);
    std::string error;
    if (!session.Open(report, &error))
    {
        send(json{{"refused", error}});
        return exit_status::kFailureFound;
    }
    send(json{{"ready", session.Run(json{{"op", "state"}}).body}});
    std::string line;
    while (channel.ReadLine(&line))
    {
        json request = json::parse(line, nullptr, false);
        if (!request.is_object())
            break;
        // Where the curve's sweeps are, so that a fault there is placed.
        SessionReply reply = session.Run(request, [&send](const std::string& where) {
            send(json{{"step", "drawing the curve: " + where}});
        });
        if (!send(Reply(reply)))
            break;
    }
    // No exit-time work that could run into the module once it is closed.
    session.Close();
    fflush(stdout);
    fflush(stderr);
    _Exit(exit_status::kDone);
}

ChildSession::ChildSession(std::string path, ReportMode report, double timeout)
    : m_path(std::move(path)), m_report(report), m_timeout(timeout)
{
}

ChildSession::~ChildSession()
{
    Close();
}

ChildSession::Start ChildSession::Open(std::string* message)
{
    const Start start = Launch(message);
    if (start == Start::Ready || start == Start::Ended)
        m_worker = std::thread(&ChildSession::Work, this);
    return start;
}

void ChildSession::Close()
{
    bool busy = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closing = true;
        m_queue.clear();
        busy = m_busy;
    }
    m_wake.notify_all();
    // A request in progress may wait on a module that never answers: the
    // server does not wait with it.
    m_stop = true;
    if (busy)
        m_child.Interrupt();
    if (m_worker.joinable())
        m_worker.join();
    // An idle child is told there are no more requests, and closes its
    // object; one that does not end soon is ended.
    m_child.CloseRequests();
    m_child.Reap(2.0);
}

void ChildSession::Call(const json& request, Done done)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The state is the server's to answer: it never waits on the module.
    if (request.value("op", "") == "state")
    {
        lock.unlock();
        const json change = FileChange();
        lock.lock();
        m_file_changed = change;
        SessionReply reply{200, StateBody()};
        lock.unlock();
        return done(reply);
    }
    if (m_closing)
        return;
    m_queue.emplace_back(request, std::move(done));
    lock.unlock();
    m_wake.notify_one();
}

json ChildSession::StateBody() const
{
    json body = m_state.is_object() ? m_state : json::object();
    body["running"] = m_running;
    body["ending"] = m_ending;
    body["ending_request"] = m_ending_request;
    body["sha256"] = m_sha256;
    body["loading"] = m_loading;
    body["file_changed"] = m_loading ? json() : m_file_changed;
    body["defaults"] = m_defaults;
    body["timeout"] = m_timeout;
    return body;
}

std::string ChildSession::FileOnDisk(std::string* reason)
{
    std::lock_guard<std::mutex> lock(m_file_mutex);
    const std::string stamp = FileStamp(m_path);
    if (stamp.empty() || stamp != m_file_stamp)
    {
        m_file_reason.clear();
        m_file_sha256 = FileSha256(m_path, &m_file_reason);
        m_file_stamp = m_file_sha256.empty() ? std::string() : stamp;
    }
    *reason = m_file_reason;
    return m_file_sha256;
}

json ChildSession::FileChange()
{
    std::string loaded;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_loading || m_sha256.empty())
            return json();
        loaded = m_sha256;
    }
    std::string reason;
    const std::string now = FileOnDisk(&reason);
    if (now == loaded)
        return json();
    const std::string change = "the module file changed since it was loaded: sha256 " + loaded + " -> " +
                               (now.empty() ? "none (" + reason + ")" : now);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (change != m_said_change)
    {
        m_said_change = change;
        fprintf(stderr, "modhost serve: %s\n", change.c_str());
    }
    return change;
}

void ChildSession::Keep(const json& body)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const char* field : {"pins", "position", "strength", "report"})
        if (body.contains(field))
            m_state[field] = body[field];
}

void ChildSession::Work()
{
    for (;;)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_wake.wait(lock, [this] { return m_closing || !m_queue.empty(); });
        if (m_closing)
            return;
        std::pair<json, Done> job = std::move(m_queue.front());
        m_queue.pop_front();
        m_busy = true;
        lock.unlock();
        SessionReply reply = Run(job.first);
        lock.lock();
        m_busy = false;
        if (m_closing)
            return;
        lock.unlock();
        job.second(reply);
    }
}

std::string ChildSession::Step(const json& request)
{
    std::string op = request.value("op", "");
    if (op == "handle")
        return "GUI_PIN_VALUE_CHANGED pin 2, handle " + Value(request, "value");
    if (op == "animation")
        return "GUI_PIN_VALUE_CHANGED pin 0, animation position " + Value(request, "value");
    if (op == "detent")
        return "GUI_PIN_VALUE_CHANGED pins 4 and 5, P " + Value(request, "position") + " and S " +
               Value(request, "strength");
    if (op == "curve")
        return "drawing the curve";
    return op;
}

SessionReply ChildSession::Run(const json& request)
{
    if (request.value("op", "") == "restart")
    {
        // Said before the start replaces what was loaded.
        FileChange();
        m_child.End();
        std::string message;
        const Start start = Launch(&message);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_file_changed = nullptr;
        m_said_change.clear();
        if (start == Start::Ready)
        {
            fprintf(stderr, "modhost serve: restarted %s (sha256 %s)\n", DisplayPath(m_path).c_str(), m_sha256.c_str());
            return {200, StateBody()};
        }
        // A start that ran out of time is answered as any request that
        // does.
        return {m_launch_status, json{{"error", m_ending.is_string() ? m_ending.get<std::string>() : message}}};
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_running)
            return {503, json{{"error", "the module is not running (" + m_ending.get<std::string>() +
                                            "); POST /api/restart starts it again"}}};
    }
    m_step = Step(request);
    m_request = "/api/" + request.value("op", "");
    if (!m_child.Send(JsonLine(request) + "\n"))
        return Failure(Got::End);
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(m_timeout));
    json line;
    const Got got = NextLine(deadline, &line);
    if (got != Got::Line)
        return Failure(got);
    if (!line.contains("reply") || !line["reply"].is_object())
        return Failure(Got::End);
    SessionReply reply{line["reply"].value("status", 502), line["reply"].value("body", json::object())};
    if (reply.status == 200 && request.value("op", "") != "curve")
    {
        Keep(reply.body);
        std::lock_guard<std::mutex> lock(m_mutex);
        reply.body["running"] = true;
        reply.body["ending"] = nullptr;
        reply.body["ending_request"] = nullptr;
        reply.body["sha256"] = m_sha256;
        reply.body["loading"] = false;
        reply.body["defaults"] = m_defaults;
        reply.body["timeout"] = m_timeout;
    }
    return reply;
}

ChildSession::Start ChildSession::Launch(std::string* message)
{
    // The state says a start is under way until it ends, however it ends.
    struct Loading
    {
        ChildSession& session;
        ~Loading()
        {
            std::lock_guard<std::mutex> lock(session.m_mutex);
            session.m_loading = false;
        }
    } while_loading{*this};
    m_launch_status = 502;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_loading = true;
    }
    std::string sha256, error;
    sha256 = FileSha256(m_path, &error);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running = false;
        m_state = json::object();
        m_sha256 = sha256;
        m_ending = nullptr;
        m_ending_request = nullptr;
    }
    m_request.clear();
    m_buffer.clear();
    m_step = "starting the process that runs the module";
    if (sha256.empty())
    {
        *message = "cannot read " + DisplayPath(m_path) + ": " + error;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ending = *message;
        return Start::NotLoaded;
    }
    const std::vector<std::string> arguments =
        ChildCommandLine("session", {m_path, "--report", ReportModeName(m_report)});
    if (!m_child.Start(arguments, &error))
    {
        *message = "cannot start the process that runs the module: " + error;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ending = *message;
        return Start::Ended;
    }
    // The first word within the start's allowance, the rest within the
    // time limit from there.
    json line;
    Got got = NextLine(Clock::now() +
                           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kStartSeconds)),
                       &line, true);
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(m_timeout));
    while (got == Got::Line && !line.contains("ready"))
    {
        if (line.contains("step"))
        {
            got = NextLine(deadline, &line);
            continue;
        }
        if (line.contains("load") || line.contains("refused"))
        {
            const bool load = line.contains("load");
            *message = line[load ? "load" : "refused"].get<std::string>();
            m_child.Reap(2.0);
            std::lock_guard<std::mutex> lock(m_mutex);
            m_ending = *message;
            return load ? Start::NotLoaded : Start::Refused;
        }
        got = NextLine(deadline, &line);
    }
    if (got != Got::Line)
    {
        // A module that fails while it loads is a file that does not load,
        // as for every command: the first start says so and ends serve.
        const bool loading = m_step == kLoadingStep;
        const SessionReply failed = Failure(got, !(loading && m_first));
        *message = failed.body["error"].get<std::string>();
        m_launch_status = failed.status;
        m_first = false;
        return loading ? Start::NotLoaded : Start::Ended;
    }
    m_first = false;
    Keep(line["ready"]);
    std::lock_guard<std::mutex> lock(m_mutex);
    // P and S as the fresh object holds them: what a reset goes back to.
    m_defaults = json{{"position", m_state.value("position", json())}, {"strength", m_state.value("strength", json())}};
    m_running = true;
    return Start::Ready;
}

// The next line that is an answer (or, with `step`, any line), taking note
// of each step on the way.
ChildSession::Got ChildSession::NextLine(Clock::time_point deadline, json* line, bool step)
{
    for (;;)
    {
        const size_t end = m_buffer.find('\n');
        if (end != std::string::npos)
        {
            *line = json::parse(m_buffer.substr(0, end), nullptr, false);
            m_buffer.erase(0, end + 1);
            if (!line->is_object())
                return Got::End;
            if (line->contains("step") && line->size() == 1 && (*line)["step"].is_string())
            {
                m_step = (*line)["step"].get<std::string>();
                if (step)
                    return Got::Line;
                continue;
            }
            return Got::Line;
        }
        if (m_buffer.size() > kLineLimit)
            return Got::End;
        // In slices, so that a stop is noticed whatever the child does.
        if (m_stop)
            return Got::End;
        const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
        char chunk[65536];
        const long got = m_child.Receive(chunk, sizeof chunk, left > 0.1 ? 0.1 : left > 0 ? left : 0.0);
        if (got < 0 && left > 0.1)
            continue;
        if (got < 0)
            return Got::Late;
        if (got == 0)
            return Got::End;
        m_buffer.append(chunk, static_cast<size_t>(got));
    }
}

SessionReply ChildSession::Failure(Got got, bool report)
{
    std::string ending;
    int status = 502;
    const std::string shown = DisplayPath(m_path);
    const std::string limit = FloatText(static_cast<float>(m_timeout));
    const bool loading = m_step == kLoadingStep;
    if (got == Got::Late)
    {
        m_child.End();
        ending = loading ? "cannot load " + shown + ": loading it did not finish within " + limit + " s"
                         : "ran past " + limit + " s (--timeout)";
        status = 504;
    }
    else
    {
        // Said in the words every command uses for a child's end.
        const ChildEnd end = m_child.Reap(2.0);
        if (loading && end.kind == ChildEnd::Stopped)
            ending = "cannot load " + shown + ": the process closed its channel without ending while loading it";
        else if (loading)
            ending = "cannot load " + shown + ": the process " + (end.kind == ChildEnd::Exited ? "ended" : "crashed") +
                     " while loading it (" + end.ending + ")";
        else if (end.kind == ChildEnd::Stopped)
            ending = "closed its channel without ending";
        else if (end.kind == ChildEnd::Aborted)
            ending = "ended the process (abort)";
        else if (end.kind == ChildEnd::Crashed)
            ending = "crashed (" + end.ending + ")";
        else
            ending = "ended the process (" + end.ending + ")";
    }
    if (!loading)
        ending += " during " + m_step;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_running = false;
    m_ending = ending;
    // A page that loads after the fault can tell that drawing the curve met
    // it, and does not draw it again on its own after a restart.
    m_ending_request = m_request.empty() ? json() : json(m_request);
    // Ended because the server stops: nothing to report.
    if (m_closing)
        return {502, json{{"error", "the server is stopping"}}};
    const std::string line = loading ? ending : "the module " + ending;
    if (report)
        fprintf(stderr, "modhost serve: %s; POST /api/restart (the page's Restart) starts it again\n",
                (loading ? ending : shown + " " + ending).c_str());
    return {status, json{{"error", line}}};
}
