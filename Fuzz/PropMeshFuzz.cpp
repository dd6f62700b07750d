// Feeds bytes to the converted-object mesh reader. A file it accepts must describe a mesh whose
// every index names one of its vertices and whose sections cover the indices in order.
#include "Rendering/VyoProp.h"

#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    FVyoPropData Prop;
    const bool bRead = ReadPropMesh(std::span<const uint8_t>(Data, Size), Prop);
    if (bRead != Prop.Error.empty())
        std::abort();
    if (!bRead)
        return 0;
    const FMeshData& Mesh = Prop.MeshDescription;
    if (Mesh.Indices.size() != size_t(Prop.TriangleCount) * 3 || Mesh.Normals.size() != Mesh.Positions.size() ||
        Mesh.Tangents.size() != Mesh.Positions.size() * 4 || Mesh.UVs.size() != Mesh.Positions.size() * 2 ||
        Mesh.Sections.size() != Prop.PartMaterials.size())
        std::abort();
    for (uint32_t Index : Mesh.Indices)
        if (Index >= Mesh.Positions.size())
            std::abort();
    uint64_t Next = 0;
    for (const FMeshData::FSection& Section : Mesh.Sections) {
        if (Section.FirstIndex != Next)
            std::abort();
        Next += Section.IndexCount;
    }
    if (Next != Mesh.Indices.size())
        std::abort();
    return 0;
}
