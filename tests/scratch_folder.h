// Files a test writes go in a folder of its own.
#pragma once

#include <string>

// A folder of the test's own under the temporary folder (TMPDIR, default
// /tmp; on Windows the system's), removed with everything in it when the
// test is done.
class ScratchFolder
{
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The path of a file in the folder.
    std::string Path(const std::string& name) const;
    // Writes a file of the folder; its path.
    std::string File(const std::string& name, const std::string& bytes) const;

private:
    std::string m_path;
};
