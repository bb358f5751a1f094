/*
 * Wraps a monitor's wait and notify calls so that a run's state, and a probe when there is one,
 * hear of each. A wait lists the caller in the state, tells the probe, blocks, then undoes both
 * however it ends. A notify tells the state first, the monitor next and the probe last. RunMember
 * sets the role that those waits report.
 */
#include "experiments/ExperimentObject.h"

#include "experiments/StateProbe.h"
#include "platform/Cast.h"
#include "platform/Thread.h"

namespace uExperiments {

namespace {
// Per thread, so it needs no lock; a thread that waits without having gone through RunMember is
// listed as waiting for a request.
thread_local TWaitsFor tlsWaitsFor = TWaitsFor::Request;

const String& CallerName() {
    return Platform::CheckedCast<uThreadBase::TThreadBase>(Platform::TThread::CurrentThread()).Name();
}

// Unlists the caller from the state's twin of the waiting list however its
// Wait ends (woken: already done by the notifier; terminated: withdrawn here).
class TListed {
public:
    TListed(TRunState& state, const String& name, std::uint32_t line, const String& condition = {}) : FState(state), FName(name) {
        FState.Waits(FName, tlsWaitsFor, line, condition);
    }
    ~TListed() { FState.Unlisted(FName); }
    TListed(const TListed&) = delete;
    TListed& operator=(const TListed&) = delete;

private:
    TRunState& FState;
    // A reference, not a copy: the name must outlive the wait, so a temporary must not be passed.
    const String& FName;
};
}  // namespace

TExperimentObject::TExperimentObject(std::shared_ptr<TRunState> state)
    : FState(std::move(state)), FProbe(TStateProbe::Of(FState.get())) {
    // Runs in the base constructor, where a derived object's Abstract is not yet in force: a call
    // made from here would reach the default, which returns false.
    if (FProbe) FProbe->Made(*this);
}

bool TExperimentObject::Abstract(std::vector<std::int64_t>&) const { return false; }

std::uint32_t TExperimentObject::HolderId() const noexcept {
    return const_cast<TExperimentObject*>(this)->ObjectRecord().HolderId();
}

void TExperimentObject::Wait(std::source_location where) {
    TListed listed(*FState, CallerName(), where.line());  // before the monitor lists it: a notify finds both
    if (FProbe) FProbe->Waits();
    try {
        TSyncObjBase::Wait(where);
    } catch (...) {
        // A wait ended by an exception is over for the probe too; listed is destroyed after this
        // call, on both paths.
        if (FProbe) FProbe->Returned();
        throw;
    }
    if (FProbe) FProbe->Returned();
}

void TExperimentObject::Notify(std::source_location where) {
    FState->Notifies(CallerName(), false, where.line());
    TSyncObjBase::Notify(where);
    if (FProbe) FProbe->Notified(false);  // still held: before the next choice
}

void TExperimentObject::NotifyAll(std::source_location where) {
    FState->Notifies(CallerName(), true, where.line());
    TSyncObjBase::NotifyAll(where);
    if (FProbe) FProbe->Notified(true);
}

void TCondition::Wait(std::source_location where) {
    TListed listed(FState, CallerName(), where.line(), FCondition.Name());  // before the condition lists it: a notify finds both
    // The index tells the probe which condition's list is meant; the object's own Wait passes
    // none.
    if (FProbe) FProbe->Waits(FCondition.Index());
    try {
        FCondition.Wait(where);
    } catch (...) {
        if (FProbe) FProbe->Returned();
        throw;
    }
    if (FProbe) FProbe->Returned();
}

void TCondition::Notify(std::source_location where) {
    FState.Notifies(CallerName(), false, where.line(), FCondition.Name());
    FCondition.Notify(where);
    if (FProbe) FProbe->Notified(false, FCondition.Index());  // still held: before the next choice
}

void TCondition::NotifyAll(std::source_location where) {
    FState.Notifies(CallerName(), true, where.line(), FCondition.Name());
    FCondition.NotifyAll(where);
    if (FProbe) FProbe->Notified(true, FCondition.Index());
}

void TExperimentObject::TellPut(const String& label, std::uint32_t line) { FState->Put(CallerName(), label, line); }

void TExperimentObject::TellTook(const String& label, std::uint32_t line) { FState->Took(CallerName(), label, line); }

void RunMember(uThreadBase::TThreadBase& self, TRunState& state, TWaitsFor waitsFor, const std::function<void()>& body) {
    // Set before the body can wait, since TListed reads it on this same thread.
    tlsWaitsFor = waitsFor;
    const std::shared_ptr<TStateProbe> probe = TStateProbe::Of(&state);
    if (probe) probe->Joined(waitsFor);
    // When Begin refuses, the body is skipped but Left and Finish still run, as they do after a
    // fault or an interrupt.
    if (state.Begin(self)) {
        try {
            body();
        } catch (const EFault& fault) {
            state.Faulted(fault.Kind, self.Name(), fault.Line);
        } catch (const uThreadObj::EInterrupt&) {
            // The run is ending: this thread's part is over.
        }
    }
    if (probe) probe->Left();
    state.Finish(self);
}

}  // namespace uExperiments
