// tavisk plot MODEL --codes: the material map of a model before any run, from
// its description (MODEL.toml, built in memory; nothing is written but the
// picture) or its input file (read with the reader).
#pragma once

#include <optional>
#include <ostream>
#include <string>

// Draws seam `seam` at step `step` (the last when empty) to `outputPath`
// (MODEL_seamS_stepN_codes.png next to the model when empty).  Returns 0, or
// 1 with a message on `err` for a model that cannot be read or built, or a
// seam or step that does not exist.
int PlotCodes(const std::string& modelPath, int seam, std::optional<int> step, const std::string& outputPath,
              std::ostream& out, std::ostream& err);
