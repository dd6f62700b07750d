// Exponential height fog along a view ray (world space, centimetres). u_FogParams: density and
// height falloff per centimetre, the fog's base height, the exponent of the glow toward the sun.
uniform vec4 u_FogParams;
uniform vec3 u_FogColor;        // inscattering everywhere
uniform vec3 u_FogSunColor;     // inscattering toward the sun
uniform vec3 u_FogSunDir;       // toward the sun
uniform vec2 u_FogNear;         // x: extra density of the near fog, y: its distance
uniform vec3 u_CameraPos;

// Share of the light along Dist of the unit ray Ray that the fog replaces.
float FogAmount(vec3 Ray, float Dist)
{
    float Falloff = max(u_FogParams.y, 1e-7);
    float Above = clamp(-Falloff * (u_CameraPos.z - u_FogParams.z), -60.0, 60.0);
    float Rise = Ray.z * Dist * Falloff;
    float Line = abs(Rise) > 1e-4 ? (1.0 - exp(-clamp(Rise, -60.0, 60.0))) / Rise : 1.0;
    float Depth = u_FogParams.x * exp(Above) * Dist * Line + u_FogNear.x * min(Dist, u_FogNear.y);
    return 1.0 - exp(-max(Depth, 0.0));
}

vec3 FogColorAlong(vec3 Ray)
{
    float Toward = max(dot(Ray, u_FogSunDir), 0.0);
    return u_FogColor + u_FogSunColor * pow(Toward, max(u_FogParams.w, 1.0));
}
