#pragma once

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
} // namespace mw
