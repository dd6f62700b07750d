// Alpha-blended glow (beams, glass, smoke): colour or texture times power, with an opacity;
// Soft fades the quad towards its edges (smoke puffs).
#version 450 core
#include "Common.glsl"

uniform vec4 Color;
uniform float Power;
uniform float Opacity;
uniform float UseTex;
uniform sampler2D Tex;
uniform float TexHue;
uniform float InheritColor;
uniform float Soft;

void main()
{
    vec3 Base = max(Color.rgb, vec3(0));
    if (UseTex > 0.5) {
        vec3 T = max(RotateHue(texture(Tex, v_UV).rgb, TexHue), vec3(0));
        Base = InheritColor > 0.5 ? T * Base : T;
    }
    float A = clamp(Opacity, 0.0, 1.0);
    if (Soft > 0.0) {
        float R = length(v_UV - vec2(0.5)) * 2.0;
        A *= mix(1.0, clamp(1.0 - R * R, 0.0, 1.0), clamp(Soft, 0.0, 1.0));
    }
    // A dimmed instance gets darker and fades out, so it never leaves a dark veil.
    o_Color = vec4(Base * Power * v_Brightness, A * clamp(v_Brightness, 0.0, 1.0));
}
