// The platform files' own parts of running a child, behind child_process.h
// and child_channel.h: the one-shot run (RunSelf), the bounded reading of a
// child's stream (ReadWhole, ReadBounded), the note a crashing child
// writes (g_child_note), the words for a crash (DescribeKill, AddCrashSite)
// and the private file for a result (NewPrivateFile). Nothing outside
// host/platform includes it but the tests of these parts.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "child_process.h"

// How much of the start and of the end of a child's stream is kept.
const size_t kStreamKept = size_t{64} * 1024;

// Starts SelfPath() with `arguments` (argv[1] onwards) and waits at most
// `limit_seconds`: the process's part of the end (child_process.h), with
// its stderr.
ChildEnd RunSelf(const std::vector<std::string>& arguments, double limit_seconds);

std::string ReadWhole(FILE* file);
// A stream's file read from its start: whole when it holds at most
// 2 * kStreamKept bytes, else its first and last kStreamKept bytes around
// the line "[... N bytes cut ...]", N in *cut when `cut` is given.
std::string ReadBounded(FILE* file, uint64_t* cut = nullptr);

// What a crashing child writes to stderr before it ends.
extern const char* (*g_child_note)();

// "signal 11 (SIGSEGV)", "exception 0xc0000005".
void DescribeKill(int code, char* text, size_t size);
// Adds to a crash's words the place the child's handler found for it in
// `err`, if it found one.
void AddCrashSite(ChildEnd* end);

// A new, empty file of this run's own (run_folder.h) for a child's result;
// empty when none can be made.
std::string NewPrivateFile();
