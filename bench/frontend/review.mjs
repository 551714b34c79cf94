#!/usr/bin/env node
// The site review's figures, printed: the gzip bytes (level 9) of the overlay
// and of a page built from the reports block alone; the overlay's time to
// "ready" on a page of 20,000 elements; drawing 300 notes as pins, then one
// more; and 1,000 reports in "/app" against the stand-in: the first drawn, the
// cards drawn with it and the longest main-thread task while the rest follow,
// and the oldest reached by scrolling to the end (needs the browser-test build,
// as the browser suites). Chromium.
//
//   node bench/frontend/review.mjs [runs]
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { ROOT, openPage, startWorld } from '../../tests/frontend/lib/harness.mjs';
import { fakeReview } from '../../tests/frontend/lib/fake-review.mjs';
import { buildComponentPage, launchChromium } from './lib/component-page.mjs';
import { firstAndLast } from './lib/long-list.mjs';
import { buildOverlay, overlayPlugin } from './lib/overlay-module.mjs';

const runs = Number(process.argv[2] ?? 5);
const { seedReviewModule, addReport, REVIEW_INSTANCE } = await import(
	join(ROOT, 'testing/stand-in/routes/review.mjs')
);
const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KiB`;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const range = (values) =>
	`median ${median(values).toFixed(0)} ms (${Math.min(...values).toFixed(0)}–${Math.max(...values).toFixed(0)} ms)`;

const overlay = buildOverlay();
console.log(
	`overlay: ${kb(gzipSync(overlay, { level: 9 }).length)} gzip (${kb(overlay.length)} raw)`
);

const block = await buildComponentPage('reports-block', { plugins: [overlayPlugin()] });
try {
	const { js, css } = block.gzipSizes();
	console.log(
		`reports block alone: JS ${kb(js)}, CSS ${kb(css)} (gzip -9, the Svelte runtime and shared parts included)`
	);
} finally {
	block.remove();
}

// A site page of 20,000 elements; the overlay runs at the document's start, as
// the review browser injects it, and tells its "ready" through the binding.
const site = `<!doctype html><html><head><title>Catalogo</title></head><body>${Array.from(
	{ length: 2000 },
	(_, i) =>
		`<section id="s${i}" class="row"><h2>Voce ${i}</h2><p>Testo <b>${i}</b> <i>x</i></p><ul><li>a</li><li>b</li></ul><a href="#s${i}">link</a></section>`
).join('')}</body></html>`;
const browser = await launchChromium();
try {
	const ready = [];
	const sinceStart = [];
	const first = [];
	const oneMore = [];
	for (let run = 0; run < runs; run++) {
		const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
		await page.route('https://site.test/**', (route) =>
			route.fulfill({ contentType: 'text/html', body: site })
		);
		await page.addInitScript(
			`window.__bench = { loaded: null, ready: null };
			window.__quiloReview = (text) => { if (JSON.parse(text).kind === 'ready') window.__bench.ready = performance.now(); };
			window.addEventListener('DOMContentLoaded', () => (window.__bench.loaded = performance.now()), { capture: true });
			window.__QUILO_REVIEW__ = { lang: 'it' };
			${overlay}`
		);
		await page.goto('https://site.test/');
		await page.waitForFunction(() => window.__bench.ready !== null);
		const times = await page.evaluate(() => window.__bench);
		ready.push(times.ready - times.loaded);
		sinceStart.push(times.ready);
		const [all, more] = await page.evaluate(async () => {
			const note = (i) => ({
				id: `n${i}`,
				note: `Nota ${i}`,
				status: 'open',
				selector: `#s${(i * 7) % 2000} > h2`,
				tag: 'h2',
				kind: 'element'
			});
			const drawn = async (list) => {
				const start = performance.now();
				window.__quilo.notes(list);
				await new Promise((frame) => requestAnimationFrame(() => setTimeout(frame, 0)));
				return performance.now() - start;
			};
			const notes = Array.from({ length: 300 }, (_, i) => note(i));
			return [await drawn(notes), await drawn([...notes, note(300)])];
		});
		first.push(all);
		oneMore.push(more);
		await page.close();
	}
	console.log(`overlay "ready" after DOMContentLoaded, 20,000 elements: ${range(ready)}`);
	console.log(`  and after the navigation began: ${range(sinceStart)}`);
	console.log(`300 notes drawn as pins: ${range(first)}; then one note more: ${range(oneMore)}`);
} finally {
	await browser.close();
}

const world = await startWorld();
try {
	world.standIn.state.reset();
	seedReviewModule(world.standIn.state);
	for (let i = 0; i < 1000; i++)
		addReport(world.standIn.state, {
			id: `bench-${i}`,
			createdAt: 1_780_000_000 + i,
			data: {
				note: `Segnalazione ${i}: il titolo è troppo grande`,
				url: `https://www.rossi-arredamenti.test/p${i % 40}`
			}
		});
	const first = [];
	const cards = [];
	const longest = [];
	const last = [];
	for (let run = 0; run < runs; run++) {
		const page = await openPage(world, {
			files: await world.sessionFiles('anna@rossi.test'),
			locale: 'en'
		});
		await page.addInitScript(fakeReview, {});
		await page.goto(`${world.origin}/app`);
		await page.locator(`[data-module="${REVIEW_INSTANCE}"]`).click({ timeout: 15000 });
		await page.getByTestId('module-screen').waitFor({ timeout: 15000 });
		// The cards beyond the view follow the first drawing: a second after the click.
		const [drawn, reached, after] = await page.evaluate(firstAndLast, {
			click: '[data-section="feedback"]',
			row: '[data-testid="report"]',
			last: '[data-testid="report"][data-id="bench-0"]',
			settle: 1000
		});
		first.push(drawn);
		cards.push(after.rows);
		longest.push(after.longest);
		last.push(reached);
		await page.context().close();
	}
	console.log(`1,000 reports, from the section's click to the first report drawn: ${range(first)}`);
	console.log(
		`  cards in the document then: median ${median(cards)}; longest main-thread task in the second after the click: ${range(longest)}`
	);
	console.log(`  then scrolled to the end until the oldest is drawn: ${range(last)}`);
} finally {
	await world.stop();
}
