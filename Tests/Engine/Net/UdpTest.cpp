/*
 * Runs real UDP sockets on the loopback interface, with the receiver thread that reads them. In
 * the fixture tests a sender's datagram goes through the kernel to the receiver thread, whose
 * handler stores it under a mutex, while the test thread polls the stored count before it looks at
 * the contents. The other tests open sockets directly to check thread naming, empty reads, bind
 * failures and buffer sizes. Thread names and the kernel's buffer limit are read from /proc, so
 * those checks rely on Linux.
 */
#include "Engine/Core/Log.h"
#include "Engine/Core/Strings.h"
#include "Engine/Net/Udp.h"
#include "Fakes/LoopbackUdp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct FReceived {
    std::vector<uint8_t> Bytes;
    FIPv4Endpoint Sender;
};

// Port 0 lets the system pick a free port, so tests do not collide; LocalEndpoint then tells which
// one it was. On failure the result is null and Error holds the reason.
std::unique_ptr<FUdpSocket> OpenLoopback(uint16_t Port, size_t ReceiveBuffer, std::string& Error)
{
    return FUdpSocket::Open({"TestSocket", {FIPv4Address::Loopback(), Port}, ReceiveBuffer}, Error);
}

// A socket on a free loopback port with a running receiver that records every datagram.
class FUdpReceiverFixture : public testing::Test {
protected:
    void SetUp() override
    {
        std::string Error;
        Socket = OpenLoopback(0, 0, Error);
        ASSERT_TRUE(Socket) << Error;
        Port = Socket->LocalEndpoint().Port;
        ASSERT_NE(Port, 0);
        Receiver = std::make_unique<FUdpSocketReceiver>(*Socket, "TestReceiver", 2ms,
            [this](std::span<const uint8_t> Data, const FIPv4Endpoint& From) {
                // The exchange makes the throw happen once. It comes before the lock and the push,
                // so the datagram that triggers it is never recorded.
                if (bThrowNext.exchange(false)) {
                    throw std::runtime_error("boom");
                }
                // The handler runs on the receiver's thread while the tests read Received from
                // their own.
                std::lock_guard Lock(Mutex);
                Received.push_back({{Data.begin(), Data.end()}, From});
            });
        ASSERT_TRUE(Receiver->Start(Error)) << Error;
    }

    size_t ReceivedCount()
    {
        std::lock_guard Lock(Mutex);
        return Received.size();
    }

    bool WaitForCount(size_t Count)
    {
        return QivTest::WaitUntil([&] { return ReceivedCount() >= Count; });
    }

    std::unique_ptr<FUdpSocket> Socket;
    std::unique_ptr<FUdpSocketReceiver> Receiver;
    uint16_t Port = 0;
    std::atomic<bool> bThrowNext{false};
    std::mutex Mutex;
    std::vector<FReceived> Received;
};

TEST_F(FUdpReceiverFixture, DeliversEachDatagramWholeWithItsSender)
{
    QivTest::FLoopbackSender Sender;
    // Three sizes: a few bytes, none, and the largest allowed. The empty datagram must still reach
    // the handler, as a call with no bytes.
    std::vector<std::vector<uint8_t>> Sent = {{1, 2, 3}, {}, std::vector<uint8_t>(MaxUdpDatagramBytes)};
    for (size_t I = 0; I < Sent.back().size(); ++I) {
        // The pattern wraps at 256, so index 37 gives 259 - 256 = 3. As 7 is odd, it repeats only
        // after 256 bytes, which exposes shifted or repeated data.
        Sent.back()[I] = uint8_t(I * 7);
    }
    for (const auto& Bytes : Sent) {
        ASSERT_TRUE(Sender.Send(Bytes, Port));
    }
    ASSERT_TRUE(WaitForCount(Sent.size()));
    // Taken only after the wait, because WaitForCount locks the same non-recursive mutex.
    std::lock_guard Lock(Mutex);
    ASSERT_EQ(Received.size(), Sent.size());
    for (size_t I = 0; I < Sent.size(); ++I) {
        EXPECT_EQ(Received[I].Bytes, Sent[I]) << I;
        EXPECT_EQ(Received[I].Sender, Sender.Endpoint()) << I;
    }
}

TEST_F(FUdpReceiverFixture, AThrowingHandlerDoesNotEndTheThread)
{
    Engine::FLogCapture Log;
    QivTest::FLoopbackSender Sender;
    bThrowNext = true;
    const uint8_t First[] = {1};
    const uint8_t Second[] = {2};
    ASSERT_TRUE(Sender.Send(First, Port));
    // The cleared flag proves that the handler has taken the first datagram, so the second cannot
    // be the one that throws.
    ASSERT_TRUE(QivTest::WaitUntil([&] { return !bThrowNext.load(); }));
    ASSERT_TRUE(Sender.Send(Second, Port));
    ASSERT_TRUE(WaitForCount(1));
    std::lock_guard Lock(Mutex);
    // The first datagram threw before it was stored, so the second sits at index 0.
    EXPECT_EQ(Received[0].Bytes, std::vector<uint8_t>{2});
    EXPECT_TRUE(Log.Contains("TestReceiver: datagram handler failed: boom"));
}

TEST_F(FUdpReceiverFixture, StopIsIdempotentAndStartRunsAgain)
{
    Receiver->Stop();
    EXPECT_FALSE(Receiver->IsRunning());
    Receiver->Stop();

    // Datagrams that arrive while stopped wait in the socket for the next start.
    QivTest::FLoopbackSender Sender;
    const uint8_t Bytes[] = {9};
    ASSERT_TRUE(Sender.Send(Bytes, Port));
    std::string Error;
    ASSERT_TRUE(Receiver->Start(Error)) << Error;
    EXPECT_TRUE(Receiver->IsRunning());
    EXPECT_TRUE(Receiver->Start(Error));   // already running: no second thread
    ASSERT_TRUE(WaitForCount(1));
    Receiver.reset();   // destroying stops and joins
}

TEST_F(FUdpReceiverFixture, StopsWhileFlooded)
{
    std::atomic<bool> bFlooding{true};
    std::thread Flood([&] {
        QivTest::FLoopbackSender Sender;
        const std::vector<uint8_t> Bytes(1000, 0x55);
        for (int I = 0; I < 2000000 && bFlooding; ++I) {   // bounded even if the stop never comes
            Sender.Send(Bytes, Port);
        }
    });
    ASSERT_TRUE(WaitForCount(100));
    // Stop has to return while data keeps arriving, so the flood is told to end only afterwards.
    // The wait for 100 datagrams makes sure that the flood has really reached the receiver.
    Receiver->Stop();
    EXPECT_FALSE(Receiver->IsRunning());
    bFlooding = false;
    Flood.join();
}

// The names of this process's threads, as tools like top show them.
std::vector<std::string> ThreadNames()
{
    std::vector<std::string> Names;
    // Linux keeps one directory per thread here, and its comm file holds the thread's name.
    for (const auto& Task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string Name;
        std::getline(std::ifstream(Task.path() / "comm"), Name);
        Names.push_back(Name);
    }
    return Names;
}

TEST(UdpSocketReceiver, ThreadCarriesItsNameCutToFifteenBytes)
{
    std::string Error;
    auto Socket = OpenLoopback(0, 0, Error);
    ASSERT_TRUE(Socket) << Error;
    FUdpSocketReceiver Receiver(*Socket, "AVeryLongReceiverName", 2ms, [](std::span<const uint8_t>, const FIPv4Endpoint&) {});
    ASSERT_TRUE(Receiver.Start(Error)) << Error;
    // Linux thread names hold 15 bytes and a terminator, so "AVeryLongReceiverName" loses
    // "erName". Polling allows for a thread that gets its name after Start has returned.
    EXPECT_TRUE(QivTest::WaitUntil([] {
        const auto Names = ThreadNames();
        return std::find(Names.begin(), Names.end(), "AVeryLongReceiv") != Names.end();
    }));
}

TEST(UdpSocket, NoDatagramMeansNoWaitAndNoRead)
{
    std::string Error;
    auto Socket = OpenLoopback(0, 0, Error);
    ASSERT_TRUE(Socket) << Error;
    uint8_t Buffer[16];
    size_t Size = 0;
    FIPv4Endpoint From;
    EXPECT_FALSE(Socket->ReceiveFrom(Buffer, Size, From));   // non-blocking: returns at once
    EXPECT_FALSE(Socket->WaitForData(0ms));
}

TEST(UdpSocket, APortInUseIsAClearFailure)
{
    std::string Error;
    auto First = OpenLoopback(0, 0, Error);
    ASSERT_TRUE(First) << Error;
    const uint16_t Port = First->LocalEndpoint().Port;

    // The wildcard address covers loopback too, so it must clash with the first socket just as the
    // same address does.
    for (FIPv4Address Address : {FIPv4Address::Loopback(), FIPv4Address::Any()}) {
        std::string SecondError;
        auto Second = FUdpSocket::Open({"Second", {Address, Port}, 0}, SecondError);
        EXPECT_FALSE(Second) << Address.ToString();
        EXPECT_NE(SecondError.find(Engine::Format("Second: port %u is in use", unsigned(Port))), std::string::npos)
            << SecondError;
    }
    First.reset();
    auto Again = OpenLoopback(Port, 0, Error);   // free again once closed
    EXPECT_TRUE(Again) << Error;
}

TEST(UdpSocket, AnAddressOfAnotherMachineIsRefused)
{
    FIPv4Address Foreign;
    ASSERT_TRUE(FIPv4Address::Parse("192.0.2.1", Foreign));   // documentation range, never local
    std::string Error;
    // With port 0 no port can be taken, which leaves the address as the only reason to fail.
    EXPECT_FALSE(FUdpSocket::Open({"Foreign", {Foreign, 0}, 0}, Error));
    EXPECT_EQ(Error, "Foreign: address 192.0.2.1 is not an address of this machine");
}

TEST(UdpSocket, ReceiveBufferAsLargeAsTheKernelAllows)
{
    size_t KernelMax = 0;
    std::ifstream("/proc/sys/net/core/rmem_max") >> KernelMax;
    std::string Error;
    auto Default = OpenLoopback(0, 0, Error);
    auto Big = OpenLoopback(0, 2 * 1024 * 1024, Error);
    ASSERT_TRUE(Default && Big) << Error;
    // An unreadable limit leaves KernelMax at 0 and skips this check. Otherwise the request is
    // capped: with a limit of 212992, at least 212992 bytes are expected, not 2 MiB. More is
    // accepted because Linux may report a larger buffer than was asked for.
    if (KernelMax > 0) {
        EXPECT_GE(Big->ReceiveBufferBytes(), std::min<size_t>(2 * 1024 * 1024, KernelMax));
    }
    EXPECT_GE(Big->ReceiveBufferBytes(), Default->ReceiveBufferBytes());
}

} // namespace
