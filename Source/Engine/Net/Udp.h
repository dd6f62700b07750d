// Engine/Net/Udp: IPv4 UDP sockets and a receiver thread.
//
// - FIPv4Address / FIPv4Endpoint: an address (host byte order) and address:port, with strict
//   dotted-quad parsing and text output.
// - FUdpSocket: a non-blocking datagram socket bound to one address and port. It never shares its
//   port (no address reuse, so a port in use is a clear failure), has broadcast and multicast
//   loopback off and a multicast time-to-live of 1.
// - FUdpSocketReceiver: a thread that waits on a socket with a short timeout and hands every
//   datagram, with its sender, to a callback; Stop() joins it within about one wait time.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>

struct FIPv4Address {
    uint32_t Value = 0;   // host byte order; 0 is the any-address 0.0.0.0

    static constexpr FIPv4Address Any() { return {}; }
    static constexpr FIPv4Address Loopback() { return {0x7F000001u}; }

    // Exactly four decimal parts of 0..255 joined by dots, nothing before, between or after.
    // A part with a leading zero ("010") is refused: other tools read it as octal, so accepting
    // it could bind an address the user did not mean.
    static bool Parse(std::string_view Text, FIPv4Address& Out);

    std::string ToString() const;   // "a.b.c.d"
    friend bool operator==(FIPv4Address, FIPv4Address) = default;
};

struct FIPv4Endpoint {
    FIPv4Address Address;
    uint16_t Port = 0;

    std::string ToString() const;   // "a.b.c.d:port"
    friend bool operator==(const FIPv4Endpoint&, const FIPv4Endpoint&) = default;
};

// The largest payload an IPv4 UDP datagram can carry.
inline constexpr size_t MaxUdpDatagramBytes = 65507;

struct FUdpSocketSettings {
    std::string Description;          // names the socket in messages
    FIPv4Endpoint Bind;               // port 0 picks a free port
    size_t ReceiveBufferBytes = 0;    // asked of the kernel, which may grant less; 0 keeps its default
};

class FUdpSocket {
public:
    // Opens and binds the socket; null with a message (naming a port in use as such) on failure.
    static std::unique_ptr<FUdpSocket> Open(const FUdpSocketSettings& Settings, std::string& OutError);
    ~FUdpSocket();   // closes
    FUdpSocket(const FUdpSocket&) = delete;
    FUdpSocket& operator=(const FUdpSocket&) = delete;

    const std::string& Description() const { return Desc; }
    FIPv4Endpoint LocalEndpoint() const;     // the bound address and port
    size_t ReceiveBufferBytes() const;       // what the kernel granted

    // Sends one datagram; false with a message when it could not be sent whole.
    bool SendTo(std::span<const uint8_t> Data, const FIPv4Endpoint& To, std::string& OutError);
    // True when a datagram is waiting, after waiting at most Timeout.
    bool WaitForData(std::chrono::milliseconds Timeout);
    // Takes one waiting datagram into Buffer (a longer one is cut to its size); false when none.
    bool ReceiveFrom(std::span<uint8_t> Buffer, size_t& OutSize, FIPv4Endpoint& OutSender);

private:
    FUdpSocket(int InHandle, std::string InDesc) : Handle(InHandle), Desc(std::move(InDesc)) {}
    int Handle;
    std::string Desc;
};

class FUdpSocketReceiver {
public:
    // Called on the receiver thread; the bytes are valid only during the call.
    using FOnData = std::function<void(std::span<const uint8_t> Datagram, const FIPv4Endpoint& Sender)>;

    // The socket must outlive the receiver. Thread names longer than 15 bytes are cut.
    FUdpSocketReceiver(FUdpSocket& InSocket, std::string InThreadName,
                       std::chrono::milliseconds InWaitTime, FOnData InOnData);
    ~FUdpSocketReceiver();   // stops
    FUdpSocketReceiver(const FUdpSocketReceiver&) = delete;
    FUdpSocketReceiver& operator=(const FUdpSocketReceiver&) = delete;

    // Starts the thread when it is not running; false with a message when it could not be created.
    bool Start(std::string& OutError);
    // Asks the thread to end and joins it; harmless when not running.
    void Stop();
    bool IsRunning() const { return Thread.joinable(); }

private:
    void Run();

    FUdpSocket& Socket;
    std::string ThreadName;
    std::chrono::milliseconds WaitTime;
    FOnData OnData;
    std::atomic<bool> bStopRequested{false};
    std::thread Thread;
};
