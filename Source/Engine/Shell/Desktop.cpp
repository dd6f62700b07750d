/*
 * Turns requests to show a folder, a file or an address into argument vectors for xdg-open or
 * dbus-send, and answers registry reads with nothing. A file is first offered to the session bus
 * service; if that fails, the request drops to the folder route, which shares its last step,
 * OpenWithDesktop, with OpenUri. Targets are checked before xdg-open is started, and refusals come
 * back through Fail. The only state kept between calls is the flag that limits the registry
 * message to one.
 */
#include "Engine/Shell/Desktop.h"

#include "Engine/Core/Log.h"
#include "Engine/Core/Paths.h"
#include "Engine/Core/Strings.h"
#include "Engine/Shell/Process.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace fs = std::filesystem;

namespace Engine::Shell {
namespace {

bool Fail(std::string* OutError, std::string Message)
{
    if (OutError) {
        *OutError = std::move(Message);
    }
    return false;
}

bool IsAsciiLetter(char C) { return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z'); }
bool IsAsciiDigit(char C) { return C >= '0' && C <= '9'; }

// The first character must be a letter, which turns away both "-x:y" and "/tmp/a:b"; the text
// after the colon is not looked at here.
bool HasValidScheme(std::string_view Uri)
{
    const size_t Colon = Uri.find(':');
    if (Colon == std::string_view::npos || Colon == 0 || !IsAsciiLetter(Uri[0])) {
        return false;
    }
    for (size_t I = 1; I < Colon; ++I) {
        const char C = Uri[I];
        if (!IsAsciiLetter(C) && !IsAsciiDigit(C) && C != '+' && C != '-' && C != '.') {
            return false;
        }
    }
    return true;
}

bool OpenWithDesktop(const std::string& Target, std::string* OutError)
{
    return StartDetached({"xdg-open", Target}, {}, OutError);
}

} // namespace

std::string PercentEncodePath(std::string_view Path)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string Out;
    Out.reserve(Path.size());
    for (const char Ch : Path) {
        // The shift and mask need the unsigned value: where char is signed, byte 0xC3 would be
        // negative and index outside Hex. Here it gives 12 and 3, so "%C3".
        const unsigned char C = static_cast<unsigned char>(Ch);
        if (IsAsciiLetter(Ch) || IsAsciiDigit(Ch) || Ch == '-' || Ch == '.' || Ch == '_' || Ch == '~' || Ch == '/') {
            Out.push_back(Ch);
        } else {
            Out.push_back('%');
            Out.push_back(Hex[C >> 4]);
            Out.push_back(Hex[C & 15]);
        }
    }
    return Out;
}

std::string FileUri(const fs::path& AbsolutePath)
{
    return "file://" + PercentEncodePath(AbsolutePath.string());
}

bool ShowInFileManager(const fs::path& Path, std::string* OutError)
{
    fs::path Folder = Paths::MakeAbsolute(Path);
    std::error_code Ec;
    // A path that does not exist also takes this branch, so a missing "/a/b.txt" still opens "/a"
    // if that is a folder.
    if (!fs::is_directory(Folder, Ec)) {
        Folder = Folder.parent_path();
    }
    if (Folder.empty() || !fs::is_directory(Folder, Ec)) {
        return Fail(OutError, Format("cannot show %s: no such folder", Path.c_str()));
    }
    // An absolute path starts with "/", so xdg-open never takes it for an option.
    return OpenWithDesktop(Folder.string(), OutError);
}

bool ShowFileInFileManager(const fs::path& Path, std::string* OutError)
{
    const fs::path File = Paths::MakeAbsolute(Path);
    std::error_code Ec;
    if (fs::is_directory(File, Ec) || !fs::exists(File, Ec)) {
        return ShowInFileManager(File, OutError);
    }
    // The address is percent-encoded, so no comma splits dbus-send's array.
    constexpr int ReplyMilliseconds = 2000;
    FChildProcess Ask;
    // With --print-reply dbus-send waits for the answer, so its exit code tells whether the call
    // succeeded. No OutError is passed, because a failure here only leads to the fallback.
    if (Ask.Start({"dbus-send", "--session", "--print-reply", Format("--reply-timeout=%d", ReplyMilliseconds),
                   "--dest=org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                   "org.freedesktop.FileManager1.ShowItems", "array:string:" + FileUri(File), "string:"})) {
        // 5000 ms in all, longer than dbus-send's own 2000 ms limit, so Kill is a last resort. The
        // calling thread is blocked meanwhile.
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ReplyMilliseconds + 3000);
        while (Ask.IsRunning() && std::chrono::steady_clock::now() < Deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (Ask.IsRunning()) {
            Ask.Kill();
        } else if (Ask.ExitCode() == 0) {
            return true;
        }
    }
    return ShowInFileManager(File, OutError);
}

bool OpenUri(std::string_view Uri, std::string* OutError)
{
    const std::string Text(Uri);
    if (!HasValidScheme(Uri)) {
        return Fail(OutError, Format("cannot open \"%s\": not an address with a scheme", Text.c_str()));
    }
    for (const char Ch : Uri) {
        const unsigned char C = static_cast<unsigned char>(Ch);
        // Compared unsigned, so UTF-8 bytes from 0x80 up pass instead of counting as negative and
        // below the blank.
        if (C <= ' ' || C == 0x7F) {
            return Fail(OutError, Format("cannot open \"%s\": blanks or control characters in the address", Text.c_str()));
        }
    }
    return OpenWithDesktop(Text, OutError);
}

std::optional<std::string> ReadRegistryString(ERegistryRoot, std::string_view, std::string_view)
{
    static std::atomic<bool> bSaid{false};
    // exchange returns the previous value, so just one caller logs even when threads race.
    if (!bSaid.exchange(true)) {
        ENGINE_LOG(LogTemp, Log, "There is no Windows registry on this system: registry values read as absent");
    }
    return std::nullopt;
}

} // namespace Engine::Shell
