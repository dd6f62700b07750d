#include "Scene/QivTextDictionary.h"

#include "Support/Sandbox.h"

#include "Engine/Core/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

// A C++ source with its string literals taken out: Code holds the code without comments, each
// literal replaced by "\x01<n>\x02" (adjacent literals are one), Literals their unescaped text.
struct FSourceText {
    std::string Code;
    std::vector<std::string> Literals;
    std::vector<size_t> Lines;   // of each literal
};

FSourceText SplitLiterals(const std::string& Source)
{
    FSourceText Out;
    size_t Line = 1;
    bool bLastWasLiteral = false;
    size_t I = 0;
    const auto AddLiteral = [&](std::string Text) {
        if (bLastWasLiteral) {
            Out.Literals.back() += Text;
            return;
        }
        Out.Code += "\x01" + std::to_string(Out.Literals.size()) + "\x02";
        Out.Literals.push_back(std::move(Text));
        Out.Lines.push_back(Line);
        bLastWasLiteral = true;
    };
    while (I < Source.size()) {
        const char C = Source[I];
        if (Source.compare(I, 2, "//") == 0) {
            I = Source.find('\n', I);
            I = I == std::string::npos ? Source.size() : I;
        } else if (Source.compare(I, 2, "/*") == 0) {
            const size_t End = Source.find("*/", I + 2);
            const size_t Stop = End == std::string::npos ? Source.size() : End + 2;
            Line += size_t(std::count(Source.begin() + ptrdiff_t(I), Source.begin() + ptrdiff_t(Stop), '\n'));
            I = Stop;
        } else if (C == 'R' && Source.compare(I + 1, 1, "\"") == 0 && (I == 0 || !std::isalnum(uint8_t(Source[I - 1])))) {
            const size_t Open = Source.find('(', I);
            const std::string Close = ")" + Source.substr(I + 2, Open - I - 2) + "\"";
            const size_t End = Source.find(Close, Open);
            const std::string Text = Source.substr(Open + 1, End - Open - 1);
            Line += size_t(std::count(Text.begin(), Text.end(), '\n'));
            AddLiteral(Text);
            I = End + Close.size();
        } else if (C == '"') {
            std::string Text;
            for (++I; I < Source.size() && Source[I] != '"'; ++I) {
                if (Source[I] != '\\') {
                    Text += Source[I];
                    continue;
                }
                const char E = Source[++I];
                Text += E == 'n' ? '\n' : E == 't' ? '\t' : E;
            }
            ++I;
            AddLiteral(std::move(Text));
        } else if (C == '\'') {
            const size_t End = Source.find('\'', I + (Source[I + 1] == '\\' ? 3 : 2));
            Out.Code += Source.substr(I, End + 1 - I);
            I = End + 1;
            bLastWasLiteral = false;
        } else {
            if (C == '\n')
                ++Line;
            if (!std::isspace(uint8_t(C)))
                bLastWasLiteral = false;
            Out.Code += C;
            ++I;
        }
    }
    return Out;
}

// One text the code hands to the status line or to the dictionary, and where.
struct FShownText {
    std::string Text;
    std::string Where;
};

// The literals passed to SetStatus, the message dialogs, Translate and BrowseForFolder (whose
// title is translated) in the system's sources, and the shown texts formatted before the lookup.
void CollectShownTexts(std::vector<FShownText>& OutTexts, std::vector<std::string>& OutFormattedFirst)
{
    const std::filesystem::path Root = QivTest::SourceDir() / "Source" / "QIVSceneLoader";
    for (const auto& Entry : std::filesystem::recursive_directory_iterator(Root)) {
        const std::string Ext = Entry.path().extension().string();
        if (!Entry.is_regular_file() || (Ext != ".cpp" && Ext != ".h"))
            continue;
        std::string Source;
        ASSERT_TRUE(Engine::Files::ReadText(Entry.path(), Source)) << Entry.path();
        const FSourceText Split = SplitLiterals(Source);
        const std::string& Code = Split.Code;
        for (const char* Call : {"SetStatus(", "AskYesNo(", "ShowMessage(", "Translate(", "BrowseForFolder("}) {
            for (size_t At = Code.find(Call); At != std::string::npos; At = Code.find(Call, At + 1)) {
                if (At > 0 && (std::isalnum(uint8_t(Code[At - 1])) || Code[At - 1] == '_'))
                    continue;   // a longer name, e.g. TranslateTextLiteral is not it
                const size_t Open = At + std::strlen(Call) - 1;
                size_t Close = Open;
                for (int Depth = 0; Close < Code.size(); ++Close) {
                    Depth += Code[Close] == '(' ? 1 : Code[Close] == ')' ? -1 : 0;
                    if (Depth == 0)
                        break;
                }
                std::string Arguments = Code.substr(Open + 1, Close - Open - 1);
                // A dialog's caption is the program's name, not a text to translate.
                if (std::string(Call) == "AskYesNo(" || std::string(Call) == "ShowMessage(") {
                    int Depth = 0;
                    size_t Comma = 0;
                    for (; Comma < Arguments.size() && !(Depth == 0 && Arguments[Comma] == ','); ++Comma)
                        Depth += Arguments[Comma] == '(' ? 1 : Arguments[Comma] == ')' ? -1 : 0;
                    Arguments.erase(0, Comma);
                }
                for (size_t Mark = Arguments.find('\x01'); Mark != std::string::npos; Mark = Arguments.find('\x01', Mark + 1)) {
                    const size_t Index = std::stoul(Arguments.substr(Mark + 1));
                    OutTexts.push_back({Split.Literals[Index], Entry.path().filename().string() + ":" +
                                                                   std::to_string(Split.Lines[Index])});
                }
                // A shown text that carries values is looked up as its format string first.
                const size_t Format = Arguments.find("Format(");
                if (std::string(Call) != "Translate(" && Format != std::string::npos &&
                    Arguments.compare(Arguments.find_first_not_of(" \n", Format + 7), 10, "Translate(") != 0)
                    OutFormattedFirst.push_back(Entry.path().filename().string() + ": " + Arguments.substr(0, 60));
            }
        }
    }
}

// Every test leaves the interface in Spanish, as the process starts.
class TextDictionaryTest : public testing::Test {
protected:
    void TearDown() override { SetEnglish(false); }
};

TEST_F(TextDictionaryTest, SpanishReturnsEveryTextUnchanged)
{
    SetEnglish(false);
    EXPECT_FALSE(IsEnglish());
    EXPECT_EQ(Translate("Ajustes"), "Ajustes");
    EXPECT_EQ(TranslateText("Exportada: %s"), "Exportada: %s");
    EXPECT_EQ(TranslateTextLiteral("Escena"), "Escena");
}

TEST_F(TextDictionaryTest, EnglishLooksUpWholeTextsExactlyWithCase)
{
    SetEnglish(true);
    EXPECT_TRUE(IsEnglish());
    struct FCase { const char* In; const char* Out; };
    const FCase Cases[] = {
        {"Ajustes", "Settings"},
        {"AJUSTES", "SETTINGS"},
        {"ajustes", "ajustes"},                 // no case folding
        {"Material", "Material"},               // "MATERIAL" is a key, "Material" is not
        {"MATERIAL", "MATERIAL"},
        {"Escena ", "Escena "},                 // no trimming
        {"Escen", "Escen"},                     // no prefix match
        {"DRIVE  ON", "DRIVE  ON"},
        {"DRIVE ON", "DRIVE ON"},               // the key has two blanks
        {"Resolume: clip %d/%d  %s", "Resolume: clip %d/%d  %s"},
        {"Posicion X", "Position X"},
        {"Posición X", "Position X"},
        {"Escenas importadas: %d  ·  ya estaban: %d  ·  inválidas: %d",
         "Scenes imported: %d  ·  already there: %d  ·  invalid: %d"},
        {"...\\SceneCreator.uproject (vacío si el Creator es un .exe)",
         "...\\SceneCreator.uproject (empty if the Creator is an .exe)"},
        {"Apagado: activá \"Audio-reactivo on\"", "Off: enable \"Audio-reactive on\""},
        // The interface's own forms.
        {"Restaurar", "Reset"},
        {"Sincronizar", "Sync"},
        {"AUDIO Y MIDI", "AUDIO & MIDI"},
        {"Eliminar escena (a la papelera)", "Delete scene (to recycle bin)"},
        {"Eliminar escena (incorporada: se oculta)", "Delete scene (built-in: hidden)"},
        {"Drive (loop infinito)", "Drive (infinite loop)"},
        {"Ajustes restaurados", "Settings restored"},
        {"", ""},
    };
    for (const FCase& Case : Cases) {
        EXPECT_EQ(Translate(Case.In), Case.Out) << Case.In;
        EXPECT_EQ(TranslateTextLiteral(Case.In), Case.Out) << Case.In;
    }
    EXPECT_EQ(TranslateTextLiteral(nullptr), "");
}

TEST_F(TextDictionaryTest, FormatStringsAreLookedUpBeforeTheValues)
{
    SetEnglish(true);
    EXPECT_EQ(Translate("Exportada: %s"), "Exported: %s");
    // The finished text is no key and stays Spanish.
    EXPECT_EQ(Translate("Exportada: /tmp/a.vyoscene"), "Exportada: /tmp/a.vyoscene");

    const std::string Format = Translate("Escena \"%s\" %s");
    const std::string Word = Translate("oculta");
    char Buffer[128];
    std::snprintf(Buffer, sizeof(Buffer), Format.c_str(), "Demo", Word.c_str());
    EXPECT_STREQ(Buffer, "Scene \"Demo\" hidden");
}

// Every text the code shows on the status line or looks up has its English row, and no status
// text is filled in before it is looked up (it would stay Spanish).
TEST_F(TextDictionaryTest, EveryTextTheCodeShowsHasItsEnglishRow)
{
    std::vector<FShownText> Texts;
    std::vector<std::string> FormattedFirst;
    CollectShownTexts(Texts, FormattedFirst);
    const auto& Dictionary = GetUiDictionary();
    std::set<std::string> Seen;
    for (const FShownText& Shown : Texts) {
        Seen.insert(Shown.Text);
        EXPECT_TRUE(Dictionary.contains(Shown.Text)) << Shown.Where << ": \"" << Shown.Text << "\"";
    }
    EXPECT_TRUE(FormattedFirst.empty()) << testing::PrintToString(FormattedFirst);
    // The walk sees the texts of each kind of call.
    for (const char* Known : {"Copia escrita: %s", "IP inválida (usá 0.0.0.0 para escuchar en todas las interfaces)",
                              "Agregar una carpeta con escenas (se leen desde ahí, sin copiarlas)", "oculta"})
        EXPECT_TRUE(Seen.contains(Known)) << Known;
}

TEST_F(TextDictionaryTest, DictionaryHoldsEveryRowOnce)
{
    const auto& Dictionary = GetUiDictionary();
    // The interface's 207 rows, the 36 status and dialog texts after them, the video mixer
    // link's 15, the formula editor's 1 and the scene library's 4 of the grid and the Scenes tab:
    // a duplicated or lost row changes the size.
    EXPECT_EQ(Dictionary.size(), 263u);
    EXPECT_EQ(&Dictionary, &GetUiDictionary());
    for (const auto& [Key, Value] : Dictionary) {
        EXPECT_FALSE(Key.empty());
        EXPECT_FALSE(Value.empty()) << Key;
    }
    // The first and last rows of the interface's list.
    EXPECT_EQ(Dictionary.at("Activar"), "Activate");
    EXPECT_EQ(Dictionary.at("Ajustes restaurados"), "Settings restored");
}

} // namespace
