/*
 * Works out where the program's folders lie and normalises path text. Folder lookups take the
 * first usable source in a fixed order and read the environment again on each call, while the
 * starting folder is kept from load time. They build on each other: DocumentsDir reads a file
 * below ConfigHome, which itself falls back to HomeDir. The project name and the content override
 * are shared settings behind one mutex.
 */
#include "Engine/Core/Paths.h"

#include "Engine/Core/Strings.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <pwd.h>
#include <unistd.h>
#include <vector>

#ifndef QIV_SOURCE_CONTENT_DIR
#define QIV_SOURCE_CONTENT_DIR ""
#endif

namespace Engine::Paths {
namespace fs = std::filesystem;
namespace {

struct FPathState {
    std::mutex Mutex;
    std::string Project = "QIVSceneLoader";
    fs::path ContentOverride;
};

FPathState& State()
{
    static FPathState S;
    return S;
}

fs::path CurrentDir()
{
    std::error_code Ec;
    fs::path Dir = fs::current_path(Ec);
    return Ec ? fs::path("/") : Dir;
}

// The function-local static fixes the answer at the first call, so a later change of working
// folder does not alter it.
const fs::path& StartDir()
{
    static const fs::path Dir = CurrentDir();
    return Dir;
}

// Taken while static objects are built, before main() can change the working folder.
[[maybe_unused]] const fs::path& GStartDirAtLoad = StartDir();

// An XDG variable counts only when it is set to an absolute path.
fs::path AbsoluteEnv(const char* Name)
{
    const char* Value = std::getenv(Name);
    // An empty value fails the second test too, since its first character is the terminator.
    if (!Value || Value[0] != '/') {
        return {};
    }
    return fs::path(Value);
}

bool IsDir(const fs::path& P)
{
    std::error_code Ec;
    return !P.empty() && fs::is_directory(P, Ec);
}

// Reads the value of one line of user-dirs.dirs: NAME="$HOME/sub" or NAME="/abs". Only the
// "$HOME" prefix is expanded; nothing else of the shell syntax is honoured.
fs::path ParseUserDirsValue(std::string_view Value, const fs::path& Home)
{
    Value = TrimView(Value);
    if (Value.size() < 2 || Value.front() != '"') {
        return {};
    }
    std::string Text;
    bool bClosed = false;
    for (size_t I = 1; I < Value.size(); ++I) {
        const char C = Value[I];
        // A backslash makes the next character literal, so an escaped quote does not end the
        // value.
        if (C == '\\' && I + 1 < Value.size()) {
            Text += Value[++I];
        } else if (C == '"') {
            bClosed = true;
            break;
        } else {
            Text += C;
        }
    }
    if (!bClosed) {
        return {};
    }
    // For "$HOME/Docs" the six characters up to the slash go and "Docs" is joined to Home; with
    // its slash kept it would be absolute and replace Home. Plain "$HOME" has only five
    // characters, so std::min keeps substr in range.
    if (Text == "$HOME" || Text.starts_with("$HOME/")) {
        return Home / fs::path(Text.substr(std::min<size_t>(Text.size(), 6)));
    }
    if (!Text.empty() && Text.front() == '/') {
        return fs::path(Text);
    }
    return {};
}

fs::path DocumentsFromUserDirs(const fs::path& Home)
{
    std::ifstream In(ConfigHome() / "user-dirs.dirs");
    std::string Line;
    fs::path Found;
    while (std::getline(In, Line)) {
        const std::string_view View = TrimView(Line);
        constexpr std::string_view Key = "XDG_DOCUMENTS_DIR=";
        if (View.starts_with(Key)) {
            // The last matching line wins. If its value cannot be parsed, Found becomes empty
            // again and DocumentsDir uses its default.
            Found = ParseUserDirsValue(View.substr(Key.size()), Home);
        }
    }
    return Found;
}

// "." and ".." resolved by name, no trailing separator; backslashes are left alone.
fs::path NormalizeByName(const fs::path& Path)
{
    if (Path.empty()) {
        return {};
    }
    std::string Out = Path.lexically_normal().generic_string();
    // lexically_normal keeps a trailing separator ("a/b/" stays "a/b/"), so it is removed here;
    // the size test preserves the root "/".
    while (Out.size() > 1 && Out.back() == '/') {
        Out.pop_back();
    }
    return fs::path(Out.empty() ? std::string(".") : Out);
}

} // namespace

void SetProjectName(std::string_view Name)
{
    FPathState& S = State();
    std::lock_guard Lock(S.Mutex);
    S.Project = std::string(Name);
}

std::string ProjectName()
{
    FPathState& S = State();
    std::lock_guard Lock(S.Mutex);
    return S.Project;
}

fs::path HomeDir()
{
    if (const char* Home = std::getenv("HOME"); Home && *Home) {
        return fs::path(Home);
    }
    std::vector<char> Buffer(16384);
    passwd Entry{};
    passwd* Result = nullptr;
    // A user without an entry gives return code 0 with a null Result, hence both tests. pw_dir
    // points into Buffer, so it is copied into a path before Buffer is destroyed.
    if (getpwuid_r(getuid(), &Entry, Buffer.data(), Buffer.size(), &Result) == 0 && Result && Result->pw_dir) {
        return fs::path(Result->pw_dir);
    }
    return fs::path("/");
}

fs::path ConfigHome()
{
    fs::path Dir = AbsoluteEnv("XDG_CONFIG_HOME");
    return Dir.empty() ? HomeDir() / ".config" : Dir;
}

fs::path ProjectSavedDir()
{
    return ConfigHome() / ProjectName() / "Saved";
}

fs::path DocumentsDir()
{
    if (fs::path Dir = AbsoluteEnv("XDG_DOCUMENTS_DIR"); !Dir.empty()) {
        return Dir;
    }
    const fs::path Home = HomeDir();
    if (fs::path Dir = DocumentsFromUserDirs(Home); !Dir.empty()) {
        return Dir;
    }
    return Home / "Documents";
}

void SetContentDirOverride(const fs::path& Dir)
{
    FPathState& S = State();
    std::lock_guard Lock(S.Mutex);
    S.ContentOverride = Dir;
}

fs::path ContentDir()
{
    {
        // The inner block releases the lock before the environment and disk lookups, which need no
        // shared state.
        FPathState& S = State();
        std::lock_guard Lock(S.Mutex);
        if (!S.ContentOverride.empty()) {
            return S.ContentOverride;
        }
    }
    if (const char* Env = std::getenv("QIV_CONTENT_DIR"); Env && *Env) {
        return fs::path(Env);
    }
    const fs::path Exe = ExecutableDir();
    // For an executable in /opt/app/bin this tries /opt/app/bin/Content, /opt/app/Content and
    // /opt/Content, and the nearest existing folder wins.
    for (const fs::path& Candidate : {Exe / "Content", Exe.parent_path() / "Content", Exe.parent_path().parent_path() / "Content"}) {
        if (IsDir(Candidate)) {
            return Candidate;
        }
    }
    return fs::path(QIV_SOURCE_CONTENT_DIR);
}

fs::path LaunchDir()
{
    return StartDir();
}

fs::path ExecutableDir()
{
    std::error_code Ec;
    const fs::path Exe = fs::read_symlink("/proc/self/exe", Ec);
    return Ec ? LaunchDir() : Exe.parent_path();
}

bool IsAbsolutePathText(std::string_view Text)
{
    if (Text.starts_with("/") || Text.starts_with("\\\\")) {
        return true;
    }
    // The emptiness test comes first because Text[0] is read here. "C:file" counts as absolute as
    // well, since nothing after the colon is examined.
    const bool bLetter = !Text.empty() && ((Text[0] >= 'A' && Text[0] <= 'Z') || (Text[0] >= 'a' && Text[0] <= 'z'));
    return bLetter && Text.size() >= 2 && Text[1] == ':';
}

std::string NormalizePathText(std::string_view Text)
{
    std::string Slashed(Text);
    for (char& C : Slashed) {
        if (C == '\\') {
            C = '/';
        }
    }
    // For example, "a\b\..\c\" becomes "a/b/../c/" above and "a/c" here.
    return NormalizeByName(Slashed).string();
}

fs::path MakeAbsolute(const fs::path& Path)
{
    return NormalizeByName(Path.is_absolute() ? Path : CurrentDir() / Path);
}

fs::path MakeRelative(const fs::path& Path, const fs::path& Base)
{
    // Both sides must be absolute for a comparison by name to work: /a/b seen from /a/c gives
    // "../b".
    return MakeAbsolute(Path).lexically_relative(MakeAbsolute(Base));
}

} // namespace Engine::Paths
