// Engine/Core/CommandLine: the process command line as one text, and its switch rules.
//
// Bare switch "-Name" or "/Name": after the start or a blank, any letter case, outside double
// quotes, and not followed by a letter, digit or underscore.
// Valued switch "Name=value": anywhere outside double quotes where the name does not follow a
// letter or digit directly, any letter case; blanks after "=" are skipped; a quoted value runs
// to the closing quote, otherwise to the first blank, tab or line break (optionally also to the
// first comma or closing parenthesis).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Engine::CommandLine {

void Set(std::string_view Line);            // replaces the process command line
void SetFromArgs(int Argc, char** Argv);    // joins argv[1..], quoting arguments with blanks
std::string Get();                          // a copy of the process command line

// Joins arguments the way SetFromArgs does ("Name=a b" becomes Name="a b").
std::string JoinArgs(int Argc, char** Argv);

bool HasParam(std::string_view Name);                        // on the process command line
bool HasParamIn(std::string_view Line, std::string_view Name); // on a given line

// Key is the switch name with its "=" (e.g. "QivOscPort="). Empty optional when absent.
std::optional<std::string> Value(std::string_view Key, bool bStopAtCommaOrParen = false);
std::optional<std::string> ValueIn(std::string_view Line, std::string_view Key, bool bStopAtCommaOrParen = false);

} // namespace Engine::CommandLine
