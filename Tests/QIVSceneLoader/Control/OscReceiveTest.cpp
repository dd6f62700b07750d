// OSC datagrams over loopback to a running receiver, through the decoder into the queue.
#include "Control/QivOsc.h"

#include "Engine/Net/Udp.h"
#include "Fakes/LoopbackUdp.h"
#include "Fakes/OscPacketBuilder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using QivTest::FOscBytes;
using QivTest::FOscMessageBuilder;
using QivTest::OscBundle;

// Sends hand-built OSC datagrams to a running receiver and checks which messages come out of the
// queue. The receiver hands each datagram to EnqueueOscDatagram, which fills Queue, while the
// test's thread empties it in CollectUntilSentinel. This address marks the end of a test's
// traffic: it is sent last, so once it comes out, whatever the earlier datagrams yielded has come
// out too. That lets a test show that a packet produced nothing without sitting through a timeout.
// A test must not use this address for a message of its own.
constexpr const char* Sentinel = "/test/end";

// A receiver set up as the program sets it up, on a free loopback port.
class FOscReceiverFixture : public testing::Test {
protected:
    void SetUp() override
    {
        std::string Error;
        // Port 0 lets the system pick a free port, which is read back from the socket below for
        // the sender to aim at.
        Socket = FUdpSocket::Open({OscSocketDescription, {FIPv4Address::Loopback(), 0}, OscReceiveBufferBytes}, Error);
        ASSERT_TRUE(Socket) << Error;
        Port = Socket->LocalEndpoint().Port;
        // The receiver works on a reference to the socket and its callback writes into Queue, so
        // both must outlive it.
        Receiver = std::make_unique<FUdpSocketReceiver>(*Socket, OscReceiverThreadName, OscReceiverWaitTime,
            [this](std::span<const uint8_t> Datagram, const FIPv4Endpoint&) { EnqueueOscDatagram(Datagram, Queue); });
        ASSERT_TRUE(Receiver->Start(Error)) << Error;
    }

    void TearDown() override
    {
        Receiver.reset();   // stop the producer before the queue goes
    }

    void Send(const FOscBytes& Bytes) { ASSERT_TRUE(Sender.Send(Bytes, Port)); }

    // Sends the sentinel and collects every message up to it (the sentinel left out).
    std::vector<FOscMessage> CollectUntilSentinel()
    {
        Send(FOscMessageBuilder(Sentinel).True().Bytes());
        std::vector<FOscMessage> Got;
        bool bEnd = false;
        // The predicate is polled repeatedly, so Got and bEnd live outside it and keep what
        // earlier polls found. The inner loop stops at the sentinel and leaves anything behind it
        // in the queue.
        const bool bDone = QivTest::WaitUntil([&] {
            FOscMessage M;
            while (!bEnd && Queue.Dequeue(M)) {
                bEnd = M.Address == Sentinel;
                if (!bEnd) {
                    Got.push_back(std::move(M));
                }
            }
            return bEnd;
        });
        // Not fatal, so the messages that did arrive are still returned and compared.
        EXPECT_TRUE(bDone) << "sentinel never arrived";
        return Got;
    }

    FOscQueue Queue;
    std::unique_ptr<FUdpSocket> Socket;
    std::unique_ptr<FUdpSocketReceiver> Receiver;
    uint16_t Port = 0;
    QivTest::FLoopbackSender Sender;
};

void ExpectMessages(const std::vector<FOscMessage>& Got, const std::vector<FOscMessage>& Expected)
{
    // Must be fatal: the loop below indexes Expected by the size of Got.
    ASSERT_EQ(Got.size(), Expected.size());
    for (size_t I = 0; I < Got.size(); ++I) {
        EXPECT_EQ(Got[I].Address, Expected[I].Address) << I;
        EXPECT_EQ(Got[I].Value, Expected[I].Value) << I;
    }
}

TEST_F(FOscReceiverFixture, EveryKindOfArgumentArrives)
{
    Send(FOscMessageBuilder("/zozuvade/rotspeed").Float(0.3f).Bytes());
    Send(FOscMessageBuilder("/zozuvade/hue").Double(0.75).Bytes());
    Send(FOscMessageBuilder("/zozuvade/layout").Int(3).Bytes());
    Send(FOscMessageBuilder("/zozuvade/rain").True().Bytes());
    Send(FOscMessageBuilder("/zozuvade/drive").False().Bytes());
    Send(FOscMessageBuilder("/zozuvade/name").String("ignored").Bytes());
    // Bundles nested three deep come out flattened, in the order they were written: /n/1, /n/2,
    // /n/3, /n/4.
    Send(OscBundle({FOscMessageBuilder("/n/1").Float(0.1f).Bytes(),
                    OscBundle({FOscMessageBuilder("/n/2").Int(-2).Bytes(),
                               OscBundle({FOscMessageBuilder("/n/3").True().Bytes()})}),
                    FOscMessageBuilder("/n/4").Float(0.4f).Bytes()}));
    // An integer argument is marked by "#i" after the address and carried as a float, so Int(3) on
    // /zozuvade/layout becomes "/zozuvade/layout#i" with 3.0. True and False become 1 and 0, and
    // the string message yields nothing.
    ExpectMessages(CollectUntilSentinel(), {
        {"/zozuvade/rotspeed", 0.3f}, {"/zozuvade/hue", 0.75f}, {"/zozuvade/layout#i", 3.0f},
        {"/zozuvade/rain", 1.0f}, {"/zozuvade/drive", 0.0f},
        {"/n/1", 0.1f}, {"/n/2#i", -2.0f}, {"/n/3", 1.0f}, {"/n/4", 0.4f},
    });
}

TEST_F(FOscReceiverFixture, ABundleOfThreeThousandMessagesArrivesWholeAndInOrder)
{
    std::vector<FOscBytes> Elements;
    std::vector<FOscMessage> Expected;
    for (int I = 0; I < 3000; ++I) {
        const std::string Address = "/" + std::to_string(I);
        Elements.push_back(FOscMessageBuilder(Address).Float(float(I) / 3000.0f).Bytes());
        Expected.push_back({Address, float(I) / 3000.0f});
    }
    const FOscBytes Bundle = OscBundle(Elements);
    // The bundle has to fit in one datagram. Addresses up to /99 take 16 bytes with their size
    // word and the longer ones 20, so with the 16-byte header it is 16 + 100 * 16 + 2900 * 20 =
    // 59616 bytes.
    ASSERT_LE(Bundle.size(), MaxUdpDatagramBytes);
    Send(Bundle);
    ExpectMessages(CollectUntilSentinel(), Expected);
}

TEST_F(FOscReceiverFixture, HostilePacketsYieldOnlyTheirIntactMessages)
{
    const FOscBytes Good = FOscMessageBuilder("/ok").Float(0.5f).Bytes();
    // Puts a size word of the caller's choice in front of an element, whatever its real length.
    auto Sized = [](const FOscBytes& Element, uint32_t Size) {
        FOscBytes Out;
        QivTest::AppendOscBE32(Out, Size);
        Out.insert(Out.end(), Element.begin(), Element.end());
        return Out;
    };
    auto WithElements = [](std::initializer_list<FOscBytes> Parts) {
        // Starts from a bare bundle header and appends the parts as they are, so their size words
        // can lie or be absent.
        FOscBytes Out = OscBundle({});
        for (const FOscBytes& P : Parts) {
            Out.insert(Out.end(), P.begin(), P.end());
        }
        return Out;
    };
    FOscBytes Deep = FOscMessageBuilder("/too/deep").Float(1).Bytes();
    // Nine bundles around one message are expected to be too many, and the message inside is
    // dropped.
    for (int I = 0; I < 9; ++I) {
        Deep = OscBundle({Deep});
    }
    FOscBytes LongAddress(MaxUdpDatagramBytes, 'a');
    LongAddress[0] = '/';   // a maximal datagram with no terminating zero
    // Only the first WithElements packet holds an intact message: its leading /ok counts, and
    // reading ends at the impossible size after it. In the altered blob, byte 12 is the top byte
    // of the blob's length (8 bytes of address, 4 of type tags), so a length of 8 turns into
    // 0x7F000008.
    const FOscBytes Hostile[] = {
        {},
        {'/', 0},
        LongAddress,
        WithElements({Sized(Good, uint32_t(Good.size())), Sized(Good, 0xFFFFFFFCu), Good}),
        WithElements({Sized(Good, 0x7FFFFFFFu)}),
        WithElements({Sized(Good, uint32_t(Good.size()) + 4)}),     // claims more than there is
        WithElements({Sized(FOscBytes{}, 12)}),                     // cut short after its size word
        FOscMessageBuilder("/nan").Float(NAN).Bytes(),
        FOscMessageBuilder("/inf").Double(INFINITY).Bytes(),
        FOscMessageBuilder("/blob").Blob(FOscBytes(64, 1)).Bytes(),
        [] { FOscBytes B = FOscMessageBuilder("/blob").Blob(FOscBytes(8, 1)).Bytes(); B[12] = 0x7F; return B; }(),
        Deep,
    };
    for (const FOscBytes& Packet : Hostile) {
        Send(Packet);
    }
    // One /ok in all is expected. That the sentinel arrives also shows the receiver still running
    // after these packets.
    ExpectMessages(CollectUntilSentinel(), {{"/ok", 0.5f}});
}

} // namespace
