// GPU resources of the renderer: meshes, instance buffers, textures, render targets, read-back
// and the render command queue.
#include "Engine/Render/RendererPrivate.h"

#include "Engine/Core/Log.h"
#include "Engine/Image/Image.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>

using namespace Engine::Render;

namespace {

// A plain pointer that owns nothing. While it is null, the functions further down that need a
// renderer return false or 0.
FRenderer::FImpl* GActive = nullptr;

// The mutex and the queues below are function-local statics, built on first use, so code that runs
// during static initialisation finds them constructed.
std::mutex& CommandMutex()
{
    static std::mutex Mutex;
    return Mutex;
}

// Touch the queue only with CommandMutex held. Commands go in at the back and come out at the
// front, so they run in the order they were queued.
std::deque<std::function<void()>>& CommandQueue()
{
    static std::deque<std::function<void()>> Queue;
    return Queue;
}

// Only the render thread queues and finishes GPU work.
std::vector<std::function<bool(uint32_t)>>& GpuWork()
{
    // A task returns true when it is done and false to be called again later. Its argument is the
    // time in milliseconds it may spend waiting.
    static std::vector<std::function<bool(uint32_t)>> Work;
    return Work;
}

// Captures not touching a cached object for this long free its GPU copy.
constexpr uint64_t UnusedCapturesBeforeFree = 600;
constexpr size_t MaxScratchSizes = 3;
// Position, normal, texture coordinate, tangent with the binormal sign (see Mesh.vert).
constexpr size_t VertexFloats = 12;

// One instance as Mesh.vert reads it.
struct FInstanceRecord {
    // Three rows of four floats, the last of each being the translation. The fourth row of an
    // affine matrix is 0 0 0 1, so it is not stored.
    float Rows[12];
    float NormalRows[12];
    float Extra[4];
};
// Records are uploaded as raw bytes, 28 floats of 4 bytes each. Padding or a new field would shift
// the records after the first away from where the shader reads them.
static_assert(sizeof(FInstanceRecord) == 112);

// Turns the column-major double matrices into row-major floats: element (Row, Col) lands at Row *
// 4 + Col, so the translation ends up in Rows[3], Rows[7] and Rows[11]. The fourth column of
// NormalRows is padding and stays 0.
void WriteRecord(const FTransform& Transform, float Brightness, FInstanceRecord& Out)
{
    const FMatrix44 M = MatrixOf(Transform);
    const FMatrix44 N = NormalMatrixOf(M);
    for (int Row = 0; Row < 3; ++Row) {
        for (int Col = 0; Col < 4; ++Col) {
            Out.Rows[Row * 4 + Col] = float(M.At(Row, Col));
            Out.NormalRows[Row * 4 + Col] = Col < 3 ? float(N.At(Row, Col)) : 0.f;
        }
    }
    Out.Extra[0] = Brightness;
    Out.Extra[1] = Out.Extra[2] = Out.Extra[3] = 0.f;
}

// Grows a buffer to hold Bytes (keeping nothing) and uploads Data.
void UploadBuffer(GLuint& Buffer, GLsizeiptr& Capacity, const void* Data, GLsizeiptr Bytes)
{
    if (!Buffer) {
        glCreateBuffers(1, &Buffer);
    }
    // Storage grows but never shrinks. Going from 112 to 224 bytes reallocates, and going back to
    // 112 keeps the 224. A first call with 0 bytes still allocates 64, so the buffer can be bound
    // even for an empty list.
    if (Bytes > Capacity || Capacity == 0) {
        Capacity = std::max<GLsizeiptr>(Bytes, 64);
        glNamedBufferData(Buffer, Capacity, nullptr, GL_DYNAMIC_DRAW);
    }
    if (Bytes > 0) {
        glNamedBufferSubData(Buffer, 0, Bytes, Data);
    }
}

GLenum InternalFormatOf(ETextureRenderTargetFormat Format)
{
    return Format == ETextureRenderTargetFormat::RTF_RGBA8 ? GL_RGBA8 : GL_RGBA16F;
}

void DeleteTexture(FTextureGpu& Gpu)
{
    // Clears the names but not the size, format or level count, so code that wants to reuse an
    // entry has to test Gpu.Texture before it trusts those fields.
    if (Gpu.Framebuffer) {
        glDeleteFramebuffers(1, &Gpu.Framebuffer);
    }
    if (Gpu.Texture) {
        glDeleteTextures(1, &Gpu.Texture);
    }
    Gpu.Framebuffer = Gpu.Texture = 0;
}

void DeleteMesh(FMeshGpu& Gpu)
{
    // GL ignores the name 0 in these deletes, so an entry that was never filled needs no test.
    glDeleteVertexArrays(1, &Gpu.Vao);
    glDeleteBuffers(1, &Gpu.Vertices);
    glDeleteBuffers(1, &Gpu.Indices);
    Gpu.Vao = Gpu.Vertices = Gpu.Indices = 0;
}

void DeleteScratch(FScratch& S)
{
    // The names are not reset here, so the entry must be dropped right after, as EnsureScratch and
    // the destructor do.
    glDeleteFramebuffers(1, &S.SceneFbo);
    glDeleteFramebuffers(1, &S.ColorOnlyFbo);
    glDeleteTextures(1, &S.SceneColor);
    glDeleteTextures(1, &S.SceneDepth);
    glDeleteFramebuffers(2, S.BloomFbo);
    glDeleteTextures(2, S.Bloom);
}

void DeleteInstances(FInstancesGpu& Gpu)
{
    glDeleteBuffers(1, &Gpu.Buffer);
    glDeleteBuffers(1, &Gpu.OrderBuffer);
    glDeleteBuffers(1, &Gpu.VisibleBuffer);
    Gpu.Buffer = Gpu.OrderBuffer = Gpu.VisibleBuffer = 0;
}

} // namespace

FMatrix44 Engine::Render::FMatrix44::Identity()
{
    FMatrix44 R;
    for (int I = 0; I < 4; ++I) {
        R.At(I, I) = 1.0;
    }
    return R;
}

// With column vectors the right operand acts first: (A * B) applied to a point transforms it by B,
// then by A.
FMatrix44 Engine::Render::FMatrix44::operator*(const FMatrix44& B) const
{
    FMatrix44 R;
    for (int Row = 0; Row < 4; ++Row) {
        for (int Col = 0; Col < 4; ++Col) {
            double Sum = 0;
            for (int K = 0; K < 4; ++K) {
                Sum += At(Row, K) * B.At(K, Col);
            }
            R.At(Row, Col) = Sum;
        }
    }
    return R;
}

// Matrices are composed in double and narrowed only here, so large translations can cancel before
// precision is lost.
std::array<float, 16> Engine::Render::FMatrix44::ToFloat() const
{
    std::array<float, 16> R;
    for (size_t I = 0; I < 16; ++I) {
        R[I] = float(M[I]);
    }
    return R;
}

FMatrix44 Engine::Render::MatrixOf(const FTransform& Transform)
{
    const FVector S = Transform.GetScale3D();
    const FQuat& Q = Transform.GetRotation();
    // Each column of the 3x3 part is the image of one unit axis, scaled first and then rotated.
    // With no rotation, scale (2, 3, 4) and translation (5, 0, 0), the point (1, 1, 1) maps to (7,
    // 3, 4).
    const FVector Axes[3] = {Q.RotateVector(FVector(S.X, 0, 0)), Q.RotateVector(FVector(0, S.Y, 0)),
                             Q.RotateVector(FVector(0, 0, S.Z))};
    const FVector& T = Transform.GetTranslation();
    FMatrix44 M = FMatrix44::Identity();
    for (int Col = 0; Col < 3; ++Col) {
        M.At(0, Col) = Axes[Col].X;
        M.At(1, Col) = Axes[Col].Y;
        M.At(2, Col) = Axes[Col].Z;
    }
    M.At(0, 3) = T.X;
    M.At(1, 3) = T.Y;
    M.At(2, 3) = T.Z;
    return M;
}

FMatrix44 Engine::Render::NormalMatrixOf(const FMatrix44& M)
{
    // The cofactor matrix (the determinant times the inverse transpose) maps normals right
    // under non-uniform and mirrored scales; its sign is taken out so normals keep their side.
    auto A = [&](int R, int C) { return M.At(R, C); };
    FMatrix44 N = FMatrix44::Identity();
    for (int R = 0; R < 3; ++R) {
        for (int C = 0; C < 3; ++C) {
            // Taking the indices cyclically builds the cofactor's alternating sign into the order
            // of the products. For R = 0, C = 1 this gives A(1,2) * A(2,0) - A(1,0) * A(2,2),
            // which is already the signed value. Nothing is divided by the determinant, so a scale
            // of zero on an axis still gives finite numbers.
            const int R1 = (R + 1) % 3, R2 = (R + 2) % 3, C1 = (C + 1) % 3, C2 = (C + 2) % 3;
            N.At(R, C) = A(R1, C1) * A(R2, C2) - A(R1, C2) * A(R2, C1);
        }
    }
    // Expands the determinant along the first row from the cofactors just made. For scale (-1, 1,
    // 1) the cofactors are (1, -1, -1) on the diagonal and Det is -1, so the flip gives (-1, 1,
    // 1): a normal along X is mirrored and one along Y stays.
    const double Det = A(0, 0) * N.At(0, 0) + A(0, 1) * N.At(0, 1) + A(0, 2) * N.At(0, 2);
    if (Det < 0) {
        for (int R = 0; R < 3; ++R) {
            for (int C = 0; C < 3; ++C) {
                N.At(R, C) = -N.At(R, C);
            }
        }
    }
    return N;
}

FRenderer::FImpl* Engine::Render::ActiveRenderer()
{
    return GActive;
}

void Engine::Render::SetActiveRenderer(FRenderer::FImpl* Impl)
{
    // Ownership stays with the caller. The object must live for as long as it is installed here,
    // because users of GActive only test it for null.
    GActive = Impl;
}

void Engine::Render::EnqueueRenderCommand(std::function<void()> Command)
{
    // An empty function is dropped here because calling it in RunRenderCommands would throw. The
    // lock lets other threads queue commands.
    if (Command) {
        std::lock_guard Lock(CommandMutex());
        CommandQueue().push_back(std::move(Command));
    }
}

void Engine::Render::RunRenderCommands()
{
    // Commands may queue further commands; those run in the same drain.
    for (;;) {
        std::function<void()> Command;
        {
            // The lock covers only the removal from the queue. The command runs after it is
            // released, since a command that queues another would otherwise lock the same
            // non-recursive mutex twice.
            std::lock_guard Lock(CommandMutex());
            if (CommandQueue().empty()) {
                return;
            }
            Command = std::move(CommandQueue().front());
            CommandQueue().pop_front();
        }
        Command();
    }
}

void Engine::Render::FlushRenderingCommands()
{
    // The order matters: commands may issue GL calls and queue GPU work, glFinish then waits for
    // those calls, and only then are the tasks polled. Their deadline is already reached, so they
    // are given a wait of 0.
    RunRenderCommands();
    if (GActive) {
        glFinish();
    }
    FinishGpuWork(std::chrono::steady_clock::now());
}

void Engine::Render::EnqueueGpuWork(std::function<bool(uint32_t WaitMs)> Task)
{
    GpuWork().push_back(std::move(Task));
}

void Engine::Render::FinishGpuWork(std::chrono::steady_clock::time_point Deadline)
{
    // Tasks queued while these run wait for the next call.
    std::vector<std::function<bool(uint32_t)>> Tasks = std::move(GpuWork());
    // A moved-from vector has no guaranteed contents, so it is emptied explicitly before tasks
    // start adding to it.
    GpuWork().clear();
    for (auto& Task : Tasks) {
        // All tasks share one deadline. With 10 ms left and a first task that takes 4, the second
        // may wait about 6. Once the deadline has passed, the remaining tasks are still called,
        // with 0.
        const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now());
        if (!Task(uint32_t(std::max<int64_t>(Left.count(), 0)))) {
            // An unfinished task goes back for the next call, behind any work that earlier tasks
            // queued during this one.
            GpuWork().push_back(std::move(Task));
        }
    }
}

// ---- caches ----------------------------------------------------------------------------------

const FMeshGpu* FRenderer::FImpl::EnsureMesh(const std::shared_ptr<UStaticMesh>& Mesh)
{
    if (!Mesh) {
        return nullptr;
    }
    // The key is a raw address, which a new mesh may reuse after an old one is gone. The Owner
    // comparison below catches that, and the revision catches edits to the same mesh.
    FMeshGpu& Gpu = Meshes[Mesh.get()];
    if (Gpu.Vao && Gpu.Owner.lock() == Mesh && Gpu.Revision == Mesh->GetRevision()) {
        // A mesh without a drawable triangle is cached too: it returns null here without being
        // converted again.
        return Gpu.IndexCount > 0 ? &Gpu : nullptr;
    }
    const FMeshData& Data = Mesh->Mesh;
    const size_t VertexCount = Data.Positions.size();
    // Tangents are used for the whole mesh or not at all: 3 vertices need at least 12 floats, and
    // with fewer every vertex gets a zero tangent.
    const bool bTangents = Data.Tangents.size() >= VertexCount * 4;
    std::vector<float> Vertices;
    Vertices.reserve(VertexCount * VertexFloats);
    double Reach = 0;
    for (size_t I = 0; I < VertexCount; ++I) {
        const FVector& P = Data.Positions[I];
        // Measured from the mesh's origin and not from BoundsCenter, so it bounds the mesh under
        // any rotation about that origin.
        Reach = std::max(Reach, P.Size());
        // Missing attributes get defaults instead of reads past the arrays: a normal along +Z, and
        // texture coordinates of 0 unless both floats of the pair exist. With 5 UV floats, vertex
        // 2 would need entries 4 and 5, so it gets (0, 0).
        const FVector N = I < Data.Normals.size() ? Data.Normals[I] : FVector(0, 0, 1);
        const float U = I * 2 + 1 < Data.UVs.size() ? Data.UVs[I * 2] : 0.f;
        const float V = I * 2 + 1 < Data.UVs.size() ? Data.UVs[I * 2 + 1] : 0.f;
        Vertices.insert(Vertices.end(), {float(P.X), float(P.Y), float(P.Z), float(N.X), float(N.Y), float(N.Z), U, V});
        // A zero tangent tells the shaders to leave the normal as it is.
        for (size_t K = 0; K < 4; ++K) {
            Vertices.push_back(bTangents ? Data.Tangents[I * 4 + K] : 0.f);
        }
    }
    // Indices past the vertices would read outside the buffer: drop those triangles, and
    // sections that reach past the index list keep only what is there.
    std::vector<FMeshData::FSection> Runs = Data.Sections;
    // A mesh without sections becomes one run over the whole index list, drawn with material slot
    // 0.
    if (Runs.empty()) {
        Runs.push_back({0, uint32_t(std::min<size_t>(Data.Indices.size(), UINT32_MAX)), 0});
    }
    std::vector<uint32_t> Indices;
    Indices.reserve(Data.Indices.size());
    Gpu.Sections.clear();
    for (const FMeshData::FSection& Run : Runs) {
        const size_t First = std::min<size_t>(Run.FirstIndex, Data.Indices.size());
        // The sum is made in size_t so that it cannot wrap at 32 bits. With 9 indices, a run
        // starting at 6 with a count of 6 is cut to 6..9, which is one triangle.
        const size_t End = std::min<size_t>(size_t(First) + Run.IndexCount, Data.Indices.size());
        const size_t Start = Indices.size();
        // Only whole triangles are taken: from 0 to an End of 7 this visits T = 0 and T = 3, and
        // the seventh index is left out.
        for (size_t T = First; T + 2 < End; T += 3) {
            if (Data.Indices[T] < VertexCount && Data.Indices[T + 1] < VertexCount && Data.Indices[T + 2] < VertexCount) {
                Indices.insert(Indices.end(), {Data.Indices[T], Data.Indices[T + 1], Data.Indices[T + 2]});
            }
        }
        // Sections refer to the compacted list, not to the source. If a first run of 6 indices
        // loses one triangle, the second run starts at 3.
        if (Indices.size() > Start && Run.MaterialSlot >= 0) {
            Gpu.Sections.push_back({GLsizei(Start), GLsizei(Indices.size() - Start), Run.MaterialSlot});
        } else {
            // Takes back the indices of a run with a negative material slot, so the buffer holds
            // nothing that no section covers, and IndexCount is above 0 exactly when there is a
            // section.
            Indices.resize(Start);
        }
    }
    // The vertex array and its attribute layout are made once per entry, and later revisions only
    // replace the buffer contents. The byte offsets 0, 12, 24 and 32 must match the order in which
    // the floats were pushed above, and VertexFloats gives the stride of 48 bytes.
    if (!Gpu.Vao) {
        glCreateVertexArrays(1, &Gpu.Vao);
        glCreateBuffers(1, &Gpu.Vertices);
        glCreateBuffers(1, &Gpu.Indices);
        glEnableVertexArrayAttrib(Gpu.Vao, 0);
        glEnableVertexArrayAttrib(Gpu.Vao, 1);
        glEnableVertexArrayAttrib(Gpu.Vao, 2);
        glEnableVertexArrayAttrib(Gpu.Vao, 3);
        glVertexArrayAttribFormat(Gpu.Vao, 0, 3, GL_FLOAT, GL_FALSE, 0);
        glVertexArrayAttribFormat(Gpu.Vao, 1, 3, GL_FLOAT, GL_FALSE, 12);
        glVertexArrayAttribFormat(Gpu.Vao, 2, 2, GL_FLOAT, GL_FALSE, 24);
        glVertexArrayAttribFormat(Gpu.Vao, 3, 4, GL_FLOAT, GL_FALSE, 32);
        for (GLuint Attrib = 0; Attrib < 4; ++Attrib) {
            glVertexArrayAttribBinding(Gpu.Vao, Attrib, 0);
        }
    }
    // An empty mesh still gets room for one element, so the buffers have storage in either case.
    glNamedBufferData(Gpu.Vertices, GLsizeiptr(std::max<size_t>(Vertices.size(), 1) * sizeof(float)),
                      Vertices.empty() ? nullptr : Vertices.data(), GL_STATIC_DRAW);
    glNamedBufferData(Gpu.Indices, GLsizeiptr(std::max<size_t>(Indices.size(), 1) * sizeof(uint32_t)),
                      Indices.empty() ? nullptr : Indices.data(), GL_STATIC_DRAW);
    glVertexArrayVertexBuffer(Gpu.Vao, 0, Gpu.Vertices, 0, VertexFloats * sizeof(float));
    glVertexArrayElementBuffer(Gpu.Vao, Gpu.Indices);
    Gpu.IndexCount = GLsizei(Indices.size());
    Gpu.Owner = Mesh;
    Gpu.Revision = Mesh->GetRevision();
    Gpu.BoundsCenter = (Data.BoundsMin + Data.BoundsMax) * 0.5;
    Gpu.Reach = Reach;
    ++Stats.MeshUploads;
    return Gpu.IndexCount > 0 ? &Gpu : nullptr;
}

FInstancesGpu* FRenderer::FImpl::EnsureInstances(const UInstancedStaticMeshComponent& Component)
{
    // Elements of an unordered_map do not move when others are added, so the returned pointer
    // holds until CollectGarbage erases the entry.
    FInstancesGpu& Gpu = Instances[&Component];
    // Stamped before the revision check, so that a cache hit also counts as use and keeps the
    // entry from being collected.
    Gpu.LastUsed = CaptureSerial;
    if (Gpu.Buffer && Gpu.Revision == Component.GetRevision()) {
        return &Gpu;
    }
    const std::vector<FTransform>& Transforms = Component.GetInstanceTransforms();
    const int32_t Floats = Component.GetNumCustomDataFloats();
    const std::vector<float>& Custom = Component.GetCustomData();
    const size_t Count = Transforms.size();

    // Positive determinants first: the mirrored ones are drawn with the other winding.
    std::vector<uint32_t> Sequence;
    Sequence.reserve(Count);
    for (uint32_t I = 0; I < Count; ++I) {
        const FVector S = Transforms[I].GetScale3D();
        // A rotation has determinant 1, so the product of the scales has the sign of the full
        // determinant. (-1, -1, 1) is a plain rotation and counts as positive, and a zero scale
        // goes with the positives. For X scales of 1, -1, 2 with the other axes at 1, Sequence
        // becomes 0, 2, 1 and MirroredStart is 2.
        if (S.X * S.Y * S.Z >= 0) {
            Sequence.push_back(I);
        }
    }
    Gpu.MirroredStart = int32_t(Sequence.size());
    for (uint32_t I = 0; I < Count; ++I) {
        const FVector S = Transforms[I].GetScale3D();
        if (S.X * S.Y * S.Z < 0) {
            Sequence.push_back(I);
        }
    }
    std::vector<FInstanceRecord> Records(Count);
    Gpu.Centers.resize(Count);
    Gpu.Scales.resize(Count);
    for (size_t K = 0; K < Count; ++K) {
        const uint32_t I = Sequence[K];
        // Brightness is the first custom float; an instance without custom data is at full brightness.
        const float Brightness = Floats > 0 && size_t(I) * size_t(Floats) < Custom.size() ? Custom[size_t(I) * size_t(Floats)] : 1.f;
        // A NaN or infinite brightness becomes 0, so it cannot spread through the shader's
        // arithmetic into the image.
        WriteRecord(Transforms[I], std::isfinite(Brightness) ? Brightness : 0.f, Records[K]);
        Gpu.Centers[K] = Transforms[I].GetTranslation();
        const FVector S = Transforms[I].GetScale3D();
        // Absolute values keep the size positive for mirrored instances: (-3, 1, 2) gives 3.
        Gpu.Scales[K] = std::max({std::fabs(S.X), std::fabs(S.Y), std::fabs(S.Z)});
    }
    UploadBuffer(Gpu.Buffer, Gpu.BufferBytes, Records.data(), GLsizeiptr(Records.size() * sizeof(FInstanceRecord)));
    Gpu.Count = int32_t(Count);
    Gpu.Revision = Component.GetRevision();
    ++Stats.InstanceUploads;
    return &Gpu;
}

bool FRenderer::FImpl::FitsLimits(const UTexture& Texture, int32_t SizeX, int32_t SizeY)
{
    if (SizeX <= MaxTextureSize && SizeY <= MaxTextureSize) {
        return true;
    }
    // Once per object and size: the caller asks again every frame.
    auto [It, bNew] = RefusedSizes.insert({&Texture, Texture.GetRevision()});
    // insert leaves an existing entry alone, so the old revision is still there to compare with.
    // An object that changes and is still too large is therefore reported again.
    if (bNew || It->second != Texture.GetRevision()) {
        It->second = Texture.GetRevision();
        ENGINE_LOG(LogTemp, Warning, "Texture %s of %d x %d is larger than the renderer allows (%d a side); not drawn",
                   Texture.GetName().c_str(), SizeX, SizeY, MaxTextureSize);
    }
    return false;
}

void FRenderer::FImpl::UploadOrder(FInstancesGpu& Gpu)
{
    // OrderBytes remembers the capacity, so a list no longer than an earlier one reuses the
    // storage. Gpu.Order must be filled before the call.
    UploadBuffer(Gpu.OrderBuffer, Gpu.OrderBytes, Gpu.Order.data(), GLsizeiptr(Gpu.Order.size() * sizeof(uint32_t)));
}

void FRenderer::FImpl::UploadVisible(FInstancesGpu& Gpu)
{
    if (!Gpu.VisibleBuffer) {
        glCreateBuffers(1, &Gpu.VisibleBuffer);
    }
    // New storage each time: rewriting what an earlier draw still reads would wait for it.
    glNamedBufferData(Gpu.VisibleBuffer, GLsizeiptr(std::max<size_t>(Gpu.Visible.size(), 1) * sizeof(uint32_t)),
                      Gpu.Visible.empty() ? nullptr : Gpu.Visible.data(), GL_STREAM_DRAW);
}

FTextureGpu* FRenderer::FImpl::FindTarget(const UTextureRenderTarget2D& Target)
{
    auto It = Textures.find(&Target);
    // Never creates an entry. It also returns null for a target whose revision has moved on, even
    // if its storage would still fit; EnsureTarget decides whether that storage is kept.
    if (It == Textures.end() || It->second.Owner.lock().get() != &Target || It->second.Revision != Target.GetRevision()) {
        return nullptr;
    }
    return &It->second;
}

FTextureGpu* FRenderer::FImpl::EnsureTarget(const std::shared_ptr<UTextureRenderTarget2D>& Target)
{
    if (!Target) {
        return nullptr;
    }
    if (FTextureGpu* Found = FindTarget(*Target)) {
        return Found;
    }
    // Checked before the map is touched, so a refused target leaves no new entry behind.
    if (!FitsLimits(*Target, Target->GetSizeX(), Target->GetSizeY())) {
        return nullptr;
    }
    FTextureGpu& Gpu = Textures[Target.get()];
    const GLenum Format = InternalFormatOf(Target->GetFormat());
    // A new revision with the same size and format keeps the texture and its pixels. Anything else
    // needs a new texture, because storage made by glTextureStorage2D cannot be resized.
    const bool bSameStorage = Gpu.Texture && Gpu.Owner.lock() == Target && Gpu.SizeX == Target->GetSizeX()
        && Gpu.SizeY == Target->GetSizeY() && Gpu.InternalFormat == Format;
    if (!bSameStorage) {
        DeleteTexture(Gpu);
        glCreateTextures(GL_TEXTURE_2D, 1, &Gpu.Texture);
        glTextureStorage2D(Gpu.Texture, 1, Format, Target->GetSizeX(), Target->GetSizeY());
        glCreateFramebuffers(1, &Gpu.Framebuffer);
        glNamedFramebufferTexture(Gpu.Framebuffer, GL_COLOR_ATTACHMENT0, Gpu.Texture, 0);
        Gpu.SizeX = Target->GetSizeX();
        Gpu.SizeY = Target->GetSizeY();
        Gpu.InternalFormat = Format;
        // New storage starts as the target's clear colour.
        const FLinearColor& C = Target->ClearColor;
        const float Clear[4] = {C.R, C.G, C.B, C.A};
        glClearTexImage(Gpu.Texture, 0, GL_RGBA, GL_FLOAT, Clear);
        // The count carries on across new storage instead of starting over, so a count noted
        // earlier does not match the new contents.
        ++Gpu.Contents;
    }
    Gpu.Owner = Target;
    Gpu.Revision = Target->GetRevision();
    return &Gpu;
}

FTextureGpu* FRenderer::FImpl::EnsureTexture(const std::shared_ptr<UTexture>& Texture)
{
    if (!Texture) {
        return nullptr;
    }
    // Render targets are textures as well, but their pixels live on the GPU. They are sent to
    // EnsureTarget before the path that uploads pixels from memory.
    if (auto Target = std::dynamic_pointer_cast<UTextureRenderTarget2D>(Texture)) {
        return EnsureTarget(Target);
    }
    auto Image = std::dynamic_pointer_cast<UTexture2D>(Texture);
    if (!Image) {
        return nullptr;
    }
    FTextureGpu& Gpu = Textures[Image.get()];
    if (Gpu.Texture && Gpu.Owner.lock() == Texture && Gpu.Revision == Image->GetRevision()) {
        return &Gpu;
    }
    const auto& Pixels = Image->GetPixels();
    const int32_t W = Image->GetSizeX(), H = Image->GetSizeY();
    // The upload reads W * H pixels of 4 bytes, so a 4 x 2 image must have exactly 32 bytes. On a
    // mismatch the old GPU copy goes too, so that a stale picture is not drawn. As Gpu.Texture is
    // then 0, the next call checks again.
    if (W < 1 || H < 1 || Pixels.size() != size_t(W) * size_t(H) * 4) {
        DeleteTexture(Gpu);
        Gpu.Owner = Texture;
        Gpu.Revision = Image->GetRevision();
        return nullptr;
    }
    if (!FitsLimits(*Image, W, H)) {
        return nullptr;
    }
    // With the sRGB format GL decodes to linear when the texture is sampled.
    const GLenum Format = Image->bSRGB ? GL_SRGB8_ALPHA8 : GL_RGBA8;
    // A texture with its own smaller levels has exactly those; otherwise the full chain is made.
    const auto& Mips = Image->GetMips();
    // The full chain goes down to 1 x 1. For 300 x 200, log2(300) is about 8.2, which gives 9
    // levels: 300, 150, 75, 37, 18, 9, 4, 2, 1 on the longer side.
    const int32_t Levels = Mips.empty() ? 1 + int32_t(std::floor(std::log2(double(std::max(W, H)))))
                                        : 1 + int32_t(Mips.size());
    // The storage is immutable, so a change in size, format or level count needs a new texture. If
    // only the pixels changed, they are overwritten in place and the GL name stays the same.
    if (!Gpu.Texture || Gpu.SizeX != W || Gpu.SizeY != H || Gpu.InternalFormat != Format || Gpu.Levels != Levels ||
        Gpu.Owner.lock() != Texture) {
        DeleteTexture(Gpu);
        glCreateTextures(GL_TEXTURE_2D, 1, &Gpu.Texture);
        glTextureStorage2D(Gpu.Texture, Levels, Format, W, H);
        Gpu.SizeX = W;
        Gpu.SizeY = H;
        Gpu.InternalFormat = Format;
        Gpu.Levels = Levels;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTextureSubImage2D(Gpu.Texture, 0, 0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, Pixels.data());
    if (Mips.empty()) {
        glGenerateTextureMipmap(Gpu.Texture);
    } else {
        // The texture's own chain (SetMips checked each level's size).
        int32_t MipW = W, MipH = H;
        for (size_t Level = 0; Level < Mips.size(); ++Level) {
            // Each side halves, rounding down, and stops at 1: 5 x 2 is followed by 2 x 1 and 1 x
            // 1. Mips[0] goes to level 1, because level 0 was uploaded above.
            MipW = std::max(MipW / 2, 1);
            MipH = std::max(MipH / 2, 1);
            glTextureSubImage2D(Gpu.Texture, GLint(Level + 1), 0, 0, MipW, MipH, GL_RGBA, GL_UNSIGNED_BYTE, Mips[Level].data());
        }
    }
    Gpu.Owner = Texture;
    Gpu.Revision = Image->GetRevision();
    ++Stats.TextureUploads;
    return &Gpu;
}

FScratch& FRenderer::FImpl::EnsureScratch(int32_t SizeX, int32_t SizeY)
{
    for (FScratch& Found : Scratches) {
        if (Found.SizeX == SizeX && Found.SizeY == SizeY) {
            Found.LastUsed = CaptureSerial;
            return Found;
        }
    }
    // Keep the sizes in use (the output and the thumbnails take turns); drop the oldest.
    if (Scratches.size() >= MaxScratchSizes) {
        auto Oldest = std::min_element(Scratches.begin(), Scratches.end(),
                                       [](const FScratch& A, const FScratch& B) { return A.LastUsed < B.LastUsed; });
        DeleteScratch(*Oldest);
        // Erasing moves later elements, and adding may move all of them. A reference returned by
        // this function therefore holds only until a call that brings in a new size.
        Scratches.erase(Oldest);
    }
    FScratch& S = Scratches.emplace_back();
    S.LastUsed = CaptureSerial;
    S.SizeX = SizeX;
    S.SizeY = SizeY;
    glCreateTextures(GL_TEXTURE_2D, 1, &S.SceneColor);
    glTextureStorage2D(S.SceneColor, 1, GL_RGBA16F, SizeX, SizeY);
    glCreateTextures(GL_TEXTURE_2D, 1, &S.SceneDepth);
    glTextureStorage2D(S.SceneDepth, 1, GL_DEPTH_COMPONENT32F, SizeX, SizeY);
    glCreateFramebuffers(1, &S.SceneFbo);
    glNamedFramebufferTexture(S.SceneFbo, GL_COLOR_ATTACHMENT0, S.SceneColor, 0);
    glNamedFramebufferTexture(S.SceneFbo, GL_DEPTH_ATTACHMENT, S.SceneDepth, 0);
    // Shares the colour image with SceneFbo but has no depth attached, so a pass can sample
    // SceneDepth while it writes colour. Sampling a texture that is attached to the bound
    // framebuffer is a feedback loop with undefined results.
    glCreateFramebuffers(1, &S.ColorOnlyFbo);
    glNamedFramebufferTexture(S.ColorOnlyFbo, GL_COLOR_ATTACHMENT0, S.SceneColor, 0);
    // Bloom works at a quarter of each side, so 1920 x 1080 gives 480 x 270. The minimum of 1
    // covers sides below 4, which would divide to 0.
    S.BloomX = std::max(SizeX / 4, 1);
    S.BloomY = std::max(SizeY / 4, 1);
    glCreateTextures(GL_TEXTURE_2D, 2, S.Bloom);
    glCreateFramebuffers(2, S.BloomFbo);
    for (int I = 0; I < 2; ++I) {
        glTextureStorage2D(S.Bloom[I], 1, GL_RGBA16F, S.BloomX, S.BloomY);
        glNamedFramebufferTexture(S.BloomFbo[I], GL_COLOR_ATTACHMENT0, S.Bloom[I], 0);
    }
    return S;
}

void FRenderer::FImpl::CollectGarbage()
{
    for (auto It = Meshes.begin(); It != Meshes.end();) {
        // The caches hold weak pointers, so they do not keep assets alive, and GL objects are
        // freed here instead of when the asset dies. An entry that never got an owner counts as
        // expired too and goes the same way.
        if (It->second.Owner.expired()) {
            DeleteMesh(It->second);
            It = Meshes.erase(It);
        } else {
            ++It;
        }
    }
    for (auto It = Textures.begin(); It != Textures.end();) {
        if (It->second.Owner.expired()) {
            DeleteTexture(It->second);
            It = Textures.erase(It);
        } else {
            ++It;
        }
    }
    for (auto It = Instances.begin(); It != Instances.end();) {
        // Instance entries have no owner pointer, so they go by age. LastUsed is copied from
        // CaptureSerial and cannot exceed it, so the unsigned difference does not wrap. An entry
        // last used at capture 100 goes at 701.
        if (CaptureSerial - It->second.LastUsed > UnusedCapturesBeforeFree) {
            DeleteInstances(It->second);
            It = Instances.erase(It);
        } else {
            ++It;
        }
    }
}

FRenderer::FImpl::~FImpl()
{
    // Pending reads may share the transfer object and outlive the renderer, so its GL objects are
    // released explicitly instead of being left to its last holder.
    if (Transfer) {
        Transfer->Release();
    }
    for (auto& [Key, Gpu] : Meshes) {
        DeleteMesh(Gpu);
    }
    for (auto& [Key, Gpu] : Textures) {
        DeleteTexture(Gpu);
    }
    for (auto& [Key, Gpu] : Instances) {
        DeleteInstances(Gpu);
    }
    for (FScratch& S : Scratches) {
        DeleteScratch(S);
    }
    for (FProgram& Program : Programs) {
        glDeleteProgram(Program.Id);
    }
    // The GL context must still be current here. Names that are still 0 are ignored by these
    // deletes, so a renderer that was only partly set up can be destroyed as well.
    for (GLuint Id : {SkyProgram, FogProgram, PrefilterProgram, BlurProgram, CompositeProgram, WindowProgram,
                      PixelEncodeProgram, PixelDecodeProgram}) {
        glDeleteProgram(Id);
    }
    glDeleteVertexArrays(1, &EmptyVao);
    glDeleteTextures(1, &WhiteTexture);
    glDeleteBuffers(1, &LightBuffer);
    glDeleteBuffers(1, &IdentityInstance);
    glDeleteSamplers(1, &LinearClamp);
    glDeleteSamplers(1, &LinearRepeat);
}

// ---- free functions --------------------------------------------------------------------------

bool Engine::Render::UpdateResourceImmediate(const std::shared_ptr<UTextureRenderTarget2D>& Target, bool bClear)
{
    FRenderer::FImpl* R = ActiveRenderer();
    FTextureGpu* Gpu = R ? R->EnsureTarget(Target) : nullptr;
    if (!Gpu) {
        return false;
    }
    // EnsureTarget already clears new storage, so bClear matters for a target whose storage was
    // kept.
    return !bClear || ClearRenderTarget(Target);
}

bool Engine::Render::HasRenderResource(const UTextureRenderTarget2D& Target)
{
    FRenderer::FImpl* R = ActiveRenderer();
    // Uses FindTarget, so that asking does not create the resource.
    return R && R->FindTarget(Target);
}

bool Engine::Render::ClearRenderTarget(const std::shared_ptr<UTextureRenderTarget2D>& Target, const FLinearColor* Color)
{
    FRenderer::FImpl* R = ActiveRenderer();
    FTextureGpu* Gpu = R ? R->EnsureTarget(Target) : nullptr;
    if (!Gpu) {
        return false;
    }
    const FLinearColor& C = Color ? *Color : Target->ClearColor;
    const float Clear[4] = {C.R, C.G, C.B, C.A};
    glClearTexImage(Gpu->Texture, 0, GL_RGBA, GL_FLOAT, Clear);
    // Every write to a target has to raise this count, since bytes kept from an earlier capture
    // are matched against it.
    ++Gpu->Contents;
    return true;
}

bool Engine::Render::ReadLinearPixels(const std::shared_ptr<UTextureRenderTarget2D>& Target, std::vector<FLinearColor>& Out)
{
    FRenderer::FImpl* R = ActiveRenderer();
    FTextureGpu* Gpu = R ? R->EnsureTarget(Target) : nullptr;
    if (!Gpu) {
        return false;
    }
    // Queued commands may still draw into the target, so they run before its pixels are fetched.
    RunRenderCommands();
    const size_t Count = size_t(Gpu->SizeX) * size_t(Gpu->SizeY);
    static_assert(sizeof(FLinearColor) == 4 * sizeof(float));
    Out.resize(Count);
    // A pixel is 16 bytes here, so each row is a multiple of 4 and GL adds no padding between
    // rows.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTextureImage(Gpu->Texture, 0, GL_RGBA, GL_FLOAT, GLsizei(Count * sizeof(FLinearColor)), Out.data());
    return glGetError() == GL_NO_ERROR;
}

bool Engine::Render::ReadSrgb8Pixels(const std::shared_ptr<UTextureRenderTarget2D>& Target, std::vector<uint8_t>& Out, bool bOpaque)
{
    std::vector<FLinearColor> Linear;
    if (!ReadLinearPixels(Target, Linear)) {
        return false;
    }
    // Views the colours as one run of floats, four per pixel, which relies on the layout asserted
    // in ReadLinearPixels.
    Engine::Image::LinearToSrgb8(std::span<const float>(&Linear.front().R, Linear.size() * 4), Out, bOpaque);
    return true;
}

bool Engine::Render::ReadLinearPixel(const std::shared_ptr<UTextureRenderTarget2D>& Target, float U, float V, FLinearColor& Out)
{
    FRenderer::FImpl* R = ActiveRenderer();
    FTextureGpu* Gpu = R ? R->EnsureTarget(Target) : nullptr;
    if (!Gpu) {
        return false;
    }
    RunRenderCommands();
    // Maps 0..1 to a texel index. For a size of 256, 0.5 gives 128, 1.0 gives 256 and is clamped
    // to 255, and -0.1 gives 0, as does NaN. Clamping in double comes before the cast, because
    // converting an out-of-range value to an integer is undefined.
    auto Pixel = [](float T, int32_t Size) {
        const double P = std::floor(double(std::isfinite(T) ? T : 0.f) * Size);
        return GLint(std::clamp(P, 0.0, double(Size - 1)));
    };
    glGetTextureSubImage(Gpu->Texture, 0, Pixel(U, Gpu->SizeX), Pixel(V, Gpu->SizeY), 0, 1, 1, 1, GL_RGBA, GL_FLOAT,
                         sizeof(FLinearColor), &Out);
    return glGetError() == GL_NO_ERROR;
}

namespace {

// Uploads a whole picture into the target's storage; Bytes must be SizeX x SizeY pixels of Type.
bool WriteWholeTarget(const std::shared_ptr<UTextureRenderTarget2D>& Target, const void* Data, size_t Bytes,
                      size_t BytesPerPixel, GLenum Format, GLenum Type)
{
    FRenderer::FImpl* R = ActiveRenderer();
    FTextureGpu* Gpu = R ? R->EnsureTarget(Target) : nullptr;
    // GL reads as many bytes as the target's size calls for, whatever the caller passed, so any
    // other length is refused. A 4 x 4 target at 4 bytes per pixel takes exactly 64.
    if (!Gpu || Bytes != size_t(Gpu->SizeX) * size_t(Gpu->SizeY) * BytesPerPixel) {
        return false;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTextureSubImage2D(Gpu->Texture, 0, 0, 0, Gpu->SizeX, Gpu->SizeY, Format, Type, Data);
    ++Gpu->Contents;
    return glGetError() == GL_NO_ERROR;
}

} // namespace

bool Engine::Render::WritePixels8(const std::shared_ptr<UTextureRenderTarget2D>& Target, std::span<const uint8_t> Pixels,
                                  bool bBgra)
{
    // GL reorders the channels during the upload when the source is BGRA, so no converted copy is
    // made on the CPU.
    return WriteWholeTarget(Target, Pixels.data(), Pixels.size(), 4, bBgra ? GL_BGRA : GL_RGBA, GL_UNSIGNED_BYTE);
}

bool Engine::Render::WriteLinearPixels(const std::shared_ptr<UTextureRenderTarget2D>& Target,
                                       std::span<const FLinearColor> Pixels)
{
    return WriteWholeTarget(Target, Pixels.data(), Pixels.size_bytes(), sizeof(FLinearColor), GL_RGBA, GL_FLOAT);
}

uint32_t Engine::Render::GetNativeTexture(const std::shared_ptr<UTexture>& Texture)
{
    FRenderer::FImpl* R = ActiveRenderer();
    FTextureGpu* Gpu = R ? R->EnsureTexture(Texture) : nullptr;
    // The name still belongs to the cache. It stops being valid when the entry is collected or its
    // storage is replaced, so fetch it again for each use instead of keeping it.
    return Gpu ? Gpu->Texture : 0;
}

