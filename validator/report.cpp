// What every report shares (report.h): the tally, the repro line and the
// shell words it is written in, and where the validator runs.
#include "report.h"

#include "module_file.h"
#include "options.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace validator
{
bool WantsRepro(Status status)
{
    return IsFailure(status) || status == Status::Warning;
}

Tally Count(const std::vector<CheckResult>& results)
{
    Tally tally;
    for (const CheckResult& r : results)
    {
        tally.passed += r.status == Status::Passed || r.status == Status::Warning;
        tally.failed += IsFailure(r.status);
        tally.warnings += r.status == Status::Warning;
        tally.skipped += r.status == Status::Skipped;
    }
    return tally;
}

namespace
{
// A word a user can paste back into a shell: quoted when it holds anything
// but the plainest characters.
std::string ShellWord(const std::string& text)
{
    if (!text.empty() &&
        text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_./:\\-+") ==
            std::string::npos)
        return text;
#if defined(_WIN32)
    return "\"" + text + "\"";
#else
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
#endif
}
}  // namespace

std::string Repro(const ValidateOptions& options, const std::string& check)
{
    std::string command = "modhost validate " + ShellWord(DisplayPath(options.path)) + " --only " + ShellWord(check);
    for (const std::string& word : OptionWords(options, kToRepro))
        command += " " + ShellWord(word);
    return command;
}

std::string Platform()
{
#if defined(_WIN32)
    typedef const char*(__cdecl * WineVersion)();
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    WineVersion version =
        ntdll ? reinterpret_cast<WineVersion>(reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")))
              : nullptr;
    if (version)
        return std::string("wine ") + version() + " (Windows API)";
    return "Windows";
#elif defined(__linux__)
    return "native Linux";
#else
    return "native";
#endif
}

std::string Architecture()
{
#if defined(__i386__)
    return "x86, 32-bit";
#elif defined(__x86_64__)
    return "x86-64, 64-bit";
#elif defined(__aarch64__)
    return "arm64, 64-bit";
#else
    return sizeof(void*) == 4 ? "32-bit" : "64-bit";
#endif
}

}  // namespace validator
