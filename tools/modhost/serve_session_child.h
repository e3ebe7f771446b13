// What passes between modhost serve and its session child (the child mode
// "session"), and the child itself: the opening of an answer's line, which
// the server takes it by, and RunSessionChild. The server's side is
// ChildSession (serve_child.h).
#pragma once

#include <string>
#include <vector>

// A reply's line: a failure as a JSON object, and an answer with its body
// written once, by the child, after this fixed opening, so that the server
// passes it on without reading it again.
inline constexpr char kAnswerOpening[] = "{\"reply\":200,\"body\":";

// The child mode "session" (child_mode.h), `arguments` FILE --report MODE
// --channel IN,OUT: loads the module, makes and initialises the object and
// answers requests until the channel closes; then closes the object and
// ends the process. Answers the exit status when it cannot begin.
int RunSessionChild(const std::vector<std::string>& arguments);
