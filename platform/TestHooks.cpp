/*
 * Raises SIGKILL, which no handler can catch, when the named variable is exactly "1".
 */
#include "platform/TestHooks.h"

#ifdef VELNARO_TEST_HOOKS
#include <csignal>
#include <cstdlib>
#include <cstring>

void StopHereForTests(const char* variable)
{
    const char* value = std::getenv(variable);
    if (value && std::strcmp(value, "1") == 0)
        std::raise(SIGKILL);
}
#endif
