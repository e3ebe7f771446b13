// The one writer of the files modhost makes (reports, pictures), and the
// checks on them before a run starts.
//
// A file is written to a temporary file beside it and renamed over it when
// whole: a reader, or another run writing the same file, sees the old file
// or the new one, never part of one, and a run that is interrupted leaves
// the old file as it was. Every write, flush and close is checked. A target
// that is not a regular file (/dev/stdout, a FIFO) is written in place.
#pragma once

#include <stdio.h>

#include <string>
#include <vector>

#include "file_system.h"

// What the checks before a run found.
enum class OutputProblem
{
    None,
    NamesAnInput,  // an output is the module file, or two outputs are one file: a bad command line
    CannotWrite,   // the folder is missing, not writable, or the target is a folder
};

// Checks each of `outputs` (empty ones skipped) against the module file
// (`module`, whose identity is `input`) and against each other, and whether
// it can be written, without harming any file. *error is the one line to
// print.
OutputProblem CheckOutputFiles(const std::vector<std::string>& outputs, const std::string& module,
                               const FileIdentity& input, std::string* error);

class OutputFile
{
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // Removes the temporary file unless Commit succeeded.
    ~OutputFile();

    // Starts the file; false with "cannot write PATH: reason" in *error.
    bool Open(const std::string& target, std::string* error);
    FILE* Stream() const { return m_stream; }
    // Checks every write, flushes, closes and puts the file in place.
    bool Commit(std::string* error);

private:
    void Discard();
    FILE* m_stream = nullptr;
    std::string m_target;     // where the file goes, links followed
    std::string m_temporary;  // empty when written in place
    std::string m_shown;      // the target as the user named it, absolute
    bool m_failed = false;
};

// The whole file at once, byte for byte; false with "cannot write PATH:
// reason" in *error.
bool WriteOutputFile(const std::string& path, const std::string& text, std::string* error);
