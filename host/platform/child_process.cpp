#include "child_process.h"

#include "file_system.h"
#include "run_folder.h"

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

std::string DescribeEnding(const ChildOutcome& outcome)
{
    char text[64];
    switch (outcome.ending)
    {
    case ChildOutcome::Exited: snprintf(text, sizeof text, "exit status %d", outcome.code); break;
    case ChildOutcome::Killed: DescribeKill(outcome.code, text, sizeof text); break;
    case ChildOutcome::TimedOut: snprintf(text, sizeof text, "over the time limit"); break;
    case ChildOutcome::NotStarted: return outcome.error;
    }
    return text;
}
