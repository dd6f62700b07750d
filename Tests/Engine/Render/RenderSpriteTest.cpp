// Camera-facing quads (the FaceCamera material parameter): a plane whose X axis points at the
// camera is drawn edge-on as a mesh, and as a square of its own size, centre and roll as a sprite.
#include "RenderFixture.h"

using RenderTest::FScene;
using RenderTest::MakeMaterial;
using RenderTest::Shape;

namespace {

struct FCovered {
    double Share = 0;
    double MinU = 1, MaxU = 0, MinV = 1, MaxV = 0;
};

FCovered Covered(const FScene& Scene)
{
    FCovered Out;
    const int32_t W = Scene.Target->GetSizeX(), H = Scene.Target->GetSizeY();
    double N = 0;
    for (int32_t Y = 0; Y < H; ++Y) {
        for (int32_t X = 0; X < W; ++X) {
            if (Scene.At(X, Y).A > 0.5f) {
                ++N;
                Out.MinU = std::min(Out.MinU, (X + 0.5) / W);
                Out.MaxU = std::max(Out.MaxU, (X + 0.5) / W);
                Out.MinV = std::min(Out.MinV, (Y + 0.5) / H);
                Out.MaxV = std::max(Out.MaxV, (Y + 0.5) / H);
            }
        }
    }
    Out.Share = N / (double(W) * H);
    return Out;
}

} // namespace

TEST(RenderSprite, PlaneFacingTheCameraWithItsXAxisIsDrawnAsASquareOfItsSize)
{
    REQUIRE_GPU();
    // The camera is at (-500, 0, 0) looking along +X with a horizontal field of view of 90 into
    // 160 x 90 pixels: 1 unit at the origin is 0.16 pixel, so a 200-unit square is 32 x 32.
    const double Square = 32.0 * 32.0 / (160.0 * 90.0);
    struct FCase {
        const char* Name;
        float FaceCamera;
        FRotator Rotation;   // yaw 180: the instance's X axis points at the camera
        FVector Location;
        double Share;        // covered share of the picture; 0 = edge-on
        double CentreU;
    } const Cases[] = {
        {"mesh seen edge-on", 0.f, FRotator(0, 180, 0), FVector(0, 0, 0), 0.0, 0.5},
        {"sprite", 1.f, FRotator(0, 180, 0), FVector(0, 0, 0), Square, 0.5},
        {"sprite rolled 30 degrees", 1.f, FRotator(0, 180, 30), FVector(0, 0, 0), Square, 0.5},
        {"sprite to the right", 1.f, FRotator(0, 180, 0), FVector(0, 250, 0), Square, 0.75},
        {"sprite whose face points up", 1.f, FRotator(90, 0, 0), FVector(0, 0, 0), Square, 0.5},
    };
    for (const FCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        FScene Scene(160, 90);
        auto Material = MakeMaterial("Translucent", {{"Power", 1.f}, {"Opacity", 1.f}, {"FaceCamera", C.FaceCamera}},
                                     {{"Color", FLinearColor::White}});
        auto* Puffs = Scene.AddInstanced(Shape("Plane"), Material);
        // Scale (2, 2, 1) as the smoke puffs have it: the quad's size comes from X and Y.
        Puffs->AddInstance(FTransform(C.Rotation, C.Location, FVector(2, 2, 1)));
        ASSERT_TRUE(Scene.Render());
        const FCovered Got = Covered(Scene);
        if (C.Share == 0.0) {
            EXPECT_LT(Got.Share, 0.002);
            continue;
        }
        EXPECT_NEAR(Got.Share, C.Share, 0.15 * C.Share);
        EXPECT_NEAR((Got.MinU + Got.MaxU) / 2, C.CentreU, 0.02);
        EXPECT_NEAR((Got.MinV + Got.MaxV) / 2, 0.5, 0.03);
        if (C.Rotation.Roll == 0) {
            // Unrolled, the square's sides are upright: 32 pixels across and high.
            EXPECT_NEAR((Got.MaxU - Got.MinU) * 160, 31, 2);
            EXPECT_NEAR((Got.MaxV - Got.MinV) * 90, 31, 2);
        } else {
            // Rolled, its corners reach further out.
            EXPECT_GT((Got.MaxU - Got.MinU) * 160, 36);
        }
    }
}
