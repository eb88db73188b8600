/*
 * Closes a descriptor, on Linux through syscall(), which reports failure as close() does: -1 and
 * errno.
 */
#include "platform/descriptor.h"

#include <unistd.h>
#ifdef __linux__
#include <sys/syscall.h>
#endif

namespace velmora {

int closeDescriptor(int fd)
{
#ifdef __linux__
    return static_cast<int>(::syscall(SYS_close, fd));
#else
    return ::close(fd);
#endif
}

} // namespace velmora
