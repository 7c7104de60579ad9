// Reading the per-seam result files of a finished run, and the material codes
// of a step.
//
// A result file (title.f<seam>) starts with three lines:
//   "%3i, %7i, %12.5g, %3i, %3i, %12.5g, %12.5g"  steps, NX*NY, element width,
//                                                 NX, NY, seam X, seam Y
//   "%3i," + column names, each padded to 25 characters, comma-separated
//   "%3i," + units, each right-aligned in 25 characters, comma-separated
// then one block of NX*NY element lines per step (x = 1..NX outer, y = 1..NY
// inner) of comma-separated "%12.5g" values.  Blocks carry no step marker, so
// the reader counts lines.
//
// ResultFile::Open reads the header and scans the file once for the start of
// every step's block (it detects a truncated file there); ReadStep parses one
// block, a chunk of its text per thread at a time, so neither a large run
// nor a step's whole text is ever held in memory.  The columns are known
// by the column table (core/result_columns.h): their short names and unit
// kinds come from there.
//
// Errors: every reader throws FatalError (status 1, results/read_error.h)
// with a text that names the file and what is wrong.
//
// Numbering: seams, steps and elements (x, y) count from 1 as in the model;
// columns count from 0 (an index into ColumnNames()).
#pragma once

#include "core/result_columns.h"
#include "core/unset_allocator.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The values of every column of one step of one seam.
class ResultStep {
public:
    int Step() const { return m_step; }
    int NX() const { return m_nx; }
    int NY() const { return m_ny; }
    int Columns() const { return m_columns; }

    // Column `column` (from 0) of element (x, y); the caller keeps the indices
    // in range.
    double Value(int column, int x, int y) const
    {
        return m_values[(static_cast<std::size_t>(x - 1) * static_cast<std::size_t>(m_ny) +
                         static_cast<std::size_t>(y - 1)) *
                            static_cast<std::size_t>(m_columns) +
                        static_cast<std::size_t>(column)];
    }
    // One column as a plan-view grid, x fastest: entry (y - 1) * NX + (x - 1).
    std::vector<double> ColumnGrid(int column) const;

private:
    friend class ResultFile;
    int m_step = 0, m_nx = 0, m_ny = 0, m_columns = 0;
    std::vector<double, UnsetAllocator<double>> m_values; // in file order, every column of a line together
};

class ResultFile {
public:
    // Opens and checks a result file: its header, and that it holds every
    // step block that its first line promises.  With `completeSteps` (the
    // steps a run that did not end - interrupted or failed - completed, by
    // its record) the file only needs those first blocks; what follows them
    // (a step cut short) is not read, and Steps() is that count.
    // `chunkText` is the most text ReadStep reads and parses at once on a
    // thread (0: 1 MiB), unless one line is longer; tests force small chunks.
    static ResultFile Open(const std::string& path, int completeSteps = 0, std::size_t chunkText = 0);

    const std::string& Path() const { return m_path; }
    // The steps that may be read: every step line 1 promises, or the
    // complete steps Open was limited to.
    int Steps() const { return m_available; }
    // The steps line 1 promises (the model's number of steps).
    int PromisedSteps() const { return m_steps; }
    int NX() const { return m_nx; }
    int NY() const { return m_ny; }
    int Elements() const { return m_nx * m_ny; }
    double Width() const { return m_width; }
    double OriginX() const { return m_originX; }
    double OriginY() const { return m_originY; }
    int Columns() const { return static_cast<int>(m_columnNames.size()); }
    // Column names and units, without the padding blanks.
    const std::vector<std::string>& ColumnNames() const { return m_columnNames; }
    const std::vector<std::string>& Units() const { return m_units; }

    // The index of a column: its name in any case, blanks and dashes or
    // underscores alike ("pillar-stress-sf"), its short name or alias in the
    // column table ("stress", "roof-max"), or its number 1..Columns().  The
    // error names the columns the file has and their short names.
    int FindColumn(std::string_view name) const;
    // The same, but -1 (no error) for a column the file does not have.
    int ColumnIndex(std::string_view name) const;
    // Throws unless `step` is one of 1..Steps().
    void CheckStep(int step) const;
    // The table's entry of a column; nullptr for a name the table does not
    // know (a file written by something else).
    const ResultColumn* TableColumn(int column) const;
    // A column of safety factors, by the table's unit kind.
    bool IsSafetyFactorColumn(int column) const;

    // Parses the block of one step; throws for a step that does not exist and
    // for a line that does not hold Columns() numbers (the first such line of
    // the file).  A large block is parsed in parts on `threads` threads (0:
    // every hardware thread); the values and the error are those of one pass.
    // The text is read and parsed a chunk of whole lines per thread at a
    // time, so it is never held whole beside the values.
    ResultStep ReadStep(int step, int threads = 0) const;
    // One value; keeps the latest step read, so a run of look-ups in one step
    // parses it once.
    double Value(int step, int column, int x, int y) const;

private:
    void ReadGridLine(std::FILE* file, std::int64_t& offset);
    void ReadColumnLines(std::FILE* file, std::int64_t& offset);
    void CheckStepFitsInMemory() const;
    void IndexBlocks(std::FILE* file, std::int64_t offset, int completeSteps);
    bool ParseLines(std::string_view text, int e0, int e1, ResultStep& rs) const;

    std::string m_path;
    int m_steps = 0, m_available = 0, m_nx = 0, m_ny = 0;
    double m_width = 0, m_originX = 0, m_originY = 0;
    std::vector<std::string> m_columnNames, m_units;
    // Byte offset of the first line of step k at [k - 1]; [Steps()] is the end
    // of the last block.
    std::vector<std::int64_t> m_blockStart;
    // Element lines from 0 within their step, and where they start: every
    // step's first line and then the first line at least 1/16 of a chunk
    // after the mark before.  ReadStep cuts a step's text at them.
    struct Mark {
        std::int64_t offset;
        int line;
    };
    std::vector<Mark> m_marks;
    std::size_t m_chunkText = std::size_t{1} << 20;
    mutable std::shared_ptr<const ResultStep> m_cachedStep;
};

// The material codes of one step: one character per element of every seam;
// '1' marks a mined-out element.
class StepCodeMap {
public:
    int Step() const { return m_step; }
    int Seams() const { return m_seams; }
    int NX() const { return m_nx; }
    int NY() const { return m_ny; }
    char Code(int seam, int x, int y) const
    {
        return m_codes[(static_cast<std::size_t>(seam - 1) * static_cast<std::size_t>(m_nx) +
                        static_cast<std::size_t>(x - 1)) *
                           static_cast<std::size_t>(m_ny) +
                       static_cast<std::size_t>(y - 1)];
    }
    bool Mined(int seam, int x, int y) const { return Code(seam, x, y) == '1'; }
    // 1 for every mined-out element of a seam, x fastest: entry (y - 1) * NX + (x - 1).
    std::vector<unsigned char> MinedGrid(int seam) const;

private:
    friend StepCodeMap ReadStepCodeMap(const std::string&, int, int, int, int);
    int m_step = 0, m_seams = 0, m_nx = 0, m_ny = 0;
    std::vector<char> m_codes; // [seam][x][y]
};

// Reads a step code file (title_Step<n>.chr): for each seam in turn NY rows,
// row y = NY first, each of NX code characters x = 1..NX.  As in the run, a
// code is any character other than white space, and white space between codes
// is skipped.  With numSeams > 0 the file must hold the codes of that many
// seams (like the run, the reader ignores anything after them); with 0 it must
// hold a whole number of seams of NX x NY codes.
StepCodeMap ReadStepCodeMap(const std::string& path, int step, int nx, int ny, int numSeams);
