// The renderer's GPU state (private to Engine/Render).
#pragma once

#include "Engine/Render/MaterialLibrary.h"
#include "Engine/Render/Render.h"

#include <epoxy/gl.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Engine::Render {

// A 4x4 matrix, column-major as GL wants it.
struct FMatrix44 {
    std::array<double, 16> M{};
    static FMatrix44 Identity();
    double& At(int Row, int Col) { return M[size_t(Col * 4 + Row)]; }
    double At(int Row, int Col) const { return M[size_t(Col * 4 + Row)]; }
    FMatrix44 operator*(const FMatrix44& B) const;
    std::array<float, 16> ToFloat() const;
};

// The affine matrix of a transform (scale, then rotation, then translation).
FMatrix44 MatrixOf(const FTransform& Transform);
// The matrix that maps normals under M's 3x3 part (to be normalised after).
FMatrix44 NormalMatrixOf(const FMatrix44& M);

struct FUniformParam {
    enum class EKind : uint8_t { Scalar, Vector, Texture };
    std::string Name;
    GLint Location = -1;
    EKind Kind = EKind::Scalar;
    int32_t Unit = 0;   // texture unit
    bool bVec3 = false;
};

struct FProgram {
    std::string Name;
    std::string Vertex;   // its vertex shader's file
    GLuint Id = 0;
    EBlendMode Blend = EBlendMode::Opaque;
    bool bTwoSided = false;
    std::vector<FUniformParam> Params;   // the material parameters it reads
    GLint ViewFromComponent = -1, ViewNormalFromComponent = -1, WorldFromComponent = -1, ClipFromView = -1, UseOrder = -1, InstanceOffset = -1;
    GLint LightingChannels = -1;
    GLint ViewFromWorld = -1, CameraPos = -1, CullDistance = -1, WpoDisableDistance = -1;
};

struct FMeshGpu {
    std::weak_ptr<UStaticMesh> Owner;
    uint64_t Revision = 0;
    GLuint Vao = 0, Vertices = 0, Indices = 0;
    GLsizei IndexCount = 0;
    // Runs of the index buffer, each drawn with its slot's material (one run at least when drawable).
    struct FSection {
        GLsizei FirstIndex = 0;
        GLsizei IndexCount = 0;
        int32_t MaterialSlot = 0;
    };
    std::vector<FSection> Sections;
    FVector BoundsCenter{0, 0, 0};
    double Reach = 0;   // distance of the farthest vertex from the mesh's origin
};

struct FInstancesGpu {
    uint64_t Revision = 0;
    uint64_t LastUsed = 0;
    GLuint Buffer = 0;                // FInstance records, positive determinants first
    GLuint OrderBuffer = 0;           // per-frame back-to-front order (translucent draws)
    GLsizeiptr BufferBytes = 0, OrderBytes = 0;
    int32_t Count = 0;
    int32_t MirroredStart = 0;        // first record with a negative determinant
    std::vector<FVector> Centers;     // instance origins in component space, in record order
    std::vector<double> Scales;       // each instance's largest scale, in record order
    std::vector<uint32_t> Order;
    GLuint VisibleBuffer = 0;         // per-draw list of the instances in view (opaque draws)
    std::vector<uint32_t> Visible;
};

struct FTextureGpu {
    std::weak_ptr<UTexture> Owner;
    uint64_t Revision = 0;
    GLuint Texture = 0;
    GLuint Framebuffer = 0;            // render targets only
    int32_t SizeX = 0, SizeY = 0;
    int32_t Levels = 1;
    GLenum InternalFormat = 0;
    uint64_t Contents = 0;             // render targets: counts the writes into it
};

// Scratch images of one size: the HDR scene with depth, and the bloom chain.
struct FScratch {
    int32_t SizeX = 0, SizeY = 0;
    GLuint SceneColor = 0, SceneDepth = 0, SceneFbo = 0;
    GLuint ColorOnlyFbo = 0;           // the scene colour without depth, for passes that read it
    int32_t BloomX = 0, BloomY = 0;
    GLuint Bloom[2] = {0, 0};
    GLuint BloomFbo[2] = {0, 0};
    uint64_t LastUsed = 0;
};

// The GPU side of Engine::RenderTargets (PixelTransfer.cpp): converted reads of targets, each
// into a texture of its own with a fence, and converted uploads. Reads may outlive the renderer;
// they hold this, which forgets its GL objects when the renderer goes.
struct FPixelTransfer {
    struct FSlot {
        GLuint Texture = 0, Framebuffer = 0;
        int32_t SizeX = 0, SizeY = 0;
    };
    struct FStaging {
        GLuint Texture = 0;
        GLenum InternalFormat = 0;
        int32_t SizeX = 0, SizeY = 0;
    };
    bool bAlive = true;
    std::vector<FSlot> FreeSlots;
    FStaging Staging;
    // The target that outside code reads, and the bytes its last capture made of it on the way
    // (Composite.frag), for the next read to take when nothing wrote the target since.
    const UTextureRenderTarget2D* ReadTarget = nullptr;
    uint64_t ReadCapture = 0;          // the capture serial of its last read
    FSlot Made;
    const UTextureRenderTarget2D* MadeTarget = nullptr;
    uint64_t MadeContents = 0;

    FSlot TakeSlot(int32_t SizeX, int32_t SizeY);
    void GiveBack(FSlot Slot);
    void Release();   // deletes the GL objects; nothing is made afterwards
};

// Around the composite of a capture into Target: when outside code reads that target frame by
// frame, the composite also makes its bytes into a slot (Attach gives the pass's uniform value
// of u_Bytes), and Detach keeps them for the next read.
bool AttachCaptureBytes(FRenderer::FImpl& R, const UTextureRenderTarget2D& Object, FTextureGpu& Target);
void DetachCaptureBytes(FRenderer::FImpl& R, const UTextureRenderTarget2D& Object, FTextureGpu& Target, bool bMade);

// The installed renderer, or none.
FRenderer::FImpl* ActiveRenderer();
void SetActiveRenderer(FRenderer::FImpl* Impl);

// GL helpers.
bool LoadShaderSource(const std::filesystem::path& File, std::string& Out, std::string& Error);

} // namespace Engine::Render

struct FRenderer::FImpl {
    Engine::Render::FMaterialLibrary Library;
    std::vector<Engine::Render::FProgram> Programs;
    GLuint SkyProgram = 0, FogProgram = 0, PrefilterProgram = 0, BlurProgram = 0, CompositeProgram = 0, WindowProgram = 0;
    GLuint PixelEncodeProgram = 0, PixelDecodeProgram = 0;
    std::shared_ptr<Engine::Render::FPixelTransfer> Transfer;   // reads and writes for outside code
    GLuint EmptyVao = 0;
    GLuint WhiteTexture = 0;
    GLuint LightBuffer = 0;
    GLuint IdentityInstance = 0;      // one record: identity, brightness 1
    GLuint LinearClamp = 0, LinearRepeat = 0;
    std::shared_ptr<UMaterialInterface> DefaultMaterial;

    std::unordered_map<const UStaticMesh*, Engine::Render::FMeshGpu> Meshes;
    std::unordered_map<const UInstancedStaticMeshComponent*, Engine::Render::FInstancesGpu> Instances;
    std::unordered_map<const UTexture*, Engine::Render::FTextureGpu> Textures;
    std::vector<Engine::Render::FScratch> Scratches;   // a few sizes (output, thumbnails)

    uint64_t CaptureSerial = 0;
    int32_t MaxTextureSize = 0;      // largest side a texture or target may have
    std::unordered_map<const UTexture*, uint64_t> RefusedSizes;   // revision last warned about
    FRenderStats Stats;

    ~FImpl();

    const Engine::Render::FProgram* FindProgram(std::string_view Name) const;
    bool Compile(const std::filesystem::path& Folder, std::string& Error);

    // GPU resources; each returns null or 0 when the object cannot be drawn.
    const Engine::Render::FMeshGpu* EnsureMesh(const std::shared_ptr<UStaticMesh>& Mesh);
    Engine::Render::FInstancesGpu* EnsureInstances(const UInstancedStaticMeshComponent& Component);
    void UploadOrder(Engine::Render::FInstancesGpu& Gpu);   // Gpu.Order into Gpu.OrderBuffer
    void UploadVisible(Engine::Render::FInstancesGpu& Gpu); // Gpu.Visible into Gpu.VisibleBuffer
    Engine::Render::FTextureGpu* EnsureTexture(const std::shared_ptr<UTexture>& Texture);
    Engine::Render::FTextureGpu* EnsureTarget(const std::shared_ptr<UTextureRenderTarget2D>& Target);
    Engine::Render::FTextureGpu* FindTarget(const UTextureRenderTarget2D& Target);
    Engine::Render::FScratch& EnsureScratch(int32_t SizeX, int32_t SizeY);
    void CollectGarbage();
    bool FitsLimits(const UTexture& Texture, int32_t SizeX, int32_t SizeY);   // warns once when not

    bool RenderCapture(USceneCaptureComponent2D& Capture, const FRenderSettings& Settings);
};
