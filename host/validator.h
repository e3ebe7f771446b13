// modhost validate: proves that a module file keeps the host contract, by
// named checks that each run in a child process of their own.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#define MODHOST_VALIDATOR_VERSION "1.0"

struct ValidateOptions
{
    std::string path;
    std::vector<std::string> only;  // empty: every check
    uint32_t seed = 0;
    int cycles = 1000;      // lifecycle rounds
    int steps = 3000;       // pin fuzzing steps
    double timeout = 30.0;  // seconds per check
    int pins = -1;          // described pins, passed to the children; -1 unknown
    std::string json;
    std::string junit;
};

// `modhost validate ...`; arguments after the command word.
int ValidateCommand(const std::vector<std::string>& arguments);

// The hidden child mode: `modhost --run-check NAME FILE ...`.
int RunCheckCommand(const std::vector<std::string>& arguments);
