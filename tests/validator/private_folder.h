// A folder of the test's own under the system's temporary folder (TMPDIR,
// default /tmp; under Windows its temporary path), removed with what it
// holds when the test ends.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dirent.h>
#include <unistd.h>
#endif

class PrivateFolder
{
public:
    PrivateFolder()
    {
#if defined(_WIN32)
        char base[MAX_PATH];
        char name[MAX_PATH];
        // A unique name, then a folder in its place.
        if (GetTempPathA(sizeof base, base) && GetTempFileNameA(base, "kxv", 0, name) && DeleteFileA(name) &&
            CreateDirectoryA(name, nullptr))
            m_path = name;
#else
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/kx_validator_tests-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()))
            m_path = name.data();
#endif
        if (m_path.empty())
            ADD_FAILURE() << "cannot make a temporary folder";
    }

    ~PrivateFolder()
    {
        if (m_path.empty())
            return;
#if defined(_WIN32)
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((m_path + "\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE)
        {
            do
                DeleteFileA(Path(found.cFileName).c_str());
            while (FindNextFileA(search, &found));
            FindClose(search);
        }
        RemoveDirectoryA(m_path.c_str());
#else
        if (DIR* folder = opendir(m_path.c_str()))
        {
            while (const dirent* entry = readdir(folder))
                unlink(Path(entry->d_name).c_str());
            closedir(folder);
        }
        rmdir(m_path.c_str());
#endif
    }

    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    // A name in the folder (the folder itself for "").
    std::string Path(const std::string& name) const
    {
        if (m_path.empty())
            return "no-temporary-folder/" + name;
#if defined(_WIN32)
        return name.empty() ? m_path : m_path + "\\" + name;
#else
        return name.empty() ? m_path : m_path + "/" + name;
#endif
    }

private:
    std::string m_path;
};
