// What the checks set up around a module: the answer a close gives, the
// layout of a member routine reference, a host that asks nothing, the
// object made to tell whether a side exists, records full of patterns that
// show every byte written and the check of a library text (the hex form of
// a word is the host library's, text_hex.h).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "host.h"
#include "module_file.h"
#include "text_hex.h"

namespace validator
{
// What a close request (kCloseRequest, host.h) answers.
const int32_t kClosed = 1;

// A member routine reference as the module's compiler lays it out: the
// code word, then the adjustment word.
const size_t kCodeWord = 0;
const size_t kAdjustmentWord = 1;

// A host for objects that the validator makes and drives by hand: it logs
// and answers 0, and sends nothing itself.
struct QuietHost final : HostSide
{
    QuietHost() : HostSide(nullptr, 0, 0) {}
    int32_t Answer(HostRequestRecord&, void*) override { return 0; }
    DispatcherEntry Dispatcher() const override { return nullptr; }
};

// Whether makeModule(0, type) makes an object.
bool HasSide(ModuleFile& file, int32_t type);

// A record full of a pattern that no module writes by chance.
template <size_t N>
void Fill(uint32_t (&words)[N], uint32_t salt)
{
    for (size_t i = 0; i < N; ++i)
        words[i] = 0xA5C30000u ^ (salt * 0x9E3779B9u) ^ static_cast<uint32_t>(i * 0x01010101u);
}
void FillBytes(uint8_t* bytes, size_t size, uint32_t salt);
// The first byte in [from, to) that differs from the pattern, or -1.
int Touched(const uint8_t* bytes, const uint8_t* pattern, size_t from, size_t to);

// A text of the library: non-null and NUL-terminated within a sane length.
bool TextOk(const char* text);
}  // namespace validator
