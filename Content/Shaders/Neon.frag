// Emissive neon: colour times power, dimmed by the instance brightness.
#version 450 core
#include "Common.glsl"

uniform vec4 Color;
uniform float Power;

void main()
{
    o_Color = vec4(max(Color.rgb, vec3(0)) * Power * v_Brightness, 1.0);
}
