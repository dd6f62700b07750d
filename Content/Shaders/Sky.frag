// Opaque sky behind the scene, alpha 1: a gradient that follows the sun's height (day blue,
// sunset glow at the horizon, night dark blue lit a little by the moon), the sun's disc, a
// cloud layer, dark earth below the horizon and the height fog toward it.
#version 450 core
in vec2 v_UV;
layout(location = 0) out vec4 o_Color;
uniform mat3 u_WorldFromView;   // columns: forward, right, up of the camera in world space
uniform vec2 u_TanHalfFov;
uniform vec3 u_SunDir;          // toward the sun
uniform float u_SunLight;       // 0 none, 1 full daylight
uniform vec3 u_SunColor;
uniform vec3 u_MoonDir;
uniform float u_MoonLight;
uniform vec3 u_SkyFactor;
uniform vec3 u_Cloud;           // coverage, density, altitude (km); density 0: no clouds
uniform int u_Fog;
#include "Fog.glsl"

float Hash2(vec2 P)
{
    return fract(sin(dot(P, vec2(127.1, 311.7))) * 43758.5453);
}

float Noise(vec2 P)
{
    vec2 I = floor(P), F = fract(P);
    vec2 U = F * F * (3.0 - 2.0 * F);
    return mix(mix(Hash2(I), Hash2(I + vec2(1, 0)), U.x), mix(Hash2(I + vec2(0, 1)), Hash2(I + vec2(1, 1)), U.x), U.y);
}

void main()
{
    // Row 0 is the top of the picture.
    vec2 S = vec2(v_UV.x * 2.0 - 1.0, 1.0 - v_UV.y * 2.0) * u_TanHalfFov;
    vec3 D = normalize(u_WorldFromView * vec3(1.0, S.x, S.y));
    float Up = max(D.z, 0.0);
    float SunHeight = u_SunDir.z;
    float Day = clamp(u_SunLight, 0.0, 2.0) * smoothstep(-0.12, 0.2, SunHeight);
    float Low = (1.0 - smoothstep(0.0, 0.35, abs(SunHeight))) * smoothstep(-0.15, 0.0, SunHeight) * clamp(u_SunLight, 0.0, 1.0);
    float TowardSun = max(dot(D, u_SunDir), 0.0);

    vec3 Zenith = vec3(0.10, 0.25, 0.65) * Day;
    vec3 Horizon = vec3(0.55, 0.68, 0.88) * Day;
    vec3 C = mix(Horizon, Zenith, pow(Up, 0.5));
    // Night: dark blue, a little lighter around the moon.
    float Moon = clamp(u_MoonLight, 0.0, 1.0);
    C += mix(vec3(0.012, 0.016, 0.03), vec3(0.004, 0.006, 0.016), pow(Up, 0.5)) * (0.3 + Moon * 6.0);
    C += vec3(0.05, 0.06, 0.09) * Moon * pow(max(dot(D, u_MoonDir), 0.0), 8.0);
    // The sun's disc and its glow.
    C += u_SunColor * clamp(u_SunLight, 0.0, 2.0) * (pow(TowardSun, 2000.0) * 40.0 + pow(TowardSun, 12.0) * 0.35) * step(0.0, D.z);

    if (u_Cloud.y > 0.0 && D.z > 0.005) {
        vec2 P = D.xy / D.z * max(u_Cloud.z, 0.2) * 0.35;
        float N = Noise(P) * 0.55 + Noise(P * 2.3 + 7.1) * 0.3 + Noise(P * 5.1 + 3.7) * 0.15;
        float Coverage = clamp(u_Cloud.x, 0.0, 1.0);
        float Cover = smoothstep(1.0 - Coverage, 1.0 - Coverage + 0.3, N);
        float Opacity = Cover * clamp(u_Cloud.y * 40.0, 0.0, 1.0) * smoothstep(0.005, 0.15, D.z);
        vec3 Lit = vec3(0.9, 0.9, 0.92) * Day + vec3(1.0, 0.5, 0.25) * Low * 0.8 + vec3(0.03, 0.035, 0.05) * (0.3 + Moon * 4.0);
        C = mix(C, Lit * (0.75 + 0.25 * TowardSun), Opacity);
    }
    // Below the horizon the sky is dark earth, fogged up to where the ground would be.
    float FogDistance = 200000.0;
    if (D.z < 0.0) {
        vec3 Ground = vec3(0.045, 0.06, 0.03) * (Day * 0.8 + 0.04 + Moon * 0.15);
        C = mix(C, Ground, min(-D.z * 40.0, 1.0));
        if (u_Fog != 0) {
            FogDistance = min(FogDistance, max(u_CameraPos.z - u_FogParams.z, 100.0) / -D.z);
        }
    }
    if (u_Fog != 0) {
        C = mix(C, FogColorAlong(D), FogAmount(D, FogDistance));
    }
    // Sunset: a warm band at the horizon, strongest toward the sun, seen over the haze.
    C += vec3(1.0, 0.42, 0.15) * Low * (1.0 - smoothstep(0.0, 0.35, D.z)) * smoothstep(-0.03, 0.0, D.z)
         * (0.35 + 0.65 * pow(TowardSun, 3.0));
    o_Color = vec4(C * u_SkyFactor, 1.0);
}
