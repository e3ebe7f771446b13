// modhost serve: the HTTP server on 127.0.0.1 that hands each request to
// the Api and writes its answer. It holds at most kMaxConnections
// connections, closes idle and slow ones, backs off when it cannot accept,
// and stops on Ctrl-C (SIGINT, SIGTERM; the console's control events under
// Windows).
#pragma once

#include <functional>
#include <string>

#include "serve_api.h"

const int kMaxConnections = 256;

// Listens on 127.0.0.1:port (0 picks a free one), tells the Api and
// `listening` the port, then serves until stopped. False when it cannot
// listen, with the reason in *error; true after a clean stop. `failed` is
// set when the server met an error while serving. `stopped` runs once the
// server has stopped, while what the connections use still exists: the
// session ends there, dropping the answers it still owes them.
bool RunHttpServer(int port, Api& api, const std::function<void(unsigned short port)>& listening,
                   const std::function<void()>& stopped, bool* failed, std::string* error);
// Once the session has ended after a stop: under Windows a console that is
// closing waits for this before the process ends.
void MarkServerStopped();
