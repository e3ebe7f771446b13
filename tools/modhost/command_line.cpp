#include "command_line.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "module_file.h"


bool CheckOutputFile(const std::string& path, std::string* error)
{
    struct stat info;
    const bool existed = stat(path.c_str(), &info) == 0;
    if (existed && S_ISDIR(info.st_mode))
    {
        *error = "cannot write " + DisplayPath(path) + ": it is a folder";
        return false;
    }
    FILE* file = fopen(path.c_str(), "ab");
    if (!file)
    {
        *error = "cannot write " + DisplayPath(path) + ": " + strerror(errno);
        return false;
    }
    fclose(file);
    if (!existed)
        remove(path.c_str());
    return true;
}

bool WriteOutputFile(const std::string& path, const std::string& text, std::string* error)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (!file)
    {
        *error = "cannot write " + DisplayPath(path) + ": " + strerror(errno);
        return false;
    }
    const bool written = fwrite(text.data(), 1, text.size(), file) == text.size();
    const int write_error = errno;
    if (fclose(file) != 0 || !written)
    {
        *error = "cannot write " + DisplayPath(path) + ": " + strerror(written ? errno : write_error);
        return false;
    }
    return true;
}
