// Routes failed contract checks to the platform's assertion routine, which
// reports and ends the process; NDEBUG must not silence them.
#undef NDEBUG
#include <assert.h>

#include "se_abi.h"

void SEContractFailed(const char* expression, const char* source, unsigned line, const char* function)
{
#if defined(_WIN32)
    (void)function;
    _assert(expression, source, line);
#else
    __assert_fail(expression, source, line, function);
#endif
    __builtin_unreachable();
}
