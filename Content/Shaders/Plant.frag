// Field plants, lit, fed by the field's parameter collection: flower heads glow in the chosen
// pattern around the tree, take a colour, and a wireframe look sweeps over everything.
#version 450 core
#include "Common.glsl"

// Material.
uniform vec4 Color;          // stem, leaf, grass
uniform vec4 HeadColor;      // the flower
uniform float HeadHeight;    // mesh height (cm) above which the plant is its top part; 0: none
uniform float Flower;        // above 0.5: the top part is a flower head that glows

// Collection.
uniform float Time;
uniform float Mode;          // 0 off, 1 all on, 2 outward, 3 inward, 4 spiral, 5 side, 6 wave, 7 random, 8 single
uniform float Phase;
uniform float Window;
uniform float Ring;
uniform float Glow;
uniform float Bloom;
uniform float ColorAmt;
uniform float HueShift;
uniform float Sat;
uniform float Variation;
uniform float GlowPower;
uniform float Wire;
uniform float WireMode;      // 0 grid, 1 sweep, 2 rise, 3 random
uniform float WireWidth;
uniform float WireGlow;
uniform float WireFill;
uniform float WireLift;
uniform float WireBand;
uniform float WireBandGlow;
uniform vec4 ColorB;
uniform vec4 WireColor;
uniform vec4 WireBandColor;
uniform vec4 TreeCenter;
uniform vec4 SweepDir;

float Hash(uint N)
{
    N = (N ^ 61u) ^ (N >> 16);
    N *= 9u;
    N ^= N >> 4;
    N *= 0x27d4eb2du;
    N ^= N >> 15;
    return float(N & 0xffffu) / 65535.0;
}

// 0..1: how much this plant is lit by the glow pattern.
float Pattern(int M, float D, vec2 Offset)
{
    float RingSize = max(Ring, 1.0);
    float W = clamp(Window, 0.03, 0.95);
    float Band;
    if (M == 1) return 1.0;
    if (M == 2) Band = fract(D / RingSize - Phase);
    else if (M == 3) Band = fract(D / RingSize + Phase);
    else if (M == 4) Band = fract(D / RingSize + atan(Offset.y, Offset.x) / 6.2831853 - Phase);
    else if (M == 5) Band = fract(Offset.x / (RingSize * 4.0) - Phase);
    else if (M == 6) return 0.5 + 0.5 * sin((D / RingSize - Phase) * 6.2831853);
    else if (M == 7) return step(Hash(v_Instance + uint(floor(Phase * 4.0)) * 7919u), W);
    else if (M == 8) return step(abs(Hash(v_Instance) - fract(Phase * 0.25)), 0.002);
    else return 0.0;
    return smoothstep(0.0, 0.02, Band) * (1.0 - smoothstep(W - 0.02, W, Band));
}

void main()
{
    bool bTop = HeadHeight > 0.0 && v_LocalPos.z > HeadHeight;
    bool bHead = bTop && Flower > 0.5;
    vec3 Albedo = max(bTop ? HeadColor.rgb : Color.rgb, vec3(0));
    if (bHead) {
        float Vary = (Hash(v_Instance) - 0.5) * Variation;
        Albedo = mix(Albedo, max(ColorB.rgb, vec3(0)), clamp(ColorAmt, 0.0, 1.0));
        Albedo = max(RotateHue(Albedo, HueShift + Vary), vec3(0));
        float Luma = dot(Albedo, vec3(0.2126, 0.7152, 0.0722));
        Albedo = max(mix(vec3(Luma), Albedo, Sat), vec3(0));
    }
    vec3 Diffuse, Specular;
    Shade(v_ViewPos, FacingNormal(), 0.8, Diffuse, Specular);
    vec3 C = Albedo * Diffuse + 0.04 * Specular;
    if (bHead) {
        vec2 Offset = v_InstanceOrigin.xy - TreeCenter.xy;
        float Lit = Pattern(int(Mode + 0.5), length(Offset), Offset);
        C += Albedo * max(GlowPower, 0.0) * max(Glow, 0.0) * Lit * (1.0 + Bloom);
    }
    float W = clamp(Wire, 0.0, 1.0);
    if (W > 0.0) {
        // Lines of a 25 cm world grid, their width in centimetres.
        vec3 Cell = abs(fract(v_WorldPos / 25.0 + 0.5) - 0.5) * 25.0;
        float Edge = min(min(Cell.x, Cell.y), Cell.z);
        float Line = 1.0 - smoothstep(0.0, max(WireWidth, 0.1), Edge);
        float Band = 0.0;
        int WM = int(WireMode + 0.5);
        float Span = max(WireBand, 0.5) * 1000.0;
        if (WM == 1) Band = 1.0 - smoothstep(0.0, 0.08, abs(fract(dot(v_WorldPos.xy, SweepDir.xy) / Span - Time * 0.05) - 0.5));
        else if (WM == 2) Band = 1.0 - smoothstep(0.0, 0.08, abs(fract((v_WorldPos.z * 20.0) / Span - Time * 0.1) - 0.5));
        else if (WM == 3) Band = step(0.92, Hash(v_Instance + uint(floor(Time * 2.0))));
        vec3 Lines = max(WireColor.rgb, vec3(0)) * WireGlow * Line + max(WireBandColor.rgb, vec3(0)) * WireBandGlow * Band * Line;
        vec3 Fill = C * clamp(WireFill, 0.0, 1.0) + Albedo * 0.05 * WireLift;
        C = mix(C, Fill + Lines, W);
    }
    o_Color = vec4(C * v_Brightness, 1.0);
}
