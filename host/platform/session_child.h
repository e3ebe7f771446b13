// A long-lived child process of this program with a channel of its own:
// two pipes, one each way, that are not the child's standard streams, so
// that nothing the code in the child writes to those can pass for what it
// sends on the channel. The child runs in a process group of its own
// (a job object under Windows), and ending it ends everything it started.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <mutex>
#include <string>
#include <vector>

#include "child_start.h"

class SessionChild
{
public:
    SessionChild() = default;
    SessionChild(const SessionChild&) = delete;
    SessionChild& operator=(const SessionChild&) = delete;
    ~SessionChild() { End(); }

    // Starts this program with `arguments` (argv[1] onwards), then
    // "--channel IN,OUT" naming the child's ends of the channel. Its
    // standard input reads nothing; its standard output and error go to this
    // process's standard error. False, with the system's reason, when it
    // cannot be started.
    bool Start(const std::vector<std::string>& arguments, std::string* error);

    // Writes all of `bytes` to the child; false when the channel is closed.
    bool Send(const std::string& bytes);
    // From the thread about to send and wait for the answer: while the
    // machine has processors to spare, keeps the child on the processor
    // this thread runs on, so that neither waits for an idle processor to
    // wake to hand the other a line; under load the child may run on any.
    void KeepNear();
    // Reads what the child has sent, waiting at most `seconds`: the count
    // of bytes read, 0 once the child has closed its end (it ended), -1
    // when nothing came in time.
    long Receive(char* buffer, size_t size, double seconds);

    // Ends the child and everything it started, if it still runs, and
    // answers how it ended (child_process.h): `Stopped` when this call
    // ended it.
    ChildEnd End();
    // Waits for a child whose channel has closed to end, at most `seconds`,
    // then ends it (and what it started) if it has not.
    ChildEnd Reap(double seconds);
    // From any thread, while another may wait in Receive: kills the child
    // and what it started, so that the wait ends at once. End or Reap
    // still follow, from the thread that owns the child.
    void Interrupt();
    // Closes this side's end towards the child: a child that reads it sees
    // the end of its requests.
    void CloseRequests();

private:
    // Once the child has ended (`how` null: this side ended it): lets it go
    // and closes the channel.
    ChildEnd Finish(const ChildEnd* how);
    void CloseReplies();

    std::mutex m_mutex;  // the process's identity, for Interrupt
    bool m_running = false;
    StartedChild m_child;
#if defined(_WIN32)
    void* m_to_child = nullptr;
    void* m_from_child = nullptr;
    // The read of the replies under way, and what it has read
    // (session_child_win32.cpp).
    struct ReplyReader* m_reader = nullptr;
#else
    int m_to_child = -1;
    int m_from_child = -1;
    // KeepNear's: the processor the child is held to (-1: any), and when
    // the machine's load was last read and what it said.
    int m_near = -1;
    int64_t m_load_read = -1;
    bool m_spare = false;
#endif
    ChildEnd m_ending;
};

// In the child: the channel named by "--channel IN,OUT".
class SessionChannel
{
public:
    // Parses "IN,OUT"; false when it names no channel.
    bool Open(const std::string& handles);
    // One line, without its "\n"; false once the other side has closed.
    bool ReadLine(std::string* line);
    bool WriteLine(const std::string& line);

private:
    intptr_t m_in = -1;
    intptr_t m_out = -1;
    std::string m_buffer;
};

// Shared by the platform files: a blocking read (0 at the end) and a
// write of everything, on a channel end.
long ReadChannel(intptr_t handle, char* buffer, size_t size);
bool WriteChannel(intptr_t handle, const std::string& bytes);
