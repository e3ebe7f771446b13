// One word of a command line, quoted so that what reads the line gives the
// word back: PosixShellWord for a POSIX shell, WindowsCommandLineWord for
// the way a Windows program splits its command line, and CommandLineWord
// for the platform this was built for (a repro line, a child's command).
#pragma once

#include <string>

// The word as it is when every character in it is one a shell takes
// literally, else in single quotes, each quote in it written '\''.
std::string PosixShellWord(const std::string& word);

// The word as it is when it is not empty and holds no space, tab or
// double quote, else in double quotes, with a double quote and the
// backslashes before it, or before the closing quote, escaped as the C
// runtime and CommandLineToArgvW read them back.
std::string WindowsCommandLineWord(const std::string& word);

std::string CommandLineWord(const std::string& word);
