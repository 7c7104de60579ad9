// The stress transfer between seams: block averaging of a source grid before
// its projection (the projection itself is InterseamStress of
// solver/transfer.h, built on the kernels of solver/projection.h).
#pragma once

#include "solver/block_average.h"
