// Shader files: loading with #include "File" resolved from the same folder, compiling, and
// finding the material parameters a program reads.
#include "Engine/Render/RendererPrivate.h"

#include "Engine/Core/Files.h"
#include "Engine/Core/Log.h"

#include <string_view>

using namespace Engine::Render;

namespace {

// Counts levels below the file passed to LoadShaderSource, which is level 0. A chain of five files
// (levels 0 to 4) loads; an include line in the level 4 file is refused. This limit also ends a
// file that includes itself, since visited files are not tracked.
constexpr int MaxIncludeDepth = 4;

// Appends File to Out line by line and recurses at each include, so the included text lands
// exactly where the directive stood. A file included twice is pasted twice. On failure Out keeps
// whatever was appended so far, so use it only when the result is true.
bool LoadWithIncludes(const std::filesystem::path& File, std::string& Out, std::string& Error, int Depth)
{
    std::string Text;
    if (!Engine::Files::ReadText(File, Text, &Error)) {
        // The right side is built before the assignment, so the text ReadText left in Error
        // survives at the end of the message.
        Error = "cannot read " + File.string() + ": " + Error;
        return false;
    }
    std::string_view Rest = Text;
    while (!Rest.empty()) {
        const size_t End = Rest.find('\n');
        const std::string_view Line = Rest.substr(0, End);
        // A last line without a newline gives npos. Rest must then become empty by hand, because
        // npos + 1 wraps to 0 and the loop would start over.
        Rest = End == std::string_view::npos ? std::string_view() : Rest.substr(End + 1);
        constexpr std::string_view Directive = "#include \"";
        // Matches only at the very start of a line with exactly one space before the quote. An
        // indented or differently spaced include passes through as ordinary text.
        if (Line.starts_with(Directive)) {
            const size_t Close = Line.find('"', Directive.size());
            // Runs before Close is checked: with npos the count is merely too large and substr
            // cuts it at the end of the line.
            const std::string Name(Line.substr(Directive.size(), Close - Directive.size()));
            // Includes name files of the shader folder only.
            if (Close == std::string_view::npos || Name.find('/') != std::string::npos || Name.find('\\') != std::string::npos
                || Depth >= MaxIncludeDepth) {
                Error = File.string() + ": bad #include " + std::string(Line);
                return false;
            }
            if (!LoadWithIncludes(File.parent_path() / Name, Out, Error, Depth + 1)) {
                return false;
            }
            continue;
        }
        Out.append(Line);
        // Every kept line gets a newline, even the last of a file, so the text after an include
        // cannot join its final line. No #line directives are added, so line numbers in compile
        // logs count the merged text.
        Out.push_back('\n');
    }
    return true;
}

// Returns 0 on failure, with Error filled and the shader object already freed. On success the
// caller owns the shader.
GLuint CompileStage(GLenum Stage, const std::string& Source, const std::string& Name, std::string& Error)
{
    const GLuint Shader = glCreateShader(Stage);
    const char* Text = Source.c_str();
    // With null lengths GL reads up to the terminating zero, which c_str() supplies.
    glShaderSource(Shader, 1, &Text, nullptr);
    glCompileShader(Shader);
    GLint Ok = 0;
    glGetShaderiv(Shader, GL_COMPILE_STATUS, &Ok);
    if (!Ok) {
        char Log[2048] = {};
        glGetShaderInfoLog(Shader, sizeof(Log), nullptr, Log);
        Error = Name + (Stage == GL_VERTEX_SHADER ? " (vertex): " : " (fragment): ") + Log;
        glDeleteShader(Shader);
        return 0;
    }
    return Shader;
}

} // namespace

bool Engine::Render::LoadShaderSource(const std::filesystem::path& File, std::string& Out, std::string& Error)
{
    Out.clear();
    return LoadWithIncludes(File, Out, Error, 0);
}

// Compiles both stages, then links. A result of 0 means failure, with Error naming the stage or
// the link step and no GL objects left behind; otherwise the caller owns the program.
GLuint Engine::Render::CompileProgram(const std::string& VertexSource, const std::string& FragmentSource, const std::string& Name,
                      std::string& Error)
{
    const GLuint Vertex = CompileStage(GL_VERTEX_SHADER, VertexSource, Name, Error);
    if (!Vertex) {
        return 0;
    }
    const GLuint Fragment = CompileStage(GL_FRAGMENT_SHADER, FragmentSource, Name, Error);
    if (!Fragment) {
        glDeleteShader(Vertex);
        return 0;
    }
    const GLuint Program = glCreateProgram();
    glAttachShader(Program, Vertex);
    glAttachShader(Program, Fragment);
    glLinkProgram(Program);
    // Deleting an attached shader only flags it; GL frees it together with the program. Doing it
    // before the link check covers both outcomes.
    glDeleteShader(Vertex);
    glDeleteShader(Fragment);
    GLint Ok = 0;
    glGetProgramiv(Program, GL_LINK_STATUS, &Ok);
    if (!Ok) {
        char Log[2048] = {};
        glGetProgramInfoLog(Program, sizeof(Log), nullptr, Log);
        Error = Name + " (link): " + Log;
        glDeleteProgram(Program);
        return 0;
    }
    return Program;
}

// Linear search where the first match wins. The pointer refers to the element inside Programs, so
// do not hold it across changes to that container.
const FProgram* FRenderer::FImpl::FindProgram(std::string_view Name) const
{
    for (const FProgram& Program : Programs) {
        if (Engine::EqualsIgnoreCase(Program.Name, Name)) {
            return &Program;
        }
    }
    return nullptr;
}

// Builds the library's programs first, then the fullscreen passes, and stops at the first failure
// with Error set. Programs finished before that stay in place. Needs a current GL context.
bool FRenderer::FImpl::Compile(const std::filesystem::path& Folder, std::string& Error)
{
    auto Build = [&](const std::string& VertexFile, const std::string& FragmentFile, const std::string& Name) -> GLuint {
        std::string Vertex, Fragment;
        if (!LoadShaderSource(Folder / VertexFile, Vertex, Error) || !LoadShaderSource(Folder / FragmentFile, Fragment, Error)) {
            return 0;
        }
        return CompileProgram(Vertex, Fragment, Name, Error);
    };
    for (const FProgramDesc& Desc : Library.Programs) {
        FProgram Program;
        Program.Name = Desc.Name;
        Program.Vertex = Desc.Vertex;
        Program.Blend = Desc.Blend;
        Program.bTwoSided = Desc.bTwoSided;
        Program.Id = Build(Desc.Vertex, Desc.Fragment, Desc.Name);
        if (!Program.Id) {
            return false;
        }
        // A uniform the program does not use gives -1, which GL ignores when a value is set, so
        // shaders may leave out any of these.
        Program.ViewFromComponent = glGetUniformLocation(Program.Id, "u_ViewFromComponent");
        Program.ViewNormalFromComponent = glGetUniformLocation(Program.Id, "u_ViewNormalFromComponent");
        Program.WorldFromComponent = glGetUniformLocation(Program.Id, "u_WorldFromComponent");
        Program.ClipFromView = glGetUniformLocation(Program.Id, "u_ClipFromView");
        Program.UseOrder = glGetUniformLocation(Program.Id, "u_UseOrder");
        Program.InstanceOffset = glGetUniformLocation(Program.Id, "u_InstanceOffset");
        Program.LightingChannels = glGetUniformLocation(Program.Id, "u_LightingChannels");
        Program.ViewFromWorld = glGetUniformLocation(Program.Id, "u_ViewFromWorld");
        Program.CameraPos = glGetUniformLocation(Program.Id, "u_CameraPos");
        Program.CullDistance = glGetUniformLocation(Program.Id, "u_CullDistance");
        Program.WpoDisableDistance = glGetUniformLocation(Program.Id, "u_WpoDisableDistance");
        // Every active uniform without the u_ prefix is a material parameter of that name.
        GLint Count = 0;
        glGetProgramiv(Program.Id, GL_ACTIVE_UNIFORMS, &Count);
        int32_t Unit = 1;   // unit 0 stays free for the renderer's own passes
        for (GLint I = 0; I < Count; ++I) {
            char Name[256] = {};
            GLint Size = 0;
            GLenum Type = 0;
            glGetActiveUniform(Program.Id, GLuint(I), sizeof(Name), nullptr, &Size, &Type, Name);
            const std::string_view View(Name);
            // GL reports struct members with a dot and arrays as "Name[0]"; both are left out of
            // the parameters.
            if (View.starts_with("u_") || View.find('.') != std::string_view::npos || View.find('[') != std::string_view::npos) {
                continue;
            }
            FUniformParam Param;
            Param.Name = Name;
            Param.Location = glGetUniformLocation(Program.Id, Name);
            if (Type == GL_FLOAT) {
                Param.Kind = FUniformParam::EKind::Scalar;
            } else if (Type == GL_FLOAT_VEC4 || Type == GL_FLOAT_VEC3) {
                Param.Kind = FUniformParam::EKind::Vector;
                Param.bVec3 = Type == GL_FLOAT_VEC3;
            } else if (Type == GL_SAMPLER_2D) {
                Param.Kind = FUniformParam::EKind::Texture;
                // Only material samplers use up a unit: with a sampler, a float and another
                // sampler in that order, the samplers get units 1 and 2. The sampler uniform is
                // set once here, without binding the program, and keeps its value until a relink.
                Param.Unit = Unit++;
                glProgramUniform1i(Program.Id, Param.Location, Param.Unit);
            } else {
                // Other types, such as integers, vec2 and matrices, get no entry.
                continue;
            }
            Program.Params.push_back(std::move(Param));
        }
        Programs.push_back(std::move(Program));
    }
    // Each fragment file name doubles as the program name, so a compile error starts with, say,
    // "Sky.frag (fragment): ".
    const std::pair<GLuint*, const char*> PostPrograms[] = {{&SkyProgram, "Sky.frag"},
                                                            {&FogProgram, "Fog.frag"},
                                                            {&PrefilterProgram, "BloomPrefilter.frag"},
                                                            {&BlurProgram, "Blur.frag"},
                                                            {&CompositeProgram, "Composite.frag"},
                                                            {&WindowProgram, "Window.frag"},
                                                            {&PixelEncodeProgram, "PixelEncode.frag"},
                                                            {&PixelDecodeProgram, "PixelDecode.frag"}};
    for (const auto& [Id, File] : PostPrograms) {
        *Id = Build("Fullscreen.vert", File, File);
        if (!*Id) {
            return false;
        }
    }
    return true;
}

