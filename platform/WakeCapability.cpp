#include "platform/WakeCapability.h"

#include <cstdint>
#include <cstring>
#include <endian.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/xattr.h>
#include <unistd.h>

bool ProgramGetsWakeAlarm(const std::string& path)
{
    if (path.empty() || ::access(path.c_str(), X_OK) != 0)
        return false;
    // A capability outside the bounding set, or no_new_privs, is never granted on exec.
    if (::prctl(PR_CAPBSET_READ, CAP_WAKE_ALARM, 0, 0, 0) != 1 || ::prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0) == 1)
        return false;
    // struct vfs_cap_data: magic and flags, then permitted and inheritable
    // sets of 32 bits each; revisions 2 and 3 hold two of them (capabilities 0 to 63).
    uint32_t data[6] = {};
    const ssize_t size = ::getxattr(path.c_str(), "security.capability", data, sizeof data);
    if (size < static_cast<ssize_t>(VFS_CAP_U32_2 * 2 + 1) * 4)
        return false;
    const uint32_t revision = le32toh(data[0]) & VFS_CAP_REVISION_MASK;
    if (revision != VFS_CAP_REVISION_2 && revision != VFS_CAP_REVISION_3)
        return false;
    const int bit = CAP_WAKE_ALARM - 32; // in the second permitted set
    return (le32toh(data[3]) & (1u << bit)) != 0;
}
