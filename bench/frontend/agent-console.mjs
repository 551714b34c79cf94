#!/usr/bin/env node
// The messaging-agent console's budget, printed: gzip JS + CSS of what "/app"
// loads before a messaging module opens, and of what opening one adds (the
// console's chunks); then the time to render the requests tab with 2,000
// requests (median of five). Chromium against the stand-in; needs the
// browser-test build (see tests/frontend/CMakeLists.txt).
//
//   node bench/frontend/agent-console.mjs
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { BUILD, ROOT, openPage, startWorld } from '../../tests/frontend/lib/harness.mjs';

const { addAgentModules } = await import(join(ROOT, 'testing/stand-in/routes/agent.mjs'));
const world = await startWorld();
const state = world.standIn.state;
addAgentModules(state);

const gzipOf = (path) => gzipSync(readFileSync(join(BUILD, path))).length;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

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
	await page.locator('[data-module="wa-1"]').waitFor({ timeout: 30_000 });
	return { page, loaded };
}

try {
	const { page, loaded } = await open();
	const before = new Set(loaded);
	await page.locator('[data-module="wa-1"]').click();
	await page.getByTestId('agent-overview').waitFor({ timeout: 30_000 });
	const added = [...loaded].filter((p) => !before.has(p));
	const sum = (paths, ext) =>
		paths.filter((p) => p.endsWith(ext)).reduce((s, p) => s + gzipOf(p), 0);
	const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KiB`;
	console.log(
		`"/app" before a messaging module: JS ${kb(sum([...before], '.js'))}, CSS ${kb(sum([...before], '.css'))} (gzip)`
	);
	console.log(
		`the console's chunks (${added.length} files): JS ${kb(sum(added, '.js'))}, CSS ${kb(sum(added, '.css'))} (gzip)`
	);
	await page.context().close();

	const now = Math.floor(Date.now() / 1000);
	const agent = state.agent.agents.get('42/wa-1');
	agent.requests = Array.from({ length: 2000 }, (_, i) => ({
		id: `r-${i}`,
		kind: ['services', 'faq', 'hours', 'document'][i % 4],
		data: {
			items: [{ name: `Servizio ${i}`, price: `${i} €`, sayPrice: i % 2 === 0 }],
			note: 'testo'
		},
		status: ['sent', 'working', 'published', 'rejected'][i % 4],
		reason: i % 4 === 3 ? 'Già presente' : null,
		author: { name: 'Anna Rossi' },
		createdAt: now - i * 60,
		updatedAt: now - i * 60
	}));
	const times = [];
	for (let run = 0; run < 5; run++) {
		const { page: p } = await open();
		await p.locator('[data-module="wa-1"]').click();
		await p.getByTestId('agent-overview').waitFor({ timeout: 30_000 });
		const ms = await p.evaluate(async () => {
			const start = performance.now();
			document.querySelector('[data-section="requests"]').click();
			while (document.querySelectorAll('[data-testid="request"]').length < 2000)
				await new Promise((r) => requestAnimationFrame(r));
			await new Promise((r) => requestAnimationFrame(r));
			return performance.now() - start;
		});
		times.push(ms);
		await p.context().close();
	}
	console.log(
		`requests tab with 2,000 requests: ${median(times).toFixed(0)} ms to render (median of ${times.length})`
	);
} finally {
	await world.stop();
}
