// The part of the exposed scene above the bloom threshold, at a smaller size.
#version 450 core
in vec2 v_UV;
layout(location = 0) out vec4 o_Color;
uniform sampler2D u_Scene;
uniform float u_Exposure;
uniform float u_Threshold;
void main()
{
    vec3 C = texture(u_Scene, v_UV).rgb * u_Exposure;
    float Peak = max(C.r, max(C.g, C.b));
    float Keep = max(Peak - u_Threshold, 0.0) / max(Peak, 1e-4);
    o_Color = vec4(min(C * Keep, vec3(256.0)), 1.0);
}
