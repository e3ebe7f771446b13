// Routes failed contract checks to the platform's assertion routine, which
// reports and ends the process; NDEBUG must not silence them.
#undef NDEBUG
#include <assert.h>

#include "se_contract.h"

void SEContractFailed(const char* text, const char* source, unsigned line, const char* function)
{
#if defined(_WIN32)
    (void)function;
    _assert(text, source, line);
#else
    __assert_fail(text, source, line, function);
#endif
    __builtin_unreachable();
}
