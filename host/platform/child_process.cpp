// The parts of running a child that both platforms share: a child's end in
// this program's words (ChildEnd's constructors, AddCrashSite) and the
// bounded reading of its streams (ReadWhole, ReadBounded).
#include "child_process.h"

#include "child_process_parts.h"
#include "crash_site.h"

#include <stdio.h>
#include <string.h>

#include <string>

std::string ReadWhole(FILE* file)
{
    std::string text;
    if (!file)
        return text;
    fseek(file, 0, SEEK_SET);
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0)
        text.append(chunk, got);
    return text;
}

std::string ReadBounded(FILE* file, uint64_t* cut)
{
    if (cut)
        *cut = 0;
    if (!file || fseek(file, 0, SEEK_END) != 0)
        return std::string();
    const long end = ftell(file);
    const uint64_t size = end > 0 ? static_cast<uint64_t>(end) : 0;
    if (size <= 2 * kStreamKept)
        return ReadWhole(file);
    std::string head(kStreamKept, '\0'), tail(kStreamKept, '\0');
    fseek(file, 0, SEEK_SET);
    head.resize(fread(&head[0], 1, head.size(), file));
    fseek(file, static_cast<long>(size - kStreamKept), SEEK_SET);
    tail.resize(fread(&tail[0], 1, tail.size(), file));
    const uint64_t cut_bytes = size - head.size() - tail.size();
    if (cut)
        *cut = cut_bytes;
    return head + "\n[... " + std::to_string(cut_bytes) + " bytes cut ...]\n" + tail;
}

const char* (*g_child_note)() = nullptr;

namespace
{
#if defined(_WIN32)
std::string ExceptionName(unsigned code)
{
    switch (code)
    {
    case 0xc0000005u: return "access violation";
    case 0xc0000094u: return "integer division by zero";
    case 0xc00000fdu: return "stack overflow";
    case 0xc000001du: return "illegal instruction";
    case 0xc0000096u: return "privileged instruction";
    case 0x80000003u: return "breakpoint";
    }
    return std::string();
}
#endif
}  // namespace

ChildEnd ChildEnd::Process(bool killed, int code)
{
    ChildEnd end;
    end.code = code;
    char text[64];
    if (!killed)
    {
        end.kind = Exited;
        snprintf(text, sizeof text, "exit status %d", code);
        end.ending = text;
        return end;
    }
    DescribeKill(code, text, sizeof text);
    end.ending = text;
#if defined(_WIN32)
    // abort() ends a Windows child with an exit status of its own
    // (PrepareChildForCrashes): an exception is always a crash.
    end.kind = Crashed;
    const std::string name = ExceptionName(static_cast<unsigned>(code));
    if (!name.empty())
        end.ending += ", " + name;
#else
    end.kind = code == 6 ? Aborted : Crashed;  // SIGABRT
#endif
    return end;
}

ChildEnd ChildEnd::OverTime()
{
    ChildEnd end;
    end.kind = TimedOut;
    end.ending = "over the time limit";
    return end;
}

ChildEnd ChildEnd::Unstarted(const std::string& why)
{
    ChildEnd end;
    end.kind = NotStarted;
    end.ending = why;
    return end;
}

void AddCrashSite(ChildEnd* end)
{
    if (end->kind != ChildEnd::Crashed && end->kind != ChildEnd::Aborted)
        return;
    const std::string site = CrashSite(end->err);
    if (!site.empty())
        end->ending += " in " + site;
}
