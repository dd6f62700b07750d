// Emissive screen: its colour, or the texture (hue-turned, optionally tinted by the colour),
// optionally spread over the whole set of screens by world position.
#version 450 core
#include "Common.glsl"

uniform vec4 Color;
uniform float Power;
uniform float UseTex;
uniform sampler2D Tex;
uniform float TexHue;
uniform float InheritColor;
uniform float Spread;
uniform vec4 SpreadCenter;
uniform float SpreadMinZ;
uniform float SpreadInvH;

void main()
{
    vec3 Base = max(Color.rgb, vec3(0));
    if (UseTex > 0.5) {
        vec2 UV = v_UV;
        if (Spread > 0.5) {
            vec3 D = v_WorldPos - SpreadCenter.xyz;
            UV = vec2(atan(D.y, D.x) / (2.0 * Pi) + 0.5, 1.0 - clamp((v_WorldPos.z - SpreadMinZ) * SpreadInvH, 0.0, 1.0));
        }
        vec3 T = max(RotateHue(texture(Tex, UV).rgb, TexHue), vec3(0));
        Base = InheritColor > 0.5 ? T * Base : T;
    }
    o_Color = vec4(Base * Power * v_Brightness, 1.0);
}
