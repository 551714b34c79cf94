#!/usr/bin/env node
// Expense claims of a Telegram agent, printed: the time and size of the
// spreadsheet export of 10,000 claims (the CSV writer run in the page, median
// of five), and the time to render the expenses tab with 10,000 claims over 24
// months (first month card, then every claim; median of five). Chromium against
// the stand-in; needs the browser-test build (see tests/frontend/CMakeLists.txt).
//
//   isolated node bench/frontend/agent-expenses.mjs
import { join } from 'node:path';
import { ROOT, openPage, startWorld } from '../../tests/frontend/lib/harness.mjs';

const { addAgentModules } = await import(join(ROOT, 'testing/stand-in/routes/agent.mjs'));
const world = await startWorld();
const state = world.standIn.state;
addAgentModules(state);

const CLAIMS = 10_000;
const MONTHS = 24;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const spread = (values) => `${Math.min(...values).toFixed(0)}–${Math.max(...values).toFixed(0)}`;

const agent = state.agent.agents.get('42/tg-1');
agent.extras.expenses = Array.from({ length: CLAIMS }, (_, i) => {
	const month = MONTHS - 1 - Math.floor((i * MONTHS) / CLAIMS);
	const year = 2025 + Math.floor(month / 12);
	const day = String((i % 28) + 1).padStart(2, '0');
	return {
		id: `ex-${i}`,
		spent_on: `${year}-${String((month % 12) + 1).padStart(2, '0')}-${day}`,
		name: ['Sara Galli', 'Luca Verdi', 'Marco Rossi'][i % 3],
		supplier: i % 7 === 0 ? undefined : `Fornitore "${i % 50}"`,
		category: ['pasti', 'pedaggi', 'carburante', 'alberghi'][i % 4],
		amount_cents: i % 11 === 0 ? null : 100 + ((i * 37) % 20_000),
		note: i % 5 === 0 ? `=nota ${i}; riga\nseconda` : `nota ${i}`,
		has_receipt: i % 2 === 0
	};
});

async function openExpenses() {
	const page = await openPage(world, {
		files: await world.sessionFiles('anna@rossi.test'),
		locale: 'it'
	});
	await page.addInitScript(() => {
		const native = { saved: [] };
		window.__NATIVE__ = native;
		window.__QUILO_FAKE__.handle('save_download', (_a, request) => {
			native.saved.push({ at: performance.now(), bytes: request.bytes?.length ?? 0 });
			return '/home/user/Downloads/note-spese.csv';
		});
		window.__QUILO_FAKE__.handle('plugin:notification|is_permission_granted', () => false);
	});
	await page.goto(`${world.origin}/app`);
	await page.locator('[data-module="tg-1"]').click({ timeout: 30_000 });
	await page.getByTestId('agent-overview').waitFor({ timeout: 30_000 });
	return page;
}

try {
	const first = [];
	const all = [];
	const exports = [];
	let bytes = 0;
	for (let run = 0; run < 5; run++) {
		const page = await openExpenses();
		const [shown, drawn] = await page.evaluate(async (count) => {
			const start = performance.now();
			document.querySelector('[data-section="expenses"]').click();
			let firstCard = 0;
			for (;;) {
				if (!firstCard && document.querySelector('[data-testid="month"]'))
					firstCard = performance.now() - start;
				if (document.querySelectorAll('[data-testid="claim"]').length >= count) break;
				await new Promise((r) => requestAnimationFrame(r));
			}
			await new Promise((r) => requestAnimationFrame(r));
			return [firstCard, performance.now() - start];
		}, CLAIMS);
		first.push(shown);
		all.push(drawn);
		const ms = await page.evaluate(async () => {
			const start = performance.now();
			[...document.querySelectorAll('button')]
				.find((b) => b.textContent.trim() === 'Esporta il foglio')
				.click();
			while (window.__NATIVE__.saved.length === 0) await new Promise((r) => setTimeout(r, 1));
			return window.__NATIVE__.saved[0].at - start;
		});
		exports.push(ms);
		bytes = (await page.evaluate(() => window.__NATIVE__.saved[0].bytes)) || bytes;
		await page.context().close();
	}
	console.log(
		`expenses tab, ${CLAIMS.toLocaleString('en')} claims over ${MONTHS} months: first month card ${median(first).toFixed(0)} ms (${spread(first)}), every claim ${median(all).toFixed(0)} ms (${spread(all)}), median of ${all.length}`
	);
	console.log(
		`export of ${CLAIMS.toLocaleString('en')} claims: ${median(exports).toFixed(0)} ms from the click to save_download (${spread(exports)}), ${(bytes / 1024).toFixed(1)} KiB of CSV`
	);
} finally {
	await world.stop();
}
