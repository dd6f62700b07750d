/*
 * Orders scene files and derives a key from a scene's text. Sorting builds one folded key per
 * file, sorts the keys and then moves the paths into that order, so the folding is not repeated in
 * the comparisons. The two functions share no state.
 */
#include "Scene/QivLibraryScan.h"

#include "Engine/Core/Hash.h"
#include "Engine/Core/Text.h"

#include <algorithm>
#include <string>

namespace {

std::u16string FoldedUtf16(std::string_view Text)
{
    std::u16string Units = Engine::Utf8ToUtf16(Text);
    for (char16_t& Unit : Units) {
        if (Unit >= u'A' && Unit <= u'Z')
            Unit = char16_t(Unit - u'A' + u'a');
    }
    return Units;
}

struct FSortKey {
    std::u16string Folder;   // text before the last slash or backslash, folded
    std::u16string Path;     // whole path, folded
    size_t Index;
};

} // namespace

void SortSceneFiles(std::vector<std::filesystem::path>& Files)
{
    std::vector<FSortKey> Keys;
    Keys.reserve(Files.size());
    for (size_t Index = 0; Index < Files.size(); ++Index) {
        FSortKey Key{{}, FoldedUtf16(Files[Index].string()), Index};
        const size_t Slash = Key.Path.find_last_of(u"/\\");
        if (Slash != std::u16string::npos)
            Key.Folder = Key.Path.substr(0, Slash);
        Keys.push_back(std::move(Key));
    }
    std::sort(Keys.begin(), Keys.end(), [](const FSortKey& A, const FSortKey& B) {
        // Length decides before letters: folder "d:/z" comes before "d:/abc".
        if (A.Folder != B.Folder) {
            if (A.Folder.size() != B.Folder.size())
                return A.Folder.size() < B.Folder.size();
            return A.Folder < B.Folder;
        }
        return A.Path < B.Path;
    });
    std::vector<std::filesystem::path> Sorted;
    Sorted.reserve(Files.size());
    for (const FSortKey& Key : Keys)
        Sorted.push_back(std::move(Files[Key.Index]));
    Files = std::move(Sorted);
}

uint32_t SceneContentKey(std::string_view Text)
{
    std::string Kept;
    Kept.reserve(Text.size());
    for (const char C : Text) {
        // Spaces inside quoted strings go too, so the names "A B" and "AB" give the same key.
        if (C != ' ' && C != '\n' && C != '\r')
            Kept.push_back(C);
    }
    return Engine::Hash::Crc32Utf16(Engine::Utf8ToUtf16(Kept), 4);
}
