// A test's own folder under the temporary folder, and the files in it
// (scratch_folder.h).
#include "scratch_folder.h"

#include <stdio.h>

#include <filesystem>
#include <fstream>
#include <random>

#include <gtest/gtest.h>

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
    std::string path = Path(name);
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file)
        ADD_FAILURE() << "cannot write " << path;
    return path;
}
