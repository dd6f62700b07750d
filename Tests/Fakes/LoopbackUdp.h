// Loopback helpers for tests that send real datagrams: a sender on 127.0.0.1 and a bounded wait.
#pragma once

#include "Engine/Net/Udp.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>

namespace QivTest {

// Polls Done every millisecond until it holds or Limit has passed; returns whether it held.
inline bool WaitUntil(const std::function<bool()>& Done, std::chrono::milliseconds Limit = std::chrono::seconds(10))
{
    const auto End = std::chrono::steady_clock::now() + Limit;
    while (!Done()) {
        if (std::chrono::steady_clock::now() >= End) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A loopback port nobody is bound to right now (0 when none could be probed).
inline uint16_t FreeLoopbackPort()
{
    std::string Error;
    auto Probe = FUdpSocket::Open({"Probe", {FIPv4Address::Loopback(), 0}, 0}, Error);
    return Probe ? Probe->LocalEndpoint().Port : 0;
}

// A UDP socket on 127.0.0.1 with a free port that sends to loopback ports.
class FLoopbackSender {
public:
    FLoopbackSender()
    {
        std::string Error;
        Socket = FUdpSocket::Open({"TestSender", {FIPv4Address::Loopback(), 0}, 0}, Error);
        if (!Socket) {
            throw std::runtime_error(Error);
        }
    }

    // False when the datagram could not be sent whole.
    bool Send(std::span<const uint8_t> Bytes, uint16_t Port)
    {
        std::string Error;
        return Socket->SendTo(Bytes, {FIPv4Address::Loopback(), Port}, Error);
    }

    FIPv4Endpoint Endpoint() const { return Socket->LocalEndpoint(); }

private:
    std::unique_ptr<FUdpSocket> Socket;
};

} // namespace QivTest
