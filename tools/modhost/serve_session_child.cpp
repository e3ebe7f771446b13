// modhost serve's session child (serve_session_child.h): the module's one
// GUI object in a process of its own, answering the server's requests a
// line each way until the channel closes.
#include "serve_session_child.h"

#include <stdio.h>
#include <stdlib.h>

#include "child_channel.h"
#include "child_process.h"
#include "exit_status.h"
#include "module_file.h"
#include "serve_session.h"
#include "session_child.h"

namespace
{
std::string ReplyLine(const ServeAnswer& answer)
{
    if (!answer.Ok())
        return JsonLine(json{{"reply", answer.status}, {"error", answer.error}});
    return kAnswerOpening + (answer.text.empty() ? JsonLine(answer.body) : answer.text) + "}";
}
}  // namespace

int RunSessionChild(const std::vector<std::string>& arguments)
{
    ReportMode report = ReportMode::AtOnce;
    if (arguments.size() != 5 || arguments[1] != "--report" || !ParseReportMode(arguments[2], &report) ||
        arguments[3] != "--channel")
    {
        fprintf(stderr, "modhost child session: FILE --report now|later|never --channel IN,OUT\n");
        return exit_status::kUsage;
    }
    const std::string& path = arguments[0];
    const std::string& handles = arguments[4];
    SessionChannel channel;
    auto send = [&channel](const json& line) { return channel.WriteLine(JsonLine(line)); };
    if (!channel.Open(handles) || !send(json{{"step", std::string(kLoadingStep)}}))
    {
        fprintf(stderr, "modhost serve: --channel %s names no channel\n", handles.c_str());
        return exit_status::kUsage;
    }
    PrepareChildForCrashes(nullptr);
    ModuleFile file;
    if (!file.Load(path))
    {
        send(json{{"load", file.Error()}});
        return exit_status::kUsage;
    }
    send(json{{"step", "makeModule(0, 2) and GUI_INITIALISE"}});
    LocalSession session(file.makeModule);
    std::string error;
    if (!session.Open(report, &error))
    {
        send(json{{"refused", error}});
        return exit_status::kFailureFound;
    }
    send(json{{"ready", StateJson(session.State())}});
    std::string line;
    while (channel.ReadLine(&line))
    {
        json request = json::parse(line, nullptr, false);
        if (!request.is_object())
            break;
        // Where the curve's sweeps are, so that a fault there is placed.
        const ServeAnswer answer = session.Run(request, [&send](const std::string& where) {
            send(json{{"step", "drawing the curve: " + where}});
        });
        if (!channel.WriteLine(ReplyLine(answer)))
            break;
    }
    // No exit-time work that could run into the module once it is closed.
    session.Close();
    fflush(stdout);
    fflush(stderr);
    _Exit(exit_status::kDone);
}
