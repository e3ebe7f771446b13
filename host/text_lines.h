// Text as lines: NextLine and SplitLines cut a text at its newlines, and
// OneLine gives the one-line form that a report, a step record or a served
// error carries, whatever the module or the system put in the text.
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

// The line that starts at *at, without its '\n', and *at moved past it;
// false once *at is at the end. A last line without a '\n' is a line, and
// a '\n' at the end starts none, so "a\nb" and "a\nb\n" are both two.
bool NextLine(const std::string& text, size_t* at, std::string* line);
std::vector<std::string> SplitLines(const std::string& text);

// Every newline, carriage return and tab as a space, and the spaces at the
// end dropped: the text stays in one line of whatever holds it.
std::string OneLine(std::string text);
