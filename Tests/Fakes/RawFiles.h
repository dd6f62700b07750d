// Whole files read and written with the standard library alone: test fixtures and results stay
// independent of the engine's own file code under test.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace QivTest {

// The file's bytes; empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& File)
{
    std::ifstream In(File, std::ios::binary);
    std::stringstream Bytes;
    Bytes << In.rdbuf();
    return Bytes.str();
}

// Writes Bytes as the whole file, creating missing folders.
inline void WriteFile(const std::filesystem::path& File, std::string_view Bytes)
{
    std::filesystem::create_directories(File.parent_path());
    std::ofstream Out(File, std::ios::binary | std::ios::trunc);
    Out.write(Bytes.data(), std::streamsize(Bytes.size()));
}

} // namespace QivTest
