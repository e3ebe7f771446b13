// SHA-256 of a file, read in blocks (file_hash.h).
#include "file_hash.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "file_system.h"
#include "text_hex.h"

#if defined(_WIN32)
#include <windows.h>
#include <bcrypt.h>
#else
#include <openssl/evp.h>
#endif

namespace
{
// One incremental SHA-256 over the platform's API; Finish answers the
// digest or an empty string when a call failed.
class Digest
{
public:
#if defined(_WIN32)
    Digest()
    {
        // The pseudo-handle BCRYPT_SHA256_ALG_HANDLE is missing from
        // MinGW's headers: the classic provider calls do the same.
        if (BCryptOpenAlgorithmProvider(&m_algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0)
            m_algorithm = nullptr;
        else if (BCryptCreateHash(m_algorithm, &m_hash, nullptr, 0, nullptr, 0, 0) != 0)
            m_hash = nullptr;
    }
    ~Digest()
    {
        if (m_hash)
            BCryptDestroyHash(m_hash);
        if (m_algorithm)
            BCryptCloseAlgorithmProvider(m_algorithm, 0);
    }
    bool Ready() const
    {
        return m_hash != nullptr;
    }
    bool Update(const void* data, size_t size)
    {
        return BCryptHashData(m_hash, static_cast<PUCHAR>(const_cast<void*>(data)), static_cast<ULONG>(size), 0) == 0;
    }
    std::string Finish()
    {
        unsigned char digest[32];
        if (BCryptFinishHash(m_hash, digest, sizeof digest, 0) != 0)
            return std::string();
        return HexBytes(digest, sizeof digest);
    }

private:
    BCRYPT_ALG_HANDLE m_algorithm = nullptr;
    BCRYPT_HASH_HANDLE m_hash = nullptr;
#else
    Digest() : m_context(EVP_MD_CTX_new())
    {
        if (m_context && EVP_DigestInit_ex(m_context, EVP_sha256(), nullptr) != 1)
        {
            EVP_MD_CTX_free(m_context);
            m_context = nullptr;
        }
    }
    ~Digest()
    {
        EVP_MD_CTX_free(m_context);
    }
    bool Ready() const
    {
        return m_context != nullptr;
    }
    bool Update(const void* data, size_t size)
    {
        return EVP_DigestUpdate(m_context, data, size) == 1;
    }
    std::string Finish()
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        if (EVP_DigestFinal_ex(m_context, digest, &size) != 1)
            return std::string();
        return HexBytes(digest, size);
    }

private:
    EVP_MD_CTX* m_context;
#endif

public:
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;
};
}  // namespace

std::string FileSha256(const std::string& path, std::string* error)
{
    std::string ignored;
    std::string& reason = error ? *error : ignored;
    // A regular file only, and its size and no more: a device or a FIFO
    // never ends, and a file that grows while it is read is not the one
    // that was named.
    uint64_t left = 0;
    FILE* file = OpenRegularFile(path, &left, &reason);
    if (!file)
        return std::string();
    Digest digest;
    if (!digest.Ready())
    {
        fclose(file);
        reason = "the system's SHA-256 is not available";
        return std::string();
    }
    std::vector<char> chunk(65536);
    size_t got;
    bool hashed = true;
    while (hashed && left > 0 &&
           (got = fread(chunk.data(), 1, static_cast<size_t>(std::min<uint64_t>(left, chunk.size())), file)) > 0)
    {
        hashed = digest.Update(chunk.data(), got);
        left -= got;
    }
    const bool read = ferror(file) == 0;
    if (!read)
        reason = strerror(errno);
    fclose(file);
    if (!read)
        return std::string();
    std::string hex = hashed ? digest.Finish() : std::string();
    if (hex.empty())
        reason = "the system's SHA-256 failed";
    return hex;
}
