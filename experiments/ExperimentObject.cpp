#include "experiments/ExperimentObject.h"

#include "platform/Cast.h"
#include "platform/Thread.h"

namespace uExperiments {

namespace {
thread_local TWaitsFor tlsWaitsFor = TWaitsFor::Request;

const String& CallerName() {
    return Platform::CheckedCast<uThreadBase::TThreadBase>(Platform::TThread::CurrentThread()).Name();
}

// Unlists the caller from the state's twin of the waiting list however its
// Wait ends (woken: already done by the notifier; terminated: withdrawn here).
class TListed {
public:
    TListed(TRunState& state, const String& name, std::uint32_t line) : FState(state), FName(name) {
        FState.Waits(FName, tlsWaitsFor, line);
    }
    ~TListed() { FState.Unlisted(FName); }
    TListed(const TListed&) = delete;
    TListed& operator=(const TListed&) = delete;

private:
    TRunState& FState;
    const String& FName;
};
}  // namespace

void TExperimentObject::Wait(std::source_location where) {
    TListed listed(*FState, CallerName(), where.line());  // before the monitor lists it: a notify finds both
    TSyncObjBase::Wait(where);
}

void TExperimentObject::Notify(std::source_location where) {
    FState->Notifies(CallerName(), false, where.line());
    TSyncObjBase::Notify(where);
}

void TExperimentObject::NotifyAll(std::source_location where) {
    FState->Notifies(CallerName(), true, where.line());
    TSyncObjBase::NotifyAll(where);
}

void TExperimentObject::TellPut(const String& label, std::uint32_t line) { FState->Put(CallerName(), label, line); }

void TExperimentObject::TellTook(const String& label, std::uint32_t line) { FState->Took(CallerName(), label, line); }

void RunMember(uThreadBase::TThreadBase& self, TRunState& state, TWaitsFor waitsFor, const std::function<void()>& body) {
    tlsWaitsFor = waitsFor;
    if (state.Begin(self)) {
        try {
            body();
        } catch (const EFault& fault) {
            state.Faulted(fault.Kind, self.Name(), fault.Line);
        } catch (const uThreadObj::EInterrupt&) {
            // The run is ending: this thread's part is over.
        }
    }
    state.Finish(self);
}

}  // namespace uExperiments
