// SeamRecord and BesideDisplay: what one seam's solve tells while it runs on
// its own thread beside other seams' solves, kept so that the run driver can
// tell it afterwards in seam order, exactly as one thread would have told it.
//
// Within a pass of the coupled solution every seam's solve reads only its own
// grids and the loads worked out before the pass, so the seams can be solved
// at once.  What a solve tells (its report lines, its notices, its ES1a count)
// is written into its SeamRecord instead, and told in seam order once every
// solve has ended.  The notices go to an unnamed temporary file, since a solve
// can write millions of ES1a lines; the report lines (a few per 100 sweeps)
// to memory.
#pragma once

#include "core/model_dat.h"
#include "core/notices.h"
#include "core/progress_display.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

class SeamRecord : public Notices {
public:
    // A record with its temporary file and report buffer, or null when either
    // cannot be made (the caller then solves the seams one after another).
    static std::unique_ptr<SeamRecord> Open();
    ~SeamRecord() override;
    SeamRecord(const SeamRecord&) = delete;
    SeamRecord& operator=(const SeamRecord&) = delete;

    void MessageBox(const std::string& text) override { Keep('B', text); }
    void StandardOutput(const std::string& text) override { Keep('S', text); }

    // Where the solve writes its report lines.
    std::FILE* Report() const { return m_report; }
    // The solve's ES1a count (m_es1aCount) and nothing else of a run state.
    RunState counts;

    // Tells the kept notices to `to` and writes the kept report lines to
    // `report`, each in the order they came.  False when the temporary file
    // could not be written or read back.
    bool TellTo(Notices& to, std::FILE* report);

private:
    SeamRecord() = default;
    void Keep(char kind, const std::string& text);

    std::FILE* m_notices = nullptr; // records: kind, length, text
    std::FILE* m_report = nullptr;  // open_memstream over m_text
    char* m_text = nullptr;
    std::size_t m_size = 0;
};

// The display of a solve beside others: shows nothing, hands its iteration
// count and largest change to the coordinating thread, and ends the solve (at
// its next elapsed-time call, every 100 sweeps) once the run is being stopped
// before its seam: `stopBefore` holds the lowest seam whose solve failed (0
// when the user stopped the run; above every seam while none has).
class BesideDisplay : public SilentDisplay {
public:
    BesideDisplay(int seam, const std::atomic<int>& stopBefore) : m_seam(seam), m_stopBefore(stopBefore) {}
    int SetIteration(int n, float change) override;
    int SetElapsedTime(std::int64_t seconds) override;

    std::atomic<int> iteration{0};
    std::atomic<float> change{0.0f};

private:
    int m_seam;
    const std::atomic<int>& m_stopBefore;
};
