// SHA-256 of a file, so a validation report names exactly the bytes it
// judged.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

class Sha256
{
public:
    Sha256();
    void Update(const void* data, size_t size);
    // The digest as 64 lower-case hex digits; the object is spent afterwards.
    std::string HexDigest();

private:
    void Block(const uint8_t* block);

    uint32_t m_state[8];
    uint8_t m_buffer[64];
    size_t m_buffered = 0;
    uint64_t m_length = 0;
};

// Empty when the file cannot be read.
std::string FileSha256(const std::string& path);
