// A small OSC 1.0 encoder for tests: messages with i, f, d, s, T, F and b arguments, and bundles
// of size-prefixed elements (nested bundles are elements too). Numbers are big-endian, strings
// zero-terminated and padded to a multiple of four, blobs size-prefixed and padded.
#pragma once

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace QivTest {

using FOscBytes = std::vector<uint8_t>;

inline void AppendOscBE32(FOscBytes& Out, uint32_t V)
{
    for (int Shift = 24; Shift >= 0; Shift -= 8) {
        Out.push_back(uint8_t(V >> Shift));
    }
}

inline void AppendOscBE64(FOscBytes& Out, uint64_t V)
{
    AppendOscBE32(Out, uint32_t(V >> 32));
    AppendOscBE32(Out, uint32_t(V));
}

inline void PadOsc(FOscBytes& Out)
{
    while (Out.size() % 4 != 0) {
        Out.push_back(0);
    }
}

// The string, its terminating zero and the padding.
inline void AppendOscString(FOscBytes& Out, std::string_view Text)
{
    Out.insert(Out.end(), Text.begin(), Text.end());
    Out.push_back(0);
    PadOsc(Out);
}

class FOscMessageBuilder {
public:
    explicit FOscMessageBuilder(std::string_view InAddress) : Address(InAddress) {}

    FOscMessageBuilder& Int(int32_t V) { Tags += 'i'; AppendOscBE32(Args, uint32_t(V)); return *this; }
    FOscMessageBuilder& Float(float V) { Tags += 'f'; AppendOscBE32(Args, std::bit_cast<uint32_t>(V)); return *this; }
    FOscMessageBuilder& Double(double V) { Tags += 'd'; AppendOscBE64(Args, std::bit_cast<uint64_t>(V)); return *this; }
    FOscMessageBuilder& String(std::string_view V) { Tags += 's'; AppendOscString(Args, V); return *this; }
    FOscMessageBuilder& True() { Tags += 'T'; return *this; }
    FOscMessageBuilder& False() { Tags += 'F'; return *this; }
    FOscMessageBuilder& Blob(const FOscBytes& V)
    {
        Tags += 'b';
        AppendOscBE32(Args, uint32_t(V.size()));
        Args.insert(Args.end(), V.begin(), V.end());
        PadOsc(Args);
        return *this;
    }

    FOscBytes Bytes() const
    {
        FOscBytes Out;
        AppendOscString(Out, Address);
        AppendOscString(Out, Tags);
        Out.insert(Out.end(), Args.begin(), Args.end());
        return Out;
    }

private:
    std::string Address;
    std::string Tags = ",";
    FOscBytes Args;
};

// "#bundle", the time tag (1 means "at once"), then each element with its size in front.
inline FOscBytes OscBundle(const std::vector<FOscBytes>& Elements, uint64_t TimeTag = 1)
{
    FOscBytes Out;
    AppendOscString(Out, "#bundle");
    AppendOscBE64(Out, TimeTag);
    for (const FOscBytes& Element : Elements) {
        AppendOscBE32(Out, uint32_t(Element.size()));
        Out.insert(Out.end(), Element.begin(), Element.end());
    }
    return Out;
}

inline FOscBytes OscBundle(std::initializer_list<FOscBytes> Elements, uint64_t TimeTag = 1)
{
    return OscBundle(std::vector<FOscBytes>(Elements), TimeTag);
}

} // namespace QivTest
