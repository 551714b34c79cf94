#!/usr/bin/env node
// Figures for the board, the info overview and the credentials, printed, never
// asserted. Runs the browser-test build (QUILO_BROWSER_BUILD, as the browser
// suites) in Debian's Chromium against the stand-in:
//   - a board of 1,000 cards: first draw, and frame times while a card is dragged;
//   - an info block whose overview summarises 32 other blocks (30 plus the board and
//     the credentials);
//   - a report block of 1,000 monthly reports: the first report drawn, and every
//     report reached by scrolling (a scroll to the end to the oldest drawn);
//   - unlocking the team key (600,000 PBKDF2 iterations) in the credentials block.
import { join } from 'node:path';
import { ROOT, openPage, startWorld } from '../../tests/frontend/lib/harness.mjs';
import { firstAndLast } from './lib/long-list.mjs';

const { seedModule } = await import(join(ROOT, 'testing/stand-in/routes/blocks.mjs'));
const world = await startWorld();
const state = world.standIn.state;
const INSTANCE = 'bench-2';
const runs = Number(process.argv[2] ?? 3);
const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
const range = (list) => `${Math.min(...list).toFixed(0)}–${Math.max(...list).toFixed(0)} ms`;

const COLUMNS = ['a', 'b', 'c', 'd', 'e'].map((key, i) => ({
	key,
	title: { it: `Colonna ${i + 1}` },
	...(i === 4 ? { done: true } : {})
}));
const block = (key, type, extra = {}) => ({
	key,
	type,
	title: { it: key },
	visibility: 'client_write',
	...extra
});

function seed() {
	state.reset();
	const now = Math.floor(Date.now() / 1000);
	const cards = Array.from({ length: 1_000 }, (_, i) => ({
		id: `k${i}`,
		data: {
			title: `Scheda ${i}`,
			description: `Dettagli **della** scheda ${i}, con [un link](https://example.com)`,
			column: COLUMNS[i % 5].key,
			due: i % 7 === 0 ? '2025-01-01' : null
		},
		position: i,
		authorRole: 'client',
		authorCustomerId: 'anna@rossi.test',
		createdAt: now - 5_000
	}));
	const others = Array.from({ length: 30 }, (_, i) =>
		i % 3 === 0
			? block(`q${i}`, 'questions')
			: i % 3 === 1
				? block(`k${i}`, 'kanban', { columns: COLUMNS })
				: block(`n${i}`, 'notes')
	);
	const months = Array.from({ length: 1_000 }, (_, i) => {
		const year = 2030 - Math.floor(i / 12);
		return `${year}-${String(12 - (i % 12)).padStart(2, '0')}`;
	});
	const reports = months.map((period, i) => ({
		id: `r${i}`,
		data: {
			period,
			status: 'published',
			summary: `Riepilogo del mese ${period}: **tutto in ordine**.`,
			entries: Array.from({ length: 4 }, (_, j) => ({
				id: `e${i}-${j}`,
				date: `${period}-0${j + 1}`,
				kind: ['security', 'update', 'fix', 'backup'][j],
				title: `Intervento ${j + 1}`,
				detail: 'Fatto.'
			}))
		},
		position: i,
		authorRole: 'admin',
		createdAt: now - 5_000
	}));
	const items = { board: cards, reports };
	for (const b of others)
		items[b.key] = Array.from({ length: 20 }, (_, j) => ({
			data:
				b.type === 'questions'
					? { question: `D${j}`, status: j % 2 ? 'open' : 'answered' }
					: b.type === 'kanban'
						? { title: `S${j}`, column: COLUMNS[j % 5].key }
						: { text: `Nota ${j}` }
		}));
	seedModule(state, {
		company: '42',
		instance: INSTANCE,
		blocks: [
			block('info', 'info', {
				fields: [{ key: 'plan', type: 'text', label: { it: 'Piano' }, value: 'Pro' }]
			}),
			block('board', 'kanban', { columns: COLUMNS }),
			block('credentials', 'credentials'),
			block('reports', 'report', { visibility: 'client_read' }),
			...others
		],
		items
	});
}

async function clientPage() {
	const page = await openPage(world, {
		files: await world.sessionFiles('anna@rossi.test'),
		locale: 'en'
	});
	await page.setViewportSize({ width: 1400, height: 1000 });
	await page.goto(`${world.origin}/app`);
	await page.locator(`[data-module="${INSTANCE}"]`).click({ timeout: 30_000 });
	await page.getByTestId('module-screen').waitFor({ timeout: 30_000 });
	return page;
}

const board = { draw: [], frames: [] };
const overview = [];
for (let run = 0; run < runs; run++) {
	seed();
	const page = await clientPage();
	// The overview: from choosing the info block to every tile summarised.
	await page.locator('[data-section="board"]').click();
	await page.locator('[data-card]').first().waitFor({ timeout: 30_000 });
	let start = Date.now();
	await page.locator('[data-section="info"]').click();
	await page.waitForFunction(
		() => document.querySelectorAll('[data-testid="info-summary"]').length >= 32,
		null,
		{ timeout: 30_000, polling: 'raf' }
	);
	overview.push(Date.now() - start);

	start = Date.now();
	await page.locator('[data-section="board"]').click();
	await page.waitForFunction(
		() => document.querySelectorAll('[data-card]').length === 1_000,
		null,
		{
			timeout: 30_000,
			polling: 'raf'
		}
	);
	board.draw.push(Date.now() - start);

	// Frame times while a card travels across the board.
	await page.evaluate(() => {
		const frames = [];
		let last = performance.now();
		window.__FRAMES__ = frames;
		const tick = (t) => {
			frames.push(t - last);
			last = t;
			if (window.__FRAMES__ === frames) requestAnimationFrame(tick);
		};
		requestAnimationFrame(tick);
	});
	const card = page.locator('[data-card="k0"]');
	const from = await card.boundingBox();
	const to = await page.locator('[data-column="d"]').boundingBox();
	await page.mouse.move(from.x + 20, from.y + 10);
	await page.mouse.down();
	for (let i = 1; i <= 60; i++)
		await page.mouse.move(
			from.x + 20 + ((to.x + 40 - from.x) * i) / 60,
			from.y + 10 + ((to.y + 200 - from.y) * i) / 60
		);
	await page.mouse.up();
	const frames = await page.evaluate(() => {
		const list = window.__FRAMES__;
		window.__FRAMES__ = null;
		return list.slice(1);
	});
	board.frames.push(...frames);
	await page.context().close();
}

const report = { first: [], last: [] };
for (let run = 0; run < runs; run++) {
	seed();
	const page = await clientPage();
	const [first, last] = await page.evaluate(firstAndLast, {
		click: '[data-section="reports"]',
		row: '[data-testid="report"]',
		last: '[data-testid="report"][data-period="1947-09"]'
	});
	report.first.push(first);
	report.last.push(last);
	await page.context().close();
}

console.log(
	`report block of 1,000 reports: first report median ${median(report.first).toFixed(0)} ms (${range(report.first)}), the oldest reached median ${median(report.last).toFixed(0)} ms (${range(report.last)})`
);
console.log(
	`board of 1,000 cards, first draw: median ${median(board.draw)} ms (${range(board.draw)})`
);
const sorted = [...board.frames].sort((a, b) => a - b);
console.log(
	`frames during a drag: ${sorted.length}, median ${median(sorted).toFixed(1)} ms, 95th ${sorted[
		Math.floor(sorted.length * 0.95)
	].toFixed(1)} ms, longest ${sorted.at(-1).toFixed(1)} ms`
);
console.log(`overview of 32 blocks: median ${median(overview)} ms (${range(overview)})`);

// Unlocking: the key is made once, then unlocked with the passphrase in the view.
{
	seed();
	const page = await openPage(world, { files: await world.sessionFiles('anna@rossi.test') });
	await page.goto(`${world.origin}/app`);
	const ms = await page.evaluate(async () => {
		const salt = crypto.getRandomValues(new Uint8Array(16));
		const base = await crypto.subtle.importKey(
			'raw',
			new TextEncoder().encode('correct horse battery'),
			'PBKDF2',
			false,
			['deriveKey']
		);
		const start = performance.now();
		await crypto.subtle.deriveKey(
			{ name: 'PBKDF2', hash: 'SHA-256', salt, iterations: 600_000 },
			base,
			{ name: 'AES-GCM', length: 256 },
			false,
			['decrypt']
		);
		return performance.now() - start;
	});
	console.log(`PBKDF2-SHA-256, 600,000 iterations, in Chromium: ${ms.toFixed(0)} ms`);
	await page.context().close();
}

await world.stop();
