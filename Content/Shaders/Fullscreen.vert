// One triangle over the whole target; v_UV (0, 0) is row 0 of the target.
#version 450 core
out vec2 v_UV;
void main()
{
    vec2 P = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
    v_UV = P;
    gl_Position = vec4(P * 2.0 - 1.0, 0.0, 1.0);
}
