// The JUnit report file, written whole or not at all, and the XML text
// it is written in (report.h).
#include <inttypes.h>
#include <stdio.h>

#include "module_file.h"
#include "output_file.h"
#include "report.h"
#include "text_bytes.h"

namespace validator
{
std::string XmlText(const std::string& text)
{
    return XmlEscaped(text);
}

bool WriteJunit(const std::string& path, const ValidateOptions& options, const Header& header,
                const std::vector<CheckResult>& results, std::string* error)
{
    // Binary, so the file reads the same from every build (no CRLF).
    OutputFile output;
    if (!output.Open(path, error))
        return false;
    FILE* file = output.Stream();
    int failures = 0, errors = 0, skipped = 0;
    double total = 0.0;
    for (const CheckResult& r : results)
    {
        failures += r.status == Status::Failed;
        errors += r.status == Status::Crashed || r.status == Status::TimedOut;
        skipped += r.status == Status::Skipped;
        total += r.seconds;
    }
    fprintf(file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    fprintf(file,
            "<testsuites>\n  <testsuite name=\"modhost validate\" tests=\"%d\" failures=\"%d\" errors=\"%d\" "
            "skipped=\"%d\" time=\"%.3f\">\n",
            static_cast<int>(results.size()), failures, errors, skipped, total);
    fprintf(file,
            "    <properties>\n      <property name=\"module\" value=\"%s\"/>\n      <property name=\"sha256\" "
            "value=\"%s\"/>\n      <property name=\"architecture\" value=\"%s\"/>\n      <property "
            "name=\"platform\" value=\"%s\"/>\n      <property name=\"seed\" value=\"%" PRIu32 "\"/>\n    "
            "</properties>\n",
            XmlText(DisplayPath(options.path)).c_str(), header.sha256.c_str(), XmlText(header.architecture).c_str(),
            XmlText(header.platform).c_str(), options.seed);
    for (const CheckResult& r : results)
    {
        fprintf(file, "    <testcase classname=\"modhost.validate\" name=\"%s\" time=\"%.3f\">",
                XmlText(r.name).c_str(), r.seconds);
        const std::string message = r.detail + (r.request.empty() ? "" : " (at " + r.request + ")");
        if (r.status == Status::Failed)
            fprintf(file, "\n      <failure message=\"%s\">%s</failure>", XmlText(message).c_str(),
                    XmlText(Repro(options, r.name)).c_str());
        else if (IsFailure(r.status))
            fprintf(file, "\n      <error type=\"%s\" message=\"%s\">%s</error>", StatusName(r.status),
                    XmlText(message).c_str(), XmlText(Repro(options, r.name)).c_str());
        else if (r.status == Status::Skipped)
            fprintf(file, "\n      <skipped message=\"%s\"/>", XmlText(r.detail).c_str());
        else if (r.status == Status::Warning)
            fprintf(file, "\n      <system-out>WARNING: %s\nrepro: %s</system-out>", XmlText(message).c_str(),
                    XmlText(Repro(options, r.name)).c_str());
        if (!r.output.empty())
            fprintf(file, "\n      <system-err>%s</system-err>", XmlText(r.output).c_str());
        fprintf(file, "%s</testcase>\n", r.status == Status::Passed && r.output.empty() ? "" : "\n    ");
    }
    fprintf(file, "  </testsuite>\n</testsuites>\n");
    return output.Commit(error);
}
}  // namespace validator
