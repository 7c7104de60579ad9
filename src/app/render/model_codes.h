// ModelCodeMaps: the material maps of every seam and step of a model before
// any run, for `tavisk plot --codes` and the window's Model view.
//
// They come either from a description built in memory (the legend names the
// materials as the description does) or from a model the reader has read
// (the legend says "material k (law)").  Both keep the codes in the input
// file's order (StepCodes), so a map is the same whichever way the model
// was opened.
#pragma once

#include "app/render/code_map.h"
#include "input/step_code_set.h"

#include <string>
#include <vector>

class CModelDat;
#ifdef TAVISK_HAVE_BUILD
namespace tavisk::build {
struct BuiltModel;
}
#endif

class ModelCodeMaps {
public:
    ModelCodeMaps() = default;
    // A model read by the reader and its codes (ReadModelFile's, or
    // LoadStepCodes after ReadInput).
    static ModelCodeMaps FromModel(const CModelDat& model, StepCodes codes);
#ifdef TAVISK_HAVE_BUILD
    static ModelCodeMaps FromBuilt(const tavisk::build::BuiltModel& built);
#endif

    int Seams() const { return static_cast<int>(m_seams.size()); }
    int Steps() const { return m_codes.NumSteps(); }
    int NX() const { return m_codes.NumX(); }
    int NY() const { return m_codes.NumY(); }
    // "main" for a seam of a description, "" for one of an input file; the
    // same for steps.
    const std::string& SeamName(int seam) const { return m_seams[static_cast<std::size_t>(seam - 1)].name; }
    const std::string& StepName(int step) const { return m_stepNames[static_cast<std::size_t>(step - 1)]; }
    // The legend, in code order, ending with '1' (mined out).
    const std::vector<CodeMap::Entry>& Legend() const { return m_legend; }
    // The legend's text for a code ("" for a code the model does not use).
    std::string NameOf(char code) const;

    // The map of a seam (1..Seams()) at a step (1..Steps()); the caller
    // checks both.
    CodeMap Map(int seam, int step) const;

private:
    struct SeamPlace {
        std::string name;
        double originX = 0, originY = 0; // in the length unit
    };
    std::string m_title;
    bool m_described = false; // titles name the seam and the step
    std::string m_lengthUnit;
    double m_elementWidth = 0;
    std::vector<SeamPlace> m_seams;
    std::vector<std::string> m_stepNames;
    std::vector<CodeMap::Entry> m_legend;
    StepCodes m_codes;
};
