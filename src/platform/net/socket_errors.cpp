/*
 * Maps POSIX errno values and getaddrinfo results onto the Winsock-style codes with two switch
 * tables. Several POSIX values share one code, and EAI_SYSTEM results go through the errno table
 * using the errno the caller saved.
 */
#include "platform/net/socket_errors.h"

#include <cerrno>
#include <netdb.h>

namespace net
{
int ErrorFromErrno(int err)
{
    switch (err)
    {
    case 0: return 0;
    case EINTR: return kErrInterrupted;
    case EBADF: return kErrBadSocket;
    case EACCES:
    case EPERM: return kErrAccess;
    case EINVAL: return kErrInvalid;
    case EMFILE:
    case ENFILE: return kErrTooManySockets;
#if EAGAIN != EWOULDBLOCK
    case EWOULDBLOCK:
#endif
    case EAGAIN:
    // A non-blocking connect that has not finished reports EINPROGRESS, so callers treat it the
    // same way as a full send buffer.
    case EINPROGRESS: return kErrWouldBlock;
    case EALREADY: return kErrAlready;
    case ENOTSOCK: return kErrNotSocket;
    case EMSGSIZE: return kErrMessageSize;
    case EAFNOSUPPORT: return kErrAddressFamily;
    case EADDRINUSE: return kErrAddressInUse;
    case EADDRNOTAVAIL: return kErrAddressNotAvail;
    case ENETDOWN: return kErrNetDown;
    case ENETUNREACH: return kErrNetUnreachable;
    case ECONNABORTED: return kErrConnAborted;
    case ECONNRESET:
    case EPIPE: return kErrConnReset;
    case ENOBUFS:
    case ENOMEM: return kErrNoBuffers;
    case EISCONN: return kErrIsConnected;
    case ENOTCONN: return kErrNotConnected;
    case ESHUTDOWN: return kErrShutdown;
    case ETIMEDOUT: return kErrTimedOut;
    case ECONNREFUSED: return kErrConnRefused;
    case EHOSTUNREACH:
    case EHOSTDOWN: return kErrHostUnreachable;
    // Any unlisted errno, such as EIO, becomes kErrNetDown, so a non-zero input never maps to 0.
    default: return kErrNetDown;
    }
}

int ErrorFromResolver(int gaiError, int savedErrno)
{
    switch (gaiError)
    {
    case 0: return 0;
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
        return kErrHostNotFound;
    case EAI_AGAIN: return kErrTryAgain;
    case EAI_FAMILY:
    case EAI_ADDRFAMILY: return kErrNoData;
    case EAI_MEMORY: return kErrNoBuffers;
    // savedErrno must be captured right after getaddrinfo, before another call can overwrite
    // errno.
    case EAI_SYSTEM: return ErrorFromErrno(savedErrno);
    default: return kErrNoRecovery;
    }
}
} // namespace net
