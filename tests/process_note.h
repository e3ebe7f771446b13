// For test modules: a note that this process got somewhere, an empty file
// named by its process number in the folder an environment variable names,
// which a test waits for or counts. Nothing when the variable is unset.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

inline void NoteThisProcess(const char* variable)
{
    const char* folder = getenv(variable);
    if (!folder || !*folder)
        return;
    char path[1024];
#if defined(_WIN32)
    snprintf(path, sizeof path, "%s/%lu", folder, static_cast<unsigned long>(GetCurrentProcessId()));
#else
    snprintf(path, sizeof path, "%s/%ld", folder, static_cast<long>(getpid()));
#endif
    if (FILE* note = fopen(path, "w"))
        fclose(note);
}
