/*
 * Keeps a bounded list of steps as rows for a Qt view. Append trims the old rows and then adds the
 * new ones, each change between its begin and end call so that attached views stay in step; the
 * lookups scan back from the newest.
 */
#include "app/monitors/steps/uStepsModel.h"

#include "present/StepWords.h"

namespace uStepsModel {

TStepsModel::TStepsModel(QObject* parent) : QAbstractListModel(parent) {}

void TStepsModel::Append(std::vector<uObservation::TStep> steps) {
    if (steps.empty()) return;
    // More than are kept: only the newest of them.
    if (steps.size() > kKept) steps.erase(steps.begin(), steps.end() - static_cast<std::ptrdiff_t>(kKept));
    // If kKept were 100, 95 rows and 10 new steps would give over = 5, so rows 0 to 4 go; the
    // range's last row is inclusive.
    const std::size_t over = FSteps.size() + steps.size() > kKept ? FSteps.size() + steps.size() - kKept : 0;
    if (over > 0) {
        beginRemoveRows(QModelIndex(), 0, static_cast<int>(over) - 1);
        FSteps.erase(FSteps.begin(), FSteps.begin() + static_cast<std::ptrdiff_t>(over));
        endRemoveRows();
    }
    // Taken after the removal, so it is the row the first new step will have.
    const int first = static_cast<int>(FSteps.size());
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(steps.size()) - 1);
    for (uObservation::TStep& step : steps) FSteps.push_back(std::move(step));
    endInsertRows();
}

// The pointer is good until Append drops that step, since a deque's other elements stay put.
const uObservation::TStep* TStepsModel::NewestOf(int run) const {
    for (auto it = FSteps.rbegin(); it != FSteps.rend(); ++it)
        if (it->Run == run) return &*it;
    return nullptr;
}

const uObservation::TStep* TStepsModel::NewestFork() const {
    for (auto it = FSteps.rbegin(); it != FSteps.rend(); ++it)
        if (it->LeavesRecordingAt != 0) return &*it;
    return nullptr;
}

int TStepsModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : static_cast<int>(FSteps.size());
}

QVariant TStepsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(FSteps.size())) return {};
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole && role != Qt::ToolTipRole) return {};
    return QString::fromStdU16String(uStepWords::ListLine(FSteps[static_cast<std::size_t>(index.row())]));
}

}  // namespace uStepsModel
