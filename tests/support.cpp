#include "support.h"

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <random>

#include <gtest/gtest.h>

ModuleFile& TolvarFile()
{
    static ModuleFile file;
    if (!file.makeModule && !file.Load(KX_TOLVAR_MODULE))
        ADD_FAILURE() << file.Error();
    return file;
}

ScratchFolder::ScratchFolder()
{
    namespace fs = std::filesystem;
    std::random_device random;
    for (int attempt = 0; attempt < 100 && m_path.empty(); ++attempt)
    {
        char name[32];
        snprintf(name, sizeof name, "kx_tests_%08x", static_cast<unsigned>(random()));
        const fs::path folder = fs::temp_directory_path() / name;
        std::error_code error;
        if (fs::create_directory(folder, error))
            m_path = folder.string();
    }
    if (m_path.empty())
        ADD_FAILURE() << "no folder of its own could be made under " << std::filesystem::temp_directory_path();
}

ScratchFolder::~ScratchFolder()
{
    std::error_code error;
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, error);
}

std::string ScratchFolder::Path(const std::string& name) const
{
    return (std::filesystem::path(m_path) / name).string();
}

std::string ScratchFolder::File(const std::string& name, const std::string& bytes) const
{
    const std::string path = Path(name);
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file)
        ADD_FAILURE() << "cannot write " << path;
    return path;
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
