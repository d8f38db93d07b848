// Socket error codes. Callers compare against the classic Winsock numbers, so
// every POSIX errno and resolver error is mapped to that numbering here.
#pragma once

namespace net
{
constexpr int kErrInterrupted = 10004;       // WSAEINTR
constexpr int kErrBadSocket = 10009;         // WSAEBADF
constexpr int kErrAccess = 10013;            // WSAEACCES
constexpr int kErrInvalid = 10022;           // WSAEINVAL
constexpr int kErrTooManySockets = 10024;    // WSAEMFILE
constexpr int kErrWouldBlock = 10035;        // WSAEWOULDBLOCK (also a connect in progress)
constexpr int kErrAlready = 10037;           // WSAEALREADY
constexpr int kErrNotSocket = 10038;         // WSAENOTSOCK
constexpr int kErrMessageSize = 10040;       // WSAEMSGSIZE
constexpr int kErrAddressFamily = 10047;     // WSAEAFNOSUPPORT
constexpr int kErrAddressInUse = 10048;      // WSAEADDRINUSE
constexpr int kErrAddressNotAvail = 10049;   // WSAEADDRNOTAVAIL
constexpr int kErrNetDown = 10050;           // WSAENETDOWN
constexpr int kErrNetUnreachable = 10051;    // WSAENETUNREACH
constexpr int kErrConnAborted = 10053;       // WSAECONNABORTED
constexpr int kErrConnReset = 10054;         // WSAECONNRESET
constexpr int kErrNoBuffers = 10055;         // WSAENOBUFS
constexpr int kErrIsConnected = 10056;       // WSAEISCONN
constexpr int kErrNotConnected = 10057;      // WSAENOTCONN
constexpr int kErrShutdown = 10058;          // WSAESHUTDOWN
constexpr int kErrTimedOut = 10060;          // WSAETIMEDOUT
constexpr int kErrConnRefused = 10061;       // WSAECONNREFUSED
constexpr int kErrHostUnreachable = 10065;   // WSAEHOSTUNREACH
constexpr int kErrHostNotFound = 11001;      // WSAHOST_NOT_FOUND
constexpr int kErrTryAgain = 11002;          // WSATRY_AGAIN
constexpr int kErrNoRecovery = 11003;        // WSANO_RECOVERY
constexpr int kErrNoData = 11004;            // WSANO_DATA

// Maps a POSIX errno. 0 stays 0; an errno without a counterpart becomes
// kErrNetDown after nothing closer fits, so callers always see a non-zero code.
int ErrorFromErrno(int err);
// Maps a getaddrinfo() result (EAI_*); 0 stays 0.
int ErrorFromResolver(int gaiError, int savedErrno);
} // namespace net
