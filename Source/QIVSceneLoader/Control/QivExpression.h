// Per-scene formulas: a small Python-like expression language over time and the audio levels.
//
//   ExpressionProgram P; std::string Error;
//   if (CompileExpression(P, "math.sin(absTime.seconds * 0.5) * bass", Error)) {
//       double Out;
//       if (EvaluateExpression(P, MakeExpressionContext(Seconds, Bass, Mid, High, Beat), Out)) ...
//   }
//
// Compiling builds a tree of nodes (children before parents) and, from it, a flat postfix code
// that evaluation runs on a fixed stack: no allocation, no recursion, whatever the formula's
// shape. Error texts are Spanish, with a suffix that places them in the trimmed text
// (positions count UTF-16 code units, 1-based). Std only: no engine dependency.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Index of each value in the evaluation context (also the id of a variable node).
enum EExpressionVariable : uint8_t {
    ExprSeconds = 0,
    ExprFrame = 1,
    ExprBass = 2,
    ExprMid = 3,
    ExprHigh = 4,
    ExprBeat = 5,
    ExprVariableCount = 6,
};

// The six values a formula reads: seconds, frame, bass, mid, high, beat.
struct ExpressionContext {
    std::array<double, ExprVariableCount> Values{};
};

// The context of one frame: frame is floor(seconds * 60).
ExpressionContext MakeExpressionContext(double Seconds, double Bass, double Mid, double High, double Beat);

enum class EExpressionNodeKind : uint8_t {
    Constant = 0,      // Value
    Variable = 1,      // Id = context index
    Negate = 2,        // First
    Not = 3,           // First
    Add = 4,           // First, Second (this and every binary kind up to Or)
    Subtract = 5,
    Multiply = 6,
    Divide = 7,
    FloorDivide = 8,
    Modulo = 9,
    Power = 10,        // First = base, Second = exponent
    Less = 11,
    LessEqual = 12,
    Greater = 13,
    GreaterEqual = 14,
    Equal = 15,
    NotEqual = 16,
    And = 17,
    Or = 18,
    Conditional = 19,  // First if Second else Third
    Call = 20,         // Id = function id, Args
};

struct ExpressionNode {
    EExpressionNodeKind Kind = EExpressionNodeKind::Constant;
    uint8_t Id = 0;
    double Value = 0.0;
    int32_t First = -1;
    int32_t Second = -1;
    int32_t Third = -1;
    std::vector<int32_t> Args;
};

// One step of the flat code; built by CompileExpression only.
struct ExpressionInstruction {
    uint8_t Op = 0;
    uint8_t Id = 0;       // context index, function id or comparison kind
    uint8_t Count = 0;    // argument count of a call
    int32_t Target = 0;   // jump target
    double Value = 0.0;
};

// A compiled formula. Empty (Root -1) when reset or compiled from a blank text.
class ExpressionProgram {
public:
    std::vector<ExpressionNode> Nodes;
    int32_t Root = -1;

    bool IsEmpty() const { return Root < 0; }
    void Reset();

private:
    std::vector<ExpressionInstruction> Code;
    int32_t MaxStack = 0;

    friend bool CompileExpression(ExpressionProgram&, std::string_view, std::string&);
    friend bool EvaluateExpression(const ExpressionProgram&, const ExpressionContext&, double&);
};

// Resets Program and compiles Text into it. True with OutError empty on success (a blank text
// gives the empty program); false with the Spanish error text and Program reset otherwise.
bool CompileExpression(ExpressionProgram& Program, std::string_view Text, std::string& OutError);

// Evaluates Program against Context. False for the empty program; otherwise writes the result
// to OutValue and returns whether it is finite.
bool EvaluateExpression(const ExpressionProgram& Program, const ExpressionContext& Context, double& OutValue);
