// Warnings about an over-relaxation factor too large for the seam SOR.
//
// RelaxationWarnings: one warning text per (seam, material used by the seam)
// whose initial stiffness makes the model's relaxation factor unstable (the
// bound is explained in relaxation_warnings.cpp); empty when the factor is
// safe.  The front ends show them after the echo; AppendRelaxationWarnings
// adds them to the report (m_outputPath) and throws InputError with the
// "Could not Write the Output File" second text when it cannot: status 1 the
// report cannot be opened, 2 it could not be written completely.
#pragma once

#include <string>
#include <vector>

class CModelDat;
struct ModelFiles;

std::vector<std::string> RelaxationWarnings(const CModelDat& model);

void AppendRelaxationWarnings(const ModelFiles& files, const std::vector<std::string>& warnings);
