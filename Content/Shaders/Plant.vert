// Field plants: the wind of the field's parameter collection sways them, more at the top, up
// to the layer's offset distance; ground cover shrinks away between its cull distances.
#include "MeshVertex.glsl"

uniform vec3 u_CameraPos;                 // world
uniform vec2 u_CullDistance;              // instances shrink away from x to y (cm); y 0: never
uniform float u_WpoDisableDistance;       // no offset beyond it (cm); 0: never

uniform float Time;
uniform float Wind;
uniform float Gust;
uniform float Nod;
uniform float Phase;
uniform vec4 WindDir;
uniform float Sway;   // material: centimetres of sway at 1 m height per unit of wind

float InstanceScale(vec3 InstanceOrigin)
{
    if (u_CullDistance.y <= 0.0) {
        return 1.0;
    }
    float Distance = distance(InstanceOrigin, u_CameraPos);
    return clamp((u_CullDistance.y - Distance) / max(u_CullDistance.y - u_CullDistance.x, 1.0), 0.0, 1.0);
}

vec3 WorldPositionOffset(vec3 World, vec3 Local, vec3 InstanceOrigin, uint Instance)
{
    if (u_WpoDisableDistance > 0.0 && distance(InstanceOrigin, u_CameraPos) >= u_WpoDisableDistance) {
        return vec3(0);
    }
    float Height = max(Local.z, 0.0) / 100.0;
    float Seed = dot(InstanceOrigin.xy, vec2(0.0131, 0.0173));
    float Wave = sin(Time * 1.7 + Seed) * Wind + sin(Time * 0.43 + InstanceOrigin.x * 0.0007) * Gust;
    vec3 Along = vec3(WindDir.xy, 0.0);
    vec3 Offset = Along * (Wave * Sway * Height * Height);
    // Heads nod with the glow phase.
    Offset.z -= Nod * Sway * 0.3 * Height * Height * (0.5 + 0.5 * sin(Phase * 6.2831853 + Seed));
    return Offset;
}
