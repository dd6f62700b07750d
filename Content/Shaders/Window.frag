// A picture in the window: its top row at the top, the colour encoded as the PNG files store it,
// shown opaque (the alpha only matters to programs that receive the picture).
#version 450 core
in vec2 v_UV;
layout(location = 0) out vec4 o_Color;
uniform sampler2D u_Picture;

#include "Srgb.glsl"

void main()
{
    // Row 0 of a picture is its top; the window's first row is at the bottom.
    vec3 C = texture(u_Picture, vec2(v_UV.x, 1.0 - v_UV.y)).rgb;
    o_Color = vec4(EncodeSrgb(C), 1.0);
}
