// The instanced mesh vertex shared by the surface programs: each instance is a 3x4 matrix
// (component space) and a brightness. The including file defines InstanceScale and
// WorldPositionOffset; constant ones cost nothing.
#version 450 core

layout(location = 0) in vec3 a_Position;
layout(location = 1) in vec3 a_Normal;
layout(location = 2) in vec2 a_UV;
layout(location = 3) in vec4 a_Tangent;   // xyz and the binormal sign; zero when there is none

struct FInstance {
    vec4 Rows[3];         // component from local, row-major affine
    vec4 NormalRows[3];   // normals: cofactor rows of the 3x3 part, signed by its determinant
    vec4 Extra;           // x: brightness
};
layout(std430, binding = 0) readonly buffer Instances { FInstance u_Instances[]; };
layout(std430, binding = 1) readonly buffer Order { uint u_Order[]; };

uniform mat4 u_ViewFromComponent;
uniform mat3 u_ViewNormalFromComponent;   // the same for the component and the view together
uniform mat4 u_WorldFromComponent;
uniform mat4 u_ViewFromWorld;
uniform mat4 u_ClipFromView;
uniform int u_UseOrder;
uniform int u_InstanceOffset;
// Material parameter: 1 turns each instance into a camera-facing sprite (smoke puffs).
uniform float FaceCamera;

out vec3 v_ViewPos;
out vec3 v_ViewNormal;
out vec3 v_WorldPos;
out vec2 v_UV;
out float v_Brightness;
out vec3 v_LocalPos;          // the mesh's own space
out vec3 v_InstanceOrigin;    // world
flat out uint v_Instance;
out vec3 v_ViewTangent;
out vec3 v_ViewBitangent;

// How much of the instance is drawn (0 none, 1 whole), by its world origin.
float InstanceScale(vec3 InstanceOrigin);
// A world-space offset of the vertex (wind); Local is in the mesh's own space.
vec3 WorldPositionOffset(vec3 World, vec3 Local, vec3 InstanceOrigin, uint Instance);

void main()
{
    int Slot = gl_InstanceID + u_InstanceOffset;
    uint Index = u_UseOrder != 0 ? u_Order[Slot] : uint(Slot);
    FInstance I = u_Instances[Index];
    vec3 OriginComponent = vec3(I.Rows[0].w, I.Rows[1].w, I.Rows[2].w);
    vec3 Origin = (u_WorldFromComponent * vec4(OriginComponent, 1.0)).xyz;
    float Shrink = InstanceScale(Origin);
    vec4 P = vec4(a_Position * Shrink, 1.0);
    vec4 Component = vec4(dot(I.Rows[0], P), dot(I.Rows[1], P), dot(I.Rows[2], P), 1.0);
    vec3 N = vec3(dot(I.NormalRows[0].xyz, a_Normal), dot(I.NormalRows[1].xyz, a_Normal), dot(I.NormalRows[2].xyz, a_Normal));
    N = u_ViewNormalFromComponent * N;
    vec3 World = (u_WorldFromComponent * Component).xyz;
    vec3 Offset = WorldPositionOffset(World, a_Position, Origin, Index) * Shrink;
    vec4 View = u_ViewFromComponent * Component + vec4(mat3(u_ViewFromWorld) * Offset, 0.0);
    if (FaceCamera > 0.5) {
        // The quad keeps its centre, its size (the instance's Y axis) and its roll (that axis as
        // the camera sees it), and turns its face to the view, whatever way the instance faces.
        Component = vec4(OriginComponent, 1.0);
        vec3 Y = mat3(u_ViewFromComponent) * vec3(I.Rows[0].y, I.Rows[1].y, I.Rows[2].y);
        vec2 Right = dot(Y.xy, Y.xy) > 1e-12 ? normalize(Y.xy) : vec2(1, 0);
        Right *= length(Y);
        vec2 Up = vec2(-Right.y, Right.x);
        View = u_ViewFromComponent * Component;
        View.xy += Right * a_Position.x + Up * a_Position.y;
        N = vec3(0, 0, 1);
        World = (u_WorldFromComponent * Component).xyz;
        Offset = vec3(0);
    }
    v_ViewPos = View.xyz;
    v_ViewNormal = dot(N, N) > 0.0 ? normalize(N) : vec3(0, 0, 1);
    v_WorldPos = World + Offset;
    v_UV = a_UV;
    v_Brightness = I.Extra.x;
    v_LocalPos = a_Position;
    v_InstanceOrigin = Origin;
    v_Instance = Index;
    // Tangent and bitangent are directions on the surface: they follow the position matrix.
    // The bitangent is made here, before any mirroring, as cross(normal, tangent) x sign.
    vec3 B = cross(a_Normal, a_Tangent.xyz) * (a_Tangent.w < 0.0 ? -1.0 : 1.0);
    mat3 ViewFromComponent3 = mat3(u_ViewFromComponent);
    v_ViewTangent = ViewFromComponent3 * vec3(dot(I.Rows[0].xyz, a_Tangent.xyz), dot(I.Rows[1].xyz, a_Tangent.xyz), dot(I.Rows[2].xyz, a_Tangent.xyz));
    v_ViewBitangent = ViewFromComponent3 * vec3(dot(I.Rows[0].xyz, B), dot(I.Rows[1].xyz, B), dot(I.Rows[2].xyz, B));
    gl_Position = Shrink > 0.0 ? u_ClipFromView * View : vec4(0.0, 0.0, -2.0, 1.0);
}
