// Pixels of another program into a target's linear colour: bytes on the sRGB curve through the
// engine's own table (alpha and packed 10-10-10-2 words divided as the engine divides them),
// floats as they are.
#version 450 core
layout(location = 0) out vec4 o_Color;
uniform usampler2D u_Words;   // bytes or 10-10-10-2 words, as stored
uniform sampler2D u_Floats;   // half or full floats
uniform int u_Mode;           // 0 sRGB bytes, 1 10-10-10-2 words, 2 floats
uniform bool u_Bgra;          // bytes in B G R A order
uniform bool u_HalfTarget;      // the target keeps half floats
uniform float u_SrgbToLinear[256];   // for a half-float target, already to a half's precision

// A half's precision, rounded to nearest even as an upload from the CPU rounds: the GPU's own
// store into a half-float target would cut the extra bits off instead. Values a half keeps
// only as subnormals, or not at all, are left to the store.
float HalfPrecision(float V)
{
    uint U = floatBitsToUint(V);
    uint Exponent = (U >> 23) & 0xFFu;
    if (Exponent < 113u || Exponent > 142u) {
        return V;
    }
    return uintBitsToFloat((U + 0x0FFFu + ((U >> 13) & 1u)) & 0xFFFFE000u);
}

vec4 Stored(vec4 C)
{
    return u_HalfTarget ? vec4(HalfPrecision(C.r), HalfPrecision(C.g), HalfPrecision(C.b), HalfPrecision(C.a)) : C;
}

void main()
{
    ivec2 P = ivec2(gl_FragCoord.xy);
    if (u_Mode == 2) {
        o_Color = Stored(texelFetch(u_Floats, P, 0));
        return;
    }
    uvec4 W = texelFetch(u_Words, P, 0);
    if (u_Mode == 1) {
        o_Color = Stored(vec4(float(W.r) / 1023.0, float(W.g) / 1023.0, float(W.b) / 1023.0, float(W.a) / 3.0));
        return;
    }
    if (u_Bgra) {
        W = W.bgra;
    }
    float A = float(W.a) / 255.0;
    o_Color = vec4(u_SrgbToLinear[W.r], u_SrgbToLinear[W.g], u_SrgbToLinear[W.b], u_HalfTarget ? HalfPrecision(A) : A);
}
