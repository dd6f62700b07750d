// Opaque sky behind the scene: a gradient from horizon to zenith, alpha 1.
#version 450 core
in vec2 v_UV;
layout(location = 0) out vec4 o_Color;
uniform mat3 u_WorldFromView;   // columns: forward, right, up of the camera in world space
uniform vec2 u_TanHalfFov;
uniform vec4 u_Zenith;
uniform vec4 u_Horizon;
uniform vec4 u_Ground;
void main()
{
    // Row 0 is the top of the picture.
    vec2 S = vec2(v_UV.x * 2.0 - 1.0, 1.0 - v_UV.y * 2.0) * u_TanHalfFov;
    vec3 D = normalize(u_WorldFromView * vec3(1.0, S.x, S.y));
    vec3 C = D.z >= 0.0 ? mix(u_Horizon.rgb, u_Zenith.rgb, pow(D.z, 0.6)) : mix(u_Horizon.rgb, u_Ground.rgb, min(-D.z * 4.0, 1.0));
    o_Color = vec4(C, 1.0);
}
