#include "input/step_code_set.h"

#include "core/model_dat.h"
#include "input/step_codes.h"
#include "input/text_input.h"

#include <algorithm>
#include <memory>

StepCodes::StepCodes(int numSteps, int numSeams, int numX, int numY, char fill)
    : m_numSeams(std::max(numSeams, 0)), m_numX(std::max(numX, 0)), m_numY(std::max(numY, 0))
{
    const std::size_t perStep = static_cast<std::size_t>(m_numSeams) * static_cast<std::size_t>(m_numX) *
                                static_cast<std::size_t>(m_numY);
    m_steps.assign(static_cast<std::size_t>(std::max(numSteps, 0)), std::string(perStep, fill));
}

StepCodes LoadStepCodes(const CModelDat& model)
{
    StepCodes codes(model.m_numSteps, model.m_numSeams, model.m_numX, model.m_numY);
    for (int n = 1; n <= codes.NumSteps(); ++n) {
        const std::string name = StepCodeFileName(model, n);
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(name.c_str(), "r"), &std::fclose);
        if (!file) throw FatalError("Could not open the step code file " + name + "\n", 1);
        for (char& c : codes.Step(n)) {
            const int read = ReadCodeChar(file.get());
            if (read == EOF) throw FatalError("The step code file " + name + " ends before its last code\n", 1);
            c = static_cast<char>(read);
        }
    }
    return codes;
}
