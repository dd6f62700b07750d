// Unreal Engine install discovery (see the header).
#include "Links/VyoEngineInstalls.h"

#include "Engine/Core/Files.h"
#include "Engine/Core/Paths.h"
#include "Engine/Core/Strings.h"
#include "Engine/Json/Json.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Read from the folder GetInstallationRoot returns, so the working directory plays no part in
// finding it.
constexpr const char* InstallerHintFile = "UnrealEngine.txt";
constexpr const char* DefaultInstallFolder = "/opt/Epic Games";
// Both ends of the probed range are inclusive: 2 majors times 16 minors is 32 versions. An engine
// outside it, such as 4.27, can still be found through the installer hint, whose version comes
// from its build file.
constexpr int32_t FirstProbedMajor = 5;
constexpr int32_t LastProbedMajor = 6;
constexpr int32_t LastProbedMinor = 15;

// "+5", "-1", "42": digits after an optional sign, nothing else.
bool IsWholeNumber(std::string_view Text)
{
    if (!Text.empty() && (Text.front() == '+' || Text.front() == '-'))
        Text.remove_prefix(1);
    // The emptiness test must stay: all_of is true for an empty range, so a lone "+" or an empty
    // text would otherwise pass as a number.
    return !Text.empty() && std::all_of(Text.begin(), Text.end(), [](char C) { return C >= '0' && C <= '9'; });
}

// The value of the leading digits (after an optional sign), saturated; 0 when there are none.
int64_t LeadingNumber(std::string_view Text)
{
    bool bNegative = false;
    if (!Text.empty() && (Text.front() == '+' || Text.front() == '-')) {
        bNegative = Text.front() == '-';
        Text.remove_prefix(1);
    }
    // Value stays at or below the int32 maximum after each digit, so Value * 10 + 9 fits easily in
    // int64 and a digit string of any length cannot overflow.
    constexpr int64_t Cap = std::numeric_limits<int32_t>::max();
    int64_t Value = 0;
    for (const char C : Text) {
        if (C < '0' || C > '9')
            break;
        Value = std::min(Cap, Value * 10 + (C - '0'));
    }
    return bNegative ? -Value : Value;
}

struct FVersionNumbers {
    int64_t Major = 0;
    int64_t Minor = 0;
};

// The major part must be a whole number, while the minor part may carry a tail: "5.4.1" and
// "5.4-beta" both give 5 and 4. A text without a dot, or with a major such as "UE5", gives 0.0 and
// so sorts before real versions.
FVersionNumbers ParseVersion(std::string_view Text)
{
    const size_t Dot = Text.find('.');
    if (Dot == std::string_view::npos || !IsWholeNumber(Text.substr(0, Dot)))
        return {};
    return {LeadingNumber(Text.substr(0, Dot)), LeadingNumber(Text.substr(Dot + 1))};
}

// A JSON number that is a whole int32.
bool ReadWholeNumber(const FJsonObject& Object, std::string_view Key, int32_t& Out)
{
    // The range is tested before the cast, because converting a double outside int32 is undefined
    // behaviour. A value such as 5.5 fails the trunc comparison, and Out keeps its old value on
    // failure.
    double Value = 0;
    if (!Object.TryGetNumber(Key, Value) || !std::isfinite(Value) || Value != std::trunc(Value) ||
        Value < std::numeric_limits<int32_t>::min() || Value > std::numeric_limits<int32_t>::max())
        return false;
    Out = int32_t(Value);
    return true;
}

// The [Installations] section of the engine's per-user install list: version text -> root.
Engine::TCaseMap<std::string> ReadUserInstallList()
{
    Engine::TCaseMap<std::string> Entries;
    std::string Text;
    if (!Engine::Files::ReadText(Engine::Paths::ConfigHome() / "Epic" / "UnrealEngine" / "Install.ini", Text))
        return Entries;
    // Entries before the first section header are ignored, since the flag starts false.
    bool bInSection = false;
    size_t Start = 0;
    while (Start < Text.size()) {
        // A last line without a newline ends at the end of the text; Start then moves past the
        // size and the loop stops.
        size_t End = Text.find('\n', Start);
        if (End == std::string::npos)
            End = Text.size();
        const std::string_view Line = Engine::TrimView(std::string_view(Text).substr(Start, End - Start));
        Start = End + 1;
        if (Line.empty() || Line.front() == ';' || Line.front() == '#')
            continue;
        // A header of another section clears the flag again, so keys that follow it are not taken
        // for installs.
        if (Line.front() == '[') {
            bInSection = Engine::EqualsIgnoreCase(Line, "[Installations]");
            continue;
        }
        const size_t Equals = Line.find('=');
        if (bInSection && Equals != std::string_view::npos)
            Entries.emplace(Engine::Trim(Line.substr(0, Equals)),
                            Engine::WithoutSurroundingQuotes(Engine::TrimView(Line.substr(Equals + 1))));
    }
    return Entries;
}

} // namespace

// The path is made absolute before its parent is taken, because the parent of a bare relative
// folder name would be empty.
fs::path GetInstallationRoot()
{
    return Engine::Paths::MakeAbsolute(Engine::Paths::ContentDir()).parent_path();
}

fs::path GetEditorExecutable(const fs::path& Root)
{
    return Root / "Engine" / "Binaries" / "Linux" / "UnrealEditor";
}

// Both tests are needed: access with X_OK also succeeds on a folder that may be entered, which
// is_regular_file rules out. The error_code overload reports a missing or unreachable path as
// false instead of throwing.
bool IsRunnableFile(const fs::path& Path)
{
    std::error_code Error;
    return !Path.empty() && fs::is_regular_file(Path, Error) && ::access(Path.c_str(), X_OK) == 0;
}

std::string GetInstallerEngineRoot()
{
    std::string Text;
    if (!Engine::Files::ReadText(GetInstallationRoot() / InstallerHintFile, Text))
        return {};
    std::string Root = Engine::Trim(Text);
    // Both suffixes are 7 characters long, so one length serves either slash: "/opt/UE_5.4/Engine"
    // becomes "/opt/UE_5.4". Callers append "Engine" themselves and would otherwise look in
    // Engine/Engine.
    if (Engine::EndsWithIgnoreCase(Root, "\\Engine") || Engine::EndsWithIgnoreCase(Root, "/Engine"))
        Root.resize(Root.size() - std::string_view("/Engine").size());
    return Root;
}

std::string GetEngineVersion(const std::string& Root)
{
    // An empty root is refused first, since the editor path built from it would be relative to the
    // working directory.
    if (Root.empty() || !IsRunnableFile(GetEditorExecutable(Root)))
        return {};
    std::string Text;
    std::string Error;
    FJsonObject Build;
    int32_t Major = 0;
    int32_t Minor = 0;
    // The conditions run in order and stop at the first failure, so a missing file, bad JSON or a
    // fractional number each end in the same empty result.
    if (!Engine::Files::ReadText(fs::path(Root) / "Engine" / "Build" / "Build.version", Text) ||
        !Engine::Json::ParseObject(Text, Build, Error) || !ReadWholeNumber(Build, "MajorVersion", Major) ||
        !ReadWholeNumber(Build, "MinorVersion", Minor))
        return {};
    return Engine::Format("%d.%d", int(Major), int(Minor));
}

// The text is returned as the project holds it, without checking that it is a version. An
// association that is not in "x.y" form therefore compares as 0.0 in CompareVersions.
std::string GetEngineAssociation(const std::string& ProjectFile)
{
    std::string Text;
    std::string Error;
    FJsonObject Project;
    if (ProjectFile.empty() || !Engine::Files::ReadText(ProjectFile, Text) ||
        !Engine::Json::ParseObject(Text, Project, Error))
        return {};
    return Project.GetString("EngineAssociation");
}

// Compares numbers, not characters, and is false for equal versions, as the sort in
// SortEngineInstalls requires of its ordering.
bool CompareVersions(std::string_view A, std::string_view B)
{
    const FVersionNumbers Older = ParseVersion(A);
    const FVersionNumbers Newer = ParseVersion(B);
    return Older.Major < Newer.Major || (Older.Major == Newer.Major && Older.Minor < Newer.Minor);
}

std::vector<FEngineInstall> FindEngineInstalls()
{
    std::vector<FEngineInstall> Installs;
    // The hinted root goes in first, under the version its build file states. The probing loop
    // then skips that version, so the hint wins over the folders.
    if (std::string Root = GetInstallerEngineRoot(); !Root.empty()) {
        if (std::string Version = GetEngineVersion(Root); !Version.empty())
            Installs.push_back({std::move(Version), std::move(Root)});
    }
    // The launcher's install list and the machine-wide registry have no Linux form: absent.
    const Engine::TCaseMap<std::string> UserList = ReadUserInstallList();
    const fs::path HomeFolder = Engine::Paths::HomeDir() / "Epic Games";
    for (int32_t Major = FirstProbedMajor; Major <= LastProbedMajor; ++Major) {
        for (int32_t Minor = 0; Minor <= LastProbedMinor; ++Minor) {
            const std::string Version = Engine::Format("%d.%d", int(Major), int(Minor));
            // Keeps one install per version.
            if (FindEngineInstall(Installs, Version))
                continue;
            std::vector<fs::path> Candidates;
            // An empty listed root is skipped, because it would make the editor path relative to
            // the working directory.
            if (const auto Listed = UserList.find(Version); Listed != UserList.end() && !Listed->second.empty())
                Candidates.emplace_back(Listed->second);
            Candidates.push_back(fs::path(DefaultInstallFolder) / ("UE_" + Version));
            Candidates.push_back(HomeFolder / ("UE_" + Version));
            for (const fs::path& Root : Candidates) {
                // A probed install takes its version from the list key or folder name; its build
                // file is not read here.
                if (IsRunnableFile(GetEditorExecutable(Root))) {
                    Installs.push_back({Version, Root.string()});
                    break;
                }
            }
        }
    }
    // The hinted install stands first whatever its version, so the list needs sorting before it is
    // returned.
    SortEngineInstalls(Installs);
    return Installs;
}

void SortEngineInstalls(std::vector<FEngineInstall>& Installs)
{
    std::stable_sort(Installs.begin(), Installs.end(), [](const FEngineInstall& A, const FEngineInstall& B) {
        return CompareVersions(A.Version, B.Version);
    });
}

// The result points into Installs, so it is valid only until that vector is changed or destroyed.
const FEngineInstall* FindEngineInstall(const std::vector<FEngineInstall>& Installs, std::string_view Version)
{
    const auto Found = std::find_if(Installs.begin(), Installs.end(), [&](const FEngineInstall& Install) {
        return Engine::EqualsIgnoreCase(Install.Version, Version);
    });
    return Found == Installs.end() ? nullptr : &*Found;
}

std::string JoinEngineVersions(const std::vector<FEngineInstall>& Installs, std::string_view Separator)
{
    std::string Joined;
    // The separator goes before each entry but the first: "5.3" and "5.4" joined by ", " give
    // "5.3, 5.4", and an empty list gives an empty text.
    for (size_t Index = 0; Index < Installs.size(); ++Index) {
        if (Index > 0)
            Joined += Separator;
        Joined += Installs[Index].Version;
    }
    return Joined;
}
