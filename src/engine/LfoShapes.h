#pragma once

#include <cmath>

namespace mw
{
// The LFO shapes by their choice index ("Sine", "Saw+", "Saw-", "Tri", "Step", "Rand"); any
// other index gives 0.
enum LfoShapeIndex : int
{
    kShapeSine = 0,
    kShapeSawUp,
    kShapeSawDown,
    kShapeTri,
    kShapeStep,
    kShapeRand
};

// An LFO shape's value at the cycle position f in [0, 1), written once for the engine's scalar
// path, its vector kernels and the editor's preview. A's Value is a plain float or a vector of
// them, with the operators + - * / lane by lane; A supplies what operators do not say (set, less,
// select) and the sine of f turns, which each computes its own way. "Rand" is no function of f:
// held() gives the value it holds. "Tri" and "Step" take their second branch from f = 0.5 on.
template <typename A, typename Held>
typename A::Value lfoShapeAt(int shape, typename A::Value f, Held&& held) noexcept
{
    using Value = typename A::Value;
    const Value one = A::set(1.0f), half = A::set(0.5f), two = A::set(2.0f), four = A::set(4.0f);
    switch (shape)
    {
        case kShapeSine: return A::sineOfTurns(f);
        case kShapeSawUp: return two * f - one;
        case kShapeSawDown: return one - two * f;
        case kShapeTri: return A::select(A::less(f, half), four * f - one, A::set(3.0f) - four * f);
        case kShapeStep: return A::select(A::less(f, half), one, A::set(-1.0f));
        case kShapeRand: return held();
        default: return A::set(0.0f);
    }
}

// Plain single-precision arithmetic for lfoShapeAt. The vector kernels bring their own.
struct FloatShapeArithmetic
{
    using Value = float;
    static float set(float x) noexcept { return x; }
    static bool less(float a, float b) noexcept { return a < b; }
    static float select(bool condition, float a, float b) noexcept { return condition ? a : b; }
    // The angle is rounded to single precision before the sine: the reference's angle, so that
    // this path gives the reference's values exactly (see docs/engine.md, "What is exact").
    static float sineOfTurns(float f) noexcept { return std::sin(f * 6.2831855f); }
};

// The value of a shape at f in [0, 1) on the engine's scalar path; Rand returns held.
inline float lfoShapeValue(int shape, float f, float held) noexcept
{
    return lfoShapeAt<FloatShapeArithmetic>(shape, f, [held] { return held; });
}
} // namespace mw
