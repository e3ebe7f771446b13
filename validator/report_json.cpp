#include <inttypes.h>
#include <stdio.h>

#include "report.h"

namespace validator
{
namespace
{
std::string JsonText(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text)
    {
        switch (c)
        {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20)
                out += Format("\\u%04x", c);
            else
                out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

}  // namespace

bool WriteJson(const std::string& path, const ValidateOptions& options, const Header& header,
               const std::vector<CheckResult>& results)
{
    const Tally tally = Count(results);
    FILE* file = fopen(path.c_str(), "w");
    if (!file)
        return false;
    fprintf(file, "{\n  \"validator\": %s,\n  \"module\": %s,\n  \"sha256\": %s,\n  \"architecture\": %s,\n",
            JsonText("modhost validate " MODHOST_VALIDATOR_VERSION).c_str(), JsonText(options.path).c_str(),
            JsonText(header.sha256).c_str(), JsonText(header.architecture).c_str());
    fprintf(file, "  \"platform\": %s,\n  \"seed\": %" PRIu32 ",\n  \"cycles\": %d,\n  \"steps\": %d,\n",
            JsonText(header.platform).c_str(), options.seed, options.cycles, options.steps);
    fprintf(file, "  \"checks\": [\n");
    for (size_t i = 0; i < results.size(); ++i)
    {
        const CheckResult& r = results[i];
        fprintf(file,
                "    {\"name\": %s, \"status\": %s, \"seconds\": %.3f, \"detail\": %s, \"request\": %s, \"repro\": %s}%s\n",
                JsonText(r.name).c_str(), JsonText(StatusName(r.status)).c_str(), r.seconds,
                JsonText(r.detail).c_str(), JsonText(r.request).c_str(),
                JsonText(IsFailure(r.status) ? Repro(options, r.name) : std::string()).c_str(),
                i + 1 < results.size() ? "," : "");
    }
    fprintf(file, "  ],\n  \"passed\": %d,\n  \"failed\": %d,\n  \"result\": %s\n}\n", tally.passed, tally.failed,
            tally.Success() ? "\"SUCCESS\"" : "\"FAILURE\"");
    return fclose(file) == 0;
}

}  // namespace validator
