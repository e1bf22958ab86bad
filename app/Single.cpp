#include "app/Single.h"

#include "platform/SingleInstanceLock.h"

bool Single()
{
    // Held for the life of the process.
    static SingleInstanceLock lock;
    return lock.acquire();
}
