/*
 * Keeps one process-wide command line as text behind a mutex and scans it for switches.
 * SetFromArgs joins the arguments into that text; HasParam and Value copy it under the lock, then
 * pass the copy to HasParamIn and ValueIn, which need no lock and work on any line. Both scanners
 * build a quote mask first, so a switch name that starts inside double quotes is not matched.
 */
#include "Engine/Core/CommandLine.h"

#include "Engine/Core/Strings.h"

#include <mutex>

namespace Engine::CommandLine {
namespace {

std::mutex& LineMutex()
{
    static std::mutex M;
    return M;
}

std::string& LineStorage()
{
    static std::string Line;
    return Line;
}

bool IsAlnum(char C)
{
    return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9');
}

bool IsBlank(char C)
{
    return C == ' ' || C == '\t' || C == '\r' || C == '\n';
}

// Marks which bytes of the line are inside double quotes (the quotes themselves included).
std::string QuoteMask(std::string_view Line)
{
    // One mask byte per line byte, so both share an index: -a "-b" gives 0001111. A quote that is
    // never closed marks everything up to the end.
    std::string Mask(Line.size(), 0);
    bool bIn = false;
    for (size_t I = 0; I < Line.size(); ++I) {
        if (Line[I] == '"') {
            Mask[I] = 1;
            bIn = !bIn;
            continue;
        }
        Mask[I] = bIn ? 1 : 0;
    }
    return Mask;
}

} // namespace

void Set(std::string_view Line)
{
    std::lock_guard Lock(LineMutex());
    LineStorage() = std::string(Line);
}

std::string Get()
{
    std::lock_guard Lock(LineMutex());
    return LineStorage();
}

std::string JoinArgs(int Argc, char** Argv)
{
    std::string Line;
    for (int I = 1; I < Argc; ++I) {
        std::string_view Arg = Argv[I];
        if (!Line.empty()) {
            Line += ' ';
        }
        // An argument that already holds a quote goes in unchanged, because there is no escape and
        // added quotes would pair up with its own.
        const bool bNeedsQuotes = Arg.find_first_of(" \t") != std::string_view::npos && Arg.find('"') == std::string_view::npos;
        if (!bNeedsQuotes) {
            Line += Arg;
            continue;
        }
        const size_t Eq = Arg.find('=');
        // The quote has to follow the "=" directly for ValueIn to see a quoted value. With a blank
        // before the "=", as in a b=c, the whole argument is quoted instead.
        if (Eq != std::string_view::npos && Arg.substr(0, Eq).find_first_of(" \t") == std::string_view::npos) {
            Line += Arg.substr(0, Eq + 1);
            Line += '"';
            Line += Arg.substr(Eq + 1);
            Line += '"';
        } else {
            Line += '"';
            Line += Arg;
            Line += '"';
        }
    }
    return Line;
}

void SetFromArgs(int Argc, char** Argv)
{
    Set(JoinArgs(Argc, Argv));
}

bool HasParamIn(std::string_view Line, std::string_view Name)
{
    if (Name.empty()) {
        return false;
    }
    const std::string Mask = QuoteMask(Line);
    for (size_t I = 0; I < Line.size(); ++I) {
        if (Mask[I] || (Line[I] != '-' && Line[I] != '/')) {
            continue;
        }
        // Keeps a dash or slash inside a word, as in pre-Name or a/b, from starting a switch.
        if (I > 0 && !IsBlank(Line[I - 1])) {
            continue;
        }
        const size_t Start = I + 1;
        if (Start + Name.size() > Line.size() || !EqualsIgnoreCase(Line.substr(Start, Name.size()), Name)) {
            continue;
        }
        const size_t End = Start + Name.size();
        // Asking for "log" must not match -logfile, while -log=1 still counts as the switch.
        if (End < Line.size() && (IsAlnum(Line[End]) || Line[End] == '_')) {
            continue;
        }
        return true;
    }
    return false;
}

bool HasParam(std::string_view Name)
{
    const std::string Line = Get();
    return HasParamIn(Line, Name);
}

std::optional<std::string> ValueIn(std::string_view Line, std::string_view Key, bool bStopAtCommaOrParen)
{
    if (Key.empty()) {
        return std::nullopt;
    }
    const std::string Mask = QuoteMask(Line);
    for (size_t I = 0; I + Key.size() <= Line.size(); ++I) {
        // Looking for "Port=" skips OscPort=, where a letter comes before the match, but accepts
        // -Port=.
        if (Mask[I] || (I > 0 && IsAlnum(Line[I - 1]))) {
            continue;
        }
        if (!EqualsIgnoreCase(Line.substr(I, Key.size()), Key)) {
            continue;
        }
        size_t P = I + Key.size();
        while (P < Line.size() && (Line[P] == ' ' || Line[P] == '\t')) {
            ++P;
        }
        std::string Out;
        if (P < Line.size() && Line[P] == '"') {
            // Without a closing quote the value runs to the end of the line.
            const size_t Close = Line.find('"', P + 1);
            Out = std::string(Line.substr(P + 1, Close == std::string_view::npos ? std::string_view::npos : Close - P - 1));
        } else {
            size_t E = P;
            while (E < Line.size() && !IsBlank(Line[E]) &&
                   !(bStopAtCommaOrParen && (Line[E] == ',' || Line[E] == ')'))) {
                ++E;
            }
            Out = std::string(Line.substr(P, E - P));
        }
        // The first match decides, even with nothing after it: the result is then an empty string,
        // not an empty optional.
        return Out;
    }
    return std::nullopt;
}

std::optional<std::string> Value(std::string_view Key, bool bStopAtCommaOrParen)
{
    const std::string Line = Get();
    return ValueIn(Line, Key, bStopAtCommaOrParen);
}

} // namespace Engine::CommandLine
