// A contract check's ending as the runtime reports it: the platform's
// assertion routine prints one line of a fixed form with the check's text
// and the binding's source name. Only that line, in that form, counts.
#pragma once

#include <string>

namespace validator
{
// The source name that reports the check with this text.
const char* ContractSource(const char* text);
// Whether one line is the runtime's report of the check `text` from
// `source`, in this platform's form.
bool IsContractReport(const std::string& line, const char* text, const char* source);
// The first line of a child's error stream that is such a report, or empty.
std::string ContractReport(const std::string& err, const char* text, const char* source);
}  // namespace validator
