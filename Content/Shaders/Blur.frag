// Separable Gaussian blur, nine taps along u_Direction (in texels).
#version 450 core
in vec2 v_UV;
layout(location = 0) out vec4 o_Color;
uniform sampler2D u_Source;
uniform vec2 u_Direction;
void main()
{
    const float W[5] = float[](0.227027, 0.1945946, 0.1216216, 0.054054, 0.016216);
    vec2 Step = u_Direction / vec2(textureSize(u_Source, 0));
    vec3 C = texture(u_Source, v_UV).rgb * W[0];
    for (int I = 1; I < 5; ++I) {
        C += texture(u_Source, v_UV + Step * float(I)).rgb * W[I];
        C += texture(u_Source, v_UV - Step * float(I)).rgb * W[I];
    }
    o_Color = vec4(C, 1.0);
}
