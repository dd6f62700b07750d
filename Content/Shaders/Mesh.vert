// Mesh vertices, instanced: each instance is a 3x4 matrix (component space) and a brightness.
#version 450 core

layout(location = 0) in vec3 a_Position;
layout(location = 1) in vec3 a_Normal;
layout(location = 2) in vec2 a_UV;

struct FInstance {
    vec4 Rows[3];     // component from local, row-major affine
    vec4 Extra;       // x: brightness
};
layout(std430, binding = 0) readonly buffer Instances { FInstance u_Instances[]; };
layout(std430, binding = 1) readonly buffer Order { uint u_Order[]; };

uniform mat4 u_ViewFromComponent;
uniform mat4 u_WorldFromComponent;
uniform mat4 u_ClipFromView;
uniform int u_UseOrder;
uniform int u_InstanceOffset;

out vec3 v_ViewPos;
out vec3 v_ViewNormal;
out vec3 v_WorldPos;
out vec2 v_UV;
out float v_Brightness;

void main()
{
    int Slot = gl_InstanceID + u_InstanceOffset;
    uint Index = u_UseOrder != 0 ? u_Order[Slot] : uint(Slot);
    FInstance I = u_Instances[Index];
    mat4 ComponentFromLocal = transpose(mat4(I.Rows[0], I.Rows[1], I.Rows[2], vec4(0, 0, 0, 1)));
    vec4 Component = ComponentFromLocal * vec4(a_Position, 1.0);
    vec4 View = u_ViewFromComponent * Component;

    // Normals through the cofactor matrix: right for non-uniform and mirrored scales.
    mat3 M = mat3(u_ViewFromComponent) * mat3(ComponentFromLocal);
    mat3 Cofactor = mat3(cross(M[1], M[2]), cross(M[2], M[0]), cross(M[0], M[1]));
    float Det = dot(M[0], cross(M[1], M[2]));
    vec3 N = Cofactor * a_Normal * (Det < 0.0 ? -1.0 : 1.0);

    v_ViewPos = View.xyz;
    v_ViewNormal = length(N) > 0.0 ? normalize(N) : vec3(0, 0, 1);
    v_WorldPos = (u_WorldFromComponent * Component).xyz;
    v_UV = a_UV;
    v_Brightness = I.Extra.x;
    gl_Position = u_ClipFromView * View;
}
