// Height fog over the drawn geometry: blended over the scene colour by the fog's share, with
// the alpha channel left alone. The sky fogs itself.
#version 450 core
in vec2 v_UV;
layout(location = 0) out vec4 o_Color;
uniform sampler2D u_Depth;
uniform mat3 u_WorldFromView;   // columns: forward, right, up of the camera in world space
uniform vec2 u_TanHalfFov;
uniform float u_NearPlane;
#include "Fog.glsl"

void main()
{
    float Z = texture(u_Depth, v_UV).r;
    if (Z <= 0.0) {
        discard;   // nothing drawn here
    }
    // Reversed depth with an infinite far plane: Z = near / distance along the view axis.
    float Along = u_NearPlane / Z;
    vec2 S = vec2(v_UV.x * 2.0 - 1.0, 1.0 - v_UV.y * 2.0) * u_TanHalfFov;
    vec3 Ray = u_WorldFromView * vec3(1.0, S.x, S.y);
    float Dist = Along * length(Ray);
    Ray = normalize(Ray);
    o_Color = vec4(FogColorAlong(Ray), FogAmount(Ray, Dist));
}
