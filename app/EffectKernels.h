// The frame effects' inner loops, compiled once for the baseline x86-64 instruction set
// and again for each wider one the processor may offer. Each frame goes through the
// widest set the processor runs; all of them give the same bytes.
#pragma once

#include "app/FrameEffects.h"

#include <span>

struct TEffectKernels {
    const char* Name;
    // Edge detection through `plane`, which holds the frame's blue bytes afterwards.
    void (*Edges)(TBitmap& frame, TBluePlane& plane);
    void (*Negative)(TBitmap& frame);
    void (*Grey)(TBitmap& frame);
};

// The sets this processor runs, the portable one first and the widest last.
std::span<const TEffectKernels> AvailableEffectKernels();

// ApplyFrameEffect through the given set.
bool ApplyFrameEffect(TBitmap& frame, int itemIndex, const TEffectKernels& kernels);
