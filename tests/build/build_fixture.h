// Small model descriptions for the builder's tests: a 10 x 10 grid of 1 m
// elements (or 1 ft, with the feet/psi header) whose element (x, y) has its
// centre at (x - 0.5, y - 0.5), so a map can be written out by hand.
#pragma once

#include "build/build_model.h"
#include "core/fatal_error.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace buildtest {

// The head that small descriptions share: the title, metric units (m, MPa)
// and a rock mass of 20 GPa, 10 m laminations and 0.025 MPa/m.
inline std::string MetricHead(const std::string& title)
{
    return "title = \"" + title + "\"\n" + R"([units]
length = "m"
stress = "MPa"
[rock]
poissons_ratio = 0.25
modulus = 20000
lamination = 10
stress_gradient = 0.025
)";
}

// Units, rock mass, three materials (coal "C", rib "R" as codes A and B, gob
// "G" as code C), the grid and one seam filled with coal.  `grid` replaces
// the grid table's body; `extra` follows (zones, options, steps).
inline std::string Description(const std::string& extra, const std::string& grid = "size = [10, 10]")
{
    return MetricHead("tiny") + R"([[material]]
name = "coal"
law = "strain-softening coal"
peak_stress = 30
peak_strain = 0.01
residual_stress = 10
residual_strain = 0.03
poissons_ratio = 0.3
[[material]]
name = "rib"
law = "elastic-plastic coal"
peak_stress = 10
peak_strain = 0.005
plastic_modulus = 100
poissons_ratio = 0.3
[[material]]
name = "gob"
law = "linear-elastic gob"
elastic_modulus = 500
shear_modulus = 200
gob_height_factor = 1
[grid]
element = 1
)" + grid + R"(
[[seam]]
name = "main"
depth = 200
thickness = 2
fill = "coal"
)" + extra;
}

// One step with one change whose body is `change`.
inline std::string OneChange(const std::string& change, const std::string& zones = "")
{
    return Description(zones + "\n[[step]]\n[[step.change]]\n" + change + "\n");
}

// The warnings of a built model but those on a grid edge's effect: the small
// grids of these tests have their workings next to the edges, which the
// edge tests (model_edges_test.cpp) check on their own.
inline std::vector<std::string> OtherThanEdgeWarnings(const tavisk::build::BuiltModel& b)
{
    std::vector<std::string> out;
    for (const std::string& w : b.warnings)
        if (w.find(" edge of the grid lies ") == std::string::npos &&
            w.find(" edge of the grid touches the workings ") == std::string::npos)
            out.push_back(w);
    return out;
}

// The codes of a step and seam as the step code file shows them (row y = NY
// first), built from a description written into `dir`.
inline tavisk::build::BuiltModel Build(const TempDir& dir, const std::string& text, const std::string& name = "m.toml")
{
    return tavisk::build::BuildModel(dir.Write(name, text));
}

inline std::string Map(const tavisk::build::BuiltModel& b, int step = 1, int seam = 1)
{
    return b.codes.at(static_cast<std::size_t>(step - 1)).at(static_cast<std::size_t>(seam - 1)).Text();
}

// The message of the FatalError that building `text` throws ("" when none).
inline std::string BuildError(const TempDir& dir, const std::string& text, const std::string& name = "m.toml")
{
    try {
        Build(dir, text, name);
    } catch (const FatalError& e) {
        return e.Message();
    }
    return "";
}

// `text` with the first `from` replaced by `to`; a test whose text lacks
// `from` fails (its edit would silently do nothing).
inline std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// A coal of 6 MPa in-situ strength in a 2 m seam, modulus 2 GPa, two graded
// rings, filling the tiny model's seam.
inline const std::string kFieldCoal = R"(
[[coal]]
name = "field"
strength = 6
seam_height = 2
modulus = 2000
post_peak = "strain-softening"
residual = 0.2
residual_strain_ratio = 3
rings = 2
)";

// A 6 m square pillar of the field coal (elements 3..8) left in a mined-out
// area of the tiny model.
inline const std::string kFieldPillar = R"(
[[step]]
[[step.change]]
rectangle = { x = [0, 10], y = [0, 10] }
[[step.change]]
rectangle = { x = [2, 8], y = [2, 8] }
to = "field"
)";

// A parameterised case's test name: its `name` with '-' as '_' (GoogleTest
// takes letters, digits and '_' only).
struct CaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const
    {
        std::string n = info.param.name;
        for (char& c : n)
            if (c == '-') c = '_';
        return n;
    }
};

} // namespace buildtest
