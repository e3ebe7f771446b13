// What one run of modhost leaves behind: nothing. Its temporary files live
// in a private folder of its own under the system's temporary folder
// (TMPDIR, else /tmp; under Windows the system's, from TMP or TEMP), removed on every way out, and the children it
// starts use that folder as theirs. An interrupted run (Ctrl-C, SIGTERM, SIGHUP, or the console's Ctrl-C and close
// events under Windows) ends the children it is running, removes its temporary files, prints one line and exits with
// 128 + the signal's number.
#pragma once

#include <stddef.h>
#include <stdio.h>

#include <string>

// Makes the run's folder and hands it to the children to come; false with
// a one-line reason naming the system's temporary folder when it cannot.
// Also installs the handling of interruptions. Called once, by the parent.
bool PrepareRunFolder(std::string* error);

// The run's folder; empty before PrepareRunFolder (in a child, and in the
// unit tests), when the system's temporary folder is used as it is.
const std::string& RunFolder();

// Whether this run's folder still takes what a child writes there: a file
// of kProbeBytes written, flushed and closed in it. Empty when it does;
// else one line naming the system's temporary folder and the reason
// ("cannot use the temporary folder /tmp (TMPDIR): No space left on
// device"). A child that ended without its result is judged by it: a full
// folder is the host's failure, not the module's.
const size_t kProbeBytes = size_t{256} * 1024;
std::string RunFolderProblem();

// A new, empty file of this run's own, removed when the run ends, however
// it ends, unless removed before; empty when none can be made.
std::string NewRunFile(const char* prefix);

// Paths removed by an interruption (a report being written beside its
// target): at most a few at once.
void TrackPath(const std::string& path);
void ForgetPath(const std::string& path);

// The running children (validate runs several at once), each ended with
// all it started by an interruption: its process group, or under Windows its
// job object's handle, with its process and the parent's handles on its
// streams' files, so that an interruption can wait for it to end and close
// them, and the files go and the run's folder can be removed.
void TrackChild(long long group_or_job, void* process = nullptr, void* out = nullptr, void* err = nullptr);
void ForgetChild(long long group_or_job);

// For the thread that waited for a child: under Windows an interruption
// is handled on a thread of its own, which ends the child and then the
// process; this waits for that instead of going on.
void StopIfInterrupted();

// The standard streams are outputs like any report. Flushes `stream`
// (stdout or stderr) and answers whether every write to it so far went
// through; false with the reason first seen in *reason. A reader that went
// away ends the run as SIGPIPE does natively, its children and files with
// it, with status 141 and no line: under Windows, and natively where
// SIGPIPE was ignored, the write fails instead.
bool StandardStreamWritten(FILE* stream, std::string* reason);
