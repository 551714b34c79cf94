#!/usr/bin/env node
// The quotes screen's budget, printed: gzip JS + CSS of what "/app" loads
// before the quotes module opens, and of what opening it adds; then, with 500
// lines in the editor, the time from committing a price to the totals drawn
// (median of nine). Chromium against the stand-in; needs the browser-test
// build (see tests/frontend/CMakeLists.txt).
//
//   isolated node bench/frontend/quotes.mjs
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { BUILD, ROOT, openPage, startWorld } from '../../tests/frontend/lib/harness.mjs';

const { activateQuotes, totalCents } = await import(
	join(ROOT, 'testing/stand-in/routes/quotes.mjs')
);
const world = await startWorld();
const state = world.standIn.state;
activateQuotes(state);

const gzipOf = (path) => gzipSync(readFileSync(join(BUILD, path))).length;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KiB`;

async function open() {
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
	await page.locator('[data-module="qu-1"]').waitFor({ timeout: 30_000 });
	return { page, loaded };
}

try {
	const activation = state.quotes['42/qu-1'];
	const big = activation.quotes.at(-1);
	big.lines = Array.from({ length: 500 }, (_, i) => ({
		code: `P-${i}`,
		description: `Prodotto ${i}`,
		qty: 1 + (i % 9),
		um: 'pz',
		price: 10 + i,
		discount: i % 5,
		vat: [4, 10, 22][i % 3]
	}));
	big.totalCents = totalCents(big.lines);
	const { page, loaded } = await open();
	const before = new Set(loaded);
	await page.locator('[data-module="qu-1"]').click();
	await page.getByTestId('quote-table').waitFor({ timeout: 30_000 });
	const added = [...loaded].filter((p) => !before.has(p));
	const sum = (paths, ext) =>
		paths.filter((p) => p.endsWith(ext)).reduce((s, p) => s + gzipOf(p), 0);
	console.log(
		`"/app" before the quotes module: JS ${kb(sum([...before], '.js'))}, CSS ${kb(sum([...before], '.css'))} (gzip)`
	);
	console.log(
		`opening it adds ${added.length} files: JS ${kb(sum(added, '.js'))}, CSS ${kb(sum(added, '.css'))} (gzip)`
	);
	// The screen is mounted from the app's own table, so its code travels in
	// the "/app" chunks: the ones holding the quotes family.
	const own = [...loaded].filter(
		(p) => p.endsWith('.js') && readFileSync(join(BUILD, p), 'utf8').includes('quote-editor')
	);
	console.log(
		`chunks holding the quotes screens (${own.length}): JS ${kb(sum(own, '.js'))} (gzip)`
	);

	await page.getByTestId('quote-row').first().click();
	await page.getByTestId('quote-line').nth(499).waitFor({ timeout: 30_000 });
	const times = [];
	for (let run = 0; run < 9; run++) {
		times.push(
			await page.evaluate(
				async (price) => {
					const input = document.querySelectorAll(
						'[data-testid="quote-line"] [data-field="price"]'
					)[250];
					const total = document.querySelector('[data-total="total"]');
					const shown = total.textContent;
					const start = performance.now();
					input.value = price;
					input.dispatchEvent(new Event('change', { bubbles: true }));
					while (total.textContent === shown) await new Promise((r) => requestAnimationFrame(r));
					await new Promise((r) => requestAnimationFrame(r));
					return performance.now() - start;
				},
				`${100 + run},5`
			)
		);
	}
	console.log(
		`500 lines: ${median(times).toFixed(1)} ms from a committed price to the totals drawn (median of ${times.length}, range ${Math.min(...times).toFixed(1)}–${Math.max(...times).toFixed(1)})`
	);
	await page.context().close();
} finally {
	await world.stop();
}
