// The commands of tavisk and what they share.
//
// Every command is added by a function that creates its CLI11 subcommand with
// its options and help texts, and a callback that does the work and stores
// the command's exit status in the context.
#pragma once

#include <CLI/CLI.hpp>

struct CommandContext {
    int exitStatus = 0;
};

using CommandAdder = void (*)(CLI::App& app, CommandContext& context);

// For the commands that read a finished run's results: replaces `modelPath`
// by the input file whose results they read (a description MODEL.toml names
// MODEL.inp beside it, when the builder is there).  Returns false after
// writing "COMMAND: why" to standard error and setting status 1 when the
// description changed since that input file was built.  (design_commands.cpp)
bool TakeResultsInput(const std::string& command, std::string& modelPath, CommandContext& context);

// tavisk calibrate DESCRIPTION.toml --depth H ...  (calibrate_command.cpp; with the
// calibration library and the map renderer only)
void AddCalibrateCommand(CLI::App& app, CommandContext& context);
// tavisk study STUDY.toml ...  (study_command.cpp; hands over to the Python
// package's tavisk.study, built with the Python package only)
void AddStudyCommand(CLI::App& app, CommandContext& context);
// tavisk check MODEL.inp  (check_command.cpp)
void AddCheckCommand(CLI::App& app, CommandContext& context);
// tavisk run MODEL.inp [--quiet] [--verbose]  (run_command.cpp)
void AddRunCommand(CLI::App& app, CommandContext& context);
// tavisk build MODEL.toml [-o MODEL.inp]  (build_command.cpp; built with the model builder only)
void AddBuildCommand(CLI::App& app, CommandContext& context);
// tavisk plot MODEL.inp ... and tavisk export MODEL.inp --format vtk|asc ...
// (map_commands.cpp; built with the map renderer only)
void AddPlotCommand(CLI::App& app, CommandContext& context);
void AddExportCommand(CLI::App& app, CommandContext& context);
// tavisk pillars MODEL.inp, tavisk summary MODEL.inp, and (with the map
// renderer) tavisk profile MODEL.inp ...  (design_commands.cpp)
void AddPillarsCommand(CLI::App& app, CommandContext& context);
void AddSummaryCommand(CLI::App& app, CommandContext& context);
void AddProfileCommand(CLI::App& app, CommandContext& context);
