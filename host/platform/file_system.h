// The file-system calls the host and the tools share, one implementation per
// platform: what a path names (without opening it, so a FIFO or a device
// cannot block), a file's identity, reading only regular files, and the
// replacing of a file by another in one step.
//
// Paths are byte strings in the encoding the program's arguments arrive in;
// under Windows the calls are the wide-character ones, the text converted
// by PathToWide.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>

// The same file, whatever path or link names it: device and inode, or the
// volume's serial number and the file index under Windows.
struct FileIdentity
{
    bool known = false;
    uint64_t volume = 0, index = 0;
    bool operator==(const FileIdentity& other) const
    {
        return known && other.known && volume == other.volume && index == other.index;
    }
};

struct PathInfo
{
    enum Kind
    {
        Missing,  // nothing there, or it cannot be looked at; `error` says why
        Regular,  // a regular file, after following links
        Folder,
        Other,  // a FIFO, a device, a socket
    } kind = Missing;
    std::string error;
    FileIdentity identity;
    uint64_t size = 0;
};

// What `path` names, links followed. Never opens a FIFO or a device for
// reading.
PathInfo LookAtPath(const std::string& path);

// Opens `path` for reading in binary mode only when it is a regular file;
// null, with the system's reason or "not a regular file" / "it is a folder"
// in *error, otherwise. *size is the file's size when it was opened.
FILE* OpenRegularFile(const std::string& path, uint64_t* size, std::string* error);

// fopen with the path's own encoding ("wb", "rb", "r+b"...). When it fails
// because no file handle is left (EMFILE, ENFILE), the handler set by
// WhenOutOfHandles, if any, is called first.
FILE* OpenFile(const std::string& path, const char* mode);
// The handler OpenFile calls when the process has run out of file handles;
// null for none.
void WhenOutOfHandles(void (*handler)());

// Replaces `target` by `source` in one step (a reader sees the old file or
// the new one, never part of either). Under Windows a replace that another
// process's open handle refuses for a moment is tried again. False, with
// the system's reason, when it cannot.
bool MoveOver(const std::string& source, const std::string& target, std::string* error);

bool RemoveFile(const std::string& path);

// The folder of a path ("." for a bare name) and its last part.
std::string FolderOf(const std::string& path);

// The system's words for the last error of a file call, on one line.
std::string LastSystemError();

// A path or a name as text to print on one line, with control characters
// escaped ("\n", "\x1b").
std::string DisplayText(const std::string& text);

#if defined(_WIN32)
#include <wchar.h>
std::wstring PathToWide(const std::string& path);
std::string WideToPath(const wchar_t* wide);
// A stream over an open file handle, which it then owns ("rb", "wb",
// "r+b"); null, the handle closed and errno set, when it cannot be made.
FILE* HandleToFile(void* handle, const char* mode);
// The system's words for a Windows error code, on one line, with the code.
std::string WindowsMessage(unsigned long code);
// The words both builds print for the common file errors ("No such file or
// directory", "Permission denied"), else the system's.
std::string WindowsFileError(unsigned long code);
#endif
