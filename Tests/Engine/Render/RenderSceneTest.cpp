// Drawing the scene objects: coverage and alpha, view conventions, winding, per-instance
// brightness, material parameters, textures, lights, translucency and uploads.
#include "RenderFixture.h"

#include <cmath>

using namespace Engine::Render;
using RenderTest::FScene;
using RenderTest::MakeMaterial;
using RenderTest::Neon;
using RenderTest::Shape;

namespace {

// Scene colour as drawn (no exposure, bloom or tone curve), so values can be checked exactly.
void RawColour(FScene& Scene)
{
    // Replaces the tone curve source that the FScene constructor chose, so call it before Render.
    Scene.Capture->CaptureSource = ESceneCaptureSource::SCS_SceneColorHDR;
}

// Centre of the covered pixels in normalised picture coordinates (row 0 at the top).
std::pair<double, double> CoveredCentre(const FScene& Scene)
{
    double SumX = 0, SumY = 0, N = 0;
    const int32_t W = Scene.Target->GetSizeX(), H = Scene.Target->GetSizeY();
    for (int32_t Y = 0; Y < H; ++Y) {
        for (int32_t X = 0; X < W; ++X) {
            if (Scene.At(X, Y).A > 0.5f) {
                // Half a pixel is added to measure from pixel centres: a fully covered row of 320
                // averages 160, which is exactly 0.5 of the width.
                SumX += X + 0.5;
                SumY += Y + 0.5;
                ++N;
            }
        }
    }
    // With nothing covered the result is (-1, -1), outside the picture, so a comparison with a
    // real position fails instead of dividing by zero.
    return N > 0 ? std::pair{SumX / N / W, SumY / N / H} : std::pair{-1.0, -1.0};
}

// Square RGBA pixels, opaque, full in one channel (0 red, 1 green, 2 blue).
std::vector<uint8_t> Opaque(int32_t Size, size_t Channel)
{
    // Starts as all zeros, so the loop has just the chosen channel and the alpha to fill. Channel
    // must be 0 to 2, as 3 is the alpha itself.
    std::vector<uint8_t> Pixels(size_t(Size) * size_t(Size) * 4, 0);
    for (size_t I = 0; I < Pixels.size(); I += 4) {
        Pixels[I + Channel] = Pixels[I + 3] = 255;
    }
    return Pixels;
}

// A cube at the origin showing the texture through an instance of the screen material, drawn
// in raw scene colour.
std::shared_ptr<UMaterialInstanceDynamic> CubeWithTexture(FScene& Scene, const std::shared_ptr<UTexture2D>& Texture,
                                                          const std::shared_ptr<UShaderMaterial>& Screen)
{
    // The instance is returned so that a test can change its parameters between captures; the cube
    // keeps using the same instance.
    auto Mid = UMaterialInstanceDynamic::Create(Screen);
    Mid->SetTextureParameterValue("Tex", Texture);
    RawColour(Scene);
    Scene.AddMesh(Shape("Cube"), Mid, FVector(0, 0, 0));
    return Mid;
}

} // namespace

TEST(RenderScene, InstancedCubeFieldCoversPartOfThePictureOnTransparentBackground)
{
    REQUIRE_GPU();
    FScene Scene(320, 180);
    auto* Field = Scene.AddInstanced(Shape("Cube"), Neon(FLinearColor(0.2f, 0.6f, 1.f), 4.f));
    for (int Y = -4; Y <= 4; ++Y) {
        for (int Z = -2; Z <= 2; ++Z) {
            // Half-size cubes 110 apart leave gaps for the background. Rotation grows with the
            // grid position, so the middle cube (Y 0, Z 0) is unrotated and sits on the view axis,
            // where the centre sample below hits it.
            Field->AddInstance(FTransform(FRotator(10.0 * Y, 20.0 * Z, 0), FVector(0, Y * 110.0, Z * 110.0), FVector(0.5, 0.5, 0.5)));
        }
    }
    ASSERT_TRUE(Scene.Render());
    Scene.SavePng("cube_field");
    const double Coverage = Scene.Coverage();
    // Wide bounds on purpose: they catch a field that is missing or fills the picture, and leave
    // room for small differences at the edges.
    EXPECT_GT(Coverage, 0.10);
    EXPECT_LT(Coverage, 0.60);
    // Between the cubes and around them the background stays transparent black.
    EXPECT_EQ(Scene.At(0, 0).A, 0.f);
    // The last pixel of the 320 x 180 picture, opposite the corner checked above.
    EXPECT_EQ(Scene.At(319, 179).A, 0.f);
    // A cube's centre is covered and lit by its neon.
    const FLinearColor Centre = Scene.AtUV(0.5, 0.5);
    EXPECT_EQ(Centre.A, 1.f);
    // The neon has blue 1 and red 0.2. This scene keeps the tone curve, so the order of the
    // channels is checked and not their values.
    EXPECT_GT(Centre.B, Centre.R);
    // One instanced draw for the 45 cubes, one for the output pass.
    EXPECT_EQ(RenderTest::Gpu().Renderer->GetLastStats().DrawCalls, 2);
    // The counters belong to the latest capture, so they are read before anything else is
    // rendered. The 45 are 9 columns times 5 rows.
    EXPECT_EQ(RenderTest::Gpu().Renderer->GetLastStats().InstancesDrawn, 45);
}

// Places a small sphere off the view axis and compares the centre of its pixels with the
// projection worked out by hand. For y 250 at distance 500 and a field of view of 90, the offset
// is 250 / 500 = 0.5 of the half width, so U is 0.5 + 0.25 = 0.75. Upwards the half extent is
// 281.25, so z 140.625 is again half of it and V is 0.5 - 0.25 = 0.25.
TEST(RenderScene, ViewLooksAlongXWithYRightZUpAndHorizontalFieldOfView)
{
    REQUIRE_GPU();
    struct FCase {
        FVector Location;
        float Fov;
        double U, V;   // expected centre in the picture
    } const Cases[] = {
        {{0, 0, 0}, 90, 0.5, 0.5},
        {{0, 250, 0}, 90, 0.75, 0.5},    // half-way to the right edge at tan(45) x 500
        {{0, -250, 0}, 90, 0.25, 0.5},
        {{0, 0, 140.625}, 90, 0.5, 0.25},   // up is the top rows; vertical extent is 500 x 9 / 16
        {{0, 144.3376, 0}, 60, 0.75, 0.5},  // tan(30) x 500 / 2
    };
    for (const FCase& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.Location.Y << " " << C.Location.Z << " fov " << C.Fov);
        FScene Scene(320, 180);
        RawColour(Scene);
        Scene.Capture->FOVAngle = C.Fov;
        // Kept small, because perspective stretches a large sphere away from the axis and would
        // pull the centre of its pixels off the projected point.
        Scene.AddMesh(Shape("Sphere"), Neon(FLinearColor::White, 1), C.Location, FVector(0.2, 0.2, 0.2));
        ASSERT_TRUE(Scene.Render());
        const auto [U, V] = CoveredCentre(Scene);
        // The tolerance of 0.015 is about 5 columns of 320 here, and under 3 rows of 180 for V.
        EXPECT_NEAR(U, C.U, 0.015);
        EXPECT_NEAR(V, C.V, 0.015);
    }
}

// A negative scale on an odd number of axes reverses the winding of the triangles, so culling by
// winding alone would hide the wrong side. The cases check that visibility follows the way the
// plane really faces: mirroring in Y leaves it facing up, while mirroring in Z, alone or with the
// other axes, turns it to face down.
TEST(RenderScene, OneSidedPlaneShowsItsFrontAndMirroredInstancesAreNotCulled)
{
    REQUIRE_GPU();
    struct FCase {
        const char* Name;
        FVector Scale;
        double CameraZ;   // the camera looks at the plane from above (+) or below (-)
        bool bVisible;
    } const Cases[] = {
        {"front", {3, 3, 3}, 500, true},
        {"back", {3, 3, 3}, -500, false},
        {"mirrored_y_front", {3, -3, 3}, 500, true},
        {"mirrored_y_back", {3, -3, 3}, -500, false},
        {"mirrored_z_faces_down", {3, 3, -3}, -500, true},
        {"mirrored_xyz_faces_down", {-3, -3, -3}, -500, true},
    };
    for (const FCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        FScene Scene;
        RawColour(Scene);
        Scene.Capture->SetRelativeLocation(FVector(0, 0, C.CameraZ));
        // Pitch -90 looks straight down from above and 90 straight up from below, so the plane at
        // the origin is in the centre either way.
        Scene.Capture->SetRelativeRotation(FRotator(C.CameraZ > 0 ? -90 : 90, 0, 0));
        auto* Ism = Scene.AddInstanced(Shape("Plane"), Neon(FLinearColor::White, 1));
        // The mirroring sits on the instance and not on the component, so it has to be handled for
        // each instance.
        Ism->AddInstance(FTransform(FQuat::Identity, FVector(0, 0, 0), C.Scale));
        ASSERT_TRUE(Scene.Render());
        EXPECT_EQ(Scene.AtUV(0.5, 0.5).A, C.bVisible ? 1.f : 0.f);
    }
}

// The two instances need opposite winding although they share one component, so a single culling
// state for the whole draw would lose faces of one of them.
TEST(RenderScene, MirroredAndPlainInstancesOfOneComponentBothDraw)
{
    REQUIRE_GPU();
    FScene Scene;
    RawColour(Scene);
    auto* Ism = Scene.AddInstanced(Shape("Cube"), Neon(FLinearColor::White, 1));
    Ism->AddInstance(FTransform(FQuat::Identity, FVector(0, -200, 0), FVector(1, 1, 1)));
    // One negative axis makes this instance mirrored, while the one before it is plain.
    Ism->AddInstance(FTransform(FQuat::Identity, FVector(0, 200, 0), FVector(1, 1, -1)));
    ASSERT_TRUE(Scene.Render());
    // The instances at y -200 and 200 project to 0.3 and 0.7 across; the empty middle checked last
    // shows that they are two separate cubes.
    EXPECT_EQ(Scene.AtUV(0.3, 0.5).A, 1.f);
    EXPECT_EQ(Scene.AtUV(0.7, 0.5).A, 1.f);
    EXPECT_EQ(Scene.AtUV(0.5, 0.5).A, 0.f);
}

TEST(RenderScene, CustomDataIsBrightnessAndMissingCustomDataIsFull)
{
    REQUIRE_GPU();
    struct FCase {
        int32_t Floats;
        float Value;
        // Brightness is the first custom float: 1 x 2 x 0.25 = 0.5. With three floats per instance
        // the value still comes from slot 0, and with none the brightness counts as 1, giving 2.
        float Expected;   // red of Color (1, 0, 0) x Power 2 x brightness
    } const Cases[] = {{0, 0.f, 2.f}, {1, 1.f, 2.f}, {1, 0.25f, 0.5f}, {1, 0.f, 0.f}, {3, 0.5f, 1.f}};
    for (const FCase& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.Floats << " floats, value " << C.Value);
        FScene Scene;
        RawColour(Scene);
        auto* Ism = Scene.AddInstanced(Shape("Cube"), Neon(FLinearColor(1, 0, 0), 2.f));
        Ism->SetNumCustomDataFloats(C.Floats);
        Ism->AddInstance(FTransform::Identity);
        // With no custom floats there is no slot to write to, which is the missing data case.
        if (C.Floats > 0) {
            Ism->SetCustomDataValue(0, 0, C.Value);
        }
        ASSERT_TRUE(Scene.Render());
        // Raw scene colour in a float target isn't cut off at 1, so the expected red of 2 can be
        // read back.
        EXPECT_FLOAT_EQ(Scene.AtUV(0.5, 0.5).R, C.Expected);
        // Brightness 0 turns the cube black but not transparent.
        EXPECT_EQ(Scene.AtUV(0.5, 0.5).A, 1.f);
    }
}

// Checks the lookup of a parameter along the chain: the instance's own value first, then its
// parent's, and at the end the default in the base material. The result is Color x Power, so the
// base gives green 0.5 x 3 = 1.5.
TEST(RenderScene, MaterialParametersReachTheShaderWithDefaultsFromTheMaterial)
{
    REQUIRE_GPU();
    auto Base = MakeMaterial("Neon", {{"Power", 3.f}}, {{"Color", FLinearColor(0, 0.5f, 0)}});
    auto Plain = UMaterialInstanceDynamic::Create(Base);
    auto Coloured = UMaterialInstanceDynamic::Create(Base);
    Coloured->SetVectorParameterValue("color", FLinearColor(0.25f, 0, 0.5f));   // names ignore case
    // The parent is itself an instance. Child takes the colour from it and sets just the power, so
    // the result is (0.25, 0, 0.5) x 2 = (0.5, 0, 1).
    auto Child = UMaterialInstanceDynamic::Create(Coloured);
    Child->SetScalarParameterValue("Power", 2.f);
    struct FCase {
        const char* Name;
        std::shared_ptr<UMaterialInterface> Material;
        FLinearColor Expected;
    } const Cases[] = {
        {"base material", Base, {0, 1.5f, 0, 1}},
        {"instance without values", Plain, {0, 1.5f, 0, 1}},
        {"instance colour", Coloured, {0.75f, 0, 1.5f, 1}},
        {"parent instance colour, own power", Child, {0.5f, 0, 1.f, 1}},
    };
    for (const FCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        FScene Scene;
        RawColour(Scene);
        // The base material goes through the same path as the instances, so the first case shows
        // the defaults with no instance involved.
        Scene.AddMesh(Shape("Cube"), C.Material, FVector(0, 0, 0));
        ASSERT_TRUE(Scene.Render());
        const FLinearColor P = Scene.AtUV(0.5, 0.5);
        EXPECT_TRUE(P.Equals(C.Expected, 1e-3f)) << P.R << " " << P.G << " " << P.B << " " << P.A;
    }
}

// One scene is captured again after each change, and the parameters stay on the instance from step
// to step. The order of the steps matters: UseTex, once set, holds for all the later captures.
TEST(RenderScene, ScreenTextureHueAndInheritedColour)
{
    REQUIRE_GPU();
    auto Texture = UTexture2D::CreateTransient(4, 4);
    ASSERT_TRUE(Texture->SetPixels(Opaque(4, 0)));
    FScene Scene;
    // The material is blue and the texture red, so each result tells which of the two was used.
    auto Mid = CubeWithTexture(Scene, Texture, MakeMaterial("Screen", {{"Power", 1.f}}, {{"Color", FLinearColor(0, 0, 1)}}));

    ASSERT_TRUE(Scene.Render());
    EXPECT_TRUE(Scene.AtUV(0.5, 0.5).Equals(FLinearColor(0, 0, 1, 1), 1e-3f));   // no UseTex: the colour

    Mid->SetScalarParameterValue("UseTex", 1.f);
    ASSERT_TRUE(Scene.Render());
    EXPECT_TRUE(Scene.AtUV(0.5, 0.5).Equals(FLinearColor(1, 0, 0, 1), 1e-3f));

    Mid->SetScalarParameterValue("InheritColor", 1.f);   // red texture tinted blue
    ASSERT_TRUE(Scene.Render());
    // The tint multiplies channel by channel: red (1, 0, 0) times blue (0, 0, 1) leaves nothing,
    // with the alpha still 1.
    EXPECT_TRUE(Scene.AtUV(0.5, 0.5).Equals(FLinearColor(0, 0, 0, 1), 1e-3f));

    // The tint is taken off again first, since the blue would remove the green that the turned hue
    // should give.
    Mid->SetScalarParameterValue("InheritColor", 0.f);
    Mid->SetScalarParameterValue("TexHue", 1.f / 3.f);   // a third of a turn: red goes green
    ASSERT_TRUE(Scene.Render());
    const FLinearColor Turned = Scene.AtUV(0.5, 0.5);
    // Loose limits, as the turn has to move the red to green but need not land on exact values.
    EXPECT_GT(Turned.G, 0.9f);
    EXPECT_LT(Turned.R, 0.1f);

    // New pixels are uploaded at the next capture.
    std::vector<uint8_t> White(4 * 4 * 4, 255);
    ASSERT_TRUE(Texture->SetPixels(White));
    Mid->SetScalarParameterValue("TexHue", 0.f);
    ASSERT_TRUE(Scene.Render());
    // UseTex is still 1 here. White can come only from the new pixels: the old texture would give
    // red and the plain colour blue.
    EXPECT_TRUE(Scene.AtUV(0.5, 0.5).Equals(FLinearColor(1, 1, 1, 1), 1e-3f));
}

// Each case puts one light, or none, in front of a grey cube and reads the face towards the
// camera. That face looks along -X, so it is lit just when light travelling along +X, or light
// from the sky, reaches it.
TEST(RenderScene, PointAndSpotLightsLightSolids)
{
    REQUIRE_GPU();
    auto Lit = MakeMaterial("Lit", {{"Power", 1.f}, {"Brightness", 1.f}}, {{"Color", FLinearColor(0.5f, 0.5f, 0.5f)}});
    struct FCase {
        const char* Name;
        // Further kinds used below: 5 is a directional light along +X, 6 one along -X, and 7 a sky
        // light.
        int Kind;          // 0 none, 1 point, 2 spot towards the cube, 3 spot away, 4 point out of range
        FVector Scale;     // of the cube; mirrored ones keep their normals facing out
        bool bLit;
    } const Cases[] = {{"no light", 0, {2, 2, 2}, false},
                       {"point", 1, {2, 2, 2}, true},
                       {"point, mirrored cube", 1, {-2, 2, 2}, true},
                       {"point, stretched cube", 1, {1, 3, 2}, true},
                       {"spot at the cube", 2, {2, 2, 2}, true},
                       {"spot away", 3, {2, 2, 2}, false},
                       {"point beyond its radius", 4, {2, 2, 2}, false},
                       {"directional along +X", 5, {2, 2, 2}, true},
                       {"directional along -X", 6, {2, 2, 2}, false},
                       {"sky light", 7, {2, 2, 2}, true}};
    float Lighted = 0;
    for (const FCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        FScene Scene;
        RawColour(Scene);
        Scene.AddMesh(Shape("Cube"), Lit, FVector(0, 0, 0), C.Scale);
        // Stays null for no light and for kinds 5 to 7, which are set up on their own because they
        // get no position or radius here.
        ULocalLightComponent* Light = nullptr;
        if (C.Kind == 1 || C.Kind == 4) {
            Light = Scene.Actor->CreateComponent<UPointLightComponent>("Point");
        } else if (C.Kind == 2 || C.Kind == 3) {
            auto* Spot = Scene.Actor->CreateComponent<USpotLightComponent>("Spot");
            Spot->SetOuterConeAngle(30);
            Spot->SetInnerConeAngle(18);
            // At yaw 0 the cone's axis runs along +X through the centre of the face that is
            // sampled; yaw 180 sends it back towards the camera.
            Spot->SetRelativeRotation(FRotator(0, C.Kind == 2 ? 0 : 180, 0));
            Light = Spot;
        }
        if (C.Kind >= 5) {
            ULightComponent* Other = nullptr;
            if (C.Kind == 7) {
                Other = Scene.Actor->CreateComponent<USkyLightComponent>("Sky");
            } else {
                Other = Scene.Actor->CreateComponent<UDirectionalLightComponent>("Sun");
                // Along -X the light falls on the far side of the cube, and the face the camera
                // sees stays dark.
                Other->SetRelativeRotation(FRotator(0, C.Kind == 5 ? 0 : 180, 0));
            }
            Other->SetupAttachment(Scene.Root);
            Other->SetIntensity(2);
        }
        if (Light) {
            Light->SetupAttachment(Scene.Root);
            Light->SetRelativeLocation(FVector(-300, 0, 0));
            Light->SetIntensity(500);
            // The light is at x -300 and the front of the cube of scale 2 at x -100, so they are
            // 200 apart: a radius of 150 falls short and 2000 reaches easily.
            Light->SetAttenuationRadius(C.Kind == 4 ? 150 : 2000);
        }
        ASSERT_TRUE(Scene.Render());
        Scene.SavePng(std::string("light_") + C.Name);
        const float Face = Scene.AtUV(0.5, 0.5).R;
        if (C.bLit) {
            EXPECT_GT(Face, 0.05f);
            Lighted = Face;
        } else {
            // Almost black and not merely darker: no ambient light may leak in when no light
            // reaches the face.
            EXPECT_LT(Face, 1e-4f);
        }
        // Lighting changes the colour and not the coverage, so an unlit cube is still opaque.
        EXPECT_EQ(Scene.AtUV(0.5, 0.5).A, 1.f);
    }
    // Holds the face of the last lit case, so this fails if the table no longer has one.
    EXPECT_GT(Lighted, 0.f);
}

TEST(RenderScene, TranslucencyBlendsBackToFrontWithinAComponent)
{
    REQUIRE_GPU();
    // The brightness of an instance scales its alpha as well as its colour, so the far plane has
    // alpha 0.5 x 0.5 = 0.25.
    auto Glass = MakeMaterial("Translucent", {{"Power", 1.f}, {"Opacity", 0.5f}}, {{"Color", FLinearColor::White}});
    auto Red = UMaterialInstanceDynamic::Create(Glass);
    Red->SetVectorParameterValue("Color", FLinearColor(1, 0, 0));
    FScene Scene;
    RawColour(Scene);
    // Two facing planes in one component, the near one first in the list; brightness tells them
    // apart (near 1, far 0.5, red).
    auto* Ism = Scene.AddInstanced(Shape("Plane"), Red);
    Ism->SetNumCustomDataFloats(1);
    // Pitch 90 turns the plane's upward normal to -X, towards the capture at x -500.
    const FQuat FacingCamera = FRotator(90, 0, 0).Quaternion();
    Ism->AddInstance(FTransform(FacingCamera, FVector(-100, 0, 0), FVector(3, 3, 3)));
    Ism->AddInstance(FTransform(FacingCamera, FVector(100, 0, 0), FVector(3, 3, 3)));
    Ism->SetCustomDataValue(0, 0, 1.f);
    Ism->SetCustomDataValue(1, 0, 0.5f);
    ASSERT_TRUE(Scene.Render());
    // Far first: (0.5 red, alpha 0.25), then the near (1 red, alpha 0.5) over it. The other order
    // would give red 0.5.
    FLinearColor P = Scene.AtUV(0.5, 0.5);
    // Near over far gives alpha 0.5 + 0.25 x 0.5 = 0.625. The other order gives the same alpha, so
    // it is the red below that proves the sorting.
    EXPECT_NEAR(P.A, 0.625f, 1e-3f);
    // The near plane gives 1 x 0.5 and the far one 0.5 x 0.25 = 0.125, halved by the near one to
    // 0.0625: 0.5625 together.
    EXPECT_NEAR(P.R, 0.5625f, 1e-3f);
    // From the other side the list order is the right one.
    Scene.Capture->SetRelativeLocation(FVector(500, 0, 0));
    Scene.Capture->SetRelativeRotation(FRotator(0, 180, 0));
    // The brightness values change places so that the plane now nearer, instance 1, is again the
    // bright one and the expected numbers stay the same. The camera sees the backs of the planes
    // here, and both must still show, so the translucent planes are not culled.
    Ism->SetCustomDataValue(0, 0, 0.5f);
    Ism->SetCustomDataValue(1, 0, 1.f);
    ASSERT_TRUE(Scene.Render());
    P = Scene.AtUV(0.5, 0.5);
    EXPECT_NEAR(P.A, 0.625f, 1e-3f);
    EXPECT_NEAR(P.R, 0.5625f, 1e-3f);

    // A translucent component over an opaque one keeps the opaque alpha.
    Scene.AddMesh(Shape("Cube"), Neon(FLinearColor(0, 0, 1), 1), FVector(-300, 0, 0), FVector(0.5, 0.5, 0.5));
    ASSERT_TRUE(Scene.Render());
    // The cube at x -300 is behind both planes as seen from x 500. Each blend over alpha 1 keeps
    // it: 0.25 + 1 x 0.75 = 1, and then 0.5 + 1 x 0.5 = 1.
    EXPECT_EQ(Scene.AtUV(0.5, 0.5).A, 1.f);
}

TEST(RenderScene, MeshesAndInstancesUploadOnlyWhenTheyChange)
{
    REQUIRE_GPU();
    FScene Scene;
    // A mesh made in this test can't have been uploaded by an earlier one, so the first count
    // doesn't depend on which tests ran before.
    auto Mesh = std::make_shared<UStaticMesh>("/Test/Box");
    Mesh->Mesh = Engine::Meshes::MakeCube();
    // The bounds are worked out from the vertex data, so this follows the assignment of the cube.
    Mesh->Mesh.ComputeBounds();
    auto* Ism = Scene.AddInstanced(Mesh, Neon(FLinearColor::White, 1));
    for (int I = 0; I < 100; ++I) {
        // A grid of 10 x 10, 60 apart, with y and z each running from -300 to 240.
        Ism->AddInstance(FTransform(FVector(0, (I % 10 - 5) * 60.0, (I / 10 - 5) * 60.0)));
    }
    Scene.AddMesh(Mesh, Neon(FLinearColor::White, 1), FVector(0, 0, 300));
    // Bound as a reference, so after each capture it shows the new counters; a copy would keep the
    // old ones.
    const FRenderStats& Stats = RenderTest::Gpu().Renderer->GetLastStats();
    // Captures directly and not through Render, since the test reads counters and no pixels.
    ASSERT_TRUE(Scene.Capture->CaptureScene());
    EXPECT_EQ(Stats.MeshUploads, 1);   // one mesh shared by both components
    // Counted per component and not per instance: the 100 instances go up together.
    EXPECT_EQ(Stats.InstanceUploads, 1);

    ASSERT_TRUE(Scene.Capture->CaptureScene());
    EXPECT_EQ(Stats.MeshUploads, 0);
    EXPECT_EQ(Stats.InstanceUploads, 0);

    // Moving the parent is no change of the instances.
    Scene.Root->SetRelativeLocation(FVector(0, 10, 0));
    ASSERT_TRUE(Scene.Capture->CaptureScene());
    // Instance transforms are relative to their component, so moving a parent leaves the instance
    // data as it was.
    EXPECT_EQ(Stats.InstanceUploads, 0);

    Ism->UpdateInstanceTransform(3, FTransform(FVector(0, 0, -400)));
    ASSERT_TRUE(Scene.Capture->CaptureScene());
    EXPECT_EQ(Stats.MeshUploads, 0);
    // One changed instance is enough for an upload, and the shared mesh is not sent again.
    EXPECT_EQ(Stats.InstanceUploads, 1);

    // The mark alone causes the upload, even though the vertex data is the same. Code that edits a
    // mesh in place has to call it for the renderer to notice.
    Mesh->MarkChanged();
    ASSERT_TRUE(Scene.Capture->CaptureScene());
    EXPECT_EQ(Stats.MeshUploads, 1);
}

// First puts in everything that must draw nothing, then names one outside component in the list,
// and last uses a separate capture that has no list.
TEST(RenderScene, ShowOnlyListHiddenComponentsAndEmptyPools)
{
    REQUIRE_GPU();
    FScene Scene;
    RawColour(Scene);
    // This actor is not in the list of the scene's capture, so its cube must stay out of the first
    // picture although it is on the view axis.
    AActor Other("Other");
    auto* OtherRoot = Other.CreateComponent<UStaticMeshComponent>("Cube");
    OtherRoot->SetStaticMesh(Shape("Cube"));
    OtherRoot->SetMaterial(0, Neon(FLinearColor::White, 1));
    auto* Hidden = Scene.AddMesh(Shape("Cube"), Neon(FLinearColor::White, 1), FVector(0, 200, 0));
    Hidden->SetVisibility(false);
    Scene.AddInstanced(Shape("Cube"), Neon(FLinearColor::White, 1));   // no instances
    // A component without a mesh must be skipped without failing the capture.
    auto* NoMesh = Scene.AddMesh(nullptr, Neon(FLinearColor::White, 1), FVector(0, -200, 0));
    (void)NoMesh;
    ASSERT_TRUE(Scene.Render());
    // A threshold of 0 counts each pixel with any alpha at all, so even a faint trace of one of
    // these components would show.
    EXPECT_EQ(Scene.Coverage(0.f), 0.0);

    // A component named in the list is drawn even when its actor is not.
    Scene.Capture->ShowOnlyComponent(OtherRoot);
    ASSERT_TRUE(Scene.Render());
    // The outside cube is at the origin, so it covers the centre, which the first capture left
    // empty.
    EXPECT_EQ(Scene.AtUV(0.5, 0.5).A, 1.f);

    // Without a show-only list the capture draws the actors of its world.
    UWorld World;
    // The world takes over the actor and hands back a plain pointer, good for as long as World
    // lives.
    auto* Placed = World.AddActor(std::make_unique<AActor>("Placed"));
    auto* PlacedCube = Placed->CreateComponent<UStaticMeshComponent>("Cube");
    PlacedCube->SetStaticMesh(Shape("Cube"));
    PlacedCube->SetRelativeLocation(FVector(0, -200, 0));
    auto* Viewer = World.AddActor(std::make_unique<AActor>("Viewer"));
    // A fresh capture, because the scene's own is set to use its show-only list. This one leaves
    // the render mode at its default and finds Placed through the world they share.
    auto* Capture = Viewer->CreateComponent<USceneCaptureComponent2D>("Capture");
    Capture->SetRelativeLocation(FVector(-500, 0, 0));
    Capture->FOVAngle = 90;
    Capture->TextureTarget = UTextureRenderTarget2D::Create(160, 90);
    ASSERT_TRUE(Capture->CaptureScene());
    FLinearColor P;
    // y -200 at distance 500 projects to 0.3 across, the place where the cube has to be.
    ASSERT_TRUE(ReadLinearPixel(Capture->TextureTarget, 0.3f, 0.5f, P));
    EXPECT_EQ(P.A, 1.f);   // the default material, opaque
}

// The two targets differ in size, so state left over from one, such as its viewport or buffers,
// would spoil the other.
TEST(RenderScene, OneCaptureRendersIntoThumbnailAndOutputTargetsInTurn)
{
    REQUIRE_GPU();
    FScene Scene(640, 360);
    RawColour(Scene);
    Scene.AddMesh(Shape("Cube"), Neon(FLinearColor(0, 1, 0), 1), FVector(0, 0, 0));
    // Keeps hold of the full-size target while the capture points at the small one.
    auto Output = Scene.Target;
    auto Thumb = UTextureRenderTarget2D::Create(320, 180);
    // The second round also goes from the large target back to the small one, a change the first
    // round doesn't make.
    for (int Round = 0; Round < 2; ++Round) {
        Scene.Capture->TextureTarget = Thumb;
        ASSERT_TRUE(Scene.Capture->CaptureScene());
        Scene.Capture->TextureTarget = Output;
        ASSERT_TRUE(Scene.Capture->CaptureScene());
    }
    // Both are read after all the captures, so a capture that wrote into the wrong target would be
    // seen.
    for (const auto& Target : {Thumb, Output}) {
        std::vector<FLinearColor> Pixels;
        ASSERT_TRUE(ReadLinearPixels(Target, Pixels));
        // Guards the index below. The centre is row height / 2, column width / 2: for 320 x 180
        // that is 90 x 320 + 160 = 28960.
        ASSERT_EQ(Pixels.size(), size_t(Target->GetSizeX()) * size_t(Target->GetSizeY()));
        const FLinearColor Centre = Pixels[size_t(Target->GetSizeY() / 2) * size_t(Target->GetSizeX()) + size_t(Target->GetSizeX() / 2)];
        EXPECT_TRUE(Centre.Equals(FLinearColor(0, 1, 0, 1), 1e-3f));
        EXPECT_EQ(Pixels.front().A, 0.f);
    }
}

TEST(RenderScene, SkyAtmosphereFillsTheBackgroundOpaqueWhileShown)
{
    REQUIRE_GPU();
    struct FCase {
        const char* Name;
        bool bVisible, bFlag;
        // The sky shows when the component is visible and the capture's flag is on; the last two
        // cases switch off one of these each.
        bool bSky;
    } const Cases[] = {{"shown", true, true, true}, {"Atmosphere flag off", true, false, false}, {"hidden", false, true, false}};
    for (const FCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        FScene Scene;
        RawColour(Scene);
        auto* Sky = Scene.Actor->CreateComponent<USkyAtmosphereComponent>("Sky");
        Sky->SetupAttachment(Scene.Root);
        Sky->SetVisibility(C.bVisible);
        Scene.Capture->SetShowFlag("Atmosphere", C.bFlag);
        Scene.AddMesh(Shape("Cube"), Neon(FLinearColor(1, 0, 0), 1), FVector(0, 0, 0));
        ASSERT_TRUE(Scene.Render());
        // Pixel (3, 1) of the 160 x 90 picture, far from the cube in the middle.
        const FLinearColor Corner = Scene.AtUV(0.02, 0.02);
        EXPECT_EQ(Corner.A, C.bSky ? 1.f : 0.f);
        // Compares two truths: some blue where the sky is expected and none where it isn't,
        // without fixing the colour of the sky.
        EXPECT_EQ(Corner.B > 0.f, C.bSky);
        // Geometry stays in front of the sky.
        EXPECT_TRUE(Scene.AtUV(0.5, 0.5).Equals(FLinearColor(1, 0, 0, 1), 1e-3f));
    }
}

namespace {

// Two squares facing the camera at x = 0: y -200..0 is the first section, 0..200 the second.
std::shared_ptr<UStaticMesh> TwoSectionWall(bool bSections)
{
    auto Mesh = std::make_shared<UStaticMesh>("Wall");
    FMeshData& Data = Mesh->Mesh;
    for (const double Y0 : {-200.0, 0.0}) {
        // The indices of a square count from its own first vertex: 0 for the first square and 4
        // for the second.
        const uint32_t First = uint32_t(Data.Positions.size());
        // The corners come as lower left, upper left, lower right, upper right in the camera's
        // view. The index order below makes both triangles run clockwise from there, the same way
        // round, so neither is culled on its own.
        for (const auto& [Y, Z] : {std::pair{Y0, -100.0}, {Y0, 100.0}, {Y0 + 200, -100.0}, {Y0 + 200, 100.0}}) {
            Data.Positions.push_back(FVector(0, Y, Z));
            Data.Normals.push_back(FVector(-1, 0, 0));
            // One pair for each vertex keeps the arrays in step; the neon materials of this test
            // don't need real coordinates.
            Data.UVs.insert(Data.UVs.end(), {0.f, 0.f});
        }
        Data.Indices.insert(Data.Indices.end(), {First, First + 1, First + 2, First + 2, First + 1, First + 3});
    }
    if (bSections) {
        // First index, number of indices and material slot: each square has two triangles, so six
        // indices. Without sections the mesh is drawn as one piece.
        Data.Sections = {{0, 6, 0}, {6, 6, 1}};
    }
    // Comes after the last vertex, since the bounds have to hold both squares.
    Data.ComputeBounds();
    return Mesh;
}

} // namespace

// For each section the component's material in that slot wins, and the mesh's own is used where
// the component has none. Without sections the whole wall takes slot 0, so the blue in slot 1
// doesn't show.
TEST(RenderScene, SectionsDrawWithTheComponentsSlotMaterialElseTheMeshs)
{
    REQUIRE_GPU();
    const FLinearColor Red(1, 0, 0), Green(0, 1, 0), Blue(0, 0, 1);
    struct FCase {
        const char* Name;
        bool bSections;
        bool bOverrideSlot1;   // the component sets blue on slot 1
        FLinearColor Left, Right;
    } const Cases[] = {
        {"mesh slots", true, false, Red, Green},
        {"component slot 1 over the mesh's", true, true, Red, Blue},
        {"no sections: all with slot 0", false, true, Red, Red},
    };
    for (const FCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        FScene Scene;
        RawColour(Scene);
        auto Mesh = TwoSectionWall(C.bSections);
        Mesh->StaticMaterials = {{"M0", Neon(Red, 1.f)}, {"M1", Neon(Green, 1.f)}};
        // The null material leaves slot 0 of the component empty, so the left square falls back to
        // the mesh's red.
        UStaticMeshComponent* Wall = Scene.AddMesh(Mesh, nullptr, FVector(0, 0, 0));
        if (C.bOverrideSlot1) {
            Wall->SetMaterial(1, Neon(Blue, 1.f));
        }
        ASSERT_TRUE(Scene.Render());
        // These are y -150 and 150 on the wall, well inside the two squares, which meet at 0.5.
        const FLinearColor Left = Scene.AtUV(0.35, 0.5), Right = Scene.AtUV(0.65, 0.5);
        EXPECT_TRUE(Left.Equals(C.Left, 1e-3f)) << Left.R << " " << Left.G << " " << Left.B;
        EXPECT_TRUE(Right.Equals(C.Right, 1e-3f)) << Right.R << " " << Right.G << " " << Right.B;
    }
}

// One shared channel is enough, as the third case shows: the cube is in channels 0 and 1 and the
// light just in 1.
TEST(RenderScene, LightsReachOnlyPrimitivesSharingALightingChannel)
{
    REQUIRE_GPU();
    auto Lit = MakeMaterial("Lit", {{"Power", 1.f}, {"Brightness", 1.f}}, {{"Color", FLinearColor(0.5f, 0.5f, 0.5f)}});
    struct FCase {
        const char* Name;
        FLightingChannels Light, Primitive;
        bool bLit;
    } const Cases[] = {
        {"both channel 0", {true, false, false}, {true, false, false}, true},
        {"light channel 1, primitive channel 0", {false, true, false}, {true, false, false}, false},
        {"light channel 1, primitive channels 0 and 1", {false, true, false}, {true, true, false}, true},
        {"light channel 0, primitive channel 1 only", {true, false, false}, {false, true, false}, false},
    };
    for (const FCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        FScene Scene;
        RawColour(Scene);
        Scene.AddMesh(Shape("Cube"), Lit, FVector(0, 0, 0), FVector(2, 2, 2))->LightingChannels = C.Primitive;
        // Not rotated, it shines along +X onto the face the camera sees, so a dark face can only
        // be due to the channels.
        auto* Sun = Scene.Actor->CreateComponent<UDirectionalLightComponent>("Sun");
        Sun->SetupAttachment(Scene.Root);
        Sun->SetIntensity(2);
        Sun->LightingChannels = C.Light;
        ASSERT_TRUE(Scene.Render());
        const float Face = Scene.AtUV(0.5, 0.5).R;
        if (C.bLit) {
            EXPECT_GT(Face, 0.05f);
        } else {
            // The cube has no other light, so without a shared channel the face is black.
            EXPECT_LT(Face, 1e-4f);
        }
    }
}

TEST(RenderScene, ATexturesOwnMipLevelsAreTheOnesSampledWhenSmall)
{
    REQUIRE_GPU();
    // Red at full size, blue in every smaller level: a 256 texture on a cube about 16 pixels
    // wide samples a small level.
    constexpr int32_t Size = 256;
    auto Texture = UTexture2D::CreateTransient(Size, Size);
    ASSERT_TRUE(Texture->SetPixels(Opaque(Size, 0)));
    FScene Scene;
    // UseTex is a default of the base material here, so the returned instance isn't needed. With
    // 256 texels over about 16 pixels, one pixel spans 16 texels, which points to level 4, the one
    // 16 texels wide.
    CubeWithTexture(Scene, Texture, MakeMaterial("Screen", {{"Power", 1.f}, {"UseTex", 1.f}}));

    ASSERT_TRUE(Scene.Render());
    const FLinearColor Generated = Scene.AtUV(0.5, 0.5);
    EXPECT_GT(Generated.R, 0.9f);   // the levels made from the red picture
    EXPECT_LT(Generated.B, 0.1f);

    std::vector<std::vector<uint8_t>> Levels;
    // From 128 down to 1, eight levels in all. The full size is left out because SetPixels has
    // already given it, and it stays red so that the two sources can be told apart.
    for (int32_t S = Size / 2; S >= 1; S /= 2) {
        Levels.push_back(Opaque(S, 2));
    }
    ASSERT_TRUE(Texture->SetMips(std::move(Levels)));
    // The same scene again: the new levels must replace those already uploaded for the first
    // capture.
    ASSERT_TRUE(Scene.Render());
    const FLinearColor Own = Scene.AtUV(0.5, 0.5);
    // Blue is found only in the levels given by hand, so this shows that they were sampled and not
    // made again from the red picture.
    EXPECT_GT(Own.B, 0.9f) << Own.R << " " << Own.G << " " << Own.B;
    EXPECT_LT(Own.R, 0.1f);
}
