/*
 * Turns each message into one formatted line and delivers it to standard error, the open log file
 * and the live captures. LogF expands its arguments and passes the text to LogLine, which builds
 * the line and then writes it out under a mutex. The same mutex guards the single FLogState, so
 * outputs and captures can change while other threads are logging.
 */
#include "Engine/Core/Log.h"

#include "Engine/Core/Strings.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>

namespace Engine {
namespace {

struct FLogState {
    std::mutex Mutex;
    FILE* File = nullptr;
    bool bToStderr = true;
    size_t NextCaptureId = 1;
    std::map<size_t, std::vector<std::string>> Captures;
};

// Built on first use, so a static object that logs from its constructor finds the state ready.
FLogState& State()
{
    static FLogState S;
    return S;
}

const char* VerbosityName(ELogVerbosity V)
{
    switch (V) {
    case ELogVerbosity::Error: return "Error";
    case ELogVerbosity::Warning: return "Warning";
    case ELogVerbosity::Display: return "Display";
    case ELogVerbosity::Log: return "Log";
    }
    return "Log";
}

} // namespace

std::string FormatLogLine(const FLogCategory& Category, ELogVerbosity Verbosity, std::string_view Text)
{
    std::string Line = Category.Name;
    Line += ": ";
    if (Verbosity != ELogVerbosity::Log) {
        Line += VerbosityName(Verbosity);
        Line += ": ";
    }
    Line += Text;
    return Line;
}

void LogLine(const FLogCategory& Category, ELogVerbosity Verbosity, std::string_view Text)
{
    const std::string Line = FormatLogLine(Category, Verbosity, Text);
    FLogState& S = State();
    std::lock_guard Lock(S.Mutex);
    if (S.bToStderr) {
        std::fprintf(stderr, "%s\n", Line.c_str());
    }
    if (S.File) {
        std::fprintf(S.File, "%s\n", Line.c_str());
        // Flushed after each line so that what was logged has left the program's own buffer if it
        // crashes next.
        std::fflush(S.File);
    }
    for (auto& [Id, Lines] : S.Captures) {
        Lines.push_back(Line);
    }
}

void LogF(const FLogCategory& Category, ELogVerbosity Verbosity, const char* Format, ...)
{
    va_list Args;
    va_start(Args, Format);
    const std::string Text = VFormat(Format, Args);
    va_end(Args);
    LogLine(Category, Verbosity, Text);
}

void SetLogFile(const std::filesystem::path& File)
{
    FLogState& S = State();
    std::lock_guard Lock(S.Mutex);
    // The old file is closed first, so an empty path or a failed open leaves file logging off
    // instead of going on with the previous file.
    if (S.File) {
        std::fclose(S.File);
        S.File = nullptr;
    }
    if (File.empty()) {
        return;
    }
    std::error_code Ec;
    std::filesystem::create_directories(File.parent_path(), Ec);
    S.File = std::fopen(File.c_str(), "ae");   // not inherited by programs we start
    // Printed directly because LogLine would lock S.Mutex again, and a thread must not lock a
    // std::mutex it already holds.
    if (!S.File && S.bToStderr) {
        std::fprintf(stderr, "LogTemp: Warning: cannot open log file %s\n", File.c_str());
    }
}

void SetLogToStderr(bool bEnabled)
{
    FLogState& S = State();
    std::lock_guard Lock(S.Mutex);
    S.bToStderr = bEnabled;
}

FLogCapture::FLogCapture()
{
    FLogState& S = State();
    std::lock_guard Lock(S.Mutex);
    Id = S.NextCaptureId++;
    S.Captures[Id];
}

FLogCapture::~FLogCapture()
{
    FLogState& S = State();
    std::lock_guard Lock(S.Mutex);
    S.Captures.erase(Id);
}

std::vector<std::string> FLogCapture::Lines() const
{
    FLogState& S = State();
    std::lock_guard Lock(S.Mutex);
    return S.Captures[Id];
}

bool FLogCapture::Contains(std::string_view Fragment) const
{
    return Count(Fragment) > 0;
}

size_t FLogCapture::Count(std::string_view Fragment) const
{
    size_t N = 0;
    // Lines() returns a copy, so the search runs without holding the lock. A line that has the
    // fragment twice still counts once.
    for (const std::string& Line : Lines()) {
        if (Line.find(Fragment) != std::string::npos) {
            ++N;
        }
    }
    return N;
}

void FLogCapture::Clear()
{
    FLogState& S = State();
    std::lock_guard Lock(S.Mutex);
    S.Captures[Id].clear();
}

} // namespace Engine
