// A target's linear colour as the bytes other programs receive (see PixelBytes.glsl).
#version 450 core
layout(location = 0) out vec4 o_Bytes;
uniform sampler2D u_Source;

#include "PixelBytes.glsl"

void main()
{
    o_Bytes = SharedBytes(texelFetch(u_Source, ivec2(gl_FragCoord.xy), 0));
}
