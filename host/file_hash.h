// SHA-256 of a file, so a report names exactly the bytes it judged.
#pragma once

#include <string>

// The digest as 64 lower-case hex digits; empty, with the reason in *error
// when given, when the file cannot be read. The platform's own
// implementation does the hashing: CNG under Windows, OpenSSL's libcrypto
// elsewhere.
std::string FileSha256(const std::string& path, std::string* error = nullptr);
