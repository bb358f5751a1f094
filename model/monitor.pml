/*
 * The monitor's protocol (uThreadObj::TSyncObjBase) as monitor/uThreadObj.cpp
 * and its waiting list (monitor/WaitingList.cpp) implement it, over a
 * recursive mutex (platform/Mutex.cpp), one manual-reset event per waiting
 * thread (platform/Event.cpp), and the wake that TThread::Terminate gives a
 * blocked thread (platform/Thread.cpp).
 *
 * Workload: a producer hands NUNITS units to two consumers through a counter.
 * The consumers share the demand ("unitsleft", units still to be taken), so any
 * consumer may take any unit and a consumer that leaves early leaves its share
 * to the other. Consumers wait while count == 0 && unitsleft > 0, in a predicate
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
 * -DLIVE_WAIT: parked workers, as a Worker Thread pool has them. C1 (depth 2)
 * and C2 (depth 1) loop for ever: take a unit, or wait for one. The producer
 * makes one unit and ends, so the workers end up parked for good, and only
 * Terminate can get one out. Checked for liveness under weak fairness (below).
 *
 * -DCONDITIONS: named conditions (monitor/uCondition.h), two waiting lists
 * on one monitor: a bounded buffer of one slot. The producer puts NUNITS
 * units, waiting on "not full" (list NF) while the slot is taken and
 * notifying "not empty" (list NE) after each put; its second put is made at
 * depth 2. The consumers share the demand as above and wait on "not empty";
 * each take notifies "not full", and the last unit or none left notifies "not
 * empty" once more, so an idle consumer wakes and stops. Every notification
 * is a Notify: one that reached the wrong kind of waiter, or was lost to a
 * Terminate, leaves a thread blocked for ever.
 *
 * -DLIVE_COND: the same buffer with parked workers: the producer puts for
 * ever, C1 (depth 2) and C2 (depth 1) take for ever, waiting on their
 * conditions. Checked for liveness, as LIVE_WAIT is.
 *
 * -DLIVE_ENTRY: a blocked entry. A holder H keeps the monitor until the
 * entrant E has left its entry; E is asked to terminate at some moment. Only
 * Terminate's wake gets E out while H holds on. Checked for liveness.
 *
 * Safety properties (every workload):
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
 *    came after its last monitor operation). In NOTIFY and CHAIN a Notify taken
 *    by a waiter that leaves by EInterrupt must be handed on, or a consumer is
 *    left blocked: no Notify is lost to a Terminate.
 * Liveness properties (LIVE_*, checked with pan -a -f, weak fairness):
 *  - woken: a thread asked to terminate does not stay asleep, neither in
 *    Wait's event wait nor in a blocked entry (asleep[]);
 *  - served (LIVE_WAIT): a unit made is eventually taken, unless every worker
 *    has been asked to terminate: no Notify is lost to a Terminate.
 *
 * Time. No wait of the code has a time limit but one: an entrant's sleep for a
 * held mutex ends every 100 ms, only to look for an owner that died holding
 * it (which releases nothing). This model has no dead owners, and it leaves
 * that slice out: so it checks that Terminate alone wakes a blocked entrant,
 * without the slice's help. (Restore waits for the mutex the same way; it
 * looks at no flag, and is modelled as blocking until the mutex is free.)
 *
 * Termination. TThread::Terminate sets the thread's flag and, under the
 * thread's own lock, wakes the wait it registered (TBlocking): it sets the
 * event of a waiter, or bumps the release count of the mutex an entrant
 * sleeps on. The Terminator asks any subset of the consumers to terminate, in
 * any order and at any moment, or shuts everybody down (consumers first, then
 * the producer). The producer alone is never asked: the consumers would then
 * wait for units that never come, which is the workload's fault, not the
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
 *  MUTANT_F  nothing polls any more, and Terminate forgets to wake: it sets the
 *            flag only, so a blocked thread never notices
 *  MUTANT_G  Wait looks at the terminate flag before it registers its wake
 *            instead of after, so a Terminate in between wakes nobody
 *  MUTANT_H  a leaving waiter passes a Notify it had taken to the oldest
 *            waiter of the first list, whatever its own condition (needs
 *            CONDITIONS)
 *  MUTANT_I  the two conditions share one list, as one condition with Notify
 *            does: the stall a bounded buffer is taught with (needs CONDITIONS)
 */

#if defined(CONDITIONS) || defined(LIVE_COND)
#define TWO_CONDITIONS
#endif

#if defined(LIVE_ENTRY)
#define H       1      /* the holder */
#define E       2      /* the entrant asked to terminate */
#define NT      2
#define NUNITS  0
#elif defined(CHAIN)
#define PROD    1
#define C1      2
#define C2      3
#define C3      4
#define NT      4      /* threads: 1 producer, 3 consumers; index 0 unused */
#define NUNITS  1
#elif defined(LIVE_WAIT) || defined(LIVE_COND)
#define PROD    1
#define C1      2
#define C2      3
#define NT      3
#define NUNITS  1
#else
#define PROD    1
#define C1      2
#define C2      3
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

/* The wait each thread has registered for Terminate to wake (TBlocking),
 * written under the thread's own lock, which Terminate holds for its whole
 * step (TerminateThread). */
#define REG_NONE  0
#define REG_EVENT 1    /* Wait's event wait: Terminate sets the event */
#define REG_ENTRY 2    /* a blocked entry: Terminate bumps the release count */
byte reg[NT + 1];

/* Terminate's wake of a blocked entrant: the mutex's release count bumped
 * after the flag was set (TMutex::WakeWaiters). It wakes every entrant of the
 * mutex; the others find their flags clear and sleep on, steps that lead back
 * to the same sleep and are left out. Cleared when the entry unregisters. */
bool ewoke[NT + 1];

#if defined(LIVE_WAIT) || defined(LIVE_ENTRY) || defined(LIVE_COND)
/* Ghost: the thread sleeps in a wait that Terminate must cut short (Wait's
 * event wait, or the sleep of a blocked entry). */
bool asleep[NT + 1];
#define SLEEP_UNTIL(c) asleep[me] = 1; atomic { (c) -> asleep[me] = 0 }
#else
#define SLEEP_UNTIL(c) (c)
#endif

/* The TWaitEvent of a thread now inside Wait (at most one per thread):
 * evset = TSimpleEvent state (manual reset), taken = FTakenByNotify. */
bool evset[NT + 1];
bool taken[NT + 1];

/* FtlstWaitThread: events (named by their thread), oldest first; with
 * TWO_CONDITIONS one list per condition (TCondition's), NF and NE, and the
 * object's own list unused. Every access runs under the list's own lock,
 * which is held only for one append, one removal or one whole notification
 * and never while blocking; each such section is one indivisible step here.
 * A thread waits on one list at a time. */
#ifdef TWO_CONDITIONS
#define NLISTS 2
#define NF     0      /* "not full" */
#ifdef MUTANT_I
#define NE     0      /* "not empty", sharing the list of "not full" */
#else
#define NE     1      /* "not empty" */
#endif
#define CAP    1      /* the buffer's slots */
#define LISTED(t) (wl[0] ?? [eval(t)] || wl[1] ?? [eval(t)])
#else
#define NLISTS 1
#define LISTED(t) (wl[0] ?? [eval(t)])
#endif
chan wl[NLISTS] = [NT] of { byte };

/* State guarded by the monitor. */
byte count = 0;          /* units produced, not yet taken */
byte unitsleft = NUNITS; /* units not yet taken by any consumer */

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

/* One attempt (trylock); held = 1 when it took the mutex. */
inline TryLock() {
    if
    :: owner == 0 || owner == me -> owner = me; mcount++; held = 1
    :: else -> skip
    fi
}

/* ------------------------------------------------------------ terminate -- */

/* TThread::Terminate: under the thread's lock, set the flag, then wake the
 * wait it registered. */
inline TerminateThread(t) {
    d_step {
        term[t] = 1;
#ifndef MUTANT_F
        if
        :: reg[t] == REG_EVENT -> evset[t] = 1
        :: reg[t] == REG_ENTRY -> ewoke[t] = 1
        :: else -> skip
        fi
#endif
    }
}

/* --------------------------------------------------------------- monitor -- */

/* EnterSyncronize. fail = 1 stands for EInterrupt leaving it.
 *
 * Steps. The code's own steps between two sleeps touch only the thread's own
 * state, the mutex (by trylock) and the flag (by looking): each run of them
 * is one indivisible step here. A Terminate that the code could see between
 * two of them is seen by the next look, as if it had come before the run;
 * one it could miss is met at the sleep by its wake. The sleeps, where
 * another thread must act, are where the atomic sequence is given up. */
inline EnterSyncronize(fail) {
    atomic {
        fail = 0;
        held = 0;
        /* result = FMutexLock->WaitFor(0) */
        TryLock();
        /* if (result == wrTimeout && !self.Terminated()) */
        if
        :: !held && !term[me] ->
            reg[me] = REG_ENTRY;   /* TBlocking blocking(wake) */
            /* do result = FMutexLock->WaitFor(kSliceMs, &flag); while (timed
             * out && !Terminated()). Inside the wait, per attempt: read the
             * release count, try, look at the flag, sleep until the count
             * changes. The count is read before the attempt and the look, so
             * a release or a wake after them ends the sleep: here, the sleep
             * lasts until the mutex is free or Terminate's wake came. The
             * slice's end is left out (see Time). */
            do
            :: TryLock();
                if
                :: held -> break
                :: else ->
                    if
                    :: term[me] -> break   /* cancel: wrTimeout, and the loop stops */
                    :: else -> SLEEP_UNTIL(owner == 0 || ewoke[me])
                    fi
                fi
            od;
            reg[me] = REG_NONE;    /* ~TBlocking */
            ewoke[me] = 0
        :: else -> skip
        fi;
        /* if (self.Terminated()) { if (held) FMutexLock->Release(); throw EInterrupt(); }
         * case wrSignaled: ++tlsLockCount */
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

/* TWaitingList::WakeOldest on list c, under its lock: mark, erase the front, set. */
inline WakeOldest(c) {
    if
    :: nempty(wl[c]) -> wl[c] ? x; taken[x] = 1; evset[x] = 1
    :: empty(wl[c]) -> skip
    fi
}

/* The same, as the broken variant E uses it when passing a Notify on. */
inline WakeOldestUnmarked(c) {
    if
    :: nempty(wl[c]) -> wl[c] ? x; evset[x] = 1
    :: empty(wl[c]) -> skip
    fi
}

/* Notify and NotifyAll are used inside one indivisible step of the caller's
 * body (see the workload), which also covers their list-locked section. */

/* Notify on list c (0: the object's own, or the condition NF) */
inline Notify(c) {
    assert(lc[me] > 0 && owner == me);   /* else EIllegalMonitorState */
    WakeOldest(c)
}

/* NotifyAll on list c: set every listed event, then clear the list. */
inline NotifyAll(c) {
    assert(lc[me] > 0 && owner == me);   /* else EIllegalMonitorState */
    do
    :: nempty(wl[c]) -> wl[c] ? x; evset[x] = 1
    :: empty(wl[c]) -> break
    od
}

#ifdef NOTIFY_ALL
#define NOTIFY NotifyAll(0)
#else
#define NOTIFY Notify(0)
#endif

#ifdef MUTANT_D
#define RELEASE_LEVELS 1
#else
#define RELEASE_LEVELS depth
#endif

/* Wait on list c (TSyncObjBase::Wait, or TCondition::Wait). fail = 1 stands
 * for EInterrupt leaving it. */
inline Wait(c, fail) {
    /* if (tlsLockCount == 0) throw EIllegalMonitorState(); depth = tlsLockCount;
     * TWaitEvent event (not set, not taken). The body is left here. */
    d_step {
        assert(lc[me] > 0);
        depth = lc[me];
        evset[me] = 0;
        taken[me] = 0;
        incs--;
#ifndef MUTANT_A
        /* FtlstWaitThread->Enlist(event) -- before the mutex is released */
        wl[c] ! me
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
    wl[c] ! me;
#endif
    /* { TBlocking blocking(event); if (!self.Terminated()) event.WaitFor(INFINITE); }
     * if (self.Terminated()) throw EInterrupt();
     * The event was set by a notifier, by Terminate, or both: the flag decides.
     * One atomic sequence, given up while asleep (see EnterSyncronize). */
#ifndef MUTANT_G
    atomic {
        reg[me] = REG_EVENT;
        if
        :: term[me] -> skip
        :: else -> SLEEP_UNTIL(evset[me])
        fi;
        reg[me] = REG_NONE;
        fail = term[me]
    };
#else
    if
    :: term[me] -> skip
    :: else -> atomic { reg[me] = REG_EVENT; SLEEP_UNTIL(evset[me]) }
    fi;
    atomic { reg[me] = REG_NONE; fail = term[me] };
#endif
    /* catch (...) { failure = current_exception(); FtlstWaitThread->Withdraw(event); } */
    if
    :: fail ->
        d_step {
            if
            :: wl[c] ?? [eval(me)] -> wl[c] ?? eval(me)   /* still listed: take it out */
            :: else ->
#ifndef MUTANT_B
                /* a Notify chose us; since we leave, pass it on */
                if
#if defined(MUTANT_E)
                :: taken[me] -> WakeOldestUnmarked(c)
#elif defined(MUTANT_H)
                :: taken[me] -> WakeOldest(0)
#else
                :: taken[me] -> WakeOldest(c)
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
        assert(!LISTED(me));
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

#if !defined(LIVE_ENTRY) && !defined(TWO_CONDITIONS)

proctype Producer() {
    byte me = PROD;
    byte x, k, depth;
    bool held, fail, efail;

#if !defined(CHAIN) && !defined(LIVE_WAIT)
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

    /* unit 2 (the only one under CHAIN and LIVE_WAIT), notified at depth 2 */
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

#endif

#if !defined(LIVE_WAIT) && !defined(LIVE_ENTRY) && !defined(TWO_CONDITIONS)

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
        /* while (count == 0 && unitsleft > 0) Wait(); */
        do
        :: (count == 0 && unitsleft > 0) ->
            Wait(0, fail);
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
                :: unitsleft > 0 ->
                    count--;
                    unitsleft--;
                    if
                    :: unitsleft == 0 -> NOTIFY   /* the last unit: wake an idle consumer */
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
    :: !term[C1] -> TerminateThread(C1)
    :: !term[C2] -> TerminateThread(C2)
#ifdef CHAIN
    :: !term[C3] -> TerminateThread(C3)
#endif
    :: ALL_CONSUMERS_ASKED -> TerminateThread(PROD); break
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

#endif

#ifdef LIVE_WAIT

/* A pool worker: takes a unit whenever there is one, waits otherwise; it ends
 * only by EInterrupt. nested: it holds the monitor at depth 2. */
proctype Worker(byte me; bool nested) {
    byte x, k, depth;
    bool held, fail, efail;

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
        /* while (count == 0) Wait(); */
        do
        :: count == 0 ->
            Wait(0, fail);
            if
            :: fail -> break
            :: else -> skip
            fi
        :: else -> break
        od;
        if
        :: fail -> skip
        :: else -> count--
        fi;
        if
        :: nested -> ExitSyncronize()
        :: else -> skip
        fi;
        BodyEnd();
        ExitSyncronize();
        if
        :: fail -> break
        :: else -> skip
        fi
    od;
    ThreadEnd()
}

/* Terminate on any workers, in any order, at any moment, or on none. */
active proctype Terminator() {
    do
    :: !term[C1] -> TerminateThread(C1)
    :: !term[C2] -> TerminateThread(C2)
    :: break
    od
}

init {
    atomic {
        run Producer();
        run Worker(C1, 1);
        run Worker(C2, 0)
    }
}

ltl woken { [] ((term[C1] -> <> !asleep[C1]) && (term[C2] -> <> !asleep[C2])) }
ltl served { [] (count > 0 -> <> (count == 0 || (term[C1] && term[C2]))) }

#endif

#ifdef LIVE_ENTRY

bool entryleft[NT + 1];   /* the entrant has left EnterSyncronize, in or out */

/* Holds the monitor until E has left its entry. */
proctype Holder() {
    byte me = H;
    bool held, fail;

    EnterSyncronize(fail);
    assert(!fail);   /* never asked */
    BodyBegin();
    entryleft[E];
    BodyEnd();
    ExitSyncronize();
    ThreadEnd()
}

/* One bracket; asked to terminate at some moment (StopE). */
proctype Entrant(byte me) {
    bool held, fail;

    EnterSyncronize(fail);
    entryleft[me] = 1;
    if
    :: fail -> skip
    :: else -> BodyBegin(); BodyEnd(); ExitSyncronize()
    fi;
    ThreadEnd()
}

/* E is asked to terminate at some moment: it can run at any time, and weak
 * fairness lets it wait for ever no more than it lets anybody. */
active proctype StopE() {
    TerminateThread(E)
}

init {
    atomic {
        run Holder();
        run Entrant(E)
    }
}

ltl woken { [] (term[E] -> <> !asleep[E]) }

#endif

#ifdef TWO_CONDITIONS

/* The producer: each put waits on "not full" while the slot is taken, then
 * notifies "not empty". Its second put is made at depth 2 (under LIVE_COND
 * every put is at depth 1: C1's depth 2 keeps re-entry in that search, and
 * the state space small enough for a complete one). */
proctype BufProducer() {
    byte me = PROD;
    byte x, k, depth;
    bool held, fail, efail, nested;
#ifndef LIVE_COND
    byte made;
#endif

    do
#ifdef LIVE_COND
    :: true ->
#else
    :: made < NUNITS ->
#endif
        EnterSyncronize(fail);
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
        /* while (count == CAP) NotFull.Wait(); */
        do
        :: count == CAP ->
            Wait(NF, fail);
            if
            :: fail -> break
            :: else -> skip
            fi
        :: else -> break
        od;
        if
        :: fail -> skip
        :: else -> d_step { count++; Notify(NE) }
        fi;
        if
        :: nested -> ExitSyncronize()
        :: else -> skip
        fi;
        BodyEnd();
        ExitSyncronize();
        if
        :: fail -> break
        :: else -> skip
        fi;
#ifndef LIVE_COND
        nested = !nested;
        made++
    :: else -> break
#endif
    od;
    ThreadEnd()
}

/* A consumer: waits on "not empty" while the slot is empty and units are
 * still to come; each take notifies "not full". nested: at depth 2. Without
 * LIVE_COND the consumers share the demand and stop as the counter workload's do. */
proctype BufConsumer(byte me; bool nested) {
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
        do
#ifdef LIVE_COND
        :: count == 0 ->
#else
        :: (count == 0 && unitsleft > 0) ->
#endif
            Wait(NE, fail);
            if
            :: fail -> break
            :: else -> skip
            fi
        :: else -> break
        od;
        if
        :: fail -> skip
        :: else ->
            d_step {
#ifdef LIVE_COND
                count--;
                Notify(NF)
#else
                if
                :: unitsleft > 0 ->
                    count--;
                    unitsleft--;
                    Notify(NF);
                    if
                    :: unitsleft == 0 -> Notify(NE)   /* the last unit: wake an idle consumer */
                    :: else -> skip
                    fi
                :: else ->
                    Notify(NE);                 /* nothing left: pass the word on, stop */
                    finished = 1
                fi
#endif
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

#define ALL_CONSUMERS_ASKED (term[C1] && term[C2])

/* Terminate on any consumers, in any order, at any moment. Without LIVE_COND,
 * once both are asked so is the producer, which would otherwise wait on "not
 * full" for a consumer that has gone (the workload's fault, not the monitor's). */
active proctype Terminator() {
    do
    :: !term[C1] -> TerminateThread(C1)
    :: !term[C2] -> TerminateThread(C2)
#ifdef LIVE_COND
    :: break
#else
    :: ALL_CONSUMERS_ASKED -> TerminateThread(PROD); break
    :: !ALL_CONSUMERS_ASKED -> break
#endif
    od
}

init {
    atomic {
        run BufProducer();
        run BufConsumer(C1, 1);
        run BufConsumer(C2, 0)
    }
}

#ifdef LIVE_COND
ltl woken { [] ((term[C1] -> <> !asleep[C1]) && (term[C2] -> <> !asleep[C2])) }
/* a unit put is eventually taken: no "not empty" is lost */
ltl served { [] (count > 0 -> <> (count == 0 || ALL_CONSUMERS_ASKED)) }
/* the producer, never asked, fills an empty slot again: no "not full" is lost */
ltl fed { [] (count < CAP -> <> (count == CAP)) }
#endif

#endif
