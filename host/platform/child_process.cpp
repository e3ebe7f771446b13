#include "child_process.h"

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


const char* (*g_child_note)() = nullptr;

std::string DescribeEnding(const ChildOutcome& outcome)
{
    char text[64];
    switch (outcome.ending)
    {
    case ChildOutcome::Exited: snprintf(text, sizeof text, "exit status %d", outcome.code); break;
    case ChildOutcome::Killed:
        DescribeKill(outcome.code, text, sizeof text);
        break;
    case ChildOutcome::TimedOut: snprintf(text, sizeof text, "over the time limit"); break;
    case ChildOutcome::NotStarted: return outcome.error;
    }
    return text;
}
