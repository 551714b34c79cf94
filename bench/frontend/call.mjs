#!/usr/bin/env node
// The call window's figures, printed: the gzip JavaScript and CSS the
// prerendered "/call" loads (as login-size.mjs counts them), and the time to
// paint one frame of a call recording (four tiles beside a shared screen, the
// recorder's own painter) in Chromium, median and range.
//
//   node bench/frontend/call.mjs [build folder] [frames]
import { execFileSync } from 'node:child_process';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { buildComponentPage, launchChromium } from './lib/component-page.mjs';

const here = fileURLToPath(new URL('.', import.meta.url));
const build = resolve(process.argv[2] ?? join(here, '../../frontend/build'));
const frames = Number(process.argv[3] ?? 300);

process.stdout.write(
	execFileSync(process.execPath, [join(here, 'login-size.mjs'), build, 'call'], {
		encoding: 'utf8'
	})
);

const bench = await buildComponentPage('call-frame');
const site = await bench.serve();
const browser = await launchChromium();
try {
	const page = await browser.newPage();
	page.on('pageerror', (error) => console.error('page error:', error.message));
	await page.goto(site.origin);
	await page.evaluate(() => window.__ready);
	await page.evaluate(() => window.__paint(30));
	const times = await page.evaluate((n) => window.__paint(n), frames);
	const summary = (pick) => {
		const values = times.map(pick).sort((a, b) => a - b);
		const at = (q) => values[Math.min(values.length - 1, Math.floor(q * values.length))];
		return `${at(0.5).toFixed(2)} ms median (${values[0].toFixed(2)}–${values.at(-1).toFixed(2)}, 95th ${at(0.95).toFixed(2)})`;
	};
	console.log(
		`one recorder frame, 1280 × 720, four tiles and a screen, ${frames} frames, Chromium`
	);
	console.log(`  painter's call                 ${summary((t) => t.call)}`);
	console.log(`  drawn (one-pixel read after)   ${summary((t) => t.drawn)}`);
	console.log(`  budget at 15 frames a second   66.67 ms`);
} finally {
	await browser.close();
	site.stop();
	bench.remove();
}
