#!/usr/bin/env node
// Figures of the team console's desk, in Chromium against the stand-in (needs
// the browser-test build, as tests/frontend uses): a month of 2,000 calendar
// events (click on "Calendar" to every cell drawn), a waiting list of 5,000
// rows (overview shown to its first rows drawn, a scroll to the middle drawn)
// and parking one of them (click to the row gone); median and range over a
// few runs. The unwrap of a team key
// at 600,000 iterations in WebKitGTK is printed by tests/e2e/team-key-webkit.test.mjs.
//
//   isolated node bench/frontend/console-desk.mjs [runs]
import {
	API,
	control,
	openPage,
	sessionFiles,
	startWorld
} from '../../tests/frontend/lib/harness.mjs';

const runs = Number(process.argv[2] ?? 5);
const desk = (method, path, body) =>
	fetch(`${API}/__console/${path}`, {
		method,
		body: body === undefined ? undefined : JSON.stringify(body)
	});

function monthEvents(count) {
	const now = new Date();
	const days = new Date(now.getFullYear(), now.getMonth() + 1, 0).getDate();
	const sources = ['event', 'meeting', 'activity', 'call', 'date'];
	return Array.from({ length: count }, (_, i) => ({
		id: `ev-${i}`,
		at: Math.floor(
			new Date(
				now.getFullYear(),
				now.getMonth(),
				1 + (i % days),
				8 + (i % 10),
				(i * 7) % 60
			).getTime() / 1000
		),
		allDay: i % 17 === 0,
		title: `Event ${i}`,
		source: sources[i % sources.length],
		company: `Company ${i % 40}`,
		editable: i % 2 === 0
	}));
}

function waitingItems(count) {
	const at = Math.floor(Date.now() / 1000);
	return Array.from({ length: count }, (_, i) => ({
		item: `w-${i}`,
		company: String(42 + (i % 3)),
		companyName: `Company ${i % 3}`,
		instance: 'sf-1',
		kind: ['feedback', 'answer', 'question'][i % 3],
		where: `Page ${i}`,
		title: `Waiting item ${i}`,
		waitingSince: at - i * 600
	}));
}

const summary = (list) => {
	const sorted = [...list].sort((a, b) => a - b);
	const median = sorted[Math.floor(sorted.length / 2)];
	return `median ${median.toFixed(0)} ms (${sorted[0].toFixed(0)}–${sorted.at(-1).toFixed(0)})`;
};

const world = await startWorld();
const figures = { calendar: [], waiting: [], scroll: [], park: [] };
try {
	for (let run = 0; run < runs; run++) {
		await control('reset');
		// A reset forgets the sessions: a fresh one per run.
		const files = await sessionFiles('team@quilo.test');
		await desk('PUT', 'calendar', { items: monthEvents(2000) });
		await desk('PUT', 'waiting', { threads: [], items: waitingItems(5000), parked: [] });
		const page = await openPage(world, { files, locale: 'en' });
		await page.goto(`${world.origin}/admin`);
		await page.getByTestId('overview').waitFor({ timeout: 30_000 });

		// Waiting list (oldest first: "i-w-4999" on top): the panel drawn with its first rows; then a
		// scroll to the middle to the rows there drawn; then parking one of those.
		const waiting = await page.evaluate(async () => {
			const started = performance.now();
			while (!document.querySelector('[data-waiting-row="i-w-4999"]'))
				await new Promise((r) => requestAnimationFrame(r));
			return performance.now() - started;
		});
		figures.waiting.push(waiting);
		const scroll = await page.evaluate(async () => {
			const list = document.querySelector(
				'[data-testid="waiting-list"], [data-testid="waiting"] ul'
			);
			const started = performance.now();
			list.scrollTop = 2500 * 60;
			while (!document.querySelector('[data-waiting-row="i-w-2499"]'))
				await new Promise((r) => requestAnimationFrame(r));
			return performance.now() - started;
		});
		figures.scroll.push(scroll);
		const park = await page.evaluate(async () => {
			const button = document.querySelector(
				'[data-waiting-row="i-w-2499"] [data-testid="waiting-park"]'
			);
			const started = performance.now();
			button.click();
			while (document.querySelector('[data-waiting-row="i-w-2499"]'))
				await new Promise((r) => requestAnimationFrame(r));
			return performance.now() - started;
		});
		figures.park.push(park);

		// Calendar: click to every day's cell drawn with its events.
		const calendar = await page.evaluate(async () => {
			const button = [...document.querySelectorAll('[data-testid="console-sidebar"] button')].find(
				(b) => b.textContent.trim().startsWith('Calendar')
			);
			const started = performance.now();
			button.click();
			for (;;) {
				const grid = document.querySelector('[data-testid="calendar"] [aria-busy="false"]');
				if (grid && document.querySelectorAll('[data-cell-event]').length > 0) break;
				await new Promise((r) => requestAnimationFrame(r));
			}
			await new Promise((r) => requestAnimationFrame(r));
			return performance.now() - started;
		});
		figures.calendar.push(calendar);
		await page.context().close();
	}
	console.log(`waiting list of 5,000 rows, first rows drawn: ${summary(figures.waiting)}`);
	console.log(`waiting list, scroll to row 2,500 drawn: ${summary(figures.scroll)}`);
	console.log(`waiting list, park one of 5,000: ${summary(figures.park)}`);
	console.log(`calendar month of 2,000 events drawn: ${summary(figures.calendar)}`);
} finally {
	await world.stop();
}
