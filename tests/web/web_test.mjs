// The web build as a user meets it: served on 127.0.0.1 by scripts/web,
// loaded in headless Chromium through puppeteer-core, looked at through
// screenshots, the page's report and the browser's console and storage.
//   node web_test.mjs            (after scripts/web has built the page)
// ORVALE_WEB_SHOTS names a directory for the screenshots (default
// build-web/shots); CHROMIUM the browser (default /usr/bin/chromium).
import assert from 'node:assert/strict';
import {mkdirSync} from 'node:fs';
import path from 'node:path';
import {after, before, test} from 'node:test';

import {launch_browser, root, serve} from './browser.mjs';

const shots = process.env.ORVALE_WEB_SHOTS || path.join(root, 'build-web/shots');
const settings_key = 'orvale/control.ini';
const first_trace_line = 'savewin line 480 : app.rand.seed() = 42';

let server;
let address;
let browser;

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

before(async () => {
  mkdirSync(shots, {recursive: true});
  ({server, address} = await serve());
  browser = await launch_browser(['--no-first-run', '--hide-scrollbars', '--mute-audio']);
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.kill('SIGTERM');
});

// A page in a context of its own (storage included), with the console's
// lines and the page's errors collected.
async function open_page(context, query, viewport = {width: 640, height: 480}) {
  const page = await context.newPage();
  await page.setViewport(viewport);
  const lines = [];
  const errors = [];
  page.on('console', (m) => (m.type() === 'log' ? lines : errors).push(m.text()));
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(address + query);
  return {page, lines, errors};
}

async function wait_for(what, check, ms = 10000) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (await check()) return;
    await pause(50);
  }
  assert.fail(`timed out waiting for ${what}`);
}

const exit_code = (page) => page.evaluate(() => document.body.dataset.exitCode ?? null);

async function wait_for_exit(page, code) {
  await wait_for(`the page to report exit code ${code}`, async () => (await exit_code(page)) !== null);
  assert.equal(await exit_code(page), String(code));
  const status = await page.$eval('#status', (e) => [e.textContent, getComputedStyle(e).display]);
  assert.match(status[0], code === 0 ? /Orvale has ended\./ : new RegExp(`Orvale has ended with an error \\(code ${code}\\)`));
  assert.notEqual(status[1], 'none');
  const again = await page.$eval('#again', (b) => [b.textContent, b.getBoundingClientRect().width > 0]);
  assert.deepEqual(again, ['Run again', true], 'the button to run it again shows');
}

// The share of a screenshot's pixels that are lit (not black), and the
// share that have the dialogs' grey, counted in a page of the browser's own;
// only within `part` ({left, top, right, bottom}) when given.
async function screenshot_figures(page, file, part = null) {
  const png = await page.screenshot({path: path.join(shots, file)});
  const helper = await browser.newPage();
  try {
    return await helper.evaluate(async (b64, part) => {
      const image = new Image();
      image.src = 'data:image/png;base64,' + b64;
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = image.width;
      canvas.height = image.height;
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      const r = part || {left: 0, top: 0, right: image.width, bottom: image.height};
      const p = context.getImageData(r.left, r.top, r.right - r.left, r.bottom - r.top).data;
      let lit = 0;
      let grey = 0;
      for (let i = 0; i < p.length; i += 4) {
        if (p[i] + p[i + 1] + p[i + 2] > 60) ++lit;
        if (p[i] === 192 && p[i + 1] === 192 && p[i + 2] === 192) ++grey;
      }
      const n = p.length / 4;
      return {lit: lit / n, grey: grey / n};
    }, Buffer.from(png).toString('base64'), part);
  } finally {
    await helper.close();
  }
}

test('the saver draws the kaleidoscope and a key that is no hot key ends it', async () => {
  const context = await browser.createBrowserContext();
  const {page, errors} = await open_page(context, '?args=/s%20-r42');
  await pause(3000);
  assert.equal(await exit_code(page), null, 'the saver must still run');
  const canvas = await page.$eval('canvas', (c) => [c.width, c.height]);
  assert.deepEqual(canvas, [640, 480], 'the display fills the page in physical pixels');
  const figures = await screenshot_figures(page, 'web-saver.png');
  assert.ok(figures.lit > 0.05, `only ${(figures.lit * 100).toFixed(1)} % of the screenshot is lit`);
  await page.keyboard.press('x');
  await wait_for_exit(page, 0);
  assert.deepEqual(errors, []);
  await context.close();
});

test('the mouse wakes the saver by a jump or a click, not by a small move', async () => {
  const context = await browser.createBrowserContext();
  for (const wake of ['jump', 'click']) {
    const {page} = await open_page(context, '?args=/s%20-r42');
    await pause(1000);
    // The browser tells where the pointer is only when it moves: the first
    // move places it, far from the middle where the saver started it, and
    // each later move is measured from the one before.
    for (const [x, y] of [[100, 100], [100, 100], [101, 101], [103, 103], [106, 106], [106, 106]])
      await page.mouse.move(x, y);
    await pause(500);
    assert.equal(await exit_code(page), null, 'moves of 1, 2 and 3 pixels must not end the saver');
    if (wake === 'jump') await page.mouse.move(406, 106);
    else await page.mouse.click(106, 106);
    await wait_for_exit(page, 0);
    await page.close();
  }
  await context.close();
});

test('the root address serves the page, which tells the visitor what ends the saver', async () => {
  const context = await browser.createBrowserContext();
  const {page, errors} = await open_page(context, '');
  assert.match(new URL(page.url()).pathname, /^\/$/);
  await wait_for('the picture', async () => (await page.$eval('canvas', (c) => c.width)) === 640);
  const hint = () => page.evaluate(() => {
    const e = document.getElementById('hint');
    return e && getComputedStyle(e).display !== 'none' ? e.textContent.replace(/\s+/g, ' ').trim() : null;
  });
  const text = await hint();
  assert.ok(text, 'the hint is on the page before any input');
  for (const part of [/ends it/, /\bs options\b/, /\bf next effect\b/, /\bp pause\b/, /starts it again/])
    assert.match(text, part);
  await pause(1500);
  await screenshot_figures(page, 'web-hint.png');
  // A hot key is input too: the hint goes, the saver stays.
  await page.keyboard.press('f');
  await wait_for('the hint to go', async () => (await hint()) === null, 3000);
  assert.equal(await exit_code(page), null);
  await page.keyboard.press('x');
  await wait_for_exit(page, 0);
  assert.equal(await hint(), null);
  await screenshot_figures(page, 'web-ended.png');
  // The button starts it again, with its hint.
  await page.click('#again');
  await wait_for('the saver again', async () => (await page.$('canvas')) !== null && (await exit_code(page)) === null &&
    (await hint()) !== null);
  await pause(1000);
  assert.equal(await exit_code(page), null);
  assert.deepEqual(errors, []);
  await context.close();
});

test('after a resize the next effect fills the new size in the same run', async () => {
  const context = await browser.createBrowserContext();
  const {page, lines, errors} = await open_page(context, '?args=/s%20-r42%20-l');
  const effects = () => lines.filter((l) => l.startsWith('saver2 line 49 : rand.seed() = ')).length;
  await wait_for('the first effect', async () => effects() === 1);
  await page.mouse.move(200, 200);
  await page.mouse.move(201, 200);
  await page.setViewport({width: 900, height: 600});
  await wait_for('the display at the new size', async () =>
    JSON.stringify(await page.$eval('canvas', (c) => [c.width, c.height])) === '[900,600]');
  await wait_for('the next effect', async () => effects() === 2);
  assert.equal(await exit_code(page), null, 'the run goes on');
  assert.ok(lines.some((l) => / 900 x 600, /.test(l)), 'the saver reads the new size: ' + lines.filter((l) => / x /.test(l)));
  // Nudges right after: the picture moved under the pointer, the mouse did not.
  for (const [x, y] of [[201, 200], [202, 201], [204, 203]]) await page.mouse.move(x, y);
  await pause(3000);
  assert.equal(await exit_code(page), null, 'a resize and a nudge after it must not end the saver');
  // A key asks for full screen (a hot key, so the saver goes on); a nudge
  // after it must not end the saver either.
  await page.keyboard.press('f');
  await wait_for('full screen', () => page.evaluate(() => document.fullscreenElement !== null), 3000);
  await pause(500);
  for (const [x, y] of [[205, 203], [206, 204]]) await page.mouse.move(x, y);
  await pause(1000);
  assert.equal(await exit_code(page), null, 'a nudge after going full screen must not end the saver');
  const css = await page.$eval('canvas', (c) => [c.style.width, c.style.height]);
  assert.deepEqual(css, ['900px', '600px'], 'one display pixel a page pixel: sharp');
  // Lit beyond the first size: the effect is drawn for the new one.
  const beyond = await screenshot_figures(page, 'web-resized.png', {left: 640, top: 0, right: 900, bottom: 600});
  assert.ok(beyond.lit > 0.01, `only ${(beyond.lit * 100).toFixed(2)} % lit beyond the first width`);
  await page.keyboard.press('x');
  await wait_for_exit(page, 0);
  assert.deepEqual(errors, []);
  await context.close();
});

test('the trace goes to the console and its first line is the seed', async () => {
  const context = await browser.createBrowserContext();
  const {page, lines} = await open_page(context, '?args=/s%20-r42%20-l');
  await wait_for('the trace', async () => lines.length > 0);
  assert.equal(lines[0], first_trace_line);
  const stored = await page.evaluate(() => window.localStorage.getItem('orvale/trace.txt'));
  assert.ok(stored.startsWith(first_trace_line + '\r\n'), 'the trace is kept in the store as well');
  await page.keyboard.press('x');
  await wait_for_exit(page, 0);
  // Ending the saver deletes the trace, as on the desktop.
  assert.equal(await page.evaluate(() => window.localStorage.getItem('orvale/trace.txt')), null);
  await context.close();
});

test('"f" moves on to the next effect', async () => {
  const context = await browser.createBrowserContext();
  const {page, lines} = await open_page(context, '?args=/s%20-r42%20-l');
  const effects = () => lines.filter((l) => l.startsWith('saver2 line 49 : rand.seed() = ')).length;
  await wait_for('the first effect', async () => effects() === 1);
  await pause(1500);
  assert.equal(effects(), 1, 'an effect lasts a minute');
  await page.keyboard.press('f');
  await wait_for('the second effect', async () => effects() === 2, 5000);
  assert.equal(await exit_code(page), null, '"f" is a hot key: the saver goes on');
  await page.keyboard.press('x');
  await wait_for_exit(page, 0);
  await context.close();
});

test('"T" stores the trace setting, and the next load reads it back', async () => {
  const context = await browser.createBrowserContext();
  const first = await open_page(context, '?args=/s%20-r42');
  await pause(1000);
  assert.deepEqual(first.lines, [], 'no trace before "T"');
  await first.page.keyboard.press('T');
  await wait_for('the trace setting', async () =>
    /^trace=yes\r?$/m.test((await first.page.evaluate((k) => window.localStorage.getItem(k), settings_key)) ?? ''));
  const ini = await first.page.evaluate((k) => window.localStorage.getItem(k), settings_key);
  assert.match(ini, /^\[Screen Saver\.Orvale\]\r?$/m);
  assert.equal(await exit_code(first.page), null, '"T" is a hot key: the saver goes on');
  await first.page.keyboard.press('x');
  await wait_for_exit(first.page, 0);
  await first.page.close();

  const second = await open_page(context, '?args=/s%20-r42');
  await wait_for('the trace of the second load', async () => second.lines.length > 0);
  assert.equal(second.lines[0], first_trace_line);
  await second.page.keyboard.press('x');
  await wait_for_exit(second.page, 0);
  await context.close();
});

test('configuration mode shows the setup dialog in the page', async () => {
  const context = await browser.createBrowserContext();
  const {page, errors} = await open_page(context, '?args=');
  await wait_for('the dialog', () => page.evaluate(() => document.body.classList.contains('framed')));
  await pause(500);
  assert.match(await page.title(), /^Orvale ScreenSaver v/);
  const figures = await screenshot_figures(page, 'web-setup.png');
  assert.ok(figures.grey > 0.05 && figures.grey < 0.5, `the dialog's grey covers ${(figures.grey * 100).toFixed(1)} %`);
  // Esc is Cancel: the dialog closes and the program ends.
  await page.keyboard.press('Escape');
  await wait_for_exit(page, 0);
  assert.deepEqual(errors, []);
  await context.close();
});
