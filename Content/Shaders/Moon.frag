// The field's moon: mode 0 a glowing disc, 1 a lit sphere with a faint glow, 2 the screen's
// picture on it; Power scales it and Color tints it.
#version 450 core
#include "Common.glsl"

uniform float Mode;
uniform float Power;
uniform vec4 Color;
uniform sampler2D SpoutTex;

void main()
{
    vec3 N = FacingNormal();
    float Facing = clamp(dot(N, normalize(-v_ViewPos)), 0.0, 1.0);
    vec3 Tint = max(Color.rgb, vec3(0));
    float P = max(Power, 0.0);
    int M = int(Mode + 0.5);
    vec3 C;
    if (M == 1) {
        vec3 Diffuse, Specular;
        Shade(v_ViewPos, N, 0.9, Diffuse, Specular);
        C = Tint * (Diffuse + P * 0.6);
    } else if (M == 2) {
        C = texture(SpoutTex, v_UV).rgb * Tint * P * 4.0;
    } else {
        // Brighter in the middle, as a moon seen through air.
        C = Tint * P * 4.0 * (0.55 + 0.45 * Facing);
    }
    o_Color = vec4(C * v_Brightness, 1.0);
}
