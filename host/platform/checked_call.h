// Calls into a module through a thunk that watches the stack pointer: on
// 32-bit x86 a function built with another calling convention (one that
// pops its own arguments, say) leaves the stack pointer moved, which the
// compiler's own call sequence would hide until something else broke.
#pragma once

#include <stdint.h>

// True where the thunk exists (32-bit x86).
bool CheckedCallAvailable();

// Calls fn with `count` 32-bit argument words, pushed as a cdecl caller
// pushes them, and returns EAX. *moved receives how far the callee left the
// stack pointer from where a cdecl callee must leave it (0 when it keeps the
// convention); the thunk restores the stack pointer either way.
int32_t CheckedCall(const void* fn, const uint32_t* args, int32_t count, int32_t* moved);
