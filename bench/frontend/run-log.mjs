#!/usr/bin/env node
// N stream lines (a text and a tool call each, default 100,000) into an open
// run log, printed: the page is built from the component alone (never
// shipped), the fake shell hands the lines over in bursts of many per task as
// the core does. Time from the first row shown to the result row shown, the
// longest main-thread block, the log's rows in the DOM and the heap. Chromium.
//
//   node bench/frontend/run-log.mjs [lines] [burst]   (PROFILE=1: the top functions)
import { buildComponentPage, launchChromium } from './lib/component-page.mjs';
import { profileCpu } from './lib/profile.mjs';
import { watchStream } from './lib/stream-watch.mjs';

const lines = Number(process.argv[2] ?? 100_000);
const burst = Number(process.argv[3] ?? 2000);
const bench = await buildComponentPage('run-log', { minify: !process.env.PROFILE });
const site = await bench.serve();
const browser = await launchChromium();
try {
	const page = await browser.newPage();
	page.on('pageerror', (error) => console.error('page error:', error.message));
	await page.goto(`${site.origin}/?lines=${lines}&burst=${burst}`);
	await page
		.getByRole('button', { name: /Show details|details/i })
		.first()
		.click();
	const profile = process.env.PROFILE ? await profileCpu(page) : null;
	await page.evaluate(watchStream, {
		scope: '[data-testid="claude-run-log"]',
		first: '[data-testid="run-log-row"]',
		done: '[data-testid="run-log-row"]',
		doneText: 'Done'
	});
	await page.evaluate(() => window.__pump());
	await page.waitForFunction(() => window.__watch.done !== null, null, {
		timeout: 600_000,
		polling: 500
	});
	const f = await page.evaluate(() => {
		const w = window.__watch;
		w.ticking = false;
		return {
			firstToLast: w.done - w.first,
			longest: w.longest,
			rows: document.querySelectorAll('[data-testid="run-log-row"]').length,
			elements: document.getElementsByTagName('*').length
		};
	});
	await profile?.print();
	const cdp = await page.context().newCDPSession(page);
	await cdp.send('HeapProfiler.collectGarbage');
	const { usedSize } = await cdp.send('Runtime.getHeapUsage');
	console.log(`${lines} lines in bursts of ${burst}, the run log alone, Chromium`);
	console.log(`  first row to result row shown  ${f.firstToLast.toFixed(0)} ms`);
	console.log(`  longest main-thread block      ${f.longest.toFixed(0)} ms`);
	console.log(`  log rows in the DOM            ${f.rows}`);
	console.log(`  elements in the page           ${f.elements}`);
	console.log(`  JS heap after GC               ${(usedSize / 1048576).toFixed(1)} MB`);
} finally {
	await browser.close();
	site.stop();
	bench.remove();
}
