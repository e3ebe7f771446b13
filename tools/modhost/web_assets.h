// The page's files, built into the program so that it works offline and
// from any folder (the build generates the table from tools/modhost/web/).
#pragma once

#include <stddef.h>

#include <string>

struct WebAsset
{
    const char* path;  // as requested, "/app.js"
    const char* content_type;
    const unsigned char* data;
    size_t size;
};

// Null for a path the page does not have; "/" is the page itself.
const WebAsset* FindWebAsset(const std::string& path);
