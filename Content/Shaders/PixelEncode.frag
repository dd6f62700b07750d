// A target's linear colour as the bytes other programs receive: B G R A, colour on the sRGB
// curve, alpha linear, each byte exactly the engine's own quantisation of the stored value.
#version 450 core
layout(location = 0) out vec4 o_Bytes;
uniform sampler2D u_Source;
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

void main()
{
    vec4 C = texelFetch(u_Source, ivec2(gl_FragCoord.xy), 0);
    o_Bytes = vec4(ColourByte(C.b), ColourByte(C.g), ColourByte(C.r), ByteOf(C.a, clamp(C.a, 0.0, 1.0), 256)) / 255.0;
}
