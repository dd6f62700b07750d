// Linear colour (clamped to 0..1) to the sRGB curve.
vec3 EncodeSrgb(vec3 C)
{
    C = clamp(C, 0.0, 1.0);
    return mix(C * 12.92, 1.055 * pow(C, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), C));
}
