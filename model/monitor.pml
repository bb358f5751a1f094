/*
 * The monitor's protocol (uThreadObj::TSyncObjBase) as monitor/uThreadObj.cpp
 * implements it, over a recursive mutex (platform/Mutex.cpp) and one
 * manual-reset event per waiting thread (platform/Event.cpp).
 *
 * Workload: a producer hands NUNITS units to two consumers through a counter.
 * The consumers share the demand ("left" units still to be taken), so any
 * consumer may take any unit and a consumer that leaves early leaves its share
 * to the other. Consumers wait while count == 0 && left > 0, in a predicate
 * loop. Whoever takes the last unit, or finds that none is left, notifies once
 * more so that an idle consumer wakes and stops too. C1 holds the monitor at
 * depth 2 around its Wait, C2 at depth 1; the producer enters at depth 1 for
 * its first unit and at depth 2 for its second. By default every notification
 * is a Notify, so one lost wake-up leaves a consumer blocked for ever;
 * -DNOTIFY_ALL makes them NotifyAll.
 *
 * -DCHAIN: three consumers (C3 at depth 1) and a single unit, made at depth 2.
 * Its one Notify may reach a waiter that leaves by EInterrupt and passes it on
 * to a second that leaves too, which must pass it on again.
 *
 * Properties:
 *  - mutual exclusion: at most one thread in a bracket's body (incs), and the
 *    thread in it owns the mutex at the depth its LockCount says;
 *  - restored depth: when Wait returns or raises, LockCount, the mutex owner
 *    and its recursion count equal the saved depth, and the thread's event is
 *    no longer in the waiting list (it is freed right after);
 *  - exits match entries: ExitSyncronize never runs with LockCount 0 nor
 *    releases a mutex the thread does not own;
 *  - no thread ends holding the monitor;
 *  - no lost wake-up: no invalid end state. Every thread runs to its end; a
 *    thread asked to terminate ends by EInterrupt (or normally, if the request
 *    came after its last monitor operation).
 *
 * Time. Every blocking step of the code is a 100 ms slice followed by a look at
 * the terminate flag. A slice that times out on a thread not asked to
 * terminate only repeats the same wait from the same state, so the model
 * leaves that step out: such a thread simply blocks until the mutex is free or
 * its event is set. Keeping it would only add steps that lead straight back
 * to the same wait, and would turn every deadlock into an endless chain of
 * timeouts that the end-state check cannot see. Once the thread's flag is
 * set, a slice may time out (nondeterministically), whatever else goes on.
 *
 * Termination. The Terminator asks any subset of the consumers to terminate,
 * in any order and at any moment, or shuts everybody down (consumers first,
 * then the producer). The producer alone is never asked: the consumers would
 * then wait for units that never come, which is the workload's fault, not the
 * monitor's.
 *
 * Left out: abandoned mutexes (no thread here ends holding one, which is
 * asserted), wait errors (EWaitFor), misuse (EIllegalMonitorState, a release
 * by a non-owner: asserted never to happen), and the inside of TSimpleEvent,
 * taken to be a manual-reset event that loses no SetEvent.
 *
 * Broken variants, for showing that the check notices:
 *  MUTANT_A  the event is appended to the waiting list after the mutex release
 *  MUTANT_B  a waiter leaving by EInterrupt drops a Notify it had consumed
 *  MUTANT_C  Wait's clean-up re-enters through EnterSyncronize, which looks at
 *            the terminate flag and stops short of the saved depth
 *  MUTANT_D  Wait releases the mutex once instead of once per level, so a
 *            thread at depth 2 still holds it at depth 1 while it waits
 *  MUTANT_E  a Notify passed on by a leaving waiter is not marked as taken by
 *            Notify, so a receiver that leaves too drops it (needs CHAIN)
 */

#define PROD    1
#define C1      2
#define C2      3
#ifdef CHAIN
#define C3      4
#define NT      4      /* threads: 1 producer, 3 consumers; index 0 unused */
#define NUNITS  1
#else
#define NT      3      /* threads: 1 producer, 2 consumers; index 0 unused */
#define NUNITS  2
#endif

/* The mutex (TMutex): owner 0 = free; mcount = recursion count. */
byte owner = 0;
byte mcount = 0;

/* tlsLockCount, one per thread. */
byte lc[NT + 1];

/* TThread::Terminated() of each thread; set once, never cleared. */
bool term[NT + 1];

/* The TWaitEvent of a thread now inside Wait (at most one per thread):
 * evset = TSimpleEvent state (manual reset), taken = FTakenByNotify. */
bool evset[NT + 1];
bool taken[NT + 1];

/* FtlstWaitThread: events (named by their thread), oldest first. Every access
 * runs under the list's own lock, which is held only for one append, one
 * removal or one whole notification and never while blocking; each such
 * section is one indivisible step here. */
chan wl = [NT] of { byte };

/* State guarded by the monitor. */
byte count = 0;          /* units produced, not yet taken */
byte left = NUNITS;      /* units not yet taken by any consumer */

/* Threads now in a bracket's body (not counting time spent inside Wait). */
byte incs = 0;

/* ---------------------------------------------------------------- mutex -- */

/* TMutex::Release: EOSError for a non-owner (asserted never to happen). */
inline MutexRelease() {
    assert(owner == me && mcount > 0);
    mcount--;
    if
    :: mcount == 0 -> owner = 0
    :: else -> skip
    fi
}

/* --------------------------------------------------------------- monitor -- */

/* EnterSyncronize. fail = 1 stands for EInterrupt leaving it. */
inline EnterSyncronize(fail) {
    fail = 0;
    /* FMutexLock->WaitFor(kSliceMs): recursive, so the owner gets it at once */
    if
    :: atomic { (owner == 0 || owner == me) -> owner = me; mcount++; held = 1 }
    :: atomic { (term[me] && owner != me) -> held = 0 }   /* wrTimeout */
    fi;
    /* if (TerminateRequested()) { if (held) FMutexLock->Release(); throw EInterrupt(); }
     * case wrSignaled: ++tlsLockCount
     * (case wrTimeout: continue -- only reached with the flag set, see Time) */
    d_step {
        if
        :: term[me] ->
            if
            :: held -> MutexRelease()
            :: else -> skip
            fi;
            fail = 1
        :: else ->
            assert(held);
            lc[me]++
        fi;
        held = 0
    }
}

/* ExitSyncronize: Assert(tlsLockCount > 0); FMutexLock->Release(); --tlsLockCount.
 * LockCount is the thread's own, so the three go as one step. */
inline ExitSyncronize() {
    d_step {
        assert(lc[me] > 0);
        MutexRelease();
        lc[me]--
    }
}

/* WakeOldest, called with the list lock held: mark, set, erase the front. */
inline WakeOldest() {
    if
    :: nempty(wl) -> wl ? x; taken[x] = 1; evset[x] = 1
    :: empty(wl) -> skip
    fi
}

/* The same, as the broken variant E uses it when passing a Notify on. */
inline WakeOldestUnmarked() {
    if
    :: nempty(wl) -> wl ? x; evset[x] = 1
    :: empty(wl) -> skip
    fi
}

/* Notify and NotifyAll are used inside one indivisible step of the caller's
 * body (see the workload), which also covers their list-locked section. */

/* Notify */
inline Notify() {
    assert(lc[me] > 0);   /* else EIllegalMonitorState */
    WakeOldest()
}

/* NotifyAll: set every listed event, then clear the list. */
inline NotifyAll() {
    assert(lc[me] > 0);   /* else EIllegalMonitorState */
    do
    :: nempty(wl) -> wl ? x; evset[x] = 1
    :: empty(wl) -> break
    od
}

#ifdef NOTIFY_ALL
#define NOTIFY NotifyAll()
#else
#define NOTIFY Notify()
#endif

#ifdef MUTANT_D
#define RELEASE_LEVELS 1
#else
#define RELEASE_LEVELS depth
#endif

/* Wait. fail = 1 stands for EInterrupt leaving it. */
inline Wait(fail) {
    /* if (tlsLockCount == 0) throw EIllegalMonitorState(); depth = tlsLockCount;
     * TWaitEvent event (not set, not taken). The body is left here. */
    d_step {
        assert(lc[me] > 0);
        depth = lc[me];
        evset[me] = 0;
        taken[me] = 0;
        incs--;
#ifndef MUTANT_A
        /* FtlstWaitThread->Add(&event) -- before the mutex is released */
        wl ! me
#else
        skip
#endif
    };
    /* for (; released < depth; ++released) ExitSyncronize(); */
    k = 0;
    do
    :: k < RELEASE_LEVELS -> ExitSyncronize(); k++
    :: else -> break
    od;
#ifdef MUTANT_A
    wl ! me;
#endif
    /* for (;;) { result = event.WaitFor(kSliceMs);
     *            if (TerminateRequested()) throw EInterrupt();
     *            if (result == wrSignaled) break; }
     * Both flags only ever go from 0 to 1, so the wait's result and the look at
     * the terminate flag may be taken together. */
    if
    :: atomic { evset[me] -> fail = term[me] }     /* wrSignaled */
    :: atomic { (term[me] && !evset[me]) -> fail = 1 }   /* wrTimeout */
    fi;
    /* catch (...) { failure = current_exception(); Withdraw(&event); } */
    if
    :: fail ->
        d_step {
            if
            :: wl ?? [eval(me)] -> wl ?? eval(me)   /* still listed: take it out */
            :: else ->
#ifndef MUTANT_B
                /* a Notify chose us; since we leave, pass it on */
                if
#ifndef MUTANT_E
                :: taken[me] -> WakeOldest()
#else
                :: taken[me] -> WakeOldestUnmarked()
#endif
                :: else -> skip
                fi
#else
                skip
#endif
            fi
        }
    :: else -> skip
    fi;
    /* Restore(depth): take the mutex back once per saved level, without
     * looking at the terminate flag. */
    k = 0;
    do
    :: k < depth ->
#ifdef MUTANT_C
        EnterSyncronize(efail);
        if
        :: efail -> fail = 1; break
        :: else -> skip
        fi;
#else
        atomic { (owner == 0 || owner == me) -> owner = me; mcount++ };
        lc[me]++;
#endif
        k++
    :: else -> break
    od;
    /* Back at the saved depth, and the event -- freed when Wait returns -- is
     * in nobody's list. Then the caller's body resumes. (atomic, not d_step:
     * the loop's break jumps here.) */
    atomic {
        assert(lc[me] == depth && owner == me && mcount == depth);
        assert(!(wl ?? [eval(me)]));
        evset[me] = 0;
        taken[me] = 0;
        depth = 0;
        k = 0;
        incs++;
        assert(incs == 1)
    }
}

/* ------------------------------------------------------------- workload -- */

/* A body's steps between two monitor operations touch only state guarded by
 * the monitor, which no other thread reads meanwhile, plus one list-locked
 * notification; so each such run of steps is modelled as one step. */

/* The caller's side of a bracket: its body begins after a successful entry
 * and ends before the exit. */
inline BodyBegin() {
    d_step {
        incs++;
        assert(incs == 1 && owner == me && mcount == lc[me])
    }
}

inline BodyEnd() {
    d_step {
        assert(incs == 1 && owner == me && mcount == lc[me]);
        incs--
    }
}

/* A thread's last step: it has given back every hold. */
inline ThreadEnd() {
    assert(lc[me] == 0 && owner != me)
}

proctype Producer() {
    byte me = PROD;
    byte x, k, depth;
    bool held, fail, efail;

#ifndef CHAIN
    /* unit 1, one level */
    EnterSyncronize(fail);
    if
    :: fail -> goto done
    :: else -> skip
    fi;
    BodyBegin();
    d_step { count++; NOTIFY };
    BodyEnd();
    ExitSyncronize();
#endif

    /* unit 2 (the only one under CHAIN), notified at depth 2 */
    EnterSyncronize(fail);
    if
    :: fail -> goto done
    :: else -> skip
    fi;
    BodyBegin();
    EnterSyncronize(fail);
    if
    :: fail -> BodyEnd(); ExitSyncronize(); goto done
    :: else -> skip
    fi;
    d_step { count++; NOTIFY };
    ExitSyncronize();
    BodyEnd();
    ExitSyncronize();
done:
    ThreadEnd()
}

/* nested: hold the monitor at depth 2 around the wait loop. */
proctype Consumer(byte me; bool nested) {
    byte x, k, depth;
    bool held, fail, efail, finished;

    do
    :: EnterSyncronize(fail);
        if
        :: fail -> break
        :: else -> skip
        fi;
        BodyBegin();
        if
        :: nested ->
            EnterSyncronize(fail);
            if
            :: fail -> BodyEnd(); ExitSyncronize(); break
            :: else -> skip
            fi
        :: else -> skip
        fi;
        /* while (count == 0 && left > 0) Wait(); */
        do
        :: (count == 0 && left > 0) ->
            Wait(fail);
            if
            :: fail -> break
            :: else -> skip
            fi
        :: else -> break
        od;
        if
        :: fail -> skip   /* EInterrupt: the brackets unwind below */
        :: else ->
            d_step {
                if
                :: left > 0 ->
                    count--;
                    left--;
                    if
                    :: left == 0 -> NOTIFY   /* the last unit: wake an idle consumer */
                    :: else -> skip
                    fi
                :: else ->
                    NOTIFY;                  /* nothing left: pass the word on, stop */
                    finished = 1
                fi
            }
        fi;
        if
        :: nested -> ExitSyncronize()
        :: else -> skip
        fi;
        BodyEnd();
        ExitSyncronize();
        if
        :: fail || finished -> break
        :: else -> skip
        fi
    od;
    ThreadEnd()
}

#ifdef CHAIN
#define ALL_CONSUMERS_ASKED (term[C1] && term[C2] && term[C3])
#else
#define ALL_CONSUMERS_ASKED (term[C1] && term[C2])
#endif

/* TThread::Terminate, called on any consumers, in any order, at any moment;
 * or on everybody, the producer last. */
active proctype Terminator() {
    do
    :: !term[C1] -> term[C1] = 1
    :: !term[C2] -> term[C2] = 1
#ifdef CHAIN
    :: !term[C3] -> term[C3] = 1
#endif
    :: ALL_CONSUMERS_ASKED -> term[PROD] = 1; break
    :: break
    od
}

init {
    atomic {
        run Producer();
        run Consumer(C1, 1);
        run Consumer(C2, 0);
#ifdef CHAIN
        run Consumer(C3, 0)
#endif
    }
}
