// The capture's output: exposure, bloom and tone curve as the capture source asks, then the
// alpha mattes in order. With u_Bytes, also the bytes other programs receive of the picture, into
// a second, 8-bit target (the first one keeps half floats).
#version 450 core
in vec2 v_UV;
layout(location = 0) out vec4 o_Color;
layout(location = 1) out vec4 o_Bytes;
uniform bool u_Bytes;
uniform sampler2D u_Scene;
uniform sampler2D u_Bloom;
uniform float u_Exposure;
uniform float u_BloomIntensity;   // 0: no bloom
uniform int u_Source;             // 0 tone curve HDR, 1 LDR (sRGB-encoded), 2 scene colour HDR, 3 final HDR
uniform int u_MatteCount;
uniform int u_Matte[4];           // 1 extract, 2 extract inverted, 3 fix, 4 opaque
uniform float u_MatteWeight[4];

// A filmic curve (fitted ACES), linear in and out.
vec3 ToneCurve(vec3 X)
{
    return clamp((X * (2.51 * X + 0.03)) / (X * (2.43 * X + 0.59) + 0.14), 0.0, 1.0);
}

#include "Srgb.glsl"
#include "PixelBytes.glsl"

void main()
{
    vec4 Scene = texture(u_Scene, v_UV);
    vec3 C = Scene.rgb;
    if (u_Source != 2) {
        C *= u_Exposure;
        if (u_BloomIntensity > 0.0) {
            C += texture(u_Bloom, v_UV).rgb * u_BloomIntensity;
        }
        if (u_Source == 0 || u_Source == 1) {
            C = ToneCurve(C);
        }
        if (u_Source == 1) {
            C = EncodeSrgb(C);
        }
    }
    float Coverage = clamp(Scene.a, 0.0, 1.0);
    float Bright = clamp(max(C.r, max(C.g, C.b)), 0.0, 1.0);
    float A = Coverage;
    for (int I = 0; I < u_MatteCount && I < 4; ++I) {
        float M = A;
        if (u_Matte[I] == 1) M = Bright;
        else if (u_Matte[I] == 2) M = 1.0 - Bright;
        else if (u_Matte[I] == 3) M = max(Coverage, Bright);
        else if (u_Matte[I] == 4) M = 1.0;
        A = mix(A, M, clamp(u_MatteWeight[I], 0.0, 1.0));
    }
    o_Color = vec4(C, A);
    if (u_Bytes) {
        o_Color = vec4(HalfKept(C.r), HalfKept(C.g), HalfKept(C.b), HalfKept(A));
        o_Bytes = SharedBytes(o_Color);
    }
}
