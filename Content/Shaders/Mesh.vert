// Mesh vertices, instanced, without any offset.
#include "MeshVertex.glsl"

vec3 WorldPositionOffset(vec3 World, vec3 Local, vec3 InstanceOrigin, uint Instance)
{
    return vec3(0);
}
