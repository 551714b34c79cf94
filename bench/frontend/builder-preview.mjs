#!/usr/bin/env node
// The site builder's local preview, printed. First N development-server lines
// (default 100,000) into a preview card with its output pane open: the page is
// built from the card alone (never shipped) and the fake shell hands the lines
// over in bursts of many messages per task, as the core's window queue does.
// Lines per second (from the first burst to the last line drawn), the longest
// main-thread task, the longest gap between frames, and the pane's size. Then,
// against the stand-in with the browser-test build (see
// tests/frontend/CMakeLists.txt), the gzip JavaScript and CSS "/app" loads
// before the builder opens and what opening it adds, and the size of a page
// built from the builder screen alone. Chromium.
//
//   node bench/frontend/builder-preview.mjs [lines] [burst]   (PROFILE=1: the top functions)
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { BUILD, openPage, startWorld } from '../../tests/frontend/lib/harness.mjs';
import { buildComponentPage, launchChromium } from './lib/component-page.mjs';
import { overlayPlugin } from './lib/overlay-module.mjs';
import { profileCpu } from './lib/profile.mjs';
import { watchPane } from './lib/pane-watch.mjs';

const lines = Number(process.argv[2] ?? 100_000);
const burst = Number(process.argv[3] ?? 2000);
const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KiB`;

async function paneFigures() {
	const bench = await buildComponentPage('builder-preview', { minify: !process.env.PROFILE });
	const site = await bench.serve();
	const browser = await launchChromium();
	try {
		const page = await browser.newPage();
		page.on('pageerror', (error) => console.error('page error:', error.message));
		await page.goto(`${site.origin}/?lines=${lines}&burst=${burst}`);
		const panel = page.getByTestId('preview-panel');
		await panel.locator('button').last().click();
		await page.getByTestId('preview-state').locator('button').waitFor();
		await panel.locator('button[aria-pressed]').click();
		await page.getByTestId('preview-log').waitFor();
		const profile = process.env.PROFILE ? await profileCpu(page) : null;
		await page.evaluate(watchPane, { pane: '[data-testid="preview-log"]', last: `(x${lines})` });
		// A second with nothing to draw: what the machine itself costs the chains.
		await page.waitForTimeout(1000);
		const idle = await page.evaluate(() => {
			const w = window.__watch;
			const seen = { block: w.longestBlock, frame: w.longestFrame };
			w.longestBlock = 0;
			w.longestFrame = 0;
			w.long = [];
			return seen;
		});
		await page.evaluate(() => {
			window.__watch.start = performance.now();
			window.__pump();
		});
		await page.waitForFunction(() => window.__watch.done !== null, null, {
			timeout: 600_000,
			polling: 500
		});
		const f = await page.evaluate(() => {
			const w = window.__watch;
			w.ticking = false;
			const pane = document.querySelector('[data-testid="preview-log"]');
			return {
				elapsed: w.done - w.start,
				longestTask: w.long.reduce((m, [, d]) => Math.max(m, d), 0),
				longTasks: w.long.map(([at, d]) => `+${Math.round(at - w.start)} ms: ${d} ms`),
				longestBlock: w.longestBlock,
				longestFrame: w.longestFrame,
				paneLines: pane.textContent.split('\n').length,
				paneChars: pane.textContent.length,
				paneHeight: pane.clientHeight,
				paneScroll: pane.scrollHeight,
				burstLongest: window.__bursts.longest,
				burstTotal: window.__bursts.total,
				elements: document.getElementsByTagName('*').length
			};
		});
		await profile?.print();
		const cdp = await page.context().newCDPSession(page);
		await cdp.send('HeapProfiler.collectGarbage');
		const { usedSize } = await cdp.send('Runtime.getHeapUsage');
		console.log(
			`${lines} preview lines in bursts of ${burst}, the preview card alone, pane open, Chromium`
		);
		console.log(
			`  lines per second (first burst to last line drawn)  ${Math.round(lines / (f.elapsed / 1000))}`
		);
		console.log(`  total                                              ${f.elapsed.toFixed(0)} ms`);
		console.log(
			`  longest main-thread task (long-task entries)       ${f.longestTask.toFixed(0)} ms`
		);
		console.log(
			`  tasks over 50 ms, from the first burst             ${f.longTasks.join(', ') || 'none'}`
		);
		console.log(
			`  longest main-thread block (timer chain)            ${f.longestBlock.toFixed(0)} ms`
		);
		console.log(
			`  longest burst handed over (drawing aside)          ${f.burstLongest.toFixed(1)} ms`
		);
		console.log(
			`  all bursts handed over                             ${f.burstTotal.toFixed(0)} ms`
		);
		console.log(
			`  longest gap between frames                         ${f.longestFrame.toFixed(0)} ms`
		);
		console.log(
			`  idle second before: longest block / frame gap      ${idle.block.toFixed(0)} / ${idle.frame.toFixed(0)} ms`
		);
		console.log(
			`  pane: lines / characters                           ${f.paneLines} / ${f.paneChars}`
		);
		console.log(
			`  pane: height shown / scroll height                 ${f.paneHeight} / ${f.paneScroll} px`
		);
		console.log(`  elements in the page                               ${f.elements}`);
		console.log(
			`  JS heap after GC                                   ${(usedSize / 1048576).toFixed(1)} MB`
		);
	} finally {
		await browser.close();
		site.stop();
		bench.remove();
	}
}

async function openingFigures() {
	if (!existsSync(join(BUILD, 'index.html'))) {
		console.log(`no browser-test build in ${BUILD}: the builder's load sizes are left out`);
		return;
	}
	const gzipOf = (path) => gzipSync(readFileSync(join(BUILD, path)), { level: 9 }).length;
	const sum = (paths, ext) =>
		paths.filter((p) => p.endsWith(ext)).reduce((s, p) => s + gzipOf(p), 0);
	const world = await startWorld();
	try {
		const page = await openPage(world, {
			files: await world.sessionFiles('anna@rossi.test'),
			locale: 'en'
		});
		const loaded = new Set();
		page.on('response', (r) => {
			const path = new URL(r.url()).pathname;
			if (/\.(js|css)$/.test(path)) loaded.add(path.slice(1));
		});
		await page.goto(`${world.origin}/app`);
		const entry = page.getByTestId('module-nav').locator('[data-module="sb-1"]').first();
		await entry.waitFor({ timeout: 30_000 });
		const before = new Set(loaded);
		await entry.click();
		await page.getByTestId('new-project').waitFor({ timeout: 30_000 });
		const added = [...loaded].filter((p) => !before.has(p));
		console.log(`opening the builder in "/app", Chromium against the stand-in (gzip -9)`);
		console.log(
			`  "/app" before it: JS ${kb(sum([...before], '.js'))}, CSS ${kb(sum([...before], '.css'))}`
		);
		console.log(
			`  opening it adds ${added.length} files: JS ${kb(sum(added, '.js'))}, CSS ${kb(sum(added, '.css'))}`
		);
		console.log(
			`  all it needs: JS ${kb(sum([...loaded], '.js'))}, CSS ${kb(sum([...loaded], '.css'))}`
		);
		await page.context().close();
	} finally {
		await world.stop();
	}
}

async function screenFigures() {
	// The Iterate tab carries the review overlay, as the app's build gives it.
	const bench = await buildComponentPage('builder-screen', {
		plugins: [overlayPlugin()]
	});
	try {
		const { js, css } = bench.gzipSizes();
		console.log(`the builder screen alone: JS ${kb(js)}, CSS ${kb(css)} (gzip -9)`);
	} finally {
		bench.remove();
	}
}

await paneFigures();
await screenFigures();
await openingFigures();
