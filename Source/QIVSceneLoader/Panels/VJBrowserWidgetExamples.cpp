// Ready-made formulas for the function menu's examples submenu, one table per function kind.
#include "Browser/VJBrowserWidget.h"

#include "Scene/RezIvirActor.h"

namespace {

using FTable = FFunctionExampleTable;

// The smooth turn repeats every 13 seconds. For the first 10, x = t / 10 goes through 3x² - 2x³,
// so t = 5 gives 0.5 and 180 degrees; then it holds 360 until the cycle restarts at 0, which is
// the same orientation and causes no jump. The pauses in the swings use odd powers, which keep the
// sign: a sine of 0.5 cubed is 0.125, so a 30 degree swing stands at 3.75 instead of 15.
const FTable& RotationTable()
{
    // The table is a function-local static: it is built on the first call and lives until the
    // program ends, so returning a reference is valid. The other table functions work the same
    // way.
    static const FTable Table = {
        {"Giro 360",
         {{"Giro continuo (50° por segundo)", "absTime.seconds * 50"},
          {"Giro 360 con pausa (10 s girando suave, 3 s quieto)",
           "((absTime.seconds % 13) < 10) * (360 * (3 * pow(((absTime.seconds % 13) / 10), 2) - 2 * pow(((absTime.seconds % 13) "
           "/ 10), 3))) + ((absTime.seconds % 13) >= 10) * 360"},
          {"Giro continuo lento (20° por segundo)", "absTime.seconds * 20"}}},
        {"Balanceo (Rot X y Rot Y)",
         {{"Coseno, 30°", "math.cos(absTime.seconds) * 30"},
          {"Seno lento, 30°", "math.sin(absTime.seconds * 0.5) * 30"},
          {"Seno rápido, 20°", "math.sin(absTime.seconds * 1.2) * 20"},
          {"Coseno lento, 30°", "math.cos(absTime.seconds * 0.5) * 30"},
          {"Coseno desfasado, 30°", "math.cos(absTime.seconds * 0.4 + 1) * 30"}}},
        {"Balanceo con pausas en los extremos (Rot X, Rot Y y/o Rot Z)",
         {{"pow 3, 30°", "pow(math.cos(absTime.seconds * 0.5), 3) * 30"},
          {"pow 5, 60°", "pow(math.sin(absTime.seconds * 0.6), 5) * 60"},
          {"pow 5, 30°", "pow(math.cos(absTime.seconds * 0.7), 5) * 30"},
          {"Paneo amplio con pausa", "pow(math.cos(absTime.seconds * 0.3), 3) * 20 + math.sin(absTime.seconds * 0.6) * 100"},
          {"Mezcla de dos ondas", "math.sin(absTime.seconds * 0.3) * 25 + math.cos(absTime.seconds * 0.8) * 5"}}},
        {"Con el audio", {{"Sacudida con cada golpe", "beat * 15"}, {"Se inclina con los graves", "bass * 25"}}},
    };
    return Table;
}

// The pulses shift a sine to 0..1 with (sin + 1) / 2 before raising it to a power, which makes the
// peaks narrower. Scaled by 0.15 and added to 0.85, the factor stays between 0.85 and 1. The tempo
// is BPM / 60 * 2 * pi: 120 gives two beats per second, and the fixed 3 * pi gives 1.5, or 90 BPM.
const FTable& SizeTable()
{
    static const FTable Table = {
        {"Latido",
         {{"Latido rápido (pow 3)", "0.85 + 0.15 * pow((math.sin(absTime.seconds * 3 * math.pi) + 1) / 2, 3)"},
          {"Latido rápido, más seco (pow 4)", "0.85 + 0.15 * pow((math.sin(absTime.seconds * 3 * math.pi) + 1) / 2, 4)"},
          {"Latido 100 BPM", "0.85 + 0.15 * pow((math.sin(absTime.seconds * 100 / 60 * 2 * math.pi) + 1) / 2, 4)"},
          {"Latido 110 BPM", "0.85 + 0.15 * pow((math.sin(absTime.seconds * 110 / 60 * 2 * math.pi) + 1) / 2, 4)"},
          {"Latido 120 BPM", "0.85 + 0.15 * pow((math.sin(absTime.seconds * 120 / 60 * 2 * math.pi) + 1) / 2, 4)"},
          {"Latido 130 BPM", "0.85 + 0.15 * pow((math.sin(absTime.seconds * 130 / 60 * 2 * math.pi) + 1) / 2, 4)"}}},
        {"Respirar / audio",
         {{"Respirar lento", "1 + math.sin(absTime.seconds * 0.8) * 0.05"},
          {"Crece con los graves", "1 + bass * 0.3"},
          {"Salta con cada golpe", "1 + beat * 0.15"}}},
    };
    return Table;
}

// These formulas swing around zero, so they act as offsets in both directions. The figure of eight
// needs its two halves on different axes, and Y runs at 1.2 against 0.6 for X: two vertical swings
// for each horizontal one. Changing only one of the two speeds breaks the shape.
const FTable& PositionTable()
{
    static const FTable Table = {
        {"Movimientos",
         {{"Flotar suave (en Y)", "math.sin(absTime.seconds * 0.8) * 0.1"},
          {"Lado a lado (en X)", "math.sin(absTime.seconds * 0.5) * 0.5"},
          {"Ida y vuelta con pausas (pow)", "pow(math.sin(absTime.seconds * 0.5), 3) * 0.4"},
          {"Ocho: parte X", "math.sin(absTime.seconds * 0.6) * 0.4"},
          {"Ocho: parte Y", "math.sin(absTime.seconds * 1.2) * 0.15"},
          {"Deriva con ruido", "noise(absTime.seconds * 0.3) * 0.3"}}},
        {"Con el audio", {{"Salto con cada golpe (en Y)", "beat * 0.1"}, {"Se acerca con los graves (en Z)", "bass * 0.5"}}},
    };
    return Table;
}

// Most of the wave formulas are brought into 0..1, unlike the rotation ones. The ramp (t % 2) / 2
// gives 0.5 at t = 3 and drops to 0 at t = 4. The strobe is a comparison, on for the first half of
// each eighth of a second. The even power 4 turns negative halves of the sine positive, so that
// pulse comes twice per sine period. The random flicker floors the time, so its input changes only
// six times per second.
const FTable& DefaultTable()
{
    static const FTable Table = {
        {"Pulsos al ritmo",
         {{"Latido 120 BPM", "pow((math.sin(absTime.seconds * 120 / 60 * 2 * math.pi) + 1) / 2, 4)"},
          {"Latido 128 BPM", "pow((math.sin(absTime.seconds * 128 / 60 * 2 * math.pi) + 1) / 2, 4)"},
          {"Latido 100 BPM", "pow((math.sin(absTime.seconds * 100 / 60 * 2 * math.pi) + 1) / 2, 4)"},
          {"Estrobo (8 por segundo)", "(absTime.seconds * 8 % 1) < 0.5"},
          {"Rampa cada 2 s (diente de sierra)", "(absTime.seconds % 2) / 2"}}},
        {"Ondas",
         {{"Respirar lento", "(math.sin(absTime.seconds * 0.8) + 1) / 2"},
          {"Onda rápida", "(math.sin(absTime.seconds * 4) + 1) / 2"},
          {"Con pausas (pow)", "pow(math.sin(absTime.seconds * 0.6), 4)"},
          {"Ruido suave", "(noise(absTime.seconds * 0.7) + 1) / 2"},
          {"Parpadeo al azar", "rand(math.floor(absTime.seconds * 6)) > 0.7"}}},
        {"Con el audio",
         {{"Sigue los graves", "bass"},
          {"Golpe (kick)", "beat"},
          {"Agudos", "high"},
          {"Graves con más contraste", "pow(bass, 2)"},
          {"Se apaga con cada golpe", "-beat"}}},
    };
    return Table;
}

// The first two grow without limit, and their factor sets the speed: 0.02 takes 50 seconds to
// advance by 1 and 0.2 takes 5. The stepped one adds 0.25 every half second, while the last two
// stay within a small offset.
const FTable& ColourTable()
{
    static const FTable Table = {
        {"Color",
         {{"Ciclo de color lento", "absTime.seconds * 0.02"},
          {"Ciclo de color rápido", "absTime.seconds * 0.2"},
          {"Salto de color cada medio segundo", "math.floor(absTime.seconds * 2) * 0.25"},
          {"Vaivén de color", "math.sin(absTime.seconds * 0.5) * 0.1"},
          {"Cambia con los graves", "bass * 0.3"}}},
    };
    return Table;
}

// Most entries are comparisons, giving true or false directly. With t % 4 < 1 the result is true
// from 0 to 1 second and false until 4, when it repeats. The last entry is a constant and does not
// vary with time or audio.
const FTable& OnOffTable()
{
    static const FTable Table = {
        {"Prender y apagar",
         {{"Cada segundo", "absTime.seconds % 2 < 1"},
          {"1 s prendido cada 4 s", "absTime.seconds % 4 < 1"},
          {"Con cada golpe", "beat > 0.5"},
          {"Al azar (2 veces por segundo)", "rand(math.floor(absTime.seconds * 2)) > 0.5"},
          {"Forzar apagado", "-1"}}},
    };
    return Table;
}

// Floor holds each index for the whole interval and the modulo wraps it: with floor(t / 2) % 4, t
// = 5 gives option 2 and t = 8 returns to option 0. The count is written into the formula, so the
// labels state how many options each one is for.
const FTable& OptionTable()
{
    static const FTable Table = {
        {"Cambiar de opción",
         {{"Siguiente cada 2 s (4 opciones)", "math.floor(absTime.seconds / 2) % 4"},
          {"Siguiente cada 4 s (2 opciones)", "math.floor(absTime.seconds / 4) % 2"}}},
    };
    return Table;
}

} // namespace

// Maps a function kind to its table; ControlUnits shares the rotation examples, and a kind without
// its own case gets the general ones. The reference stays valid for the rest of the program
// because each table is static.
const FFunctionExampleTable& SQivVJBrowser::GetFunctionExamples(EFunctionKind Kind)
{
    switch (Kind) {
    case EFunctionKind::RotationDegrees:
    case EFunctionKind::ControlUnits:
        return RotationTable();
    case EFunctionKind::PositionHeights:
        return PositionTable();
    case EFunctionKind::SizeFactor:
        return SizeTable();
    case EFunctionKind::HueOffset:
        return ColourTable();
    case EFunctionKind::Checkbox:
        return OnOffTable();
    case EFunctionKind::OptionIndex:
        return OptionTable();
    default:
        return DefaultTable();
    }
}

// Stores the example's formula under the given key, the same kind of key a row's function status
// carries, such as "c:" plus the control id in the Clip tab.
void SQivVJBrowser::ChooseFunctionExample(const std::string& Key, const FFunctionExample& Example)
{
    // With no active scene nothing is stored, and the menu shows nothing about it.
    if (const std::shared_ptr<ARezIvirActor> A = Actor()) {
        std::string Error;
        A->SetSceneFunction(Key, Example.Formula, Error, true);
    }
    // Closing the menu and restoring the focus happen whether or not an actor took the formula, so
    // a click on an example always ends the menu.
    CloseFunctionMenu();
    RefocusBrowser();
}
