// The run's own temporary folder when the run is interrupted: gone with all
// in it, even while the run's other threads are still making files there.
#include <gtest/gtest.h>

#include <string>

#if !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "run_folder.h"
#include "scratch_folder.h"

namespace
{
// In a process of its own: a run whose threads make files in its folder
// as fast as they can when SIGTERM arrives. Only the signal ends it.
[[noreturn]] void InterruptedWhileMakingFiles(const std::string& system)
{
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    setenv("TMPDIR", system.c_str(), 1);
    std::string error;
    if (!PrepareRunFolder(&error))
        _exit(90);
    for (int i = 0; i < 4; ++i)
        std::thread([] {
            for (;;)
                NewRunFile("busy");
        }).detach();
    usleep(10 * 1000);
    kill(getpid(), SIGTERM);
    for (;;)
        pause();
}

// Waits at most 30 s for the process to end; kills it after that.
bool Ended(pid_t pid, int* status)
{
    for (int waited = 0; waited < 3000; ++waited)
    {
        if (waitpid(pid, status, WNOHANG) == pid)
            return true;
        usleep(10 * 1000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, status, 0);
    return false;
}

std::string Entries(const std::string& folder)
{
    std::string names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        names += entry.path().filename().string() + " ";
    return names;
}
}  // namespace

// A death test: each process it starts is ended by the interruption, as
// the run's process would be.
TEST(RunFolderDeathTest, AnInterruptionRemovesItWhileTheRunStillMakesFiles)
{
    for (int run = 0; run < 5; ++run)
    {
        ScratchFolder scratch;
        const std::string system = scratch.Path("tmp");
        ASSERT_TRUE(std::filesystem::create_directory(system));
        fflush(nullptr);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
            InterruptedWhileMakingFiles(system);
        int status = 0;
        ASSERT_TRUE(Ended(pid, &status)) << "run " << run << ": still running after 30 s";
        ASSERT_TRUE(WIFEXITED(status)) << "run " << run << ": status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM) << "run " << run;
        EXPECT_EQ(Entries(system), "") << "run " << run;
    }
}
#endif
