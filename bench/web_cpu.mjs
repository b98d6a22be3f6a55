// CPU of the saver in a browser tab beside the desktop program, at the same
// size and seed, one after the other: the whole headless Chromium (every
// process of it) showing the web build, then the desktop program with its
// private Xvfb. Also prints what presenting a frame costs in the page, as
// the saver draws and with the palette cycling fast.
//   node bench/web_cpu.mjs [SECONDS] [WIDTHxHEIGHT]
// Needs scripts/web built, build/orvale, Xvfb, and tests/web's npm packages
// (`npm ci --prefix tests/web`; tests/web/run.sh installs them too). SEED
// fixes the effects (default 5).
import {spawn} from 'node:child_process';
import {mkdtempSync, readFileSync, readdirSync, rmSync} from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import {launch_browser, root, serve} from '../tests/web/browser.mjs';

const seconds = Number(process.argv[2] || 30);
const [width, height] = (process.argv[3] || '1920x1080').split('x').map(Number);
const seed = process.env.SEED || '5';
const hz = 100;  // clock ticks a second in /proc, as on every Linux we run on
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// user + system ticks of a process and all its descendants
function tree_ticks(pid) {
  const children = new Map();
  const ticks = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try {
      stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
    } catch {
      continue;
    }
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    const parent = Number(fields[1]);
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(Number(entry));
    ticks.set(Number(entry), Number(fields[11]) + Number(fields[12]));
  }
  let sum = 0;
  const todo = [pid];
  while (todo.length) {
    const p = todo.pop();
    sum += ticks.get(p) || 0;
    todo.push(...(children.get(p) || []));
  }
  return sum;
}

async function measure(pids) {
  const before = pids.map(tree_ticks).reduce((a, b) => a + b, 0);
  const start = Date.now();
  await pause(seconds * 1000);
  const after = pids.map(tree_ticks).reduce((a, b) => a + b, 0);
  return ((after - before) / hz) * 100 / ((Date.now() - start) / 1000);
}

async function web() {
  const {server, address} = await serve();
  const browser = await launch_browser([`--window-size=${width},${height}`, '--hide-scrollbars']);
  try {
    const page = await browser.newPage();
    await page.setViewport({width, height, deviceScaleFactor: 1});
    await page.goto(`${address}?args=/s%20-r${seed}`);
    await pause(2000);  // past the start
    await page.evaluate(() => { Module.orvalePresents = {frames: 0, ms: 0, whole: 0, whole_ms: 0}; });
    const cpu = await measure([browser.process().pid]);
    const p = await page.evaluate(() => Module.orvalePresents);
    // "+" starts the colour cycling and doubles its pace: the palette then
    // changes nearly every frame, and every such frame is converted whole.
    for (let i = 0; i < 4; ++i) await page.keyboard.press('+');
    await pause(1000);
    await page.evaluate(() => { Module.orvalePresents = {frames: 0, ms: 0, whole: 0, whole_ms: 0}; });
    await pause(5000);
    const cycling = await page.evaluate(() => Module.orvalePresents);
    const ended = await page.evaluate(() => document.body.dataset.exitCode ?? null);
    if (ended !== null) throw new Error(`the saver ended early (${ended})`);
    return {cpu, p, cycling};
  } finally {
    await browser.close();
    server.kill('SIGTERM');
  }
}

async function desktop() {
  const work = mkdtempSync(path.join(os.tmpdir(), 'orvale-cpu-'));
  const env = {...process.env, XDG_RUNTIME_DIR: work, TEMP: work, HOME: work, ORVALE_INI: path.join(work, 'control.ini'),
    ORVALE_VIDEO: 'sdl', SDL_VIDEODRIVER: 'x11'};
  for (const v of ['ORVALE_SCREEN', 'ORVALE_SCRIPT', 'XSCREENSAVER_WINDOW', 'KR']) delete env[v];
  const xvfb = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp'], {stdio: ['ignore', 'pipe', 'ignore']});
  const display = await new Promise((resolve) => xvfb.stdout.once('data', (d) => resolve(':' + String(d).trim())));
  const saver = spawn(path.join(root, 'build/orvale'), ['/s', `-r${seed}`], {env: {...env, DISPLAY: display}, stdio: 'ignore'});
  try {
    await pause(2000);
    const cpu = await measure([saver.pid, xvfb.pid]);
    if (saver.exitCode !== null) throw new Error(`the desktop saver ended early (${saver.exitCode})`);
    return {cpu};
  } finally {
    saver.kill('SIGTERM');
    xvfb.kill('SIGTERM');
    await pause(500);
    rmSync(work, {recursive: true, force: true});
  }
}

const w = await web();
const d = await desktop();
console.log(`${width}x${height}, seed ${seed}, ${seconds} s each:`);
console.log(`  browser tab (all of headless Chromium): ${w.cpu.toFixed(1)} % of a core`);
console.log(`  desktop program + its Xvfb:             ${d.cpu.toFixed(1)} % of a core`);
console.log(`  presents: ${w.p.frames} frames, ${(w.p.ms / Math.max(w.p.frames, 1)).toFixed(2)} ms each; ` +
            `${w.p.whole} whole frames, ${(w.p.whole_ms / Math.max(w.p.whole, 1)).toFixed(2)} ms each`);
console.log(`  with the palette cycling (after "+" 4 times, 5 s): ${w.cycling.whole} whole frames, ` +
            `${(w.cycling.whole_ms / Math.max(w.cycling.whole, 1)).toFixed(2)} ms each`);
