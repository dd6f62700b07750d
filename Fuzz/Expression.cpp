// Compiles arbitrary bytes as a formula and evaluates what compiles. Checks the promises callers
// rely on, and compares the flat code against a direct walk of the tree for formulas without calls.
#include "Control/QivExpression.h"

#include "FuzzSupport.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {

using QivFuzz::Check;

// Checks the shape only: the lead byte fixes the length and the bytes after it must have the form
// 10xxxxxx. Which code point they spell is not looked at. Empty text passes.
bool IsValidUtf8(std::string_view Text)
{
    for (size_t I = 0; I < Text.size();) {
        const unsigned char B = static_cast<unsigned char>(Text[I]);
        // For example 0xC3 & 0xE0 is 0xC0, so two bytes. A continuation byte such as 0x80 in lead
        // position matches no pattern and gives 0, which is refused below.
        const size_t Length = B < 0x80 ? 1 : (B & 0xE0) == 0xC0 ? 2 : (B & 0xF0) == 0xE0 ? 3 : (B & 0xF8) == 0xF0 ? 4 : 0;
        if (Length == 0 || I + Length > Text.size()) {
            return false;
        }
        for (size_t K = 1; K < Length; ++K) {
            if ((static_cast<unsigned char>(Text[I + K]) & 0xC0) != 0x80) {
                return false;
            }
        }
        I += Length;
    }
    return true;
}

// NaN counts as false, and so does -0.0, so Not of NaN is 1.
bool Truthy(double X) { return X != 0.0 && !std::isnan(X); }

// The tree read the plain way, as the language describes each node kind; shared nodes (the
// middle of a comparison chain) are read once.
class FTreeWalk {
public:
    // Members are initialised in declaration order, so P is bound before Memo and Known take their
    // size from it.
    FTreeWalk(const ExpressionProgram& InProgram, const ExpressionContext& InContext)
        : P(InProgram), C(InContext), Memo(P.Nodes.size()), Known(P.Nodes.size(), false) {}

    // Index must name an existing node. The remembered values belong to one context, so a walk
    // cannot be reused with another.
    double operator()(int32_t Index)
    {
        if (!Known[Index]) {
            Memo[Index] = Compute(P.Nodes[Index]);
            Known[Index] = true;
        }
        return Memo[Index];
    }

private:
    double Compute(const ExpressionNode& N)
    {
        using K = EExpressionNodeKind;
        switch (N.Kind) {
        case K::Constant: return N.Value;
        case K::Variable: return C.Values[N.Id];
        case K::Negate: return -(*this)(N.First);
        case K::Not: return Truthy((*this)(N.First)) ? 0.0 : 1.0;
        // And and Or give back an operand, not 0 or 1: "2 and 3" is 3, "0 and 3" is 0. The second
        // operand is read only when the first does not decide.
        case K::And: {
            const double X = (*this)(N.First);
            return Truthy(X) ? (*this)(N.Second) : X;
        }
        case K::Or: {
            const double X = (*this)(N.First);
            return Truthy(X) ? X : (*this)(N.Second);
        }
        // The condition sits in Second; First is the value when it holds and Third the value
        // otherwise.
        case K::Conditional: return Truthy((*this)(N.Second)) ? (*this)(N.First) : (*this)(N.Third);
        // Walkable refuses trees with calls, so this is reached only if that filter is broken.
        case K::Call: std::abort();
        default: break;
        }
        const double X = (*this)(N.First);
        const double Y = (*this)(N.Second);
        switch (N.Kind) {
        case K::Add: return X + Y;
        case K::Subtract: return X - Y;
        case K::Multiply: return X * Y;
        case K::Divide: return X / Y;
        case K::FloorDivide: {
            const double Q = X / Y;
            // Doubles from 2^63 up have no fraction, and infinities and NaN fail the comparison,
            // so these pass unchanged. Adding 0.0 turns -0.0 into 0.0. For example 7 and -2 give
            // -3.5, then -4.
            return std::fabs(Q) < 0x1p63 ? std::floor(Q) + 0.0 : Q;
        }
        case K::Modulo: {
            if (Y == 0.0) {
                return std::numeric_limits<double>::quiet_NaN();
            }
            const double R = std::fmod(X, Y);
            // fmod takes the sign of X, while the result here follows Y: for -7 and 3, R is -1 and
            // the answer is -1 + 3 = 2.
            return (R != 0.0 && std::signbit(R) != std::signbit(Y)) ? R + Y : R;
        }
        case K::Power: return std::pow(X, Y);
        // With a NaN operand, Less, LessEqual and Equal give 1 while Greater, GreaterEqual and not
        // equal give 0.
        case K::Less: return std::isless(X, Y) || std::isunordered(X, Y) ? 1.0 : 0.0;
        case K::LessEqual: return std::islessequal(X, Y) || std::isunordered(X, Y) ? 1.0 : 0.0;
        case K::Greater: return std::isgreater(X, Y) ? 1.0 : 0.0;
        case K::GreaterEqual: return std::isgreaterequal(X, Y) ? 1.0 : 0.0;
        case K::Equal: return std::islessgreater(X, Y) ? 0.0 : 1.0;
        default: return std::islessgreater(X, Y) ? 1.0 : 0.0;   // not equal
        }
    }

    const ExpressionProgram& P;
    const ExpressionContext& C;
    std::vector<double> Memo;
    std::vector<bool> Known;
};

// Whether the tree is small and shallow enough to walk, and has no calls.
bool Walkable(const ExpressionProgram& P)
{
    if (P.Nodes.size() > 400) {
        return false;
    }
    // One forward pass is enough because children come before their parents; the entry point
    // checks that order before it calls this. A negative child means there is none.
    std::vector<int32_t> Depth(P.Nodes.size(), 1);
    for (size_t I = 0; I < P.Nodes.size(); ++I) {
        const ExpressionNode& N = P.Nodes[I];
        if (N.Kind == EExpressionNodeKind::Call) {
            return false;
        }
        for (int32_t Child : {N.First, N.Second, N.Third}) {
            if (Child >= 0) {
                Depth[I] = std::max(Depth[I], Depth[Child] + 1);
            }
        }
    }
    // Bounds the recursion between operator() and Compute, which starts at the root.
    return Depth[P.Root] <= 60;
}

// NaN never equals itself, so two NaN results are matched explicitly. 0.0 and -0.0 count as the
// same.
bool Same(double A, double B) { return (std::isnan(A) && std::isnan(B)) || A == B; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const std::string_view Text(reinterpret_cast<const char*>(Data), Size);
    ExpressionProgram Program;
    // Starts non-empty, so a successful compile has to clear it to pass the next check.
    std::string Error = "stale";
    const bool bOk = CompileExpression(Program, Text, Error);
    Check(bOk == Error.empty());
    Check(IsValidUtf8(Error));
    if (!bOk) {
        Check(Program.IsEmpty() && Program.Nodes.empty());
        double Value = 0.0;
        Check(!EvaluateExpression(Program, ExpressionContext{}, Value));
        return 0;
    }
    // Compiling can succeed without producing any code; then there must be no tree either.
    if (Program.IsEmpty()) {
        Check(Program.Nodes.empty());
        return 0;
    }
    Check(Program.Root == int32_t(Program.Nodes.size()) - 1);
    for (size_t I = 0; I < Program.Nodes.size(); ++I) {
        const ExpressionNode& N = Program.Nodes[I];
        // Unused child slots are negative and pass, whereas call arguments must name real nodes.
        // Walkable and the walk index by these numbers, so this has to come first.
        for (int32_t Child : {N.First, N.Second, N.Third}) {
            Check(Child < int32_t(I));
        }
        for (int32_t Child : N.Args) {
            Check(Child >= 0 && Child < int32_t(I));
        }
    }

    const double Inf = std::numeric_limits<double>::infinity();
    // The last context holds the extremes: infinities, NaN, a value that overflows when multiplied
    // by 10, negative zero and the smallest subnormal.
    const ExpressionContext Contexts[] = {
        MakeExpressionContext(0.0, 0.0, 0.0, 0.0, 0.0),
        MakeExpressionContext(12.345, 0.3, 0.6, 0.9, 1.0),
        MakeExpressionContext(-1.5, 1.0, 0.0, 1.0, 0.0),
        {{Inf, -Inf, std::numeric_limits<double>::quiet_NaN(), 1e308, -0.0, 5e-324}},
    };
    const bool bWalk = Walkable(Program);
    for (const ExpressionContext& Context : Contexts) {
        double Value = 0.0;
        const bool bFinite = EvaluateExpression(Program, Context, Value);
        // A false result still leaves the infinite or NaN value in Value, and the comparison below
        // uses it.
        Check(bFinite == std::isfinite(Value));
        if (bWalk) {
            Check(Same(Value, FTreeWalk(Program, Context)(Program.Root)));
        }
    }
    return 0;
}
