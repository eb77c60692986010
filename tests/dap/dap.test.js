// zxshell --dap driven by the Debug Adapter Protocol's own test client, as
// an editor drives it: launches, breakpoints of each kind, stepping, pause,
// the stopped machine's frames and values, run-time errors, disconnects.
// The applets are small assembler sources beside this file, assembled
// into a temporary folder (with their line maps, unless a case says not).
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const cp = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { DebugClient } = require('@vscode/debugadapter-testsupport');

const ZXSHELL = process.env.ZXSHELL;
const ZXASM = process.env.ZXASM;
const ZXDIS = process.env.ZXDIS;
// Sanitized builds on a busy machine are slower: every bound widens.
const SCALE = Number(process.env.ZX_TEST_TIME_SCALE || 1);
const PATIENCE = 20000 * SCALE;
const CLOSE_BOUND = 1500 * SCALE;
const APPLETS = path.join(__dirname, 'applets');
const WORK = fs.mkdtempSync(path.join(os.tmpdir(), 'zx-dap-'));
process.on('exit', () => fs.rmSync(WORK, { recursive: true, force: true }));

// The applet assembled from applets/NAME.zxs, with its line map or not.
function applet(name, { map = true } = {}) {
  const out = path.join(WORK, `${name}${map ? '' : '-nomap'}.app`);
  if (!fs.existsSync(out))
    cp.execFileSync(ZXASM, [path.join(APPLETS, `${name}.zxs`), '-o', out, ...(map ? [] : ['--no-map'])]);
  return out;
}
const source = (name) => path.join(APPLETS, `${name}.zxs`);
// The line of each `@marker` of a source.
function markers(name) {
  const lines = fs.readFileSync(source(name), 'utf8').split('\n');
  const found = {};
  lines.forEach((text, i) => {
    const m = text.match(/@([\w-]+)/);
    if (m) found[m[1]] = i + 1;
  });
  return found;
}

// A client with its own zxshell --dap, stopped with the test.
async function session(t) {
  // ZX_DAP_STDERR=1 shows what the adapters write to standard error.
  const dc = new DebugClient(ZXSHELL, '--dap', 'zxshell', {}, Boolean(process.env.ZX_DAP_STDERR));
  dc.defaultTimeout = PATIENCE;
  await dc.start();
  const adapter = dc._adapterProcess;
  let gone = false;
  dc.exit = new Promise((resolve) =>
    adapter.on('exit', (code) => {
      gone = true;
      resolve(code);
    }));
  dc.output = { stdout: '', stderr: '' };
  dc.on('output', (e) => {
    if (e.body.category in dc.output) dc.output[e.body.category] += e.body.output;
  });
  // A client's disconnect waits for an answer that an adapter already
  // gone never gives.
  t.after(() => (gone ? dc.stopAdapter() : dc.stop()));
  return dc;
}

// initialize, launch, what `configure` sets, configurationDone.
async function launch(dc, args, configure = async () => {}) {
  const initialized = dc.waitForEvent('initialized');
  await dc.launch({ console: true, ...args });
  await initialized;
  await configure();
  await dc.configurationDoneRequest();
}

// Waits for the next stop that `action` causes: the event and the frames.
async function stopAfter(dc, action) {
  const stopped = dc.waitForEvent('stopped');
  await action();
  const event = await stopped;
  const frames = (await dc.stackTraceRequest({ threadId: event.body.threadId })).body.stackFrames;
  return { event, frames, top: frames[0] };
}

// Resolves once the output of `category` holds `text`.
function outputHolds(dc, category, text) {
  return new Promise((resolve) => {
    const look = () => {
      if (!dc.output[category].includes(text)) return;
      dc.removeListener('output', look);
      resolve();
    };
    dc.on('output', look);
    look();
  });
}

async function variables(dc, reference) {
  return (await dc.variablesRequest({ variablesReference: reference })).body.variables;
}
async function scope(dc, frameId, name) {
  const scopes = (await dc.scopesRequest({ frameId })).body.scopes;
  const found = scopes.find((s) => s.name === name);
  assert.ok(found, `no scope ${name} in ${scopes.map((s) => s.name)}`);
  return found.variablesReference;
}
const byName = (list) => Object.fromEntries(list.map((v) => [v.name, v]));

async function runToEnd(dc) {
  const exited = dc.waitForEvent('exited');
  const terminated = dc.waitForEvent('terminated');
  return { exited, terminated };
}

test('a console launch: its text as output events, its exit code, then the end', async (t) => {
  for (const [name, stdout, stderr, code] of [
    ['calls', 'zx8\n', '', 0],
    ['fails', 'before\n', 'ALERT: Cannot subtract with strings\n', 3],
  ]) {
    const dc = await session(t);
    const end = await runToEnd(dc);
    await launch(dc, { program: applet(name) });
    assert.strictEqual((await end.exited).body.exitCode, code, name);
    await end.terminated;
    assert.strictEqual(dc.output.stdout, stdout, name);
    assert.strictEqual(dc.output.stderr, stderr, name);
  }
});

test('source breakpoints on the assembler source, by its line map', async (t) => {
  const dc = await session(t);
  const at = markers('calls');
  let set;
  const { event, top } = await stopAfter(dc, () =>
    launch(dc, { program: applet('calls') }, async () => {
      set = (await dc.setBreakpointsRequest({
        source: { path: source('calls') },
        // a comment line moves down to the first instruction after it
        breakpoints: [{ line: at.putsl }, { line: 1 }, { line: 999 }],
      })).body.breakpoints;
    }));
  assert.deepStrictEqual(set.map((b) => [b.verified, b.line]), [[true, at.putsl], [true, at.first], [false, undefined]]);
  // The first instruction comes first.
  assert.strictEqual(event.body.reason, 'breakpoint');
  assert.strictEqual(top.line, at.first);
  const second = await stopAfter(dc, () => dc.continueRequest({ threadId: 1 }));
  assert.strictEqual(second.event.body.reason, 'breakpoint');
  assert.deepStrictEqual(second.event.body.hitBreakpointIds, [set[0].id]);
  assert.strictEqual(second.top.line, at.putsl);
  assert.strictEqual(path.resolve(second.top.source.path), source('calls'));
  assert.strictEqual(second.top.instructionPointerReference, set[0].instructionReference);
  const end = await runToEnd(dc);
  await dc.continueRequest({ threadId: 1 });
  await end.terminated;
  assert.strictEqual(dc.output.stdout, 'zx8\n');
});

test('without a line map the disassembly is the source, as zxdis prints it', async (t) => {
  const dc = await session(t);
  const program = applet('calls', { map: false });
  const entry = await stopAfter(dc, () => launch(dc, { program, stopOnEntry: true }));
  assert.strictEqual(entry.event.body.reason, 'entry');
  const reference = entry.top.source.sourceReference;
  assert.ok(reference > 0);
  const content = (await dc.sourceRequest({ sourceReference: reference, source: entry.top.source })).body.content;
  assert.strictEqual(content, cp.execFileSync(ZXDIS, [program], { encoding: 'utf8' }));
  const lines = content.split('\n');
  assert.match(lines[entry.top.line - 1], /^\s+CInt 5/);
  const putsl = lines.findIndex((l) => /^\s+CallBI putsl/.test(l)) + 1;
  const set = (await dc.setBreakpointsRequest({ source: entry.top.source, breakpoints: [{ line: putsl }] })).body.breakpoints;
  assert.strictEqual(set[0].verified, true);
  const hit = await stopAfter(dc, () => dc.continueRequest({ threadId: 1 }));
  assert.strictEqual(hit.event.body.reason, 'breakpoint');
  assert.strictEqual(hit.top.line, putsl);
  assert.strictEqual(hit.top.source.sourceReference, reference);
});

test('instruction breakpoints, the disassembly and the code as memory', async (t) => {
  const dc = await session(t);
  const program = applet('calls', { map: false });
  const entry = await stopAfter(dc, () => launch(dc, { program, stopOnEntry: true }));
  const listing = (await dc.disassembleRequest({ memoryReference: '0x0', instructionCount: 60 })).body.instructions;
  const zxdis = cp.execFileSync(ZXDIS, [program], { encoding: 'utf8' }).split('\n');
  const real = listing.filter((i) => i.presentationHint !== 'invalid');
  assert.ok(real.length > 30);
  for (const i of real) assert.strictEqual(i.instruction, zxdis[i.line - 1].trim(), i.address);
  const putsl = real.find((i) => i.instruction === 'CallBI putsl');
  const offset = parseInt(putsl.address, 16);
  // The code as the client reads it is the file's code section.
  const file = fs.readFileSync(program);
  const memory = (await dc.customRequest('readMemory', { memoryReference: '0x0', count: file.readUInt32LE(20) })).body;
  assert.deepStrictEqual(Buffer.from(memory.data, 'base64'), file.subarray(40, 40 + file.readUInt32LE(20)));
  const cases = [
    [putsl.address, true],
    [`0x${(offset + 1).toString(16)}`, false], // inside the CallBI
    ['0xFFFF', false],
    ['nonsense', false],
  ];
  const set = (await dc.customRequest('setInstructionBreakpoints', {
    breakpoints: cases.map(([instructionReference]) => ({ instructionReference })),
  })).body.breakpoints;
  assert.deepStrictEqual(set.map((b) => b.verified), cases.map(([, verified]) => verified));
  const hit = await stopAfter(dc, () => dc.continueRequest({ threadId: 1 }));
  assert.strictEqual(hit.event.body.reason, 'instruction breakpoint');
  assert.strictEqual(hit.top.instructionPointerReference, putsl.address);
  assert.strictEqual(entry.top.instructionPointerReference, '0x0');
});

test('function breakpoints stop at the calls of a builtin', async (t) => {
  const dc = await session(t);
  const at = markers('calls');
  let set;
  const hit = await stopAfter(dc, () =>
    launch(dc, { program: applet('calls') }, async () => {
      set = (await dc.setFunctionBreakpointsRequest({
        breakpoints: [{ name: 'putsl' }, { name: 'nosuch' }, { name: 'alert' }],
      })).body.breakpoints;
    }));
  assert.deepStrictEqual(set.map((b) => b.verified), [true, false, false]);
  assert.match(set[1].message, /no builtin/);
  assert.match(set[2].message, /never calls/);
  assert.strictEqual(hit.event.body.reason, 'function breakpoint');
  assert.strictEqual(hit.top.line, at.putsl);
});

test('stepping by instruction and by line: into, over and out of a call', async (t) => {
  const at = markers('calls');
  const plans = [
    [['stepIn', 'instruction', at.add, 'add', 2], ['stepIn', 'instruction', at['add-body'], 'add', 2],
      ['stepOut', undefined, at['after-call'], undefined, 1]],
    [['next', undefined, at['after-call'], undefined, 1], ['next', 'instruction', at['after-call'] + 1, undefined, 1]],
    [['stepIn', undefined, at.add, 'add', 2], ['next', undefined, at['add-body'], 'add', 2],
      ['stepOut', 'instruction', at['after-call'], undefined, 1]],
  ];
  for (const plan of plans) {
    const dc = await session(t);
    const start = await stopAfter(dc, () =>
      launch(dc, { program: applet('calls') }, () =>
        dc.setBreakpointsRequest({ source: { path: source('calls') }, breakpoints: [{ line: at.call }] })));
    assert.strictEqual(start.top.line, at.call);
    for (const [request, granularity, line, name, depth] of plan) {
      const step = await stopAfter(dc, () => dc[`${request}Request`]({ threadId: 1, granularity }));
      const what = `${request} ${granularity || 'line'}`;
      assert.strictEqual(step.event.body.reason, 'step', what);
      assert.strictEqual(step.top.line, line, what);
      assert.strictEqual(step.frames.length, depth, what);
      if (name) assert.strictEqual(step.top.name, name, what);
    }
  }
});

test('frames, scopes and variables of every type; setVariable by the conversion rules', async (t) => {
  const dc = await session(t);
  const at = markers('calls');
  const hit = await stopAfter(dc, () =>
    launch(dc, { program: applet('calls') }, () =>
      dc.setBreakpointsRequest({ source: { path: source('calls') }, breakpoints: [{ line: at['add-body'] }] })));
  // A function's frame above its caller's, the caller at its call.
  assert.deepStrictEqual(hit.frames.map((f) => [f.name, f.line]), [['add', at['add-body']], ['calls.app', at.call]]);
  const frame = hit.top.id;
  const args = byName(await variables(dc, await scope(dc, frame, 'Arguments')));
  assert.deepStrictEqual([args.arg0.value, args.arg0.type, args.arg1.value], ['5', 'int', '3']);
  const globals = byName(await variables(dc, await scope(dc, frame, 'Globals')));
  const shown = (v) => [v.value, v.type];
  assert.deepStrictEqual(shown(globals.count), ['5', 'int']);
  assert.deepStrictEqual(shown(globals.letter), ["65 'A'", 'char']);
  assert.deepStrictEqual(shown(globals.ratio), ['2.5', 'float']);
  assert.deepStrictEqual(shown(globals.name), ['"zx"', 'string']);
  assert.ok(globals.table.variablesReference > 0);
  const table = await variables(dc, globals.table.variablesReference);
  assert.deepStrictEqual(table.map((v) => [v.name, v.value]), [['[0]', '0'], ['[1]', '7'], ['[2]', '0']]);
  const stack = await variables(dc, await scope(dc, frame, 'Stack'));
  assert.deepStrictEqual(stack.map((v) => v.type), ['int', 'int', 'return address', 'frame link']);
  const registers = byName(await variables(dc, await scope(dc, frame, 'Registers')));
  assert.strictEqual(registers.pc.value, hit.top.instructionPointerReference);
  // The caller's frame: its stack below the call.
  const outer = byName(await variables(dc, await scope(dc, hit.frames[1].id, 'Arguments')));
  assert.deepStrictEqual(outer, {});

  const set = async (reference, name, value) =>
    (await dc.setVariableRequest({ variablesReference: reference, name, value })).body.value;
  const globalsRef = await scope(dc, frame, 'Globals');
  assert.strictEqual(await set(await scope(dc, frame, 'Arguments'), 'arg0', '40'), '40');
  assert.strictEqual(await set(globalsRef, 'name', '"ab"'), '"ab"');
  assert.strictEqual(await set(globalsRef, 'letter', "'B'"), "66 'B'");
  assert.strictEqual(await set(globalsRef, 'ratio', '0.75'), '0.75');
  assert.strictEqual(await set(globals.table.variablesReference, '[2]', '12abc'), '12');
  const refused = await dc.setVariableRequest({ variablesReference: globalsRef, name: 'nothing', value: '1' }).catch((e) => e);
  assert.ok(refused instanceof Error);

  const evaluate = async (expression) =>
    (await dc.evaluateRequest({ expression, frameId: frame, context: 'hover' })).body.result;
  assert.strictEqual(await evaluate('count'), '5');
  assert.strictEqual(await evaluate('table[2]'), '12');
  assert.strictEqual(await evaluate('arg0'), '40');
  assert.strictEqual(await evaluate('ratio'), '0.75');
  assert.ok((await dc.evaluateRequest({ expression: 'nothing', frameId: frame }).catch((e) => e)) instanceof Error);

  // After a builtin of no result its void is on the stack.
  await dc.setBreakpointsRequest({ source: { path: source('calls') }, breakpoints: [{ line: at['after-putsl'] }] });
  const after = await stopAfter(dc, () => dc.continueRequest({ threadId: 1 }));
  const top = await variables(dc, await scope(dc, after.top.id, 'Stack'));
  assert.deepStrictEqual(shown(top[top.length - 1]), ['void', 'void']);
  // The changed argument gave the sum, the changed text the output.
  assert.strictEqual(dc.output.stdout, 'ab43\n');
});

test('pause stops a loop of fused instructions and a wait in event(1)', async (t) => {
  for (const name of ['spin', 'waits']) {
    const dc = await session(t);
    await launch(dc, { program: applet(name) });
    const paused = await stopAfter(dc, () => dc.pauseRequest({ threadId: 1 }));
    assert.strictEqual(paused.event.body.reason, 'pause', name);
    const lines = fs.readFileSync(source(name), 'utf8').split('\n');
    assert.match(lines[paused.top.line - 1], /^\w*:?\s+[A-Z]/, `${name}: stopped at an instruction`);
    // It goes on, and stops again.
    await dc.continueRequest({ threadId: 1 });
    const again = await stopAfter(dc, () => dc.pauseRequest({ threadId: 1 }));
    assert.strictEqual(again.event.body.reason, 'pause', name);
  }
});

test('a run-time error stops the applet before its box, with its message', async (t) => {
  const dc = await session(t);
  const at = markers('fails');
  const hit = await stopAfter(dc, () =>
    launch(dc, { program: applet('fails') }, () => dc.setExceptionBreakpointsRequest({ filters: ['runtime-error'] })));
  assert.strictEqual(hit.event.body.reason, 'exception');
  assert.strictEqual(hit.event.body.text, 'Cannot subtract with strings');
  assert.strictEqual(hit.top.line, at.error);
  assert.strictEqual(dc.output.stderr, '');
  const end = await runToEnd(dc);
  await dc.continueRequest({ threadId: 1 });
  assert.strictEqual((await end.exited).body.exitCode, 3);
  assert.strictEqual(dc.output.stderr, 'ALERT: Cannot subtract with strings\n');
});

test('a window launch stops at its breakpoints and closes on disconnect', async (t) => {
  const dc = await session(t);
  const at = markers('calls');
  const hit = await stopAfter(dc, () =>
    launch(dc, { program: applet('calls'), console: false }, () =>
      dc.setBreakpointsRequest({ source: { path: source('calls') }, breakpoints: [{ line: at.putsl }] })));
  assert.strictEqual(hit.top.line, at.putsl);
  await dc.continueRequest({ threadId: 1 });
  // The window keeps the console text, and the client hears it too.
  await outputHolds(dc, 'stdout', 'zx8\n');
  assert.strictEqual(dc.output.stdout, 'zx8\n');
  const begun = Date.now();
  await dc.disconnectRequest({});
  assert.strictEqual(await dc.exit, 0);
  assert.ok(Date.now() - begun < CLOSE_BOUND, `closed in ${Date.now() - begun} ms`);
});

test('disconnect in every state closes the shell with 0 within the close bound', async (t) => {
  const at = markers('calls');
  const states = {
    'before the launch': async (dc) => dc.initializeRequest(),
    'before the configuration is done': async (dc) => {
      const initialized = dc.waitForEvent('initialized');
      await dc.launch({ console: true, program: applet('spin') });
      await initialized;
    },
    'running a loop': async (dc) => launch(dc, { program: applet('spin') }),
    'stopped at a breakpoint': async (dc) =>
      stopAfter(dc, () =>
        launch(dc, { program: applet('calls') }, () =>
          dc.setBreakpointsRequest({ source: { path: source('calls') }, breakpoints: [{ line: at.call }] }))),
    'waiting in event(1)': async (dc) => launch(dc, { program: applet('waits') }),
    'waiting in event(1) in a window': async (dc) => launch(dc, { program: applet('waits'), console: false }),
  };
  for (const [state, reach] of Object.entries(states)) {
    const dc = await session(t);
    await reach(dc);
    const begun = Date.now();
    await dc.disconnectRequest({});
    assert.strictEqual(await dc.exit, 0, state);
    assert.ok(Date.now() - begun < CLOSE_BOUND, `${state}: closed in ${Date.now() - begun} ms`);
  }
});

test('bad launches and bad requests get a clear error, and the session goes on', async (t) => {
  const wrong = path.join(WORK, 'wrong.app');
  fs.writeFileSync(wrong, Buffer.alloc(64, 1));
  const launches = [
    [{}, /program/],
    [{ program: path.join(WORK, 'missing.app') }, /missing\.app/],
    [{ program: wrong }, /Unknown File Format/],
    [{ program: applet('calls'), console: 'yes' }, /console/],
    [{ program: applet('calls'), screen: '0x0' }, /--screen/],
    [{ program: applet('calls'), serial: 5 }, /serial/],
  ];
  const dc = await session(t);
  await dc.initializeRequest();
  for (const [args, message] of launches) {
    const refused = await dc.launchRequest({ console: true, ...args }).catch((e) => e);
    assert.ok(refused instanceof Error, JSON.stringify(args));
    assert.match(refused.message, message);
  }
  for (const [command, args] of [
    ['setBreakpoints', { source: { path: source('calls') }, breakpoints: 'x' }],
    ['stackTrace', { threadId: 1 }],
    ['variables', { variablesReference: 'x' }],
    ['nosuchrequest', {}],
  ]) {
    const refused = await dc.customRequest(command, args).catch((e) => e);
    assert.ok(refused instanceof Error, command);
  }
  const end = await runToEnd(dc);
  await launch(dc, { program: applet('calls') });
  assert.strictEqual((await end.exited).body.exitCode, 0);
});

test('--dap-port serves one client on 127.0.0.1', async (t) => {
  const adapter = cp.spawn(ZXSHELL, ['--dap-port', '0'], { stdio: ['ignore', 'ignore', 'pipe'] });
  const exit = new Promise((resolve) => adapter.on('exit', (code) => resolve(code)));
  t.after(() => adapter.kill());
  const port = await new Promise((resolve, reject) => {
    let said = '';
    adapter.stderr.on('data', (d) => {
      said += d;
      const m = said.match(/listening on 127\.0\.0\.1:(\d+)/);
      if (m) resolve(Number(m[1]));
    });
    adapter.on('exit', () => reject(new Error(`zxshell ended: ${said}`)));
  });
  const dc = new DebugClient(ZXSHELL, '--dap', 'zxshell');
  dc.defaultTimeout = PATIENCE;
  await dc.start(port);
  const output = [];
  dc.on('output', (e) => output.push(e.body.output));
  const end = dc.waitForEvent('terminated');
  await launch(dc, { program: applet('calls') });
  await end;
  assert.strictEqual(output.join(''), 'zx8\n');
  await dc.disconnectRequest({});
  dc.stopAdapter();
  assert.strictEqual(await exit, 0);
});
