/*
 * Checks how raw OSC bytes become address and value pairs, and how a bounded queue holds them.
 * Packets come from the builder or are spelled out byte by byte when they have to be malformed,
 * and then go to the decoder, which appends what it accepts to a list or a batch. The queue tests
 * send whole datagrams through the same decoding and look at what stays, what is dropped and what
 * is logged. Two rules run through the tables: bad input yields nothing rather than a guess, and
 * messages decoded before the damage are kept.
 */
#include "Control/QivOsc.h"

#include "Engine/Core/Log.h"
#include "Engine/Core/Strings.h"
#include "Fakes/OscPacketBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using QivTest::FOscBytes;
using QivTest::FOscMessageBuilder;
using QivTest::OscBundle;

// Starts at nesting depth 0, as for a datagram fresh from the socket. Malformed input gives an
// empty or shorter list, not an error.
std::vector<FOscMessage> Decode(const FOscBytes& Bytes)
{
    std::vector<FOscMessage> Out;
    DecodeOscPacket(Bytes.data(), Bytes.size(), Out, 0);
    return Out;
}

// Takes a view with an explicit length because the packets contain zero bytes. A plain literal is
// cut at its first zero, which suits only rows without any, such as "/abcdefg".
FOscBytes Raw(std::string_view Text)
{
    return FOscBytes(Text.begin(), Text.end());
}

FOscBytes Concat(std::initializer_list<FOscBytes> Parts)
{
    FOscBytes Out;
    for (const FOscBytes& P : Parts) {
        Out.insert(Out.end(), P.begin(), P.end());
    }
    return Out;
}

// OSC numbers are big-endian, so BE32(5) is the bytes 0, 0, 0, 5. Used for arguments and for the
// size word in front of a bundle element.
FOscBytes BE32(uint32_t V)
{
    FOscBytes Out;
    QivTest::AppendOscBE32(Out, V);
    return Out;
}

FOscBytes Msg(std::string_view Address, float Value)
{
    return FOscMessageBuilder(Address).Float(Value).Bytes();
}

// Only feeds failure messages, so that a wrong count also shows what was decoded.
std::string Describe(const std::vector<FOscMessage>& Messages)
{
    std::string Text;
    for (const FOscMessage& M : Messages) {
        Text += M.Address + "=" + std::to_string(M.Value) + " ";
    }
    return Text;
}

// One packet and its expected outcome. When Address is nullptr the Value is not looked at.
struct FMessageCase {
    const char* Name;
    FOscBytes Bytes;
    const char* Address;   // nullptr: nothing decoded
    float Value;
};

// The first argument alone decides: a string in front hides the float behind it, while anything
// after a usable first argument is ignored. Integers are marked by "#i" at the end of the address,
// so later code can tell them from floats and booleans.
TEST(OscDecoder, SingleMessages)
{
    const float NaN = std::numeric_limits<float>::quiet_NaN();
    const float Inf = std::numeric_limits<float>::infinity();
    // 16777217 is 2^24 + 1, which a float cannot hold, so it arrives as 16777216. A double too
    // small for a float becomes 0, but one too large is dropped like NaN and infinity. 0x3F000000
    // is a valid 0.5, so in the rows that use it only the tags or the address can be the reason
    // for refusal. With the tag padding missing, T still decodes because it has no argument bytes,
    // whereas i lacks the four it needs.
    const FMessageCase Cases[] = {
        {"int", FOscMessageBuilder("/a").Int(3).Bytes(), "/a#i", 3.0f},
        {"negative int", FOscMessageBuilder("/a").Int(-7).Bytes(), "/a#i", -7.0f},
        {"big int", FOscMessageBuilder("/a").Int(16777217).Bytes(), "/a#i", 16777216.0f},
        {"float", FOscMessageBuilder("/a").Float(0.25f).Bytes(), "/a", 0.25f},
        {"double", FOscMessageBuilder("/zozuvade/hue").Double(0.125).Bytes(), "/zozuvade/hue", 0.125f},
        {"tiny double", FOscMessageBuilder("/a").Double(1e-60).Bytes(), "/a", 0.0f},
        {"true", FOscMessageBuilder("/a").True().Bytes(), "/a", 1.0f},
        {"false", FOscMessageBuilder("/a").False().Bytes(), "/a", 0.0f},
        {"first of two floats", FOscMessageBuilder("/a").Float(0.1f).Float(0.9f).Bytes(), "/a", 0.1f},
        {"true then string", FOscMessageBuilder("/a").True().String("x").Bytes(), "/a", 1.0f},
        {"string", FOscMessageBuilder("/a").String("0.5").Bytes(), nullptr, 0},
        {"string then float", FOscMessageBuilder("/a").String("x").Float(0.5f).Bytes(), nullptr, 0},
        {"blob", FOscMessageBuilder("/a").Blob({1, 2, 3}).Bytes(), nullptr, 0},
        {"no arguments", FOscMessageBuilder("/a").Bytes(), nullptr, 0},
        {"float NaN", FOscMessageBuilder("/a").Float(NaN).Bytes(), nullptr, 0},
        {"float infinite", FOscMessageBuilder("/a").Float(-Inf).Bytes(), nullptr, 0},
        {"double NaN", FOscMessageBuilder("/a").Double(std::nan("")).Bytes(), nullptr, 0},
        {"double infinite", FOscMessageBuilder("/a").Double(INFINITY).Bytes(), nullptr, 0},
        {"double beyond float", FOscMessageBuilder("/a").Double(1e300).Bytes(), nullptr, 0},
        {"int64 tag", Concat({Raw(std::string_view("/a\0\0,h\0\0", 8)), BE32(0), BE32(5)}), nullptr, 0},
        {"no tag string", Concat({Raw(std::string_view("/a\0\0", 4)), BE32(0x3F000000)}), nullptr, 0},
        {"tags without comma", Concat({Raw(std::string_view("/a\0\0f\0\0\0", 8)), BE32(0x3F000000)}), nullptr, 0},
        {"not an address", Concat({Raw(std::string_view("a\0\0\0,f\0\0", 8)), BE32(0x3F000000)}), nullptr, 0},
        {"address unterminated", Raw("/abcdefg"), nullptr, 0},
        {"tags unterminated", Raw(std::string_view("/a\0\0,fff", 8)), nullptr, 0},
        {"float cut short", Raw(std::string_view("/a\0\0,f\0\0\x3F\0", 10)), nullptr, 0},
        {"double cut short", Concat({Raw(std::string_view("/a\0\0,d\0\0", 8)), BE32(0x3FF00000)}), nullptr, 0},
        {"int with padding missing", Raw(std::string_view("/ab\0,i\0", 7)), nullptr, 0},
        {"true with padding missing", Raw(std::string_view("/ab\0,T\0", 7)), "/ab", 1.0f},
        {"three bytes", Raw(std::string_view("/a\0", 3)), nullptr, 0},
        {"empty", FOscBytes{}, nullptr, 0},
    };
    for (const FMessageCase& C : Cases) {
        const std::vector<FOscMessage> Out = Decode(C.Bytes);
        // The receiver decodes into a batch: it must agree with the list.
        FOscBatch Batch;
        DecodeOscPacket(C.Bytes.data(), C.Bytes.size(), Batch, 0);
        if (!C.Address) {
            EXPECT_TRUE(Out.empty()) << C.Name << ": " << Describe(Out);
            EXPECT_EQ(Batch.Count(), 0u) << C.Name;
            continue;
        }
        // Asserts rather than expects, since the lines below index the first element.
        ASSERT_EQ(Out.size(), 1u) << C.Name;
        EXPECT_EQ(Out[0].Address, C.Address) << C.Name;
        // Compared exactly: the expected floats are the very values that the conversion must give,
        // with no tolerance.
        EXPECT_EQ(Out[0].Value, C.Value) << C.Name;
        ASSERT_EQ(Batch.Count(), 1u) << C.Name;
        EXPECT_EQ(Batch[0].Address, C.Address) << C.Name;
        EXPECT_EQ(Batch[0].Value, C.Value) << C.Name;
    }
}

// One read from Offset, with the state of both the output string and the offset afterwards.
struct FStringCase {
    const char* Name;
    std::string_view Bytes;
    size_t Offset;
    bool bOk;
    const char* Expected;   // Out afterwards (it starts as "keep")
    size_t EndOffset;
};

// On success the offset moves past the zero to the next multiple of four: three letters end at 4,
// four letters at 8. It may pass the end of the data, as "abcde" with one zero is 6 bytes long and
// ends at 8, so callers must compare it with the size before reading on. On failure the output is
// untouched and the offset becomes the size, even if it started beyond it.
TEST(OscDecoder, ReadOscString)
{
    using namespace std::string_view_literals;
    // The sv suffix keeps the zeros inside the literals. Invalid UTF-8 is replaced, not refused: a
    // sequence cut short, such as E2 82, gives a single '?', while overlong forms, surrogates and
    // values beyond U+10FFFF give one '?' for each byte. The replacement does not affect the end
    // offset, which follows from the raw bytes.
    const FStringCase Cases[] = {
        {"short", "ab\0\0cd"sv, 0, true, "ab", 4},
        {"three letters", "abc\0"sv, 0, true, "abc", 4},
        {"four letters", "abcd\0\0\0\0"sv, 0, true, "abcd", 8},
        {"empty string", "\0\0\0\0"sv, 0, true, "", 4},
        {"from an offset", "ab\0\0cd\0\0"sv, 4, true, "cd", 8},
        {"padding past the end", "abcde\0"sv, 0, true, "abcde", 8},
        {"no zero", "ab\0\0cd"sv, 4, false, "keep", 6},
        {"offset at the end", "ab\0\0"sv, 4, false, "keep", 4},
        {"offset past the end", "ab\0"sv, 4, false, "keep", 3},
        {"valid UTF-8", "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80\0"sv, 0, true, "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80", 12},
        {"stray byte", "a\xFF" "b\0"sv, 0, true, "a?b", 4},
        {"cut sequence", "a\xE2\x82\0"sv, 0, true, "a?", 4},
        {"cut sequence then text", "\xE2\x82z\0"sv, 0, true, "?z", 4},
        {"overlong", "\xC0\xAF\0"sv, 0, true, "??", 4},
        {"surrogate", "\xED\xA0\x80\0"sv, 0, true, "???", 4},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80\0"sv, 0, true, "????", 8},
        {"lone continuation", "\x80x\0"sv, 0, true, "?x", 4},
    };
    for (const FStringCase& C : Cases) {
        // A marker text, so that a failed read that clears or partly fills the output is noticed.
        std::string Out = "keep";
        size_t Offset = C.Offset;
        const auto* Data = reinterpret_cast<const uint8_t*>(C.Bytes.data());
        EXPECT_EQ(ReadOscString(Data, Offset, C.Bytes.size(), Out), C.bOk) << C.Name;
        EXPECT_EQ(Out, C.Expected) << C.Name;
        EXPECT_EQ(Offset, C.EndOffset) << C.Name;
    }
}

// Strings are scanned a word at a time: the zero, and a byte that is not ASCII, must be found
// wherever they fall in a word or in the bytes after the last whole one.
TEST(OscDecoder, StringsOfEveryLengthEndAtTheirZero)
{
    // Nineteen letters cover two whole 8-byte words and three bytes more. The tail moves the end
    // of the data relative to the zero, so the zero is found sometimes by the word scan and
    // sometimes among the leftover bytes.
    for (size_t Length = 0; Length <= 19; ++Length) {
        for (size_t Tail = 0; Tail <= 9; ++Tail) {
            std::string Bytes(Length, 'a');
            Bytes += '\0';
            // The tail uses another letter, so reading on past the zero would show up in the
            // result.
            Bytes += std::string(Tail, 'b');
            for (size_t Bad = 0; Bad <= Length; ++Bad) {   // Bad == Length: all ASCII
                std::string Text = Bytes;
                std::string Expected(Length, 'a');
                if (Bad < Length) {
                    Text[Bad] = '\xFF';
                    Expected[Bad] = '?';
                }
                std::string Out;
                size_t Offset = 0;
                const auto* Data = reinterpret_cast<const uint8_t*>(Text.data());
                ASSERT_TRUE(ReadOscString(Data, Offset, Text.size(), Out)) << Length << " " << Tail << " " << Bad;
                EXPECT_EQ(Out, Expected) << Length << " " << Tail << " " << Bad;
                // Rounds up past the zero: length 0 gives 4, length 3 gives 4 and length 4 gives
                // 8.
                EXPECT_EQ(Offset, (Length + 4) & ~size_t(3)) << Length << " " << Tail;
            }
            // Without its zero the string is not there, however long the rest is.
            std::string Unterminated(Length + Tail, 'a');
            std::string Out = "keep";
            size_t Offset = 0;
            // Length and Tail both 0 make an empty input, which must fail as well and leave the
            // offset at 0.
            EXPECT_FALSE(ReadOscString(reinterpret_cast<const uint8_t*>(Unterminated.data()), Offset,
                                       Unterminated.size(), Out));
            EXPECT_EQ(Out, "keep");
            EXPECT_EQ(Offset, Unterminated.size());
        }
    }
}

TEST(OscDecoder, AddressKeepsItsTextAndCase)
{
    // The literal is split before A because a hex escape takes every hex digit that follows it,
    // and A is one.
    const auto Out = Decode(FOscMessageBuilder("/Zozuvade/\xC3\xB1" "A\xFF").Int(1).Bytes());
    ASSERT_EQ(Out.size(), 1u);
    EXPECT_EQ(Out[0].Address, "/Zozuvade/\xC3\xB1" "A?#i");
}

// A nested bundle is unpacked where it stands, so "/c" comes between its outer neighbours and not
// after them.
TEST(OscDecoder, BundleYieldsItsMessagesInOrder)
{
    const auto Out = Decode(OscBundle({Msg("/a", 0.1f), FOscMessageBuilder("/b").Int(2).Bytes(),
                                       OscBundle({Msg("/c", 0.3f)}), Msg("/d", 0.4f)}));
    ASSERT_EQ(Out.size(), 4u) << Describe(Out);
    EXPECT_EQ(Out[0].Address, "/a");
    EXPECT_EQ(Out[1].Address, "/b#i");
    EXPECT_EQ(Out[2].Address, "/c");
    EXPECT_EQ(Out[3].Address, "/d");
    EXPECT_EQ(Out[3].Value, 0.4f);
}

TEST(OscDecoder, BundlesNestEightDeep)
{
    // Eight levels still yield the message and nine yield none, so the limit itself is included.
    for (int Levels = 1; Levels <= 11; ++Levels) {
        FOscBytes Packet = Msg("/deep", 0.5f);
        for (int I = 0; I < Levels; ++I) {
            Packet = OscBundle({Packet});
        }
        // The message sits Levels deep below the datagram; deeper than eight is dropped.
        EXPECT_EQ(Decode(Packet).size(), Levels <= OscMaxBundleDepth ? 1u : 0u) << Levels;
    }
    // A too-deep branch does not hide its shallower siblings.
    FOscBytes Deep = Msg("/deep", 0.5f);
    // Nine bundles here and one more around them below, so the message lies ten deep, past the
    // limit.
    for (int I = 0; I < 9; ++I) {
        Deep = OscBundle({Deep});
    }
    const auto Out = Decode(OscBundle({Msg("/a", 1), Deep, Msg("/b", 2)}));
    ASSERT_EQ(Out.size(), 2u) << Describe(Out);
    EXPECT_EQ(Out[1].Address, "/b");
}

// A whole packet and the addresses that must come out of it.
struct FBundleCase {
    const char* Name;
    FOscBytes Bytes;
    std::vector<std::string> Addresses;   // what survives, in order
};

TEST(OscDecoder, DamagedBundlesKeepWhatCameBefore)
{
    // A bundle without elements is just the 16-byte header: "#bundle" with its zero, then an
    // 8-byte time tag.
    const FOscBytes Header = OscBundle({});
    const FOscBytes A = Msg("/a", 0.1f);
    const FOscBytes B = Msg("/b", 0.2f);
    // Puts the element's true size in front of it, as a bundle requires. Rows that need a wrong
    // size write the word themselves.
    auto Sized = [](const FOscBytes& Element) { return Concat({BE32(uint32_t(Element.size())), Element}); };
    // Two outcomes are told apart. A size that is zero, negative or larger than what is left ends
    // the bundle, since the start of the next element is then unknown, and B is lost. A bad
    // element with a good size is only skipped, and B survives. In the odd row the 12 bytes of A
    // plus one zero make 13, and the next size word is read directly after them, with no alignment
    // to four.
    const FBundleCase Cases[] = {
        {"intact", Concat({Header, Sized(A), Sized(B)}), {"/a", "/b"}},
        {"size 0", Concat({Header, Sized(A), BE32(0), Sized(B)}), {"/a"}},
        {"negative size", Concat({Header, Sized(A), BE32(0x80000000u), Sized(B)}), {"/a"}},
        {"size 0xFFFFFFFC", Concat({Header, Sized(A), BE32(0xFFFFFFFCu), Sized(B)}), {"/a"}},
        {"size 0x7FFFFFFF", Concat({Header, Sized(A), BE32(0x7FFFFFFFu), Sized(B)}), {"/a"}},
        {"size one past the end", Concat({Header, Sized(A), BE32(uint32_t(B.size() + 1)), B}), {"/a"}},
        {"cut after a size word", Concat({Header, Sized(A), BE32(16)}), {"/a"}},
        {"three stray bytes at the end", Concat({Header, Sized(A), FOscBytes{0, 0, 1}}), {"/a"}},
        {"element size odd", Concat({Header, BE32(13), A, FOscBytes{0}, Sized(B)}), {"/a", "/b"}},
        {"damaged element", Concat({Header, Sized(Raw("/bad")), Sized(B)}), {"/b"}},
        {"NaN element", Concat({Header, Sized(Msg("/nan", NAN)), Sized(B)}), {"/b"}},
        {"only the header", Header, {}},
        {"header and three bytes", Concat({Header, FOscBytes{0, 0, 0}}), {}},
        {"short of a header", FOscBytes(Header.begin(), Header.begin() + 15), {}},
        {"eighth byte not examined", [&] { FOscBytes P = Concat({Header, Sized(A)}); P[7] = 'X'; return P; }(), {"/a"}},
        {"bundle that is a message", Concat({Raw("#bundl"), FOscBytes(10, 0), Sized(A)}), {}},
    };
    for (const FBundleCase& C : Cases) {
        std::vector<std::string> Got;
        for (const FOscMessage& M : Decode(C.Bytes)) {
            Got.push_back(M.Address);
        }
        EXPECT_EQ(Got, C.Addresses) << C.Name;
    }
}

TEST(OscDecoder, DecodeAppendsToWhatIsThere)
{
    std::vector<FOscMessage> Out{{"/old", 1.0f}};
    const FOscBytes Bytes = Msg("/new", 0.5f);
    DecodeOscPacket(Bytes.data(), Bytes.size(), Out, 0);
    ASSERT_EQ(Out.size(), 2u);
    EXPECT_EQ(Out[0].Address, "/old");
    EXPECT_EQ(Out[1].Address, "/new");
    // Null data yields nothing whatever the size says, and what was already in the list stays.
    DecodeOscPacket(nullptr, 100, Out, 0);
    EXPECT_EQ(Out.size(), 2u);
}

// The first datagram fills all 100 places and loses 50; the second finds no room and loses its
// 150, which makes 200. The warning names 50 because it is written after the first datagram, and
// the second follows within the same second.
TEST(OscQueue, AFloodIsBoundedAndWarnedOnceASecond)
{
    Engine::FLogCapture Log;
    FOscQueue Queue(100);
    std::vector<FOscBytes> Elements;
    for (int I = 0; I < 150; ++I) {
        Elements.push_back(Msg("/f", float(I)));
    }
    const FOscBytes Flood = OscBundle(Elements);
    EnqueueOscDatagram(Flood, Queue);
    EnqueueOscDatagram(Flood, Queue);
    EXPECT_EQ(Queue.DroppedCount(), 200u);
    EXPECT_EQ(Log.Count("Cola OSC llena (100 mensajes o 16384 KiB): 50 mensajes descartados en total"), 1u);
    EXPECT_EQ(Log.Count("Cola OSC llena"), 1u);

    // The first hundred stay, in order.
    FOscMessage M;
    for (int I = 0; I < 100; ++I) {
        ASSERT_TRUE(Queue.Dequeue(M));
        EXPECT_EQ(M.Value, float(I));
    }
    EXPECT_FALSE(Queue.Dequeue(M));
}

// The message bound alone does not limit memory, as one address may be about 64 KB long. The byte
// bound of 16384 KiB must then act first.
TEST(OscQueue, LongAddressesMeetTheByteBoundLongBeforeTheMessageBound)
{
    Engine::FLogCapture Log;
    FOscQueue Queue;   // the program's bounds
    const std::string Long = "/" + std::string(64000, 'a');
    const FOscBytes Datagram = Msg(Long, 0.5f);
    // Without a byte bound all of these would be queued: twice the bound's worth.
    const size_t Most = 2 * Queue.CapacityBytes() / Long.size();
    ASSERT_LT(Most, Queue.Capacity());
    size_t Sent = 0;
    // Stops at the first drop, so all datagrams but the last one sent must be in the queue.
    while (Sent < Most && Queue.DroppedCount() == 0) {
        EnqueueOscDatagram(Datagram, Queue);
        ++Sent;
    }
    ASSERT_EQ(Queue.DroppedCount(), 1u) << "nothing was refused after " << Sent << " addresses of 64 KB";
    const size_t Held = Queue.ApproxSize();
    EXPECT_EQ(Held, Sent - 1);
    EXPECT_LE(Queue.ApproxBytes(), Queue.CapacityBytes());
    // Leaves a margin of one extra address for whatever the queue counts besides the text.
    EXPECT_GT(Queue.ApproxBytes() + 2 * Long.size(), Queue.CapacityBytes()) << "refused while there was room";
    EXPECT_EQ(Log.Count("Cola OSC llena (65536 mensajes o 16384 KiB): 1 mensajes descartados en total"), 1u);

    // Draining gives the room back.
    FOscMessageView View;
    size_t Taken = 0;
    while (Queue.Next(View)) {
        EXPECT_EQ(View.Address, Long);
        ++Taken;
    }
    EXPECT_EQ(Taken, Held);
    // The byte count has to return to exactly 0; a remainder would shrink the usable room with
    // every fill and drain.
    EXPECT_EQ(Queue.ApproxBytes(), 0u);
    EnqueueOscDatagram(Datagram, Queue);
    EXPECT_EQ(Queue.ApproxSize(), 1u);
}

// Each address is 5 + 95 = 100 bytes, so a hundred of them need over 10000 bytes against a bound
// of 4096, while the 1000 messages are never reached. How many fit is left open, but they must be
// the first ones, and the rest must all be counted as dropped.
TEST(OscQueue, ABundleMeetingTheByteBoundKeepsTheMessagesBeforeIt)
{
    FOscQueue Queue(1000, 4096);
    std::vector<FOscBytes> Elements;
    for (int I = 0; I < 100; ++I) {
        Elements.push_back(Msg(Engine::Format("/%03d/", I) + std::string(95, 'x'), float(I)));
    }
    EnqueueOscDatagram(OscBundle(Elements), Queue);
    const size_t Held = Queue.ApproxSize();
    EXPECT_GT(Held, 0u);
    EXPECT_LT(Held, 100u);
    EXPECT_EQ(Queue.DroppedCount(), 100u - Held);
    EXPECT_LE(Queue.ApproxBytes(), 4096u);
    FOscMessageView View;
    for (size_t I = 0; I < Held; ++I) {
        ASSERT_TRUE(Queue.Next(View));
        EXPECT_EQ(View.Value, float(I));
        EXPECT_EQ(View.Address.substr(0, 5), Engine::Format("/%03d/", int(I)));
    }
    EXPECT_FALSE(Queue.Next(View));
}

} // namespace
