// The marker of the crash-site line and the parent's finding of it in a
// child's stderr (crash_site.h); the handlers are per platform.
#include "crash_site.h"

const char kCrashSiteMarker[] = "modhost crash site: ";

std::string CrashSite(const std::string& err)
{
    // The last line is the handler's: what came before may be anyone's.
    const size_t at = err.rfind(kCrashSiteMarker);
    if (at == std::string::npos || (at > 0 && err[at - 1] != '\n'))
        return std::string();
    const size_t from = at + sizeof kCrashSiteMarker - 1;
    size_t end = err.find('\n', from);
    if (end == std::string::npos)
        end = err.size();
    std::string site = err.substr(from, end - from);
    while (!site.empty() && (site.back() == '\r' || site.back() == ' '))
        site.pop_back();
    return site;
}
