// Lit solid: diffuse and specular from the scene lights, a rim, optional texture; wet surfaces
// are shinier.
#version 450 core
#include "Common.glsl"

uniform vec4 Color;
uniform float Power;
uniform float Rim;
uniform float Metallic;
uniform float Brightness;
uniform float Wetness;
uniform float UseTex;
uniform sampler2D Tex;

void main()
{
    vec3 Albedo = max(Color.rgb, vec3(0));
    if (UseTex > 0.5) {
        Albedo *= texture(Tex, v_UV).rgb;
    }
    vec3 N = FacingNormal();
    vec3 Diffuse, Specular;
    float Roughness = mix(0.7, 0.08, clamp(Wetness, 0.0, 1.0)) * (1.0 - 0.5 * clamp(Metallic, 0.0, 1.0));
    Shade(v_ViewPos, N, Roughness, Diffuse, Specular);
    float M = clamp(Metallic, 0.0, 1.0);
    vec3 SpecColor = mix(vec3(0.04 + 0.3 * clamp(Wetness, 0.0, 1.0)), Albedo, M);
    float Facing = clamp(dot(N, normalize(-v_ViewPos)), 0.0, 1.0);
    vec3 C = Albedo * Diffuse * (1.0 - M) + SpecColor * Specular + Albedo * Rim * pow(1.0 - Facing, 3.0) * 4.0;
    o_Color = vec4(C * Power * Brightness * v_Brightness, 1.0);
}
