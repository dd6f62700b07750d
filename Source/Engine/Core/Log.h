// Engine/Core/Log: categorised log lines to standard error and to the program's log file.
//
// A line reads "Category: text" at verbosity Log and "Category: Verbosity: text" otherwise,
// e.g. "LogTemp: Warning: disk full". Formats are printf-style and always literals of the
// code, never user text (pass user text as a "%s" argument).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

enum class ELogVerbosity { Error, Warning, Display, Log };

struct FLogCategory {
    const char* Name;
};

// Writes one finished line. Thread-safe.
void LogLine(const FLogCategory& Category, ELogVerbosity Verbosity, std::string_view Text);

// printf-style front end of LogLine (numbers in the "C" locale).
void LogF(const FLogCategory& Category, ELogVerbosity Verbosity, const char* Format, ...)
    __attribute__((format(printf, 3, 4)));

// The text a line gets in the file and on standard error, without the line break.
std::string FormatLogLine(const FLogCategory& Category, ELogVerbosity Verbosity, std::string_view Text);

// Starts appending every line to this file (folders are created); an empty path stops it.
void SetLogFile(const std::filesystem::path& File);

// Turns the copy on standard error on or off (on by default).
void SetLogToStderr(bool bEnabled);

// Collects every line logged while it lives (for tests and automation checks).
class FLogCapture {
public:
    FLogCapture();
    ~FLogCapture();
    FLogCapture(const FLogCapture&) = delete;
    FLogCapture& operator=(const FLogCapture&) = delete;

    std::vector<std::string> Lines() const;            // formatted lines, oldest first
    bool Contains(std::string_view Fragment) const;    // any line contains the fragment
    size_t Count(std::string_view Fragment) const;     // lines containing the fragment
    void Clear();

private:
    size_t Id;
};

} // namespace Engine

// The engine's general category.
inline constexpr Engine::FLogCategory LogTemp{"LogTemp"};

// ENGINE_LOG(LogTemp, Warning, "could not open %s", Path.c_str());
#define ENGINE_LOG(Category, Verbosity, Format, ...) \
    ::Engine::LogF(Category, ::Engine::ELogVerbosity::Verbosity, Format __VA_OPT__(, ) __VA_ARGS__)
