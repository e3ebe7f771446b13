// A word quoted for a POSIX shell and for a Windows command line (text_quoting.h).
#include "text_quoting.h"

std::string PosixShellWord(const std::string& word)
{
    // No backslash here: a shell reads it as an escape.
    static const char kLiteral[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_./:,=+-";
    if (!word.empty() && word.find_first_not_of(kLiteral) == std::string::npos)
        return word;
    std::string quoted = "'";
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string WindowsCommandLineWord(const std::string& word)
{
    if (!word.empty() && word.find_first_of(" \t\"") == std::string::npos)
        return word;
    std::string quoted = "\"";
    size_t slashes = 0;
    for (char c : word)
    {
        if (c == '\\')
        {
            ++slashes;
            continue;
        }
        // Backslashes are literal unless a double quote follows them.
        quoted.append(c == '"' ? slashes * 2 + 1 : slashes, '\\');
        slashes = 0;
        quoted += c;
    }
    quoted.append(slashes * 2, '\\');
    return quoted + "\"";
}

std::string CommandLineWord(const std::string& word)
{
#if defined(_WIN32)
    return WindowsCommandLineWord(word);
#else
    return PosixShellWord(word);
#endif
}
