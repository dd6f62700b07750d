// Mesh vertices, instanced, whole and without any offset.
#include "MeshVertex.glsl"

float InstanceScale(vec3 InstanceOrigin)
{
    return 1.0;
}

vec3 WorldPositionOffset(vec3 World, vec3 Local, vec3 InstanceOrigin, uint Instance)
{
    return vec3(0);
}
