// modhost serve: the module in a session child. The server keeps HTTP and
// the page; the module's one GUI object lives in a child process, started
// from this program as `modhost child session FILE --report MODE --channel
// IN,OUT` (child_mode.h),
// which takes one request at a time, a line of JSON each way over a channel
// of its own (session_child.h). A child that crashes, ends its process or
// runs past the time limit is ended with everything it started; the request
// that met it is answered 502 or 504, and the server stays up with the
// ending in its state until a restart starts a fresh child. An idle
// session runs a request on the thread that brings it; requests that come
// while one runs wait for a worker thread, which sends all that wait at
// once for the child to answer in turn. The module's answer passes on to
// the response as the child wrote it. This file holds the server's side
// (ChildSession); serve_session_child.h holds the child's.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "serve_api.h"
#include "session_child.h"

class ChildSession : public ServeSession
{
public:
    // How the first start went.
    enum class Start
    {
        Ready,      // the object is made and initialised
        NotLoaded,  // the file does not load: *message says why
        Refused,    // makeModule answered null: *message says so
        Ended,      // the child crashed, hung or ended: the session holds the ending
    };

    // `path` is the module file's absolute path; each request may take
    // `timeout` seconds.
    ChildSession(std::string path, ReportMode report, double timeout);
    ~ChildSession() override;

    Start Open(std::string* message);
    void Call(const json& request, Done done) override;
    // Drops the requests still waiting and ends a request in progress;
    // from any thread.
    void Stop() override;
    // Stops, then ends the child.
    void Close();

private:
    enum class Got
    {
        Line,  // a line came
        End,   // the channel closed: the child ended
        Late,  // nothing before the deadline
    };
    using Clock = std::chrono::steady_clock;
    // A line from the child: an answer's body as its text, or anything
    // else as its JSON. (The library's json declares its move noexcept,
    // though clang-tidy reads a possible throw in what it calls.)
    struct Line  // NOLINT(bugprone-exception-escape)
    {
        bool answered = false;
        std::string body;  // when answered
        json fields;       // otherwise
    };

    using Job = std::pair<json, Done>;

    void Work();
    // Runs the batch, with m_busy set, and answers each request in turn.
    void RunBatch(std::vector<Job>& batch);
    static bool IsRestart(const Job& job);
    // The requests the worker takes at once (under m_mutex), and their
    // lines sent together; false when the channel is closed.
    std::vector<Job> TakeBatch();
    bool SendAll(const std::vector<Job>& batch);
    // The answer to `request`, once the child has it (`sent`).
    ServeAnswer Await(const json& request, bool sent);
    ServeAnswer Restart();
    // A fresh child: the file hashed, the process started, its first words
    // awaited.
    Start Launch(std::string* message);
    Start AwaitReady(std::string* message);
    // A start that failed before the child said anything: `ending` kept
    // in the state and in *message.
    Start Ending(const std::string& ending, Start start, std::string* message);
    Got NextLine(Clock::time_point deadline, Line* line, bool step = false);
    // Ends the child after `got`, keeps the ending in the state and
    // answers it; `report` says it on stderr too.
    ServeAnswer Failure(Got got, bool report = true);
    // What the server knows of the session, which every state carries
    // beside the module's own (under m_mutex).
    json ServerFields() const;
    json StateBody();  // under m_mutex
    // The file's SHA-256 as it is on disk now (empty, with the reason, when
    // it cannot be read), hashed again only when its size, time or identity
    // moved.
    std::string FileOnDisk(std::string* reason);
    // What differs between the file on disk and the one loaded, as the
    // state and the log say it; null when nothing does. Says it on stderr
    // the first time. Not under m_mutex.
    json FileChange();
    // The module's state from one of its answers (under m_mutex).
    void Keep(const json& body);
    static std::string Step(const json& request);

    const std::string m_path;
    const ReportMode m_report;
    const double m_timeout;
    SessionChild m_child;             // the worker's alone
    std::string m_buffer;             // bytes of a line not yet whole
    std::string m_step;               // what the child said it was doing
    std::string m_request;            // the API path of the request in the child; empty while it starts
    bool m_first = true;              // no start has been made yet
    std::atomic<bool> m_stop{false};  // Close has begun: waits on the child end

    mutable std::mutex m_mutex;  // what follows
    std::condition_variable m_wake;
    std::deque<Job> m_queue;
    bool m_closing = false;
    bool m_busy = false;  // the worker is in a request
    json m_state;         // the last state the child sent, as read
    std::string m_kept;   // the text of a later one, read when a state is asked for
    bool m_running = false;
    json m_ending;          // null while running
    json m_ending_request;  // the path of the request that met the ending; null when none did
    std::string m_sha256;
    bool m_loading = false;     // a start is under way
    int m_launch_status = 0;    // how the last start failed: 502, or 504 when it ran out of time
    json m_file_changed;        // FileChange's last answer
    std::string m_said_change;  // the last change said on stderr
    json m_defaults;            // P and S of a fresh object, null until one is made
    std::mutex m_file_mutex;    // what follows
    std::string m_file_stamp, m_file_sha256, m_file_reason;
    std::thread m_worker;
};
