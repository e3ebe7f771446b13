// modhost serve joins the command line here: serve.cpp reads its own
// options with a parser of its own (ServeCommand), so this subcommand hands
// it every word after "serve", --help included, and answers only
// --version itself, as every command does.
#include <stdio.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"

int ServeCommand(const std::vector<std::string>& arguments);

void AddServeCommand(CLI::App& modhost, CommandRun& run, const char* version)
{
    CLI::App* serve = modhost.add_subcommand("serve", "a page on 127.0.0.1 that drives the detent (kx_Tolvar's own tool)");
    serve->prefix_command();
    serve->set_help_flag();
    serve->allow_extras();
    serve->callback([serve, version, &run] {
        const std::vector<std::string> words = serve->remaining();
        run = [words, version] {
            if (std::find(words.begin(), words.end(), "--version") != words.end())
            {
                printf("%s\n", version);
                return 0;
            }
            return ServeCommand(words);
        };
    });
}
