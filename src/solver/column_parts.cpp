#include "solver/column_parts.h"

#include "core/notices.h"
#include "core/threads.h"

#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace tavisk::columns {

namespace {

// Waking a sleeping worker and waiting for the last part costs from a few to
// over a hundred microseconds (the latter on a shared two-core machine): a
// part gets at least about 200 microseconds of work, as a projection does (a
// plain element update is about a nanosecond).
constexpr double kMinWorkPerPart = 200000.0;

// Notices of one part: what it wrote, in order, for the calling thread to
// pass on.  Only the two kinds of text the element passes write are kept.
class KeptNotices : public Notices {
public:
    void MessageBox(const std::string& text) override { m_kept.emplace_back(true, text); }
    void StandardOutput(const std::string& text) override { m_kept.emplace_back(false, text); }
    void PassOn(Notices& to) const
    {
        for (const auto& [box, text] : m_kept) {
            if (box) to.MessageBox(text);
            else to.StandardOutput(text);
        }
    }

private:
    std::vector<std::pair<bool, std::string>> m_kept;
};

} // namespace

int PartsFor(int threads, int nx, int ny, double cost)
{
    const double work = static_cast<double>(nx) * static_cast<double>(ny) * cost;
    return threads::PartsFor(threads, nx, work, kMinWorkPerPart);
}

void ForColumns(int parts, int nx, const std::function<void(int first, int last)>& f)
{
    if (parts <= 1) {
        f(1, nx);
        return;
    }
    const threads::Split split{nx, parts};
    threads::SharedTeam().Run(parts, [&](int part) { f(split.First(part), split.Last(part)); });
}

void ForColumns(int parts, int nx, Notices& notices,
                const std::function<void(int first, int last, Notices& notices)>& f)
{
    if (parts <= 1) {
        f(1, nx, notices);
        return;
    }
    const threads::Split split{nx, parts};
    std::vector<KeptNotices> kept(static_cast<std::size_t>(parts));
    std::vector<std::exception_ptr> errors(static_cast<std::size_t>(parts));
    threads::SharedTeam().Run(parts, [&](int part) {
        const auto k = static_cast<std::size_t>(part);
        try {
            f(split.First(part), split.Last(part), kept[k]);
        } catch (...) {
            errors[k] = std::current_exception();
        }
    });
    for (std::size_t k = 0; k < kept.size(); ++k) {
        kept[k].PassOn(notices);
        if (errors[k]) std::rethrow_exception(errors[k]);
    }
}

} // namespace tavisk::columns
