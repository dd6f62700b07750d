// The bytes other programs receive of a linear colour: B G R A, colour on the sRGB curve, alpha
// linear, each byte exactly the engine's own quantisation of the value.
// [K] and [256 + K]: the smallest value whose colour (alpha) byte is K, for K of 1 to 255.
uniform float u_Step[512];

// The curve in float lands within one byte of the engine's; its steps then give the very byte.
float ByteOf(float V, float Curve, int Table)
{
    if (!(V >= u_Step[Table + 1])) {
        return 0.0;   // NaN too
    }
    if (V >= u_Step[Table + 255]) {
        return 255.0;
    }
    int K = clamp(int(Curve * 255.999), 1, 254);
    if (V < u_Step[Table + K]) {
        K -= 1;
    } else if (V >= u_Step[Table + K + 1]) {
        K += 1;
    }
    return float(K);
}

float ColourByte(float V)
{
    float C = clamp(V, 0.0, 1.0);
    return ByteOf(V, C <= 0.0031308 ? C * 12.92 : 1.055 * pow(C, 1.0 / 2.4) - 0.055, 0);
}

// For an 8-bit unorm target: the bytes of C.
vec4 SharedBytes(vec4 C)
{
    return vec4(ColourByte(C.b), ColourByte(C.g), ColourByte(C.r), ByteOf(C.a, clamp(C.a, 0.0, 1.0), 256)) / 255.0;
}

// What a half-float target keeps of V. This renderer's store rounds toward zero (the largest
// finite half for what is beyond), so a pass that writes the result stores the very same bits
// and can make the shared bytes of what it stores.
float HalfKept(float V)
{
    uint U = floatBitsToUint(V);
    uint Magnitude = U & 0x7FFFFFFFu;
    uint Sign = U & 0x80000000u;
    if (Magnitude >= 0x7F800000u) {
        return V;                                           // infinity, NaN
    }
    if (Magnitude >= 0x47800000u) {
        return uintBitsToFloat(Sign | 0x477FE000u);         // 65504
    }
    if (Magnitude >= 0x38800000u) {
        return uintBitsToFloat(U & 0xFFFFE000u);            // ten bits of mantissa
    }
    float Steps = floor(uintBitsToFloat(Magnitude) * 16777216.0);   // subnormal: multiples of 2^-24
    return uintBitsToFloat(Sign | floatBitsToUint(Steps / 16777216.0));
}
