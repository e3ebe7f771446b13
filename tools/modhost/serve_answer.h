// modhost serve: what the server answers a request, and the one place
// that turns it into an HTTP response. A ServeAnswer is a status and one
// of: an error message, a JSON body the server made, the module's own
// JSON text as the session child sent it, or one of the page's files;
// plus the members the server adds to a body. ServeAnswer::Response
// writes the status, the headers and the body; MergedJsonText adds members
// to a JSON object's text without parsing it again.
#pragma once

#include <string>

#include <boost/beast/http.hpp>

#include "serve_json.h"

namespace http = boost::beast::http;
using HttpRequest = http::request<http::string_body>;
using HttpResponse = http::response<http::string_body>;

struct WebAsset;

struct ServeAnswer
{
    int status = 200;
    // When not empty, the answer is {"error": MESSAGE}, on one line.
    std::string error;
    // A body the server made...
    json body;
    // ...or, when not empty, the module's answer as the child wrote it: an
    // object's JSON text, passed on as it is unless members are added.
    std::string text;
    // Members added to the body or the text; each replaces one of the
    // same name.
    json added = json::object();
    const WebAsset* asset = nullptr;  // a page's file, for a GET of it
    std::string allow;                // the methods a 405 names

    static ServeAnswer Error(int status, std::string message);
    static ServeAnswer Json(json body);
    static ServeAnswer Text(std::string text);

    bool Ok() const { return status == 200 && error.empty(); }
    // Whether the body or the text already holds the member `name`, before
    // anything is added.
    bool Holds(const std::string& name) const;

    HttpResponse Response(unsigned version, bool keep_alive) const;
};

// `object`, the JSON text of an object as nlohmann's dump writes it (keys
// in order, no spaces), with `added`'s members in their place among its
// own: the same bytes as parsing it, setting them and dumping it again,
// at the cost of one pass over the text. Empty when the text is not such
// an object.
std::string MergedJsonText(const std::string& object, const json& added);
