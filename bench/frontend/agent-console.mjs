#!/usr/bin/env node
// The messaging-agent console's budget, printed: gzip JS + CSS of what "/app"
// loads before a messaging module opens, and of what opening one adds (the
// console's chunks); then, with 2,000 requests, the time from opening the
// requests tab to its first rows drawn and from a scroll to the end to the
// last request drawn (median of five). Chromium against the stand-in; needs
// the browser-test build (see tests/frontend/CMakeLists.txt). Run it against
// the build of main with QUILO_BROWSER_BUILD for the figures before a change.
//
//   node bench/frontend/agent-console.mjs
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { BUILD, ROOT, openPage, startWorld } from '../../tests/frontend/lib/harness.mjs';
import { firstAndLast } from './lib/long-list.mjs';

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
	const lasts = [];
	for (let run = 0; run < 5; run++) {
		const { page: p } = await open();
		await p.locator('[data-module="wa-1"]').click();
		await p.getByTestId('agent-overview').waitFor({ timeout: 30_000 });
		const [first, last] = await p.evaluate(firstAndLast, {
			click: '[data-section="requests"]',
			row: '[data-testid="request"]',
			last: '[data-id="r-1999"]'
		});
		times.push(first);
		lasts.push(last);
		await p.context().close();
	}
	console.log(
		`requests tab with 2,000 requests: first rows ${median(times).toFixed(0)} ms, last request reached ${median(lasts).toFixed(0)} ms (median of ${times.length})`
	);
} finally {
	await world.stop();
}
