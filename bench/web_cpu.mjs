// CPU of the saver in a browser tab beside the desktop program, at the same
// size and seed, one after the other and RUNS times over: the whole headless
// Chromium (every process of it) showing the web build, then the desktop
// program with its private Xvfb. Also prints what presenting a frame costs
// in the page, as the saver draws and with the palette cycling fast.
//   node bench/web_cpu.mjs [SECONDS] [WIDTHxHEIGHT]
// Runs on its own: it installs tests/web's npm packages from their lock file
// when they are missing (`npm ci` in tests/web, as tests/web/run.sh does),
// builds the page (scripts/web) and, when it is not there, build/orvale (the
// release preset). Needs Xvfb and Debian's chromium (or CHROMIUM): scripts/deps
// test web. SEED fixes the effects (default 5), RUNS the rounds (3).
import {spawn, spawnSync} from 'node:child_process';
import {existsSync, mkdtempSync, readFileSync, readdirSync, rmSync} from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const seconds = Number(process.argv[2] || 30);
const [width, height] = (process.argv[3] || '1920x1080').split('x').map(Number);
const seed = process.env.SEED || '5';
const runs = Math.max(1, Number(process.env.RUNS || 3));
const hz = 100;  // clock ticks a second in /proc, as on every Linux we run on
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function run_or_fail(what, command, args, cwd) {
  console.error(`web_cpu: ${what}`);
  const done = spawnSync(command, args, {cwd, stdio: ['ignore', 'inherit', 'inherit']});
  if (done.status !== 0) {
    console.error(`web_cpu: ${command} ${args.join(' ')} failed`);
    process.exit(1);
  }
}

const tests_web = path.join(root, 'tests/web');
if (!existsSync(path.join(tests_web, 'node_modules/puppeteer-core')))
  run_or_fail('installing puppeteer-core from tests/web/package-lock.json', 'npm',
              ['ci', '--no-audit', '--no-fund', '--loglevel=error'], tests_web);
if (!existsSync(path.join(root, 'build/orvale'))) {
  run_or_fail('configuring the desktop build', 'cmake', ['--preset', 'release'], root);
  run_or_fail('building build/orvale', 'cmake', ['--build', '--preset', 'release', '--target', 'orvale', '-j8'], root);
}
run_or_fail('building the page', path.join(root, 'scripts/web'), [], root);
// Imported only now: puppeteer-core may just have been installed.
const {launch_browser, serve} = await import('../tests/web/browser.mjs');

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

const no_presents = {frames: 0, ms: 0, whole: 0, whole_ms: 0};

async function web() {
  const {server, address} = await serve();
  const browser = await launch_browser([`--window-size=${width},${height}`, '--hide-scrollbars']);
  try {
    const page = await browser.newPage();
    await page.setViewport({width, height, deviceScaleFactor: 1});
    await page.goto(`${address}?args=/s%20-r${seed}`);
    await pause(2000);  // past the start
    await page.evaluate((zero) => { Module.orvalePresents = {...zero}; }, no_presents);
    const cpu = await measure([browser.process().pid]);
    const p = await page.evaluate(() => Module.orvalePresents);
    // "+" starts the colour cycling and doubles its pace: the palette then
    // changes nearly every frame, and every such frame is converted whole.
    for (let i = 0; i < 4; ++i) await page.keyboard.press('+');
    await pause(1000);
    await page.evaluate((zero) => { Module.orvalePresents = {...zero}; }, no_presents);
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

const median = (values) => {
  const v = [...values].sort((a, b) => a - b);
  return v.length % 2 ? v[(v.length - 1) / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
};
const per_frame = (s, frames, ms) => (s[ms] / Math.max(s[frames], 1)).toFixed(2);

console.log(`${width}x${height}, seed ${seed}, ${seconds} s each, ${runs} runs (% of a core):`);
console.log('  run   browser tab   desktop + Xvfb   presents: frames, ms each, whole frames, ms each; cycling: whole, ms each');
const tab = [];
const desk = [];
for (let i = 1; i <= runs; ++i) {
  const w = await web();
  const d = await desktop();
  tab.push(w.cpu);
  desk.push(d.cpu);
  console.log(`  ${String(i).padStart(3)}   ${w.cpu.toFixed(1).padStart(11)}   ${d.cpu.toFixed(1).padStart(14)}   ` +
              `${w.p.frames}, ${per_frame(w.p, 'frames', 'ms')}, ${w.p.whole}, ${per_frame(w.p, 'whole', 'whole_ms')}; ` +
              `${w.cycling.whole}, ${per_frame(w.cycling, 'whole', 'whole_ms')}`);
}
console.log(`  median ${median(tab).toFixed(1).padStart(10)}   ${median(desk).toFixed(1).padStart(14)}`);
