/*
 * Turns a JSON material library into program descriptions and registered material assets, without
 * touching GL. ReadMaterialLibrary parses the file into a local FMaterialLibrary, programs before
 * materials, because a surface material is accepted only if its program is already in the list.
 * LoadMaterialLibrary then builds a UShaderMaterial from each entry and registers it under its
 * path. LoadDefaultMaterialLibrary does this once per process for the content folder and remembers
 * the outcome. A bad entry costs a warning and is left out, while an unreadable or unparsable file
 * fails the whole call.
 */
#include "Engine/Render/MaterialLibrary.h"

#include "Engine/Core/Files.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Paths.h"
#include "Engine/Json/Json.h"
#include "Engine/Scene/Assets.h"

#include <mutex>

using namespace Engine::Render;

namespace {

struct FNamedMatte {
    const char* Name;
    ECaptureAlphaMatte Matte;
};
// Spellings accepted for "AlphaMatte", compared without regard to case. A matte missing from this
// table is refused by ReadMaterial.
constexpr FNamedMatte MatteNames[] = {{"None", ECaptureAlphaMatte::None},
                                      {"Extract", ECaptureAlphaMatte::Extract},
                                      {"ExtractInverted", ECaptureAlphaMatte::ExtractInverted},
                                      {"Fix", ECaptureAlphaMatte::Fix},
                                      {"Opaque", ECaptureAlphaMatte::Opaque}};

// Accepts three or four numbers, with alpha 1 when it is left out: [1, 0.5, 0] becomes (1, 0.5, 0,
// 1). The size check also keeps the loop inside C. Out is written only after every item proved to
// be a number.
bool ReadColor(const FJsonValue& Value, FLinearColor& Out)
{
    const FJsonArray* Items = Value.TryGetArray();
    if (!Items || Items->size() < 3 || Items->size() > 4) {
        return false;
    }
    float C[4] = {0, 0, 0, 1};
    for (size_t I = 0; I < Items->size(); ++I) {
        double N = 0;
        if (!(*Items)[I].TryGetNumber(N)) {
            return false;
        }
        C[I] = float(N);
    }
    Out = FLinearColor(C[0], C[1], C[2], C[3]);
    return true;
}

// On false, Why holds the reason for the caller's warning and Out may be partly filled, so it must
// be dropped.
bool ReadProgram(const std::string& Name, const FJsonObject& Object, FProgramDesc& Out, std::string& Why)
{
    Out.Name = Name;
    if (!Object.TryGetString("Vertex", Out.Vertex) || !Object.TryGetString("Fragment", Out.Fragment)) {
        Why = "needs \"Vertex\" and \"Fragment\"";
        return false;
    }
    const std::string Blend = Object.GetString("Blend", "Opaque");
    // The opaque case assigns nothing and relies on the default of FProgramDesc::Blend; the else
    // branch only turns away unknown words.
    if (Engine::EqualsIgnoreCase(Blend, "Translucent")) {
        Out.Blend = EBlendMode::Translucent;
    } else if (!Engine::EqualsIgnoreCase(Blend, "Opaque")) {
        Why = "unknown \"Blend\" " + Blend;
        return false;
    }
    Out.bTwoSided = Object.GetBool("TwoSided", false);
    return true;
}

// Fills Out step by step and may leave it incomplete on false, with the reason in Why. Library
// must already hold its programs.
bool ReadMaterial(const FJsonObject& Object, const FMaterialLibrary& Library, FMaterialEntry& Out, std::string& Why)
{
    // Read first so that the caller's warning can name the entry whatever fails later.
    if (!Object.TryGetString("Path", Out.Path) || Out.Path.empty()) {
        Why = "needs a \"Path\"";
        return false;
    }
    UShaderMaterial::FDesc& Desc = Out.Desc;
    const std::string Domain = Object.GetString("Domain", "Surface");
    if (Engine::EqualsIgnoreCase(Domain, "PostProcess")) {
        Desc.Domain = EMaterialDomain::PostProcess;
        const std::string Matte = Object.GetString("AlphaMatte", "None");
        bool bKnown = false;
        for (const FNamedMatte& Named : MatteNames) {
            if (Engine::EqualsIgnoreCase(Matte, Named.Name)) {
                Desc.AlphaMatte = Named.Matte;
                bKnown = true;
            }
        }
        if (!bKnown) {
            Why = "unknown \"AlphaMatte\" " + Matte;
            return false;
        }
        // Post-process materials end here: a program, scalars, vectors, textures or a collection
        // in their entry are not read.
        return true;
    }
    if (Engine::EqualsIgnoreCase(Domain, "Volume")) {
        Desc.Domain = EMaterialDomain::Volume;
    } else if (!Engine::EqualsIgnoreCase(Domain, "Surface")) {
        Why = "unknown \"Domain\" " + Domain;
        return false;
    }
    // A volume material skips this test, so it needs no program and one given in its entry is not
    // stored. For a surface, a missing name and an unknown name give the same message.
    if (Desc.Domain == EMaterialDomain::Surface
        && (!Object.TryGetString("Program", Desc.Program) || !Library.FindProgram(Desc.Program))) {
        Why = "names no program of the library";
        return false;
    }
    if (const FJsonObject* Scalars = Object.TryGetObject("Scalars")) {
        for (const FJsonField& Field : Scalars->Fields()) {
            double N = 0;
            if (!Field.Value.TryGetNumber(N)) {
                Why = "scalar " + Field.Key + " is no number";
                return false;
            }
            Desc.Scalars[Field.Key] = float(N);
        }
    }
    if (const FJsonObject* Vectors = Object.TryGetObject("Vectors")) {
        for (const FJsonField& Field : Vectors->Fields()) {
            FLinearColor C;
            if (!ReadColor(Field.Value, C)) {
                Why = "vector " + Field.Key + " is no list of 3 or 4 numbers";
                return false;
            }
            Desc.Vectors[Field.Key] = C;
        }
    }
    Desc.Collection = Object.GetString("Collection", "");
    if (const FJsonArray* Textures = Object.TryGetArray("Textures")) {
        // File order is kept and repeated names stay. One empty text refuses the whole material.
        for (const FJsonValue& Item : *Textures) {
            if (Item.AsString().empty()) {
                Why = "texture names must be texts";
                return false;
            }
            Desc.Textures.push_back(Item.AsString());
        }
    }
    return true;
}

// Collects the parameter names without their values, which is the form the UMaterial base takes.
FMaterialParameterNames NamesOf(const UShaderMaterial::FDesc& Desc)
{
    FMaterialParameterNames Names;
    for (const auto& [Name, Value] : Desc.Scalars) {
        Names.Scalars.push_back(Name);
    }
    for (const auto& [Name, Value] : Desc.Vectors) {
        Names.Vectors.push_back(Name);
    }
    Names.Textures = Desc.Textures;
    return Names;
}

} // namespace

// The base class is initialised before Desc, so NamesOf reads InDesc while it is still whole; the
// move into Desc comes after.
UShaderMaterial::UShaderMaterial(std::string Path, FDesc InDesc)
    : UMaterial(std::move(Path), NamesOf(InDesc)), Desc(std::move(InDesc))
{
}

// Ignores case and returns the first match, so of two programs named "Lit" and "LIT" the earlier
// one wins. The pointer aims into Programs and is invalid once that vector grows or is destroyed.
const Engine::Render::FProgramDesc* FMaterialLibrary::FindProgram(std::string_view Name) const
{
    for (const FProgramDesc& Program : Programs) {
        if (Engine::EqualsIgnoreCase(Program.Name, Name)) {
            return &Program;
        }
    }
    return nullptr;
}

bool Engine::Render::ReadMaterialLibrary(const std::filesystem::path& File, FMaterialLibrary& Out, std::string& Error)
{
    std::string Text;
    if (!Engine::Files::ReadText(File, Text, &Error)) {
        Error = "cannot read " + File.string() + ": " + Error;
        return false;
    }
    FJsonObject Root;
    if (!Engine::Json::ParseObject(Text, Root, Error)) {
        Error = File.string() + ": " + Error;
        return false;
    }
    // Filled locally and moved to Out at the very end, so a failed read leaves the caller's
    // library as it was.
    FMaterialLibrary Library;
    Library.Folder = File.parent_path();
    if (const FJsonObject* Programs = Root.TryGetObject("Programs")) {
        for (const FJsonField& Field : Programs->Fields()) {
            FProgramDesc Program;
            // This text survives only when the value is no object, because the && then skips
            // ReadProgram; each failure inside ReadProgram replaces it.
            std::string Why = "is no object";
            if (const FJsonObject* Object = Field.Value.TryGetObject(); Object && ReadProgram(Field.Key, *Object, Program, Why)) {
                Library.Programs.push_back(std::move(Program));
            } else {
                ENGINE_LOG(LogTemp, Warning, "%s: program %s skipped: %s", File.string().c_str(), Field.Key.c_str(), Why.c_str());
            }
        }
    }
    Library.DefaultMaterial = Root.GetString("DefaultMaterial");
    // Must follow the programs loop. Without a "Programs" object every surface material is
    // skipped, while post-process and volume materials still load.
    if (const FJsonArray* Materials = Root.TryGetArray("Materials")) {
        for (const FJsonValue& Item : *Materials) {
            FMaterialEntry Entry;
            std::string Why = "is no object";
            if (const FJsonObject* Object = Item.TryGetObject(); Object && ReadMaterial(*Object, Library, Entry, Why)) {
                Library.Materials.push_back(std::move(Entry));
            } else {
                // The path is empty in this warning when the item is no object or has no usable
                // "Path".
                ENGINE_LOG(LogTemp, Warning, "%s: material %s skipped: %s", File.string().c_str(), Entry.Path.c_str(), Why.c_str());
            }
        }
    }
    Out = std::move(Library);
    return true;
}

// Registration starts only after the whole file was read, so a file that fails registers nothing.
// The programs and the default material path are dropped with the local library.
bool Engine::Render::LoadMaterialLibrary(const std::filesystem::path& File, std::string& Error)
{
    FMaterialLibrary Library;
    if (!ReadMaterialLibrary(File, Library, Error)) {
        return false;
    }
    for (FMaterialEntry& Entry : Library.Materials) {
        // The path is copied because Register needs it again on the next line; the description is
        // moved, as the entry is not used afterwards.
        auto Material = std::make_shared<UShaderMaterial>(Entry.Path, std::move(Entry.Desc));
        Engine::Assets::Register(Entry.Path, std::move(Material));
    }
    return true;
}

bool Engine::Render::LoadDefaultMaterialLibrary(std::string& Error)
{
    static std::once_flag Once;
    static bool bLoaded = false;
    static std::string LoadError;
    // Threads that arrive during the first call wait for it, then read the finished result. A
    // failure is remembered too: later calls return the same false and message without trying the
    // file again, and the error is logged once.
    std::call_once(Once, [] {
        bLoaded = LoadMaterialLibrary(Engine::Paths::ContentDir() / "Shaders" / "Materials.json", LoadError);
        if (!bLoaded) {
            ENGINE_LOG(LogTemp, Error, "Materials not loaded: %s", LoadError.c_str());
        }
    });
    Error = LoadError;
    return bLoaded;
}

