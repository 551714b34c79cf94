#!/usr/bin/env node
// Render times of the customer app in Chromium against the stand-in, printed:
// the requests list with 2,000 threads (each with a waiting chip: the tab's
// first rows, and the oldest reached by scrolling to the end), one thread
// of 500 Markdown messages, and the palette filtering 5,000 modules per
// keystroke. Needs the browser-test build (see tests/frontend/CMakeLists.txt).
//
//   node bench/frontend/app-render.mjs
import { openPage, startWorld } from '../../tests/frontend/lib/harness.mjs';
import { firstAndLast } from './lib/long-list.mjs';

const world = await startWorld();
const state = world.standIn.state;
const now = Math.floor(Date.now() / 1000);
const message = (i) => ({
	id: `m-${i}`,
	createdAt: now - 500 + i,
	body: `**Punto ${i}**: vedi [la pagina](https://quilo.app/${i}).\n\n- una voce\n- \`codice\`\n\n> nota`,
	attachments: [],
	author: { id: 'staff-1', name: 'Marta Team', email: 'team@quilo.test' },
	role: i % 2 ? 'admin' : 'client'
});

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function page() {
	const p = await openPage(world, {
		files: await world.sessionFiles('anna@rossi.test'),
		locale: 'en'
	});
	await p.goto(`${world.origin}/app`);
	await p.locator('[data-nav="messages"]').waitFor({ timeout: 30_000 });
	return p;
}

/** Milliseconds from `start()` in the page until `done()` holds, checked every frame. */
const timeInPage = (p, start, done, arg) =>
	p.evaluate(
		async ([startText, doneText, value]) => {
			const startFn = new Function('value', startText);
			const doneFn = new Function('value', doneText);
			const t0 = performance.now();
			startFn(value);
			while (!doneFn(value)) await new Promise((r) => requestAnimationFrame(r));
			return performance.now() - t0;
		},
		[start, done, arg]
	);

try {
	const results = [];
	const print = (name, ms) => {
		results.push([name, ms]);
		console.log(`  ${name.padEnd(56)} ${ms.toFixed(1)} ms`);
	};
	console.log('customer app in Chromium (median of the runs)');
	state.app.threads['42'] = Array.from({ length: 2000 }, (_, i) => ({
		id: `t-${i}`,
		subject: `Richiesta numero ${i}`,
		status: i % 3 ? 'open' : 'closed',
		createdAt: now - i * 600,
		unread: i % 5 === 0,
		waitingSince: now - i * 3600,
		context: { instance: 'pr-1', module: 'progetto', label: 'Progetto' },
		messages: i === 0 ? Array.from({ length: 500 }, (_, k) => message(k)) : [message(0)]
	}));
	const p = await page();
	const firstRows = [];
	const allRows = [];
	for (let run = 0; run < 5; run++) {
		await p.locator('[data-nav="home"]').click();
		await p.getByTestId('greeting').waitFor();
		// From the tab's click to its first rows; the list draws the rows near
		// the view, and the oldest is reached by scrolling to the end.
		const [first, reached] = await p.evaluate(firstAndLast, {
			click: '[data-nav="messages"]',
			row: '[data-thread]',
			last: '[data-thread="t-1999"]'
		});
		firstRows.push(first);
		allRows.push(reached);
	}
	print('2,000 threads, first rows', median(firstRows));
	print('2,000 threads, the oldest reached by scrolling', median(allRows));

	await p.locator('[data-nav="home"]').click();
	await p.getByTestId('greeting').waitFor();
	await p.locator('[data-nav="messages"]').click();
	await p.locator('[data-filter="all"]').click({ timeout: 30_000 });
	const thread = [];
	for (let run = 0; run < 5; run++) {
		await p.locator('[data-thread="t-1"]').click();
		await p.locator('[data-message="m-0"]').waitFor();
		thread.push(
			await timeInPage(
				p,
				'document.querySelector(\'[data-thread="t-0"]\').click()',
				"return document.querySelectorAll('[data-message]').length === value",
				500
			)
		);
	}
	print('thread of 500 Markdown messages (with its request)', median(thread));
	await p.context().close();

	state.seed.companies[0].modules = Array.from({ length: 5000 }, (_, i) => ({
		id: ['progetto', 'bandi', 'contenuti', 'fatture', 'analisi'][i % 5],
		instance: `m-${i}`,
		status: 'active',
		label: `Modulo ${i}`
	}));
	const q = await page();
	await q.locator('[data-module="m-4999"]').waitFor({ state: 'attached', timeout: 300_000 });
	await q.keyboard.press('Control+K');
	await q.getByTestId('palette-input').waitFor();
	const keys = [];
	let typed = '';
	for (const ch of 'modulo 4321') {
		typed += ch;
		keys.push(
			await timeInPage(
				q,
				`const input = document.querySelector('[data-testid="palette-input"]');
				input.value = value;
				input.dispatchEvent(new Event('input', { bubbles: true }));`,
				'return true',
				typed
			)
		);
	}
	print('palette, 5,000 items, per keystroke (to the next frame)', median(keys));
	await q.context().close();
} finally {
	await world.stop();
}
