// TStepsModel: the list of steps the gate told (gate/Gate.h), oldest
// first, one row each, worded by uStepWords::ListLine ("Worker Thread 1:
// Worker-2 NotifyAll at uWorkerThread.cpp:62, woke A, B"), which is also the
// row's accessible text and tooltip. Append adds steps at the end and, past
// kKept rows, drops the oldest, as the gate keeps no more. Main thread only,
// like every Qt model.
#pragma once

#include <QAbstractListModel>

#include <deque>
#include <vector>

#include "gate/Gate.h"

namespace uStepsModel {

class TStepsModel : public QAbstractListModel {
    Q_OBJECT

public:
    static constexpr std::size_t kKept = uObservation::TGate::kKeptSteps;

    explicit TStepsModel(QObject* parent = nullptr);

    // Adds `steps` (numbered after every step shown) at the end.
    void Append(std::vector<uObservation::TStep> steps);

    // The newest step's number (0: none shown).
    std::uint64_t LastNumber() const noexcept { return FSteps.empty() ? 0 : FSteps.back().Number; }
    const uObservation::TStep& Step(int row) const { return FSteps[static_cast<std::size_t>(row)]; }
    // The newest step of run `run` (null: none kept).
    const uObservation::TStep* NewestOf(int run) const;
    // The newest step listed with which a replay left its recording (null: none).
    const uObservation::TStep* NewestFork() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::deque<uObservation::TStep> FSteps;
};

}  // namespace uStepsModel
