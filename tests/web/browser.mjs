// The page served by scripts/web and the headless Chromium that loads it,
// for the web test and the web benchmark alike.
import {spawn} from 'node:child_process';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import puppeteer from 'puppeteer-core';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

// scripts/web serving the built page, as a user starts it; port 0 takes a
// free one. Resolves to the server and the site's root address, which
// serves the page.
export function serve() {
  const server = spawn(path.join(root, 'scripts/web'), ['--serve', '--port', '0'], {stdio: ['ignore', 'pipe', 'inherit']});
  return new Promise((resolve, reject) => {
    let out = '';
    server.stdout.on('data', (chunk) => {
      out += chunk;
      const found = out.match(/http:\/\/127\.0\.0\.1:\d+\//);
      if (found) resolve({server, address: found[0]});
    });
    server.on('exit', (code) => reject(new Error(`scripts/web --serve ended with ${code}:\n${out}`)));
  });
}

// Debian's chromium (or CHROMIUM), headless, with `args` besides; as root
// it runs only without its sandbox.
export function launch_browser(args) {
  const all = [...args];
  if (process.getuid && process.getuid() === 0) all.push('--no-sandbox');
  return puppeteer.launch({executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true, args: all});
}
