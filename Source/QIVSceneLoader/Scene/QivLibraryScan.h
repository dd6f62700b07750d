// Pure rules of the scene library scan: the order in which scene files are read and the content
// key that recognises the same scene in two files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

// Sorts scene files: files of one folder together, folders with shorter paths first (equal
// lengths alphabetically), files within a folder alphabetically. Texts compare as UTF-16 code
// units with A-Z folded to a-z.
void SortSceneFiles(std::vector<std::filesystem::path>& Files);

// CRC-32 of the scene text without spaces, line feeds and carriage returns (tabs count), each
// UTF-16 code unit fed as four bytes, low byte first.
uint32_t SceneContentKey(std::string_view Text);
