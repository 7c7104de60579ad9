// Small models for the tests of what the builder, the run and the design
// outputs write: a description with a plan file, built and run in a folder
// of the test's own.
#pragma once

#include "app/cli/tavisk_child.h"

#include <filesystem>
#include <string>

// kSmallDescription's room drawn from a GeoJSON plan, and a second step, so
// that a run that stops after step 1 has a complete step to show.
inline const char* kPlanGeoJson =
    R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{},"geometry":)"
    R"({"type":"Polygon","coordinates":[[[40,35],[60,35],[60,65],[40,65],[40,35]]]}}]})";

inline std::string TwoStepDescription(const std::string& title = "cli")
{
    std::string text = kSmallDescription;
    text.replace(text.find("title = \"cli\""), 13, "title = \"" + title + "\"");
    const std::string room = "rectangle = { x = [40, 60], y = [35, 65] }";
    text.replace(text.find(room), room.size(), "layer = { file = \"plan.geojson\" }");
    text += "[[step]]\n[[step.change]]\nname = \"room 2\"\nrectangle = { x = [70, 90], y = [35, 65] }\n";
    return text;
}

// m.toml and plan.geojson in `dir`.
inline void WriteTwoStepModel(const TempDir& dir, const std::string& title = "cli")
{
    dir.Write("m.toml", TwoStepDescription(title));
    dir.Write("plan.geojson", kPlanGeoJson);
}

// Names in `dir` that a write left behind (temporary files).
inline std::string LeftoverTemporaries(const TempDir& dir)
{
    std::string found;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = e.path().filename().string();
        if (name.find(".tmp-") != std::string::npos) found += name + " ";
    }
    return found;
}
