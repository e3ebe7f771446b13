// The built module file, loaded once, and the request logs written as the
// tests compare them (support.h).
#include "support.h"

#include <stdio.h>
#include <stdlib.h>

#include <gtest/gtest.h>

ModuleFile& TolvarFile()
{
    static ModuleFile file;
    if (!file.makeModule && !file.Load(KX_TOLVAR_MODULE))
        ADD_FAILURE() << file.Error();
    return file;
}

std::string Trace(const std::vector<HostRequestRecord>& log)
{
    std::string trace;
    for (const HostRequestRecord& request : log)
    {
        if (!trace.empty())
            trace += ' ';
        for (int level = 1; level < request.depth; ++level)
            trace += '>';
        char entry[64];
        switch (request.code)
        {
        case GUIHOST_GET_PIN_VALUE: snprintf(entry, sizeof entry, "R%d", request.index); break;
        case GUIHOST_SET_PIN_VALUE:
            snprintf(entry, sizeof entry, "W%d=%s", request.index, FloatText(request.opt).c_str());
            break;
        default: snprintf(entry, sizeof entry, "Q%d", request.code); break;
        }
        trace += entry;
    }
    return trace;
}

std::string AudioTrace(const std::vector<HostRequestRecord>& log)
{
    std::string trace;
    for (const HostRequestRecord& request : log)
    {
        if (!trace.empty())
            trace += ' ';
        trace += std::to_string(request.code) + ":" + std::to_string(request.index);
    }
    return trace;
}
