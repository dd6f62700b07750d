// Test sandbox: every test program runs with HOME, the XDG folders and the data root in a fresh
// temporary folder, so no test reads or writes a user's settings, scenes or trash.
#pragma once

#include <filesystem>
#include <string>

namespace QivTest {

// The sandbox root of this test program (created by the test main).
const std::filesystem::path& SandboxRoot();

// A fresh empty folder under the sandbox, unique per call.
std::filesystem::path MakeTempDir(const std::string& Hint = "dir");

// Folders of the source and build trees.
std::filesystem::path SourceDir();
std::filesystem::path BinaryDir();

// Sets up the sandbox environment and command line; called once by the test main.
void InitSandbox(int Argc, char** Argv);

// Removes the sandbox unless QIV_KEEP_TEST_DIR is set or a test failed.
void FinishSandbox(bool bFailed);

} // namespace QivTest
