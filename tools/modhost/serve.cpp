// modhost serve: a page on 127.0.0.1 that drives one GUI object of a module
// file through the simulated host, and the JSON API it uses. This file
// holds the command's options and its run: the file named and hashed, the
// session child started, the server run until Ctrl-C. The values and
// their JSON are in serve_json, the answers and their responses in
// serve_answer, the routes in serve_api, the server in serve_http, the
// object's requests in serve_session and the child that runs them in
// serve_child.
#include <stdio.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "command_line.h"
#include "commands.h"
#include "exit_status.h"
#include "file_hash.h"
#include "module_file.h"
#include "run_folder.h"
#include "serve_api.h"
#include "serve_child.h"
#include "serve_http.h"

namespace
{
struct ServeOptions
{
    std::string path;
    int port = 8080;             // 0 picks a free one
    std::string report = "now";  // the host's report mode at start: now, later or never
    double timeout = 5.0;        // seconds a request to the module may take
};

void AddServeOptions(CLI::App& app, ServeOptions& options)
{
    app.add_option("FILE", options.path, "the module file, loaded through its two exports")->required();
    WholeNumber(app.add_option("--port", options.port, "the port on 127.0.0.1 (0 picks a free one)"), 0, 65535)
        ->type_name("N")
        ->capture_default_str();
    AddReportOption(app, &options.report, "how the host reports the module's own pin writes at the start");
    AddTimeoutOption(app, &options.timeout, "wall-clock limit of each request to the module");
}

// Serves until Ctrl-C (exit_status.h, docs/modhost.md).
int RunServe(const ServeOptions& options)
{
    ReportMode report = ReportMode::AtOnce;
    ParseReportMode(options.report, &report);

    // The file is named by its absolute path from here on, with its hash,
    // so the page and the log say exactly which bytes it drives.
    std::string path, error;
    if (!ResolveModulePath(options.path, &path, &error))
    {
        fprintf(stderr, "modhost serve: %s\n", error.c_str());
        return exit_status::kUsage;
    }
    const std::string shown = DisplayPath(path);
    const std::string sha256 = FileSha256(path, &error);
    if (sha256.empty())
    {
        fprintf(stderr, "modhost serve: cannot read %s: %s\n", shown.c_str(), error.c_str());
        return exit_status::kUsage;
    }
    // The module runs in a child: the server outlives anything it does.
    ChildSession session(path, report, options.timeout);
    std::string message;
    switch (session.Open(&message))
    {
    case ChildSession::Start::NotLoaded:
        fprintf(stderr, "modhost serve: %s\n", message.c_str());
        return exit_status::kUsage;
    case ChildSession::Start::Refused:
        fprintf(stderr, "modhost serve: %s\n", message.c_str());
        return exit_status::kFailureFound;
    case ChildSession::Start::Ready:
    case ChildSession::Start::Ended:  // served all the same, with the ending in the state
        break;
    }
    // The session and the API outlive the server, which holds the
    // connections that use them.
    Api api(session, shown, sha256);

    bool failed = false;
    const bool served = RunHttpServer(
        options.port, api,
        [&](unsigned short port) {
            printf("http://127.0.0.1:%u/\n", static_cast<unsigned>(port));
            // The address is what serve prints for a program to read: when
            // it cannot be written, there is no point serving.
            std::string reason;
            if (!StandardStreamWritten(stdout, &reason))
            {
                session.Close();
                fprintf(stderr, "modhost: cannot write standard output: %s\n", reason.c_str());
                exit(exit_status::kOutput);
            }
            fprintf(stderr, "modhost serve: %s (sha256 %s) on http://127.0.0.1:%u/ (report %s); Ctrl-C stops\n",
                    shown.c_str(), sha256.c_str(), static_cast<unsigned>(port), options.report.c_str());
        },
        [&session] { session.Close(); }, &failed, &error);
    if (!served)
    {
        fprintf(stderr, "modhost serve: %s\n", error.c_str());
        return exit_status::kFailureFound;
    }
    session.Close();
    MarkServerStopped();
    fprintf(stderr, "modhost serve: stopped\n");
    return failed ? exit_status::kFailureFound : exit_status::kDone;
}
}  // namespace

void AddServeCommand(CLI::App& modhost, CommandRun& run)
{
    auto options = std::make_shared<ServeOptions>();
    CLI::App* serve =
        modhost.add_subcommand("serve", "a page on 127.0.0.1 that drives the detent (kx_Tolvar's own tool)");
    AddServeOptions(*serve, *options);
    serve->footer("The detent's own tool, for kx_Tolvar: drives one GUI object of FILE through the simulated host "
                  "and serves a page and the JSON API it uses on 127.0.0.1 only. Prints http://127.0.0.1:PORT/ "
                  "once it listens; Ctrl-C stops it.\n"
                  "API: GET /api/state, GET /api/curve?points=N, POST /api/handle {\"value\": x},\n"
                  "     POST /api/animation {\"value\": x}, POST /api/detent {\"position\": P, \"strength\": S},\n"
                  "     POST /api/report {\"mode\": \"now\"|\"later\"|\"never\"}, POST /api/restart {}\n"
                  "The module runs in a process of its own: when it crashes, ends the process or runs past "
                  "--timeout, the request is answered 502 or 504, GET /api/state says what happened, and POST "
                  "/api/restart starts it afresh.");
    serve->callback([options, &run] { run = [options] { return RunServe(*options); }; });
}
