// What passes between a check's child and its parent: the name the first
// look goes by among the checks' and its steps' names, which both sides
// know it by, and what the child hands its parent, one JSON object written
// by the child and read back by the parent with the same pair of
// functions.
#pragma once

#include <string>
#include <vector>

#include "check.h"

namespace validator
{
// The first look's own name among the checks' (a child's list), and its
// steps after loading: the audio object made, its pin descriptions
// counted, the GUI object made.
extern const char kFirstLook[];
extern const char kMakingAudio[];
extern const char kCountingPins[];
extern const char kMakingGui[];

// A check's own verdict.
struct CheckAnswer
{
    Status status = Status::Passed;
    std::string detail;
    std::string request;
};

// The first look's findings.
struct FirstLookAnswer
{
    std::string error;  // why the module did not load; empty when it did
    int pins = -1;      // described pins; -1 when the walk did not finish
};

// What a child that runs several checks (check_groups.h) hands on: why
// the module did not load, or the pins its own first look found, the answers of the checks it finished, in
// order, and how many bytes the process had written to stderr when the
// last of them ended. It stops at the first check that does not pass.
struct GroupAnswer
{
    std::string error;  // why the module did not load; empty when it did
    int pins = -1;
    struct Entry
    {
        std::string name;
        CheckAnswer answer;
        double seconds = 0.0;
    };
    std::vector<Entry> checks;
    long long printed = -1;  // -1: unknown
};

std::string ToText(const CheckAnswer& answer);
std::string ToText(const GroupAnswer& answer);
std::string ToText(const FirstLookAnswer& answer);
// False when `text` is not such an answer: not JSON, not an object, or
// (for a check) a status other than the ones a check may give itself.
// Texts come back as one line each.
bool FromText(const std::string& text, CheckAnswer* answer);
bool FromText(const std::string& text, FirstLookAnswer* answer);
bool FromText(const std::string& text, GroupAnswer* answer);

// The statuses a check's own result may carry: the others are the judge's.
bool ChildStatus(const std::string& name, Status* status);
}  // namespace validator
