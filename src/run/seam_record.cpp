#include "run/seam_record.h"

#include "core/run_interrupted.h"

#include <cstdlib>
#include <string>

std::unique_ptr<SeamRecord> SeamRecord::Open()
{
    std::unique_ptr<SeamRecord> r(new SeamRecord);
    r->m_notices = std::tmpfile();
    r->m_report = open_memstream(&r->m_text, &r->m_size);
    if (r->m_notices == nullptr || r->m_report == nullptr) return nullptr;
    return r;
}

SeamRecord::~SeamRecord()
{
    if (m_notices != nullptr) std::fclose(m_notices);
    if (m_report != nullptr) std::fclose(m_report);
    std::free(m_text);
}

void SeamRecord::Keep(char kind, const std::string& text)
{
    const std::size_t n = text.size();
    std::fputc(kind, m_notices);
    std::fwrite(&n, sizeof n, 1, m_notices);
    std::fwrite(text.data(), 1, n, m_notices);
}

bool SeamRecord::TellTo(Notices& to, std::FILE* report)
{
    bool sound = std::fflush(m_report) == 0;
    if (m_size > 0) std::fwrite(m_text, 1, m_size, report);
    if (std::fflush(m_notices) != 0 || std::ferror(m_notices) != 0) return false;
    std::rewind(m_notices);
    std::string text;
    for (int kind; (kind = std::fgetc(m_notices)) != EOF;) {
        std::size_t n = 0;
        if (std::fread(&n, sizeof n, 1, m_notices) != 1) return false;
        text.resize(n);
        if (n > 0 && std::fread(text.data(), 1, n, m_notices) != n) return false;
        if (kind == 'B') to.MessageBox(text);
        else to.StandardOutput(text);
    }
    return sound && std::ferror(m_notices) == 0;
}

int BesideDisplay::SetIteration(int n, float c)
{
    iteration.store(n, std::memory_order_relaxed);
    change.store(c, std::memory_order_relaxed);
    return 1;
}

int BesideDisplay::SetElapsedTime(std::int64_t)
{
    if (m_stopBefore.load(std::memory_order_relaxed) < m_seam)
        throw RunInterrupted("The solve of seam " + std::to_string(m_seam) + " was stopped.", 1);
    return 1;
}
