// Loopback helpers for tests that send real datagrams: a sender on 127.0.0.1 and a bounded wait.
#pragma once

#include "Engine/Net/Udp.h"
#include "Fakes/WaitUntil.h"

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

namespace QivTest {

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
