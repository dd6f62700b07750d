#include "Engine/Net/Udp.h"

#include <gtest/gtest.h>

namespace {

struct FParseCase {
    const char* Text;
    bool bValid;
    uint32_t Expected;
};

TEST(IPv4Address, DottedQuadRules)
{
    const FParseCase Cases[] = {
        {"0.0.0.0", true, 0},
        {"127.0.0.1", true, 0x7F000001u},
        {"255.255.255.255", true, 0xFFFFFFFFu},
        {"192.168.1.20", true, 0xC0A80114u},
        {"10.0.0.0", true, 0x0A000000u},          // a lone zero is a part
        {"256.0.0.1", false, 0},                  // part above 255
        {"1.2.3.999", false, 0},
        {"1.2.3.1000", false, 0},                 // a fourth digit
        {"1.2.3", false, 0},                      // three parts
        {"1.2.3.4.5", false, 0},                  // five parts
        {"1..3.4", false, 0},                     // empty part
        {".1.2.3", false, 0},
        {"1.2.3.", false, 0},
        {"", false, 0},
        {" 1.2.3.4", false, 0},                   // blanks are the caller's to trim
        {"1.2.3.4 ", false, 0},
        {"1.2.3.4x", false, 0},
        {"1.2.3.4:7001", false, 0},
        {"+1.2.3.4", false, 0},
        {"1.-2.3.4", false, 0},
        {"010.0.0.1", false, 0},                  // leading zero: octal elsewhere
        {"1.2.3.04", false, 0},
        {"00.0.0.0", false, 0},
        {"0x7f.0.0.1", false, 0},
        {"2130706433", false, 0},                 // one number is no dotted quad
        {"localhost", false, 0},
        {"::1", false, 0},
    };
    for (const FParseCase& C : Cases) {
        FIPv4Address Out{0xDEADBEEFu};
        EXPECT_EQ(FIPv4Address::Parse(C.Text, Out), C.bValid) << C.Text;
        EXPECT_EQ(Out.Value, C.bValid ? C.Expected : 0xDEADBEEFu) << C.Text;   // untouched on failure
    }
    // An embedded zero byte is junk, not an end.
    FIPv4Address Out;
    EXPECT_FALSE(FIPv4Address::Parse(std::string_view("1.2.3.4\0", 8), Out));
}

TEST(IPv4Address, TextRoundTrip)
{
    for (const char* Text : {"0.0.0.0", "127.0.0.1", "255.255.255.255", "192.168.1.20"}) {
        FIPv4Address Address;
        ASSERT_TRUE(FIPv4Address::Parse(Text, Address));
        EXPECT_EQ(Address.ToString(), Text);
    }
    EXPECT_EQ((FIPv4Endpoint{FIPv4Address::Loopback(), 7001}).ToString(), "127.0.0.1:7001");
    EXPECT_EQ((FIPv4Endpoint{FIPv4Address::Any(), 65535}).ToString(), "0.0.0.0:65535");
}

} // namespace
