// ImGui's draw data drawn with OpenGL into a linear float picture: vertex colours are
// sRGB-encoded (see PackColor) and decoded here, textures are linear, blending happens in linear
// light, and the window shows the picture sRGB-encoded.
#include "Engine/Ui/UiPrivate.h"

#include "Engine/Render/Render.h"
#include "Engine/Scene/Objects.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstddef>

namespace Engine::Ui {
namespace {

const char* const VertexSource = R"(#version 450 core
layout(location = 0) in vec2 a_Position;
layout(location = 1) in vec2 a_UV;
layout(location = 2) in vec4 a_Color;
uniform mat4 u_Projection;
out vec2 v_UV;
out vec4 v_Color;
vec3 DecodeSrgb(vec3 C)
{
    return mix(C / 12.92, pow((C + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), C));
}
void main()
{
    v_UV = a_UV;
    v_Color = vec4(DecodeSrgb(a_Color.rgb), a_Color.a);
    gl_Position = u_Projection * vec4(a_Position, 0.0, 1.0);
}
)";

const char* const FragmentSource = R"(#version 450 core
in vec2 v_UV;
in vec4 v_Color;
uniform sampler2D u_Texture;
layout(location = 0) out vec4 o_Color;
void main()
{
    o_Color = v_Color * texture(u_Texture, v_UV);
}
)";

} // namespace

struct FFrameDrawer::FGl {
    GLuint Program = 0;
    GLint ProjectionLocation = -1;
    GLuint Vao = 0, Vertices = 0, Indices = 0;
    GLuint LinearClamp = 0, NearestRepeat = 0;
    GLuint FontTexture = 0;
    int32_t FontRevision = -1;
    GLuint Framebuffer = 0;
    GLuint FramebufferTexture = 0;

    ~FGl()
    {
        glDeleteProgram(Program);
        glDeleteVertexArrays(1, &Vao);
        const GLuint Buffers[] = {Vertices, Indices};
        glDeleteBuffers(2, Buffers);
        const GLuint Samplers[] = {LinearClamp, NearestRepeat};
        glDeleteSamplers(2, Samplers);
        glDeleteTextures(1, &FontTexture);
        glDeleteFramebuffers(1, &Framebuffer);
    }

    void UploadFontsIfChanged()
    {
        if (FontRevision == GetAtlasRevision() && FontTexture != 0) {
            return;
        }
        unsigned char* Pixels = nullptr;
        int Width = 0, Height = 0;
        SharedAtlas().GetTexDataAsRGBA32(&Pixels, &Width, &Height);
        if (!Pixels || Width < 1 || Height < 1) {
            return;
        }
        glDeleteTextures(1, &FontTexture);
        glCreateTextures(GL_TEXTURE_2D, 1, &FontTexture);
        glTextureStorage2D(FontTexture, 1, GL_RGBA8, Width, Height);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glTextureSubImage2D(FontTexture, 0, 0, 0, Width, Height, GL_RGBA, GL_UNSIGNED_BYTE, Pixels);
        FontRevision = GetAtlasRevision();
    }
};

FFrameDrawer::FFrameDrawer() = default;
FFrameDrawer::~FFrameDrawer() = default;

bool FFrameDrawer::Create(std::string& Error)
{
    auto G = std::make_unique<FGl>();
    G->Program = Engine::Render::CompileProgram(VertexSource, FragmentSource, "Interface", Error);
    if (!G->Program) {
        return false;
    }
    G->ProjectionLocation = glGetUniformLocation(G->Program, "u_Projection");
    glProgramUniform1i(G->Program, glGetUniformLocation(G->Program, "u_Texture"), 0);

    glCreateBuffers(1, &G->Vertices);
    glCreateBuffers(1, &G->Indices);
    glCreateVertexArrays(1, &G->Vao);
    glVertexArrayVertexBuffer(G->Vao, 0, G->Vertices, 0, sizeof(ImDrawVert));
    glVertexArrayElementBuffer(G->Vao, G->Indices);
    const struct {
        GLuint Index;
        GLint Count;
        GLenum Type;
        GLboolean bNormalized;
        size_t Offset;
    } Attributes[] = {{0, 2, GL_FLOAT, GL_FALSE, offsetof(ImDrawVert, pos)},
                      {1, 2, GL_FLOAT, GL_FALSE, offsetof(ImDrawVert, uv)},
                      {2, 4, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(ImDrawVert, col)}};
    for (const auto& A : Attributes) {
        glEnableVertexArrayAttrib(G->Vao, A.Index);
        glVertexArrayAttribFormat(G->Vao, A.Index, A.Count, A.Type, A.bNormalized, GLuint(A.Offset));
        glVertexArrayAttribBinding(G->Vao, A.Index, 0);
    }

    glCreateSamplers(1, &G->LinearClamp);
    glSamplerParameteri(G->LinearClamp, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glSamplerParameteri(G->LinearClamp, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(G->LinearClamp, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(G->LinearClamp, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glCreateSamplers(1, &G->NearestRepeat);
    glSamplerParameteri(G->NearestRepeat, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(G->NearestRepeat, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glSamplerParameteri(G->NearestRepeat, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glSamplerParameteri(G->NearestRepeat, GL_TEXTURE_WRAP_T, GL_REPEAT);
    Gl = std::move(G);
    return true;
}

void FFrameDrawer::Draw(const ImDrawData& Data, FContext& Context, const std::shared_ptr<UTexture>& TargetTexture)
{
    const auto Target = std::dynamic_pointer_cast<UTextureRenderTarget2D>(TargetTexture);
    if (!Gl || !Target) {
        return;
    }
    const int32_t Width = std::max(1, int32_t(Data.DisplaySize.x * Data.FramebufferScale.x));
    const int32_t Height = std::max(1, int32_t(Data.DisplaySize.y * Data.FramebufferScale.y));
    if (Target->GetSizeX() != Width || Target->GetSizeY() != Height) {
        Target->ResizeTarget(Width, Height);
    }
    Engine::Render::UpdateResourceImmediate(Target, false);
    const GLuint TargetName = Engine::Render::GetNativeTexture(Target);
    if (TargetName == 0) {
        return;
    }
    if (Gl->FramebufferTexture != TargetName) {
        glDeleteFramebuffers(1, &Gl->Framebuffer);
        glCreateFramebuffers(1, &Gl->Framebuffer);
        glNamedFramebufferTexture(Gl->Framebuffer, GL_COLOR_ATTACHMENT0, TargetName, 0);
        Gl->FramebufferTexture = TargetName;
    }
    Gl->UploadFontsIfChanged();

    glBindFramebuffer(GL_FRAMEBUFFER, Gl->Framebuffer);
    glViewport(0, 0, Width, Height);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    const GLfloat Clear[] = {0.f, 0.f, 0.f, 1.f};
    glClearBufferfv(GL_COLOR, 0, Clear);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_SCISSOR_TEST);
    glUseProgram(Gl->Program);
    glBindVertexArray(Gl->Vao);

    // Row 0 of the picture is the top of the frame.
    const float L = Data.DisplayPos.x, R = Data.DisplayPos.x + Data.DisplaySize.x;
    const float T = Data.DisplayPos.y, B = Data.DisplayPos.y + Data.DisplaySize.y;
    const float Projection[16] = {2.f / (R - L), 0, 0, 0, 0, 2.f / (B - T), 0, 0, 0, 0, -1, 0,
                                  (R + L) / (L - R), (T + B) / (T - B), 0, 1};
    glUniformMatrix4fv(Gl->ProjectionLocation, 1, GL_FALSE, Projection);
    const GLenum IndexType = sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;

    for (int N = 0; N < Data.CmdListsCount; ++N) {
        const ImDrawList* List = Data.CmdLists[N];
        glNamedBufferData(Gl->Vertices, GLsizeiptr(List->VtxBuffer.Size) * GLsizeiptr(sizeof(ImDrawVert)),
                          List->VtxBuffer.Data, GL_STREAM_DRAW);
        glNamedBufferData(Gl->Indices, GLsizeiptr(List->IdxBuffer.Size) * GLsizeiptr(sizeof(ImDrawIdx)), List->IdxBuffer.Data,
                          GL_STREAM_DRAW);
        for (const ImDrawCmd& Cmd : List->CmdBuffer) {
            if (Cmd.UserCallback) {
                if (Cmd.UserCallback != ImDrawCallback_ResetRenderState) {
                    Cmd.UserCallback(List, &Cmd);
                }
                continue;
            }
            const float X0 = (Cmd.ClipRect.x - L) * Data.FramebufferScale.x;
            const float Y0 = (Cmd.ClipRect.y - T) * Data.FramebufferScale.y;
            const float X1 = (Cmd.ClipRect.z - L) * Data.FramebufferScale.x;
            const float Y1 = (Cmd.ClipRect.w - T) * Data.FramebufferScale.y;
            if (X1 <= X0 || Y1 <= Y0) {
                continue;
            }
            GLuint Texture = 0;
            GLuint Sampler = Gl->LinearClamp;
            if (Cmd.TextureId == FontTextureId) {
                Texture = Gl->FontTexture;
            } else if (const FImageUse* Use = FindImageUse(Context, Cmd.TextureId)) {
                Texture = Engine::Render::GetNativeTexture(Use->Texture);
                Sampler = Use->bTiled ? Gl->NearestRepeat : Gl->LinearClamp;
                // Fetching the texture may have touched the GL state.
                glBindFramebuffer(GL_FRAMEBUFFER, Gl->Framebuffer);
                glUseProgram(Gl->Program);
                glBindVertexArray(Gl->Vao);
            }
            if (Texture == 0) {
                continue;
            }
            glScissor(GLint(X0), GLint(Y0), GLsizei(X1 - X0), GLsizei(Y1 - Y0));
            glBindTextureUnit(0, Texture);
            glBindSampler(0, Sampler);
            glDrawElementsBaseVertex(GL_TRIANGLES, GLsizei(Cmd.ElemCount), IndexType,
                                     reinterpret_cast<void*>(intptr_t(Cmd.IdxOffset * sizeof(ImDrawIdx))),
                                     GLint(Cmd.VtxOffset));
        }
    }
    glBindSampler(0, 0);
    glBindVertexArray(0);
    glUseProgram(0);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

} // namespace Engine::Ui
