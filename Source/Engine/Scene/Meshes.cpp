/*
 * Builds simple solids as indexed triangle lists and joins two such lists into one. The shape
 * functions append vertices through AddVertex, mostly by way of AddQuad, and finish with
 * ComputeBounds once the positions are complete. Indices are relative to the whole mesh, so each
 * piece notes the vertex count before adding its own. Flat faces get their own vertices because
 * neighbouring faces need different normals; only the sphere shares vertices between triangles.
 */
#include "Engine/Math/MathUtility.h"
#include "Engine/Scene/Assets.h"

#include <cmath>

namespace Engine::Meshes {
namespace {

// Keeps the arrays in step: one position, one normal and two UV floats per vertex, so vertex i has
// its UVs at 2i and 2i + 1.
void AddVertex(FMeshData& M, const FVector& P, const FVector& N, double U, double V)
{
    M.Positions.push_back(P);
    M.Normals.push_back(N);
    M.UVs.push_back(float(U));
    M.UVs.push_back(float(V));
}

// One flat quad from four corners in counter-clockwise order seen from the side N points to.
void AddQuad(FMeshData& M, const FVector& A, const FVector& B, const FVector& C, const FVector& D, const FVector& N)
{
    // Must be read before the four vertices go in. With 4 vertices already present, the quad's
    // indices become 4, 5, 6, 4, 6, 7, split along the A to C diagonal.
    const uint32_t First = uint32_t(M.Positions.size());
    AddVertex(M, A, N, 0, 1);
    AddVertex(M, B, N, 1, 1);
    AddVertex(M, C, N, 1, 0);
    AddVertex(M, D, N, 0, 0);
    for (uint32_t I : {0u, 1u, 2u, 0u, 2u, 3u}) {
        M.Indices.push_back(First + I);
    }
}

} // namespace

// Lo must lie below Hi on each axis, or the fixed normals no longer point outward.
FMeshData MakeBox(const FVector& Lo, const FVector& Hi)
{
    FMeshData M;
    // Corners 0 to 3 run counter-clockwise around the bottom seen from above, and corner i + 4
    // sits directly over corner i.
    const FVector P[8] = {{Lo.X, Lo.Y, Lo.Z}, {Hi.X, Lo.Y, Lo.Z}, {Hi.X, Hi.Y, Lo.Z}, {Lo.X, Hi.Y, Lo.Z},
                          {Lo.X, Lo.Y, Hi.Z}, {Hi.X, Lo.Y, Hi.Z}, {Hi.X, Hi.Y, Hi.Z}, {Lo.X, Hi.Y, Hi.Z}};
    // Winding is taken as seen from outside along the face normal.
    AddQuad(M, P[1], P[2], P[6], P[5], {1, 0, 0});
    AddQuad(M, P[3], P[0], P[4], P[7], {-1, 0, 0});
    AddQuad(M, P[2], P[3], P[7], P[6], {0, 1, 0});
    AddQuad(M, P[0], P[1], P[5], P[4], {0, -1, 0});
    AddQuad(M, P[4], P[5], P[6], P[7], {0, 0, 1});
    AddQuad(M, P[3], P[2], P[1], P[0], {0, 0, -1});
    M.ComputeBounds();
    return M;
}

FMeshData MakeCube()
{
    return MakeBox({-50, -50, -50}, {50, 50, 50});
}

// A single quad facing +Z, with no back side.
FMeshData MakePlane()
{
    FMeshData M;
    AddQuad(M, {-50, -50, 0}, {50, -50, 0}, {50, 50, 0}, {-50, 50, 0}, {0, 0, 1});
    M.ComputeBounds();
    return M;
}

FMeshData MakeSphere(int32_t Segments, int32_t Rings)
{
    // Fewer than 3 segments or 2 rings would enclose no volume, so smaller requests are raised.
    Segments = std::max(Segments, 3);
    Rings = std::max(Rings, 2);
    FMeshData M;
    for (int32_t R = 0; R <= Rings; ++R) {
        const double Theta = FMath::Pi * R / Rings;   // 0 at the top
        // The last column repeats the first one's positions with U = 1 instead of 0, so the
        // texture does not run backwards across the seam. The minimum sphere therefore has 3 rows
        // of 4, 12 vertices.
        for (int32_t S = 0; S <= Segments; ++S) {
            const double Phi = 2 * FMath::Pi * S / Segments;
            const FVector N{std::sin(Theta) * std::cos(Phi), std::sin(Theta) * std::sin(Phi), std::cos(Theta)};
            AddVertex(M, N * 50.0, N, double(S) / Segments, double(R) / Rings);
        }
    }
    const uint32_t Row = uint32_t(Segments + 1);
    for (uint32_t R = 0; R < uint32_t(Rings); ++R) {
        for (uint32_t S = 0; S < uint32_t(Segments); ++S) {
            const uint32_t A = R * Row + S, B = A + Row;
            // B lies one row below A. At the poles a row collapses to one point, so one of the two
            // triangles there has no area.
            for (uint32_t I : {A, B, A + 1, A + 1, B, B + 1}) {
                M.Indices.push_back(I);
            }
        }
    }
    M.ComputeBounds();
    return M;
}

FMeshData MakeCylinder(int32_t Segments)
{
    Segments = std::max(Segments, 3);
    FMeshData M;
    for (int32_t S = 0; S < Segments; ++S) {
        const double A0 = 2 * FMath::Pi * S / Segments, A1 = 2 * FMath::Pi * (S + 1) / Segments;
        const FVector D0{std::cos(A0), std::sin(A0), 0}, D1{std::cos(A1), std::sin(A1), 0};
        // One normal per side gives flat shading. The minimum of 3 segments also keeps D0 and D1
        // from being opposite, where their sum would have no direction.
        const FVector Mid = (D0 + D1).GetSafeNormal();
        AddQuad(M, D0 * 50.0 + FVector(0, 0, -50), D1 * 50.0 + FVector(0, 0, -50), D1 * 50.0 + FVector(0, 0, 50),
                D0 * 50.0 + FVector(0, 0, 50), Mid);
        for (double Z : {50.0, -50.0}) {
            const FVector N{0, 0, Z > 0 ? 1.0 : -1.0};
            const uint32_t First = uint32_t(M.Positions.size());
            AddVertex(M, {0, 0, Z}, N, 0.5, 0.5);
            AddVertex(M, D0 * 50.0 + FVector(0, 0, Z), N, 0.5 + D0.X / 2, 0.5 + D0.Y / 2);
            AddVertex(M, D1 * 50.0 + FVector(0, 0, Z), N, 0.5 + D1.X / 2, 0.5 + D1.Y / 2);
            const bool bTop = Z > 0;
            // The bottom cap swaps its rim vertices, since the same order seen from below would
            // run clockwise.
            for (uint32_t I : {0u, bTop ? 1u : 2u, bTop ? 2u : 1u}) {
                M.Indices.push_back(First + I);
            }
        }
    }
    M.ComputeBounds();
    return M;
}

FMeshData MakeTriPrism(double Size, double Height)
{
    FMeshData M;
    const double R = Size / 2;
    FVector Corner[3];
    for (int I = 0; I < 3; ++I) {
        // Corners fall at 90, 210 and 330 degrees on a circle of diameter Size, so Size 100 gives
        // sides of about 86.6, not 100.
        const double A = FMath::Pi / 2 + 2 * FMath::Pi * I / 3;
        Corner[I] = {R * std::cos(A), R * std::sin(A), 0};
    }
    const FVector Up{0, 0, Height / 2}, Down{0, 0, -Height / 2};
    for (int I = 0; I < 3; ++I) {
        const FVector& A = Corner[I];
        const FVector& B = Corner[(I + 1) % 3];
        // The corners run counter-clockwise seen from above, so edge cross up points away from the
        // prism.
        const FVector N = FVector::CrossProduct(B - A, FVector::UpVector).GetSafeNormal();
        AddQuad(M, A + Down, B + Down, B + Up, A + Up, N);
    }
    for (const FVector& Cap : {Up, Down}) {
        const FVector N{0, 0, Cap.Z > 0 ? 1.0 : -1.0};
        const uint32_t First = uint32_t(M.Positions.size());
        for (const FVector& C : Corner) {
            AddVertex(M, C + Cap, N, 0.5 + C.X / Size, 0.5 + C.Y / Size);
        }
        const bool bTop = Cap.Z > 0;
        for (uint32_t I : {0u, bTop ? 1u : 2u, bTop ? 2u : 1u}) {
            M.Indices.push_back(First + I);
        }
    }
    M.ComputeBounds();
    return M;
}

FMeshData Merge(const FMeshData& A, const FMeshData& B)
{
    FMeshData M = A;
    // Taken before B is appended: after a cube's 24 vertices, B's index 0 becomes 24.
    const uint32_t Offset = uint32_t(M.Positions.size());
    M.Positions.insert(M.Positions.end(), B.Positions.begin(), B.Positions.end());
    M.Normals.insert(M.Normals.end(), B.Normals.begin(), B.Normals.end());
    M.UVs.insert(M.UVs.end(), B.UVs.begin(), B.UVs.end());
    for (uint32_t I : B.Indices) {
        M.Indices.push_back(I + Offset);
    }
    // M began as a copy of A, so the bounds are computed again to take in B.
    M.ComputeBounds();
    return M;
}

} // namespace Engine::Meshes
