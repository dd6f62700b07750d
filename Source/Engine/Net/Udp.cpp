/*
 * Wraps a non-blocking IPv4 UDP socket and a thread that reads from it. Open creates, configures
 * and binds the socket or reports why it could not; endpoints hold address and port in host byte
 * order and are converted around the system calls. A started receiver waits in WaitForData for at
 * most its wait time, then calls ReceiveFrom until nothing is left, passing each datagram to the
 * OnData handler on that same thread. Stop sets a flag that the loop checks between waits and
 * datagrams, then joins the thread, so the handler does not run after Stop returns.
 */
#include "Engine/Net/Udp.h"

#include "Engine/Core/Log.h"
#include "Engine/Core/Strings.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

sockaddr_in ToSockAddr(const FIPv4Endpoint& Endpoint)
{
    sockaddr_in Addr{};
    Addr.sin_family = AF_INET;
    Addr.sin_addr.s_addr = htonl(Endpoint.Address.Value);
    Addr.sin_port = htons(Endpoint.Port);
    return Addr;
}

FIPv4Endpoint FromSockAddr(const sockaddr_in& Addr)
{
    return {{ntohl(Addr.sin_addr.s_addr)}, ntohs(Addr.sin_port)};
}

// Error is the errno value that bind left, passed in because the string building here could change
// errno.
std::string BindFailureText(int Error, const FUdpSocketSettings& Settings)
{
    const std::string Where = Settings.Bind.ToString();
    switch (Error) {
    case EADDRINUSE:
        return Engine::Format("%s: port %u is in use (%s)", Settings.Description.c_str(),
                              unsigned(Settings.Bind.Port), Where.c_str());
    case EADDRNOTAVAIL:
        return Engine::Format("%s: address %s is not an address of this machine",
                              Settings.Description.c_str(), Settings.Bind.Address.ToString().c_str());
    default:
        return Engine::Format("%s: cannot bind %s: %s", Settings.Description.c_str(), Where.c_str(),
                              std::strerror(Error));
    }
}

} // namespace

bool FIPv4Address::Parse(std::string_view Text, FIPv4Address& Out)
{
    uint32_t Value = 0;
    size_t Pos = 0;
    for (int Part = 0; Part < 4; ++Part) {
        if (Part > 0) {
            if (Pos >= Text.size() || Text[Pos] != '.') {
                return false;
            }
            ++Pos;
        }
        const size_t Start = Pos;
        unsigned Number = 0;
        // Stopping after three digits keeps Number at 999 or less, so it cannot overflow. In
        // "1234.0.0.1" the 4 is left over, and the next part fails because it expects a dot there.
        while (Pos < Text.size() && Text[Pos] >= '0' && Text[Pos] <= '9' && Pos - Start < 3) {
            Number = Number * 10 + unsigned(Text[Pos] - '0');
            ++Pos;
        }
        const size_t Digits = Pos - Start;
        if (Digits == 0 || Number > 255 || (Digits > 1 && Text[Start] == '0')) {
            return false;
        }
        Value = (Value << 8) | Number;
    }
    if (Pos != Text.size()) {
        return false;   // a fourth digit, a fifth part or trailing text
    }
    Out.Value = Value;
    return true;
}

std::string FIPv4Address::ToString() const
{
    return Engine::Format("%u.%u.%u.%u", (Value >> 24) & 0xFFu, (Value >> 16) & 0xFFu,
                          (Value >> 8) & 0xFFu, Value & 0xFFu);
}

std::string FIPv4Endpoint::ToString() const
{
    return Engine::Format("%s:%u", Address.ToString().c_str(), unsigned(Port));
}

std::unique_ptr<FUdpSocket> FUdpSocket::Open(const FUdpSocketSettings& Settings, std::string& OutError)
{
    // Non-blocking mode is what lets ReceiveFrom return once the queue is empty; a blocking socket
    // would hold the receiver thread there and keep it from seeing a stop request.
    const int Handle = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (Handle < 0) {
        OutError = Engine::Format("%s: cannot create a UDP socket: %s", Settings.Description.c_str(),
                                  std::strerror(errno));
        return nullptr;
    }
    // The handle has an owner from here on, so the early return after a failed bind closes it.
    std::unique_ptr<FUdpSocket> Socket(new FUdpSocket(Handle, Settings.Description));

    // Broadcast and address reuse stay at the kernel's "off"; multicast is kept on this host.
    const int Off = 0;
    const int Ttl = 1;
    setsockopt(Handle, IPPROTO_IP, IP_MULTICAST_LOOP, &Off, sizeof(Off));
    setsockopt(Handle, IPPROTO_IP, IP_MULTICAST_TTL, &Ttl, sizeof(Ttl));
    if (Settings.ReceiveBufferBytes > 0) {
        // The kernel caps the size at its own limit; a smaller buffer still works.
        const int Bytes = int(std::min<size_t>(Settings.ReceiveBufferBytes, size_t(INT32_MAX / 2)));
        setsockopt(Handle, SOL_SOCKET, SO_RCVBUF, &Bytes, sizeof(Bytes));
    }

    const sockaddr_in Addr = ToSockAddr(Settings.Bind);
    if (::bind(Handle, reinterpret_cast<const sockaddr*>(&Addr), sizeof(Addr)) != 0) {
        OutError = BindFailureText(errno, Settings);
        return nullptr;
    }
    return Socket;
}

FUdpSocket::~FUdpSocket()
{
    ::close(Handle);
}

// Asks the kernel, so a socket bound to port 0 reports the port it was really given. A failed
// query yields a default endpoint.
FIPv4Endpoint FUdpSocket::LocalEndpoint() const
{
    sockaddr_in Addr{};
    socklen_t Len = sizeof(Addr);
    if (::getsockname(Handle, reinterpret_cast<sockaddr*>(&Addr), &Len) != 0) {
        return {};
    }
    return FromSockAddr(Addr);
}

// The size in force, not the one requested: Linux reports the doubled value, after its own cap. 0
// means the query failed.
size_t FUdpSocket::ReceiveBufferBytes() const
{
    int Bytes = 0;
    socklen_t Len = sizeof(Bytes);
    if (::getsockopt(Handle, SOL_SOCKET, SO_RCVBUF, &Bytes, &Len) != 0 || Bytes < 0) {
        return 0;
    }
    return size_t(Bytes);
}

// An interrupted call is repeated. As the socket does not block, a full send buffer is reported as
// a failure and not waited out.
bool FUdpSocket::SendTo(std::span<const uint8_t> Data, const FIPv4Endpoint& To, std::string& OutError)
{
    const sockaddr_in Addr = ToSockAddr(To);
    ssize_t Sent;
    do {
        Sent = ::sendto(Handle, Data.data(), Data.size(), MSG_NOSIGNAL,
                        reinterpret_cast<const sockaddr*>(&Addr), sizeof(Addr));
    } while (Sent < 0 && errno == EINTR);
    if (Sent < 0 || size_t(Sent) != Data.size()) {
        OutError = Engine::Format("%s: cannot send %zu bytes to %s: %s", Desc.c_str(), Data.size(),
                                  To.ToString().c_str(), Sent < 0 ? std::strerror(errno) : "cut short");
        return false;
    }
    return true;
}

// False covers a timeout, a signal and an error alike, so callers should simply check their stop
// condition and wait again.
bool FUdpSocket::WaitForData(std::chrono::milliseconds Timeout)
{
    pollfd Poll{Handle, POLLIN, 0};
    // poll takes a negative timeout as "wait forever", so negative values become 0; very long ones
    // are held to the int range.
    const int Ms = int(std::clamp<int64_t>(Timeout.count(), 0, INT32_MAX));
    if (::poll(&Poll, 1, Ms) <= 0) {
        return false;
    }
    if (Poll.revents & POLLNVAL) {
        std::this_thread::sleep_for(Timeout);   // a closed handle must not turn a wait loop into a spin
        return false;
    }
    // An error left pending would make each later poll return at once. When data is waiting too,
    // this branch is skipped and the data is reported first.
    if ((Poll.revents & POLLERR) && !(Poll.revents & POLLIN)) {
        int Pending = 0;   // reading the pending error clears it
        socklen_t Len = sizeof(Pending);
        ::getsockopt(Handle, SOL_SOCKET, SO_ERROR, &Pending, &Len);
        return false;
    }
    return (Poll.revents & POLLIN) != 0;
}

// False means either nothing is waiting or the read failed, and both outputs then keep their old
// values. An empty datagram is a success with OutSize 0. One longer than Buffer is cut to fit,
// without notice.
bool FUdpSocket::ReceiveFrom(std::span<uint8_t> Buffer, size_t& OutSize, FIPv4Endpoint& OutSender)
{
    sockaddr_in Addr{};
    socklen_t Len = sizeof(Addr);
    ssize_t Got;
    do {
        Got = ::recvfrom(Handle, Buffer.data(), Buffer.size(), 0, reinterpret_cast<sockaddr*>(&Addr), &Len);
    } while (Got < 0 && errno == EINTR);
    if (Got < 0) {
        return false;
    }
    OutSize = size_t(Got);
    OutSender = FromSockAddr(Addr);
    return true;
}

FUdpSocketReceiver::FUdpSocketReceiver(FUdpSocket& InSocket, std::string InThreadName,
                                       std::chrono::milliseconds InWaitTime, FOnData InOnData)
    : Socket(InSocket), ThreadName(std::move(InThreadName)), WaitTime(InWaitTime), OnData(std::move(InOnData))
{
}

FUdpSocketReceiver::~FUdpSocketReceiver()
{
    Stop();
}

bool FUdpSocketReceiver::Start(std::string& OutError)
{
    // Still joinable means started and not yet stopped, so a second Start changes nothing. No lock
    // protects Thread, so Start and Stop must not overlap.
    if (Thread.joinable()) {
        return true;
    }
    // Cleared before the thread exists; after an earlier Stop the flag is still set, and the new
    // thread would quit at once.
    bStopRequested.store(false);
    try {
        Thread = std::thread([this] { Run(); });
    } catch (const std::system_error& Error) {
        OutError = Engine::Format("%s: cannot start thread %s: %s", Socket.Description().c_str(),
                                  ThreadName.c_str(), Error.what());
        return false;
    }
    return true;
}

// Nothing wakes the waiting thread, so this can block for about one wait time plus a handler call
// in progress. It must not be called from OnData, since a thread cannot join itself.
void FUdpSocketReceiver::Stop()
{
    if (!Thread.joinable()) {
        return;
    }
    bStopRequested.store(true);
    Thread.join();
}

void FUdpSocketReceiver::Run()
{
    // Linux allows 15 characters and a terminator; a longer name would be refused and the thread
    // left unnamed.
    pthread_setname_np(pthread_self(), ThreadName.substr(0, 15).c_str());
    // One buffer serves all datagrams, so the span given to OnData is valid during that call and
    // the handler must copy what it wants to keep.
    std::unique_ptr<uint8_t[]> Buffer(new uint8_t[MaxUdpDatagramBytes]);
    const std::span<uint8_t> View(Buffer.get(), MaxUdpDatagramBytes);
    while (!bStopRequested.load(std::memory_order_relaxed)) {
        if (!Socket.WaitForData(WaitTime)) {
            continue;
        }
        // Drain what is waiting, but look at the stop request between datagrams so a flood
        // cannot hold the thread.
        size_t Size = 0;
        FIPv4Endpoint Sender;
        while (!bStopRequested.load(std::memory_order_relaxed) && Socket.ReceiveFrom(View, Size, Sender)) {
            // An exception leaving the thread function would end the whole program. Caught here,
            // it costs one datagram and the loop goes on to the next.
            try {
                OnData(std::span<const uint8_t>(Buffer.get(), Size), Sender);
            } catch (const std::exception& Error) {
                ENGINE_LOG(LogTemp, Error, "%s: datagram handler failed: %s", ThreadName.c_str(), Error.what());
            } catch (...) {
                ENGINE_LOG(LogTemp, Error, "%s: datagram handler failed", ThreadName.c_str());
            }
        }
    }
}
