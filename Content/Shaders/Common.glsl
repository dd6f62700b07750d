// Shared by the surface programs: inputs from MeshVertex.glsl, the light list and colour helpers.
in vec3 v_ViewPos;
in vec3 v_ViewNormal;
in vec3 v_WorldPos;
in vec2 v_UV;
in float v_Brightness;
in vec3 v_ViewTangent;     // zero when the mesh has no tangents
in vec3 v_ViewBitangent;
in vec3 v_LocalPos;
in vec3 v_InstanceOrigin;
flat in uint v_Instance;

layout(location = 0) out vec4 o_Color;

const int MaxLights = 32;
// Lights in view space. Type: 0 point, 1 spot, 2 directional.
layout(std140, binding = 0) uniform Lights {
    vec4 u_LightPosRadius[MaxLights];   // position, attenuation radius
    vec4 u_LightColorType[MaxLights];   // colour x intensity, type
    vec4 u_LightDirCone[MaxLights];     // direction the light shines along, cos(outer cone)
    vec4 u_LightInner[MaxLights];       // x: cos(inner cone)
    ivec4 u_LightChannels[MaxLights];   // x: lighting channels as bits
    ivec4 u_LightCount;
    vec4 u_Ambient;                     // sky light colour x intensity
};

// The drawn primitive's lighting channels as bits: a light reaches it only through a shared one.
uniform int u_LightingChannels;

const float Pi = 3.14159265;

// Hue rotation by Turns (1 = a full turn), keeping luminance roughly.
vec3 RotateHue(vec3 C, float Turns)
{
    float A = Turns * 2.0 * Pi;
    float Co = cos(A), Si = sin(A);
    const vec3 K = vec3(0.57735);
    return C * Co + cross(K, C) * Si + K * dot(K, C) * (1.0 - Co);
}

// Light arriving at a view-space point, per light, with the engine's inverse-square falloff
// (distances in metres) windowed to zero at the attenuation radius.
vec3 LightAt(int L, vec3 P, vec3 N, out vec3 ToLight)
{
    vec4 PR = u_LightPosRadius[L];
    vec4 CT = u_LightColorType[L];
    if (CT.w > 1.5) {
        ToLight = -u_LightDirCone[L].xyz;
        return CT.rgb;
    }
    vec3 D = PR.xyz - P;
    float Dist = length(D);
    ToLight = Dist > 0.0 ? D / Dist : vec3(0, 0, 1);
    float R = max(PR.w, 1.0);
    float Window = clamp(1.0 - pow(Dist / R, 4.0), 0.0, 1.0);
    float Metres = Dist / 100.0;
    float Falloff = Window * Window / (Metres * Metres + 1.0);
    if (CT.w > 0.5) {
        float CosAngle = dot(-ToLight, u_LightDirCone[L].xyz);
        float CosOuter = u_LightDirCone[L].w;
        float CosInner = max(u_LightInner[L].x, CosOuter + 1e-4);
        Falloff *= clamp((CosAngle - CosOuter) / (CosInner - CosOuter), 0.0, 1.0);
    }
    return CT.rgb * Falloff;
}

// Diffuse and specular light on a surface (roughness 0..1).
void Shade(vec3 P, vec3 N, float Roughness, out vec3 Diffuse, out vec3 Specular)
{
    vec3 V = normalize(-P);
    float Shininess = mix(256.0, 4.0, clamp(Roughness, 0.0, 1.0));
    Diffuse = u_Ambient.rgb;
    Specular = vec3(0);
    for (int L = 0; L < u_LightCount.x; ++L) {
        if ((u_LightChannels[L].x & u_LightingChannels) == 0) {
            continue;
        }
        vec3 ToLight;
        vec3 C = LightAt(L, P, N, ToLight);
        float NdotL = max(dot(N, ToLight), 0.0);
        Diffuse += C * NdotL / Pi;
        vec3 H = normalize(ToLight + V);
        Specular += C * pow(max(dot(N, H), 0.0), Shininess) * NdotL * (Shininess + 8.0) / (8.0 * Pi);
    }
}

vec3 FacingNormal()
{
    return gl_FrontFacing ? v_ViewNormal : -v_ViewNormal;
}
