// The file-system calls of file_system.h, the POSIX and the Windows form
// of each side by side.
#include "file_system.h"

#include <errno.h>
#include <string.h>

#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#ifndef ERROR_NO_SUCH_DEVICE
#define ERROR_NO_SUCH_DEVICE 433L
#endif
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace
{
const char kNotRegular[] = "not a regular file";
const char kFolder[] = "it is a folder";

void (*g_out_of_handles)() = nullptr;

// An open that failed because the process or the system has no file
// handle left is told to whoever asked (a child: the host's own failure).
FILE* Opened(FILE* file)
{
    if (!file && (errno == EMFILE || errno == ENFILE) && g_out_of_handles)
        g_out_of_handles();
    return file;
}
}  // namespace

void WhenOutOfHandles(void (*handler)())
{
    g_out_of_handles = handler;
}

std::string DisplayText(const std::string& path)
{
    std::string text;
    for (unsigned char c : path)
    {
        if (c == '\n')
            text += "\\n";
        else if (c == '\t')
            text += "\\t";
        else if (c == '\r')
            text += "\\r";
        else if (c < 0x20 || c == 0x7f)
        {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02x", c);
            text += hex;
        }
        else
            text += static_cast<char>(c);
    }
    return text;
}

std::string FolderOf(const std::string& path)
{
#if defined(_WIN32)
    const size_t slash = path.find_last_of("\\/");
#else
    const size_t slash = path.find_last_of('/');
#endif
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return path.substr(0, 1);
#if defined(_WIN32)
    if (slash == 2 && path[1] == ':')
        return path.substr(0, 3);
#endif
    return path.substr(0, slash);
}

#if defined(_WIN32)

std::wstring PathToWide(const std::string& path)
{
    const int size = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), static_cast<int>(path.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_UTF8, 0, path.c_str(), static_cast<int>(path.size()), &wide[0], size);
    return wide;
}

std::string WideToPath(const wchar_t* wide)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return std::string();
    std::string text(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, &text[0], size, nullptr, nullptr);
    text.resize(static_cast<size_t>(size - 1));
    return text;
}

std::string WindowsMessage(unsigned long code)
{
    wchar_t* text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    std::string message = length && text ? WideToPath(text) : std::string();
    if (text)
        LocalFree(text);
    for (size_t at; (at = message.find("%1")) != std::string::npos;)
        message.replace(at, 2, "the file");
    while (!message.empty() &&
           (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    for (char& c : message)
        if (c == '\r' || c == '\n')
            c = ' ';
    return (message.empty() ? std::string("error") : message) + " (error " + std::to_string(code) + ")";
}

std::string LastSystemError()
{
    return WindowsMessage(GetLastError());
}

std::string WindowsFileError(unsigned long code)
{
    switch (code)
    {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME: return strerror(ENOENT);
    case ERROR_ACCESS_DENIED: return strerror(EACCES);
    default: return WindowsMessage(code);
    }
}

PathInfo LookAtPath(const std::string& path)
{
    PathInfo info;
    const std::wstring wide = PathToWide(path);
    // Attributes only: a pipe or a device is not opened for reading, so it
    // cannot block.
    HANDLE handle =
        CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
    {
        const DWORD code = GetLastError();
        // Wine answers so for a socket.
        if (code == ERROR_NO_SUCH_DEVICE)
        {
            info.kind = PathInfo::Other;
            info.error = kNotRegular;
        }
        else
            info.error = WindowsFileError(code);
        return info;
    }
    BY_HANDLE_FILE_INFORMATION file;
    const DWORD type = GetFileType(handle);
    const bool known = GetFileInformationByHandle(handle, &file) != 0;
    CloseHandle(handle);
    if (type != FILE_TYPE_DISK || !known)
    {
        info.kind = PathInfo::Other;
        info.error = kNotRegular;
        return info;
    }
    if (file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
    {
        info.kind = PathInfo::Folder;
        info.error = kFolder;
        return info;
    }
    info.kind = PathInfo::Regular;
    info.identity.known = true;
    info.identity.volume = file.dwVolumeSerialNumber;
    info.identity.index = static_cast<uint64_t>(file.nFileIndexHigh) << 32 | file.nFileIndexLow;
    info.size = static_cast<uint64_t>(file.nFileSizeHigh) << 32 | file.nFileSizeLow;
    return info;
}

FILE* HandleToFile(void* handle, const char* mode)
{
    const bool reading = mode[0] == 'r' && !strchr(mode, '+');
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), (reading          ? _O_RDONLY
                                                                        : mode[0] == 'r' ? _O_RDWR
                                                                                         : _O_WRONLY) |
                                                                           _O_BINARY);
    FILE* file = fd >= 0 ? _fdopen(fd, mode) : nullptr;
    if (!file)
    {
        const int saved = errno;
        if (fd >= 0)
            _close(fd);
        else
            CloseHandle(static_cast<HANDLE>(handle));
        errno = saved;
    }
    return file;
}

FILE* OpenRegularFile(const std::string& path, uint64_t* size, std::string* error)
{
    const PathInfo info = LookAtPath(path);
    if (info.kind != PathInfo::Regular)
    {
        *error = info.error;
        return nullptr;
    }
    HANDLE handle =
        CreateFileW(PathToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
    {
        *error = WindowsFileError(GetLastError());
        return nullptr;
    }
    LARGE_INTEGER length;
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &length))
    {
        CloseHandle(handle);
        *error = kNotRegular;
        return nullptr;
    }
    FILE* file = HandleToFile(handle, "rb");
    if (!file)
    {
        *error = strerror(errno);
        return nullptr;
    }
    *size = static_cast<uint64_t>(length.QuadPart);
    return file;
}

FILE* OpenFile(const std::string& path, const char* mode)
{
    return Opened(_wfopen(PathToWide(path).c_str(), PathToWide(mode).c_str()));
}

bool MoveOver(const std::string& source, const std::string& target, std::string* error)
{
    const std::wstring from = PathToWide(source), to = PathToWide(target);
    // Another process reading or replacing the target at this moment makes
    // the replace fail with a sharing violation or "access denied" for as
    // long as its handle is open: tried again for up to ten seconds.
    for (int attempt = 0;; ++attempt)
    {
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        const DWORD code = GetLastError();
        const bool passing =
            code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED || code == ERROR_LOCK_VIOLATION;
        const DWORD attributes = GetFileAttributesW(to.c_str());
        const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
        if (!passing || folder || attempt >= 1000)
        {
            *error = folder ? kFolder : WindowsMessage(code);
            return false;
        }
        Sleep(10);
    }
}

bool RemoveFile(const std::string& path)
{
    return DeleteFileW(PathToWide(path).c_str()) != 0;
}

#else

std::string LastSystemError()
{
    return strerror(errno);
}

PathInfo LookAtPath(const std::string& path)
{
    PathInfo info;
    struct stat status;
    if (stat(path.c_str(), &status) != 0)
    {
        info.error = strerror(errno);
        return info;
    }
    if (S_ISDIR(status.st_mode))
    {
        info.kind = PathInfo::Folder;
        info.error = kFolder;
        return info;
    }
    if (!S_ISREG(status.st_mode))
    {
        info.kind = PathInfo::Other;
        info.error = kNotRegular;
        return info;
    }
    info.kind = PathInfo::Regular;
    info.identity.known = true;
    info.identity.volume = static_cast<uint64_t>(status.st_dev);
    info.identity.index = static_cast<uint64_t>(status.st_ino);
    info.size = static_cast<uint64_t>(status.st_size);
    return info;
}

FILE* OpenRegularFile(const std::string& path, uint64_t* size, std::string* error)
{
    // Non-blocking, so that a FIFO put in the file's place since it was
    // looked at does not wait for a writer; the check below refuses it.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
    {
        *error = strerror(errno);
        return nullptr;
    }
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
    {
        *error = S_ISDIR(status.st_mode) ? kFolder : kNotRegular;
        close(fd);
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* file = fdopen(fd, "rb");
    if (!file)
    {
        *error = strerror(errno);
        close(fd);
        return nullptr;
    }
    *size = static_cast<uint64_t>(status.st_size);
    return file;
}

FILE* OpenFile(const std::string& path, const char* mode)
{
    return Opened(fopen(path.c_str(), mode));
}

bool MoveOver(const std::string& source, const std::string& target, std::string* error)
{
    if (rename(source.c_str(), target.c_str()) == 0)
        return true;
    *error = errno == EISDIR ? kFolder : strerror(errno);
    return false;
}

bool RemoveFile(const std::string& path)
{
    return unlink(path.c_str()) == 0;
}

#endif
