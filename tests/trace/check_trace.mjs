// Loads a saved trace with the parser Chrome's DevTools uses
// (@paulirish/trace_engine, installed here by tools/deps; no network) and
// checks it against what the history says it must hold:
//  - every thread that has a slice is a thread of the parsed trace, named as
//    in the view, in a process named as its run's title;
//  - the parser's flows are exactly the wake-ups, each from the notifier's
//    thread to the woken thread, under its call's name.
//   node check_trace.mjs TRACE.json EXPECTED.json
import fs from 'node:fs';
import * as Trace from '@paulirish/trace_engine';
import {polyfillDOMRect} from '@paulirish/trace_engine/analyze-trace.mjs';

const [tracePath, expectedPath] = process.argv.slice(2);
const trace = JSON.parse(fs.readFileSync(tracePath, 'utf8'));
const expected = JSON.parse(fs.readFileSync(expectedPath, 'utf8'));

polyfillDOMRect();  // the engine expects a browser's DOMRect
const model = Trace.TraceModel.Model.createWithAllHandlers();
await model.parse(trace.traceEvents);
const data = model.parsedTrace().data;

const failures = [];
const fail = (what) => failures.push(what);

const processName = (pid) => data.Meta.processNames.get(pid)?.args?.name;
const threadName = (pid, tid) => data.Meta.threadsInProcess.get(pid)?.get(tid)?.args?.name;
const pidOf = new Map();  // tid -> pid, as the parser placed it
for (const [pid, threads] of data.Meta.threadsInProcess) for (const tid of threads.keys()) pidOf.set(tid, pid);

for (const t of expected.threads) {
  const pid = pidOf.get(t.tid);
  if (pid === undefined) { fail(`thread ${t.tid} (${t.name}) is not in the parsed trace`); continue; }
  if (threadName(pid, t.tid) !== t.name) fail(`thread ${t.tid} is named "${threadName(pid, t.tid)}", not "${t.name}"`);
  if (processName(pid) !== t.process) fail(`thread ${t.name}'s process is "${processName(pid)}", not "${t.process}"`);
  const lane = data.Renderer.processes.get(pid)?.threads.get(t.tid);
  if (!lane || lane.name !== t.name || !(lane.entries?.length > 0))
    fail(`thread ${t.name} has no named lane with slices in the parsed trace`);
}

const key = (from, to, call) => `${call}: ${from} -> ${to}`;
const wanted = expected.flows.map((f) => key(f.from, f.to, f.call)).sort();
const found = data.Flows.flows.map((flow) => {
  if (flow.length !== 2) return `a flow of ${flow.length} events`;
  const [start, end] = [...flow].sort((a, b) => a.ts - b.ts);
  return key(start.tid, end.tid, start.name);
}).sort();
if (JSON.stringify(found) !== JSON.stringify(wanted)) {
  const missing = wanted.filter((k) => !found.includes(k));
  const extra = found.filter((k) => !wanted.includes(k));
  fail(`flows: ${found.length} found, ${wanted.length} wake-ups; missing ${JSON.stringify(missing.slice(0, 5))}, ` +
       `unexpected ${JSON.stringify(extra.slice(0, 5))}`);
}

if (failures.length > 0) {
  for (const f of failures) console.log(`FAIL: ${f}`);
  process.exit(1);
}
console.log(`PASS: ${expected.threads.length} threads named, ${found.length} wake-ups as flows`);
