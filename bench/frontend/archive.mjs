#!/usr/bin/env node
// The archive screen's budget, printed: gzip JS + CSS of the chunks that hold
// the archive screen; with 10,000 documents (median of five), the first render
// of the documents tab, one keystroke of the local filter, and one tag chip.
// Chromium with the in-page fake archive; needs the browser-test build (see
// tests/frontend/CMakeLists.txt).
//
//   node bench/frontend/archive.mjs
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { fakeArchive } from '../../tests/frontend/lib/fake-archive.mjs';
import { BUILD, openPage, startWorld } from '../../tests/frontend/lib/harness.mjs';

const COUNT = Number(process.env.ARCHIVE_BENCH_COUNT ?? 10_000);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KiB`;

function archiveChunks() {
	const files = [];
	const walk = (dir) => {
		for (const entry of readdirSync(dir, { withFileTypes: true })) {
			const path = join(dir, entry.name);
			if (entry.isDirectory()) walk(path);
			else if (/\.(js|css)$/.test(entry.name)) files.push(path);
		}
	};
	walk(join(BUILD, '_app'));
	const js = files.filter(
		(f) => f.endsWith('.js') && readFileSync(f, 'utf8').includes('archivio_local_chat')
	);
	// The screen's styles ride in the CSS of the same route.
	const css = files.filter((f) => f.endsWith('.css'));
	const sum = (list) => list.reduce((s, f) => s + gzipSync(readFileSync(f)).length, 0);
	return { js: sum(js), jsFiles: js.length, css: sum(css) };
}

const TAGS = [
	'contratti',
	'fatture',
	'verbali',
	'cantiere',
	'fornitori',
	'aurora',
	'bianchi',
	'rossi'
];
const documents = Array.from({ length: COUNT }, (_, i) => ({
	id: `d-${i}`,
	title: `Documento ${i} ${TAGS[i % TAGS.length]}`,
	kind: ['pdf', 'docx', 'md', 'image'][i % 4],
	status: 'ready',
	summary: `Riassunto del documento numero ${i}, con qualche parola in più.`,
	tags: [TAGS[i % TAGS.length], TAGS[(i * 3) % TAGS.length]],
	orig_path: `/home/anna/archivio/doc-${i}.pdf`,
	added_at: 1_767_268_800 + i * 60
}));

const world = await startWorld();
try {
	const size = archiveChunks();
	console.log(
		`archive screen: JS ${kb(size.js)} in ${size.jsFiles} chunk(s), CSS ${kb(size.css)} (gzip; chunks shared with the customer app counted whole)`
	);
	const firstRender = [];
	const keystroke = [];
	const chip = [];
	for (let run = 0; run < 5; run++) {
		const page = await openPage(world, {
			files: await world.sessionFiles('anna@rossi.test'),
			locale: 'en'
		});
		await page.addInitScript(fakeArchive, {
			status: { supported: true, version: '1.2.0', modelsReady: true },
			documents
		});
		await page.goto(`${world.origin}/app`);
		await page.getByTestId('module-nav').locator('[data-module="ar-1"]').click({ timeout: 30_000 });
		await page
			.getByTestId('module-nav')
			.locator('[data-section="documents"]')
			.waitFor({ timeout: 30_000 });
		const t0 = Date.now();
		await page.getByTestId('module-nav').locator('[data-section="documents"]').click();
		await page.getByTestId('archive-row').first().waitFor({ timeout: 30_000 });
		firstRender.push(Date.now() - t0);
		const search = page.getByLabel('Search the documents');
		keystroke.push(
			await search.evaluate(async (input) => {
				const start = performance.now();
				input.value = 'r';
				input.dispatchEvent(new Event('input', { bubbles: true }));
				await new Promise((ok) => requestAnimationFrame(() => setTimeout(ok, 0)));
				return performance.now() - start;
			})
		);
		await page.getByTestId('archive-clear').click();
		await page.getByTestId('archive-count').waitFor({ state: 'detached', timeout: 60_000 });
		if (process.env.ARCHIVE_BENCH_TRACE)
			console.log(`run ${run}: cleared in ${Date.now() - t1} ms`);
		chip.push(
			await page
				.getByTestId('archive-chips')
				.locator('button')
				.first()
				.evaluate(async (button) => {
					const start = performance.now();
					button.click();
					await new Promise((ok) => requestAnimationFrame(() => setTimeout(ok, 0)));
					return performance.now() - start;
				})
		);
		await page.context().close();
	}
	console.log(`${COUNT.toLocaleString('en')} documents, median of five:`);
	console.log(`  first render of the documents tab: ${median(firstRender)} ms`);
	console.log(`  one keystroke of the local filter: ${median(keystroke).toFixed(1)} ms`);
	console.log(`  one tag chip: ${median(chip).toFixed(1)} ms`);
} finally {
	await world.stop();
}
