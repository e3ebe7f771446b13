// The report writer: a temporary file beside the target, its name cut to
// fit, every write checked, renamed over the target when whole
// (output_file.h).
#include "output_file.h"

#include <errno.h>
#include <string.h>

#include "module_file.h"
#include "run_folder.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace
{
std::string CannotWrite(const std::string& shown, const std::string& reason)
{
    return "cannot write " + DisplayPath(shown) + ": " + reason;
}

// Where the bytes go: through a link, the file it names, so that the link
// stays a link.
std::string Destination(const std::string& absolute)
{
#if defined(_WIN32)
    return absolute;
#else
    struct stat status;
    char target[PATH_MAX];
    if (lstat(absolute.c_str(), &status) == 0 && S_ISLNK(status.st_mode) && realpath(absolute.c_str(), target))
        return target;
    return absolute;
#endif
}

std::string Name(const std::string& path)
{
    const std::string folder = FolderOf(path);
    return folder == path ? path : path.substr(folder.size() + (folder.size() > 1 || path.size() > 1 ? 1 : 0));
}

// The target's name as the temporary file's name carries it: a name may
// take 255 bytes (under Windows 255 UTF-16 units, never more than its
// bytes), and the temporary name adds its own marks, so a long name is cut,
// on a character's boundary.
std::string NameWithin(const std::string& name, size_t room)
{
    if (name.size() <= room)
        return name;
    size_t end = room;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xc0) == 0x80)
        --end;
    return name.substr(0, end);
}

const size_t kLongestName = 255;

// A new file beside `target`, open for writing; null with the system's
// reason when the folder cannot take one.
FILE* Beside(const std::string& target, std::string* temporary, std::string* error)
{
#if defined(_WIN32)
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 1000; ++attempt)
    {
        const std::string marks = ".modhost-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++);
        *temporary = FolderOf(target) + "\\." + NameWithin(Name(target), kLongestName - 1 - marks.size()) + marks;
        HANDLE handle = CreateFileW(PathToWide(*temporary).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
        {
            const DWORD code = GetLastError();
            if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS)
                continue;
            *error = WindowsFileError(code);
            return nullptr;
        }
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
        FILE* file = fd >= 0 ? _fdopen(fd, "wb") : nullptr;
        if (!file)
        {
            *error = strerror(errno);
            if (fd >= 0)
                _close(fd);
            else
                CloseHandle(handle);
            RemoveFile(*temporary);
            return nullptr;
        }
        return file;
    }
    *error = "no free temporary name";
    return nullptr;
#else
    const std::string marks = ".modhost-XXXXXX";
    std::string pattern = FolderOf(target) + "/." + NameWithin(Name(target), kLongestName - 1 - marks.size()) + marks;
    const int fd = mkstemp(&pattern[0]);
    if (fd < 0)
    {
        *error = strerror(errno);
        return nullptr;
    }
    *temporary = pattern;
    // The file gets the mode a new file would, or the one it replaces.
    struct stat status;
    mode_t mode;
    if (stat(target.c_str(), &status) == 0)
        mode = status.st_mode & 07777;
    else
    {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd, mode);
    FILE* file = fdopen(fd, "wb");
    if (!file)
    {
        *error = strerror(errno);
        close(fd);
        unlink(pattern.c_str());
    }
    return file;
#endif
}

// Whether two outputs whose files were looked at one after the other, and
// showed the same identity, are one file: they are when they still show one
// identity looked at again, together. Another run replacing reports of the
// same names meanwhile can free the first one's file and give its number
// to the file that replaces the second.
bool StillOneFile(const std::string& first, const std::string& second)
{
    const PathInfo one = LookAtPath(first);
    const PathInfo other = LookAtPath(second);
    return one.kind == PathInfo::Regular && other.kind == PathInfo::Regular && one.identity == other.identity;
}

bool Writable(const std::string& path)
{
#if defined(_WIN32)
    const DWORD attributes = GetFileAttributesW(PathToWide(path).c_str());
    return attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY);
#else
    return access(path.c_str(), W_OK) == 0;
#endif
}
}  // namespace

OutputProblem CheckOutputFiles(const std::vector<std::string>& outputs, const std::string& module,
                               const FileIdentity& input, std::string* error)
{
    std::vector<std::string> seen;
    std::vector<FileIdentity> identities;
    for (const std::string& output : outputs)
    {
        if (output.empty())
            continue;
        const std::string shown = AbsolutePath(output);
        const std::string target = Destination(shown);
        const PathInfo info = LookAtPath(target);
        if (info.kind == PathInfo::Regular && info.identity == input)
        {
            *error =
                CannotWrite(shown, "it is the module file " + DisplayPath(module) + ", which is read, not written");
            return OutputProblem::NamesAnInput;
        }
        for (size_t i = 0; i < seen.size(); ++i)
            if (seen[i] == target ||
                (info.kind == PathInfo::Regular && info.identity == identities[i] && StillOneFile(seen[i], target)))
            {
                *error = CannotWrite(shown, "another output of this command names the same file");
                return OutputProblem::NamesAnInput;
            }
        seen.push_back(target);
        identities.push_back(info.identity);
        if (info.kind == PathInfo::Folder)
        {
            *error = CannotWrite(shown, "it is a folder");
            return OutputProblem::CannotWrite;
        }
        if (info.kind == PathInfo::Other)
            continue;  // written in place, as it is
        if (info.kind == PathInfo::Regular && !Writable(target))
        {
            *error = CannotWrite(shown, strerror(EACCES));
            return OutputProblem::CannotWrite;
        }
        // The folder must take a new file: tried with the temporary file
        // the writing will use.
        std::string temporary, reason;
        FILE* file = Beside(target, &temporary, &reason);
        if (!file)
        {
            *error = CannotWrite(shown, reason);
            return OutputProblem::CannotWrite;
        }
        fclose(file);
        RemoveFile(temporary);
    }
    return OutputProblem::None;
}

OutputFile::~OutputFile()
{
    Discard();
}

void OutputFile::Discard()
{
    if (m_stream)
        fclose(m_stream);
    m_stream = nullptr;
    if (!m_temporary.empty())
    {
        RemoveFile(m_temporary);
        ForgetPath(m_temporary);
        m_temporary.clear();
    }
}

bool OutputFile::Open(const std::string& target, std::string* error)
{
    Discard();
    m_shown = AbsolutePath(target);
    m_target = Destination(m_shown);
    m_failed = false;
    std::string reason;
    const PathInfo info = LookAtPath(m_target);
    if (info.kind == PathInfo::Folder)
    {
        *error = CannotWrite(m_shown, "it is a folder");
        return false;
    }
    if (info.kind == PathInfo::Other)
    {
        // A device or a FIFO: there is nothing to replace.
        m_stream = OpenFile(m_target, "wb");
        if (!m_stream)
            *error = CannotWrite(m_shown, LastSystemError());
        return m_stream != nullptr;
    }
    m_stream = Beside(m_target, &m_temporary, &reason);
    if (!m_stream)
    {
        m_temporary.clear();
        *error = CannotWrite(m_shown, reason);
        return false;
    }
    TrackPath(m_temporary);
    return true;
}

bool OutputFile::Commit(std::string* error)
{
    if (!m_stream)
    {
        *error = CannotWrite(m_shown, "it was not opened");
        return false;
    }
    errno = 0;
    const bool written = ferror(m_stream) == 0;
    int number = errno;
    const bool flushed = fflush(m_stream) == 0;
    if (!flushed && !number)
        number = errno;
    const bool closed = fclose(m_stream) == 0;
    if (!closed && !number)
        number = errno;
    m_stream = nullptr;
    if (!written || !flushed || !closed)
    {
        *error = CannotWrite(m_shown, strerror(number ? number : EIO));
        Discard();
        return false;
    }
    if (m_temporary.empty())
        return true;
    std::string reason;
    if (!MoveOver(m_temporary, m_target, &reason))
    {
        *error = CannotWrite(m_shown, reason);
        Discard();
        return false;
    }
    ForgetPath(m_temporary);
    m_temporary.clear();
    return true;
}

bool WriteOutputFile(const std::string& path, const std::string& text, std::string* error)
{
    OutputFile file;
    if (!file.Open(path, error))
        return false;
    // A short write leaves the stream's error set: Commit reports it.
    const size_t put = fwrite(text.data(), 1, text.size(), file.Stream());
    const int number = errno;
    if (put != text.size())
    {
        *error = "cannot write " + DisplayPath(AbsolutePath(path)) + ": " + strerror(number ? number : EIO);
        return false;
    }
    return file.Commit(error);
}
