// The user's converted 3D object: base colour or texture, roughness and metalness, lit.
#version 450 core
#include "Common.glsl"

uniform vec4 BaseColor;
uniform vec4 Tint;
uniform float Rough;
uniform float Metal;
uniform float UseBase;
uniform float UseRough;
uniform float UseMetal;
uniform float UseNormal;
uniform float Glow;
uniform sampler2D BaseTex;
uniform sampler2D RoughTex;
uniform sampler2D MetalTex;
uniform sampler2D NormalTex;

// The surface normal, bent by the normal texture where the mesh has tangents.
vec3 SurfaceNormal()
{
    vec3 N = FacingNormal();
    if (UseNormal < 0.5 || dot(v_ViewTangent, v_ViewTangent) < 1e-12) {
        return N;
    }
    vec3 T = normalize(v_ViewTangent - N * dot(N, v_ViewTangent));
    vec3 B = dot(v_ViewBitangent, v_ViewBitangent) > 1e-12 ? normalize(v_ViewBitangent) : cross(N, T);
    vec3 M = texture(NormalTex, v_UV).rgb * 2.0 - 1.0;
    vec3 Bent = T * M.x + B * M.y + N * M.z;
    return dot(Bent, Bent) > 1e-12 ? normalize(Bent) : N;
}

void main()
{
    vec3 Albedo = max(BaseColor.rgb, vec3(0));
    if (UseBase > 0.5) {
        Albedo = texture(BaseTex, v_UV).rgb;
    }
    Albedo *= max(Tint.rgb, vec3(0));
    float R = UseRough > 0.5 ? texture(RoughTex, v_UV).g : Rough;
    float M = clamp(UseMetal > 0.5 ? texture(MetalTex, v_UV).b : Metal, 0.0, 1.0);
    vec3 Diffuse, Specular;
    Shade(v_ViewPos, SurfaceNormal(), R, Diffuse, Specular);
    vec3 C = Albedo * Diffuse * (1.0 - M) + mix(vec3(0.04), Albedo, M) * Specular + Albedo * max(Glow, 0.0);
    o_Color = vec4(C * v_Brightness, 1.0);
}
