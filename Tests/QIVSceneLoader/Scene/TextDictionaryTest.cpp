#include "Scene/QivTextDictionary.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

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

TEST_F(TextDictionaryTest, DictionaryHoldsEveryRowOnce)
{
    const auto& Dictionary = GetUiDictionary();
    EXPECT_EQ(Dictionary.size(), 207u);   // a duplicated or lost row changes the size
    EXPECT_EQ(&Dictionary, &GetUiDictionary());
    for (const auto& [Key, Value] : Dictionary) {
        EXPECT_FALSE(Key.empty());
        EXPECT_FALSE(Value.empty()) << Key;
    }
    // The first and last rows of the list.
    EXPECT_EQ(Dictionary.at("Activar"), "Activate");
    EXPECT_EQ(Dictionary.at("Ajustes restaurados"), "Settings restored");
}

} // namespace
