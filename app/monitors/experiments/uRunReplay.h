// TRunReplay: how the monitors window replays a run: as what the registry's
// origin says it is (experiments/Replay.h), a pattern's own run or an
// experiment with the same variant and numbers, whose run the window's
// experiments (TExperimentRuns) then watch. The replay holds once its threads
// have made `limit` calls (empty: none), each last pause before it with the
// time `pausesLeftUs` gives (Replay.h), then the new run is selected.
//
// It says nothing itself: the owner gives it where a notice goes (why a
// replay could not start, or empty once one did) and how a run is selected.
// The experiments' runs must outlive it. Main thread only.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace uExperimentRuns {
class TExperimentRuns;
}

namespace uRunReplay {

class TRunReplay {
public:
    using TNotice = std::function<void(const QString& text)>;
    using TSelect = std::function<void(int run)>;

    TRunReplay(uExperimentRuns::TExperimentRuns& experiments, TNotice notice, TSelect select);

    // Starts a replay of run `run` held at `limit`, then selects it; returns
    // its number. On failure the notice says why, and it returns 0.
    int ReplayRun(int run, const std::vector<std::uint32_t>& limit = {},
                  const std::vector<std::int64_t>& pausesLeftUs = {});

private:
    void ShowNotice(const QString& text) const { FNotice(text); }
    void SelectRun(int run) const { FSelect(run); }

    uExperimentRuns::TExperimentRuns* const FExperiments;
    const TNotice FNotice;
    const TSelect FSelect;
};

}  // namespace uRunReplay
