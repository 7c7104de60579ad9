// The model builder's GDAL readers, in a module of their own.
//
// Reading a plan layer or a raster needs GDAL, and GDAL brings about a
// hundred libraries that are slow and large to load.  A run of a model that
// is already built needs none of them, yet linked into the program it paid
// for them at every start (a study starts the program once per model).  So
// the readers are built as a module, libtavisk_gdal.so, beside the program,
// and loaded the first time the builder reads a plan or a raster.
//
// The module and the program come from the same build, so the readers pass
// C++ objects across and throw FatalError as the builder does; kGdalReadersAbi
// turns a module from another build into an error instead of a crash.
#pragma once

#include "build/plan_layers.h"
#include "build/raster.h"

#include <string>
#include <vector>

namespace tavisk::build {

inline constexpr int kGdalReadersAbi = 2;

struct GdalReaders {
    int abi;
    // ReadPlanLayer and PlanLayerNames (plan_layers.h), with the points as
    // the file holds them (no transform).
    // Of the options, the module applies `filter` and `arcGap`; closing
    // lines is the builder's, in model units.
    PlanFeatures (*readPlanLayer)(const std::string& path, const std::string& layer, const PlanReadOptions& options,
                                  const std::string& where);
    std::vector<std::string> (*planLayerNames)(const std::string& path);
    // Fails with "<where>: <what> <path> ... - MB2" as Raster::Open does;
    // opens the raster and reads its cells only as RasterCells::read asks.
    RasterCells (*readRaster)(const std::string& path, const std::string& what, const std::string& where);
};

// The module's entry point: returns its readers.
#define TAVISK_GDAL_READERS "tavisk_gdal_readers"

// The readers, loading the module on first use (thread-safe).  Looks for it
// beside the running program first, then where the build put it.  Throws
// FatalError naming the module and the loader's message when it cannot be
// loaded.
const GdalReaders& Gdal();

// The readers of the first of `paths` that is such a module; throws as Gdal.
const GdalReaders& LoadGdalReaders(const std::vector<std::string>& paths);

} // namespace tavisk::build
