// modhost serve: the server's ChildSession, which starts the session child
// (serve_session_child.h), queues the API's requests to it, passes its
// answers on and names how it ended (serve_child.h).
#include "serve_child.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "child_channel.h"
#include "child_mode.h"
#include "child_process.h"
#include "file_hash.h"
#include "file_system.h"
#include "names.h"
#include "serve_session.h"
#include "serve_session_child.h"

namespace
{
// Under wine a process takes a while to start: the time limit counts from
// the child's first word, which it gets this long to say.
const double kStartSeconds = 60.0;
const size_t kLineLimit = size_t{64} * 1024 * 1024;
const size_t kBatchLimit = 16;
using Clock = std::chrono::steady_clock;

Clock::time_point After(double seconds)
{
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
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

void ChildSession::Stop()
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
}

void ChildSession::Close()
{
    Stop();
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
        ServeAnswer answer = ServeAnswer::Json(StateBody());
        lock.unlock();
        return done(std::move(answer));
    }
    if (m_closing)
        return;
    if (!m_busy && m_queue.empty())
    {
        // An idle session runs the request on the calling thread: handing
        // it to the worker and the answer back would be most of its time
        // when the module is quick.
        m_busy = true;
        lock.unlock();
        std::vector<Job> alone;
        alone.emplace_back(request, std::move(done));
        RunBatch(alone);
        return;
    }
    m_queue.emplace_back(request, std::move(done));
    lock.unlock();
    m_wake.notify_one();
}

json ChildSession::ServerFields() const
{
    return json{{"running", m_running}, {"ending", m_ending},   {"ending_request", m_ending_request},
                {"sha256", m_sha256},   {"loading", m_loading}, {"defaults", m_defaults},
                {"timeout", m_timeout}};
}

json ChildSession::StateBody()
{
    // The module's last answer is read for its state only when a state is
    // asked for: an answer passes through without it.
    if (!m_kept.empty())
    {
        Keep(json::parse(m_kept, nullptr, false));
        m_kept.clear();
    }
    json body = m_state.is_object() ? m_state : json::object();
    const json fields = ServerFields();
    for (auto field = fields.begin(); field != fields.end(); ++field)
        body[field.key()] = field.value();
    body["file_changed"] = m_loading ? json() : m_file_changed;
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
    if (!body.is_object())
        return;
    for (const char* field : {"pins", "position", "strength", "report"})
        if (body.contains(field))
            m_state[field] = body[field];
}

void ChildSession::Work()
{
    for (;;)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_wake.wait(lock, [this] { return m_closing || (!m_queue.empty() && !m_busy); });
        if (m_closing)
            return;
        std::vector<Job> batch = TakeBatch();
        m_busy = true;
        lock.unlock();
        RunBatch(batch);
    }
}

void ChildSession::RunBatch(std::vector<Job>& batch)
{
    const bool restart = IsRestart(batch.front());
    const bool sent = restart || SendAll(batch);
    std::unique_lock<std::mutex> lock(m_mutex, std::defer_lock);
    for (Job& job : batch)
    {
        ServeAnswer answer = restart ? Restart() : Await(job.first, sent);
        lock.lock();
        if (m_closing)
            break;
        lock.unlock();
        job.second(std::move(answer));
    }
    if (!lock.owns_lock())
        lock.lock();
    m_busy = false;
    // Requests that came meanwhile are the worker's.
    if (!m_queue.empty())
        m_wake.notify_one();
}

bool ChildSession::IsRestart(const Job& job)
{
    return job.first.value("op", "") == "restart";
}

std::vector<ChildSession::Job> ChildSession::TakeBatch()
{
    // Every request waiting goes to the child at once, and the child
    // answers them in turn: with many clients the way there and back is
    // paid once a batch, not once a request. A restart goes alone. The
    // batch's lines are a few hundred bytes together, far below what a
    // pipe holds, so sending them never waits on the child.
    std::vector<Job> batch;
    do
    {
        batch.push_back(std::move(m_queue.front()));
        m_queue.pop_front();
    } while (batch.size() < kBatchLimit && !m_queue.empty() && !IsRestart(batch.front()) &&
             !IsRestart(m_queue.front()));
    return batch;
}

bool ChildSession::SendAll(const std::vector<Job>& batch)
{
    std::string lines;
    for (const Job& job : batch)
        lines += JsonLine(job.first) + "\n";
    {
        // Not running: each is answered so.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_running)
            return true;
    }
    m_child.KeepNear();
    return m_child.Send(lines);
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

ServeAnswer ChildSession::Await(const json& request, bool sent)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_running)
            return ServeAnswer::Error(503, "the module is not running (" + m_ending.get<std::string>() +
                                               "); POST /api/restart starts it again");
    }
    m_step = Step(request);
    m_request = "/api/" + request.value("op", "");
    if (!sent)
        return Failure(Got::End);
    Line line;
    const Got got = NextLine(After(m_timeout), &line);
    if (got != Got::Line)
        return Failure(got);
    if (!line.answered)
    {
        // A failure the module's session answered itself.
        const json reply = line.fields.value("reply", json());
        if (!reply.is_number_integer() || !line.fields.value("error", json()).is_string())
            return Failure(Got::End);
        return ServeAnswer::Error(reply.get<int>(), line.fields["error"].get<std::string>());
    }
    ServeAnswer answer = ServeAnswer::Text(std::move(line.body));
    // The curve is the module's alone; a state carries the server's view of
    // the session beside the module's own.
    if (request.value("op", "") != "curve")
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_kept = answer.text;
        answer.added = ServerFields();
    }
    return answer;
}

ServeAnswer ChildSession::Restart()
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
        return ServeAnswer::Json(StateBody());
    }
    // A start that ran out of time is answered as any request that does.
    return ServeAnswer::Error(m_launch_status, m_ending.is_string() ? m_ending.get<std::string>() : message);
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
    std::string error;
    const std::string sha256 = FileSha256(m_path, &error);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running = false;
        m_state = json::object();
        m_kept.clear();
        m_sha256 = sha256;
        m_ending = nullptr;
        m_ending_request = nullptr;
    }
    m_request.clear();
    m_buffer.clear();
    m_step = "starting the process that runs the module";
    if (sha256.empty())
        return Ending("cannot read " + DisplayPath(m_path) + ": " + error, Start::NotLoaded, message);
    const std::vector<std::string> arguments =
        ChildCommandLine(kSessionChildMode, {m_path, "--report", ReportModeName(m_report)});
    if (!m_child.Start(arguments, &error))
        return Ending("cannot start the process that runs the module: " + error, Start::Ended, message);
    // A stop that came while the child was starting did not reach it.
    if (m_stop)
        m_child.Interrupt();
    return AwaitReady(message);
}

ChildSession::Start ChildSession::Ending(const std::string& ending, Start start, std::string* message)
{
    *message = ending;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ending = ending;
    return start;
}

ChildSession::Start ChildSession::AwaitReady(std::string* message)
{
    // The first word within the start's allowance, the rest within the
    // time limit from there.
    Line line;
    Got got = NextLine(After(kStartSeconds), &line, true);
    const Clock::time_point deadline = After(m_timeout);
    while (got == Got::Line && !line.fields.contains("ready"))
    {
        for (const char* failed : {"load", "refused"})
        {
            if (!line.fields.contains(failed) || !line.fields[failed].is_string())
                continue;
            m_child.Reap(2.0);
            return Ending(line.fields[failed].get<std::string>(),
                          failed == std::string("load") ? Start::NotLoaded : Start::Refused, message);
        }
        got = NextLine(deadline, &line);
    }
    if (got != Got::Line)
    {
        // A module that fails while it loads is a file that does not load,
        // as for every command: the first start says so and ends serve.
        const bool loading = m_step == kLoadingStep;
        const ServeAnswer failed = Failure(got, !(loading && m_first));
        *message = failed.error;
        m_launch_status = failed.status;
        m_first = false;
        return loading ? Start::NotLoaded : Start::Ended;
    }
    m_first = false;
    std::lock_guard<std::mutex> lock(m_mutex);
    Keep(line.fields["ready"]);
    // P and S as the fresh object holds them: what a reset goes back to.
    m_defaults = json{{"position", m_state.value("position", json())}, {"strength", m_state.value("strength", json())}};
    m_running = true;
    return Start::Ready;
}

// The next line that is an answer (or, with `step`, any line), taking note
// of each step on the way. The wait is one blocking read until the line,
// the deadline or the child's end: Close ends the child to end it early.
ChildSession::Got ChildSession::NextLine(Clock::time_point deadline, Line* line, bool step)
{
    for (;;)
    {
        const size_t end = m_buffer.find('\n');
        if (end != std::string::npos)
        {
            const size_t opening = sizeof kAnswerOpening - 1;
            line->answered = end > opening && m_buffer.compare(0, opening, kAnswerOpening) == 0 &&
                             m_buffer[opening] == '{' && m_buffer[end - 1] == '}' && m_buffer[end - 2] == '}';
            if (line->answered)
            {
                line->fields = json::object();
                line->body.assign(m_buffer, opening, end - 1 - opening);
                m_buffer.erase(0, end + 1);
                return Got::Line;
            }
            line->fields = json::parse(m_buffer.begin(), m_buffer.begin() + static_cast<long>(end), nullptr, false);
            m_buffer.erase(0, end + 1);
            if (!line->fields.is_object())
                return Got::End;
            if (line->fields.contains("step") && line->fields.size() == 1 && line->fields["step"].is_string())
            {
                m_step = line->fields["step"].get<std::string>();
                if (step)
                    return Got::Line;
                continue;
            }
            return Got::Line;
        }
        if (m_buffer.size() > kLineLimit || m_stop)
            return Got::End;
        const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
        char chunk[65536];
        const long got = m_child.Receive(chunk, sizeof chunk, left > 0 ? left : 0.0);
        if (got < 0)
            return Got::Late;
        if (got == 0)
            return Got::End;
        m_buffer.append(chunk, static_cast<size_t>(got));
    }
}

ServeAnswer ChildSession::Failure(Got got, bool report)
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
        return ServeAnswer::Error(502, "the server is stopping");
    const std::string line = loading ? ending : "the module " + ending;
    if (report)
        fprintf(stderr, "modhost serve: %s; POST /api/restart (the page's Restart) starts it again\n",
                (loading ? ending : shown + " " + ending).c_str());
    return ServeAnswer::Error(status, line);
}
