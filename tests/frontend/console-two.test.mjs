// The team console's desk in Chromium against the stand-in servers: the
// waiting list and parking (also from a request thread), Today with its ticks,
// its error notice and its one notification per recap, the shared calendar and
// the live keys of the account menu.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { API, control, openPage, sessionFiles, startWorld } from './lib/harness.mjs';

const TIMEOUT = 15_000;
let world;
before(async () => {
	world = await startWorld();
});
after(() => world?.stop());
beforeEach(() => control('reset'));

const desk = (method, path, body) =>
	fetch(`${API}/__console/${path}`, {
		method,
		body: body === undefined ? undefined : JSON.stringify(body)
	});
const deskState = async () => (await desk('GET', 'desk')).json();
const requests = async (method, path) =>
	(await (await control('requests', undefined, 'GET')).json()).filter(
		(r) => r.method === method && (typeof path === 'string' ? r.path === path : path.test(r.path))
	);
const fail = (method, path, message, status = 500) =>
	control('fail', { method, path, status, body: { error: { message } }, times: 1 });

/** Records the fake shell's notifications and clipboard; the window counts as unfocused when asked. */
function recordShell({ unfocused }) {
	window.__NOTES__ = JSON.parse(sessionStorage.getItem('__notes') ?? '[]');
	const fake = window.__QUILO_FAKE__;
	fake.handle('plugin:notification|is_permission_granted', () => true);
	fake.handle('plugin:notification|request_permission', () => 'granted');
	fake.handle('plugin:notification|notify', (a) => {
		window.__NOTES__.push(a.options);
		// Kept across reloads, as the desktop keeps what it showed.
		sessionStorage.setItem('__notes', JSON.stringify(window.__NOTES__));
		return null;
	});
	if (unfocused) Document.prototype.hasFocus = () => false;
}

/** A staff member's console (English texts). */
async function staffPage(extra = {}) {
	const files = await sessionFiles('team@quilo.test');
	const page = await openPage(world, { files, locale: 'en', ...extra });
	await page.addInitScript(recordShell, { unfocused: extra.unfocused ?? false });
	if (extra.clock) await page.clock.install({ time: extra.clock });
	await page.goto(`${world.origin}/admin`);
	return page;
}

async function until(what, check, ms = TIMEOUT) {
	const end = Date.now() + ms;
	while (!(await check())) {
		if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
		await new Promise((r) => setTimeout(r, 50));
	}
}

const toast = (page, text) => page.locator('[data-sonner-toast]').filter({ hasText: text }).first();
const rowKeys = (page) =>
	page.locator('[data-waiting-row]').evaluateAll((els) => els.map((e) => e.dataset.waitingRow));

describe('waiting list', () => {
	test('rows oldest first, labels as text, ages highlighted after a day; park, undo and failures', async () => {
		const page = await staffPage();
		const panel = page.getByTestId('waiting');
		await panel.waitFor({ timeout: TIMEOUT });
		// The parked seed entry is not listed; the thread and the item numbered 7 both are.
		assert.deepEqual(await rowKeys(page), ['i-q-3', 't-7', 't-t-bianchi', 'i-7', 'i-a-9']);
		assert.equal(await panel.getByTestId('waiting-count').innerText(), '5');
		const row = (key) => page.locator(`[data-waiting-row="${key}"]`);
		assert.equal(
			await row('i-7').getByTestId('waiting-label').innerText(),
			'Rossi Arredamenti · Open issue · Home · <b>Header</b>'
		);
		assert.equal(await row('i-7').locator('b').count(), 0);
		assert.equal(await row('i-a-9').getByTestId('waiting-text').count(), 0);
		const old = async (key) => row(key).getByTestId('waiting-age').getAttribute('data-old');
		assert.deepEqual(
			[await old('t-7'), await old('t-t-bianchi'), await old('i-7')],
			['true', 'false', 'false']
		);
		assert.match(await row('t-7').getByTestId('waiting-age').innerText(), /3 days ago/);

		// Park the thread 7: gone at once; the item 7 stays.
		await row('t-7').hover();
		await page.getByRole('button', { name: 'Waiting on the client: Rossi Arredamenti' }).first();
		await row('t-7').getByTestId('waiting-park').click();
		await row('t-7').waitFor({ state: 'detached' });
		await toast(page, 'Off «Waiting on us»').waitFor();
		assert.deepEqual((await deskState()).parked.sort(), ['42|item:p-1', '42|thread:7']);
		assert.equal(await panel.getByTestId('waiting-count').innerText(), '4');
		// Undo: the row is back in its place.
		await toast(page, 'Off «Waiting on us»').getByRole('button', { name: 'Undo' }).click();
		await row('t-7').waitFor();
		assert.deepEqual(await rowKeys(page), ['i-q-3', 't-7', 't-t-bianchi', 'i-7', 'i-a-9']);
		assert.deepEqual((await deskState()).parked, ['42|item:p-1']);

		// A park the server refuses: the row comes back with the server's message.
		await fail('PUT', '/app/admin/waiting/park', 'Parcheggio non riuscito');
		await row('i-7').hover();
		await row('i-7').getByTestId('waiting-park').click();
		await toast(page, 'Parcheggio non riuscito').waitFor();
		assert.deepEqual(await rowKeys(page), ['i-q-3', 't-7', 't-t-bianchi', 'i-7', 'i-a-9']);

		// An undo the server refuses: its message, and the row stays out.
		await row('i-a-9').hover();
		await row('i-a-9').getByTestId('waiting-park').click();
		const parkedToast = toast(page, 'Off «Waiting on us»');
		await parkedToast.waitFor();
		await fail('PUT', '/app/admin/waiting/park', 'Non si torna indietro');
		await parkedToast.getByRole('button', { name: 'Undo' }).click();
		await toast(page, 'Non si torna indietro').waitFor();
		assert.equal(await row('i-a-9').count(), 0);
		assert.ok((await deskState()).parked.includes('42|item:a-9'));
		await page.context().close();
	});

	test('a row opens its thread or its activation; the park control in the thread', async () => {
		await desk('POST', 'seed-thread');
		const page = await staffPage();
		await page.locator('[data-waiting-row="i-7"]').waitFor({ timeout: TIMEOUT });
		await page.locator('[data-waiting-row="i-7"]').getByTestId('waiting-open').click();
		await page.locator('[data-company-tab="42"][aria-selected="true"]').waitFor();
		// The company's screens come in their own chunk: its first page may show on the way.
		await page
			.getByTestId('page-title')
			.filter({ hasText: /^Info$/ })
			.waitFor();

		await page.getByTestId('logo').click();
		await page.locator('[data-waiting-row="t-7"]').getByTestId('waiting-open').click();
		const view = page.getByTestId('thread-view');
		await view.waitFor({ timeout: TIMEOUT });
		assert.equal(
			await view.getByTestId('thread-subject').innerText(),
			'Il modulo contatti non invia'
		);
		const park = view.locator('[data-testid="park"][data-ref="thread:7"]');
		await park.waitFor();
		assert.equal(
			await park.getAttribute('title'),
			'Their move: off «Waiting on us» until the client answers.'
		);
		await park.click();
		const chip = view.locator('[data-testid="park-chip"][data-ref="thread:7"]');
		await chip.waitFor();
		await toast(page, 'Off «Waiting on us»').waitFor();
		assert.ok((await deskState()).parked.includes('42|thread:7'));

		// Unparking fails: the chip stays, with the message.
		await fail('PUT', '/app/admin/waiting/park', 'Rete assente');
		await chip.getByTestId('unpark').click();
		await toast(page, 'Rete assente').waitFor();
		assert.equal(await chip.count(), 1);
		await chip.getByTestId('unpark').click();
		await park.waitFor();
		assert.ok(!(await deskState()).parked.includes('42|thread:7'));

		// Parked again, the client answers: the list shows it again when the overview comes back.
		await park.click();
		await chip.waitFor();
		await desk('POST', 'client-answered', { company: '42', ref: 'thread:7' });
		await page.getByTestId('logo').click();
		await page.locator('[data-waiting-row="t-7"]').waitFor({ timeout: TIMEOUT });
		assert.match(
			await page.locator('[data-waiting-row="t-7"]').getByTestId('waiting-age').innerText(),
			/now|second|minute/
		);
		// The overview asked each of its three times; the parked list was loaded once.
		assert.equal((await requests('GET', '/app/admin/waiting')).length, 4);
		await page.context().close();
	});

	test('an empty or failed waiting answer shows no panel', async () => {
		await fail('GET', '/app/admin/waiting', 'giù');
		const page = await staffPage();
		await page.getByTestId('overview').waitFor({ timeout: TIMEOUT });
		await page.locator('[data-company-card]').first().waitFor();
		assert.equal(await page.getByTestId('waiting').count(), 0);
		await page.context().close();
	});
});

const openToday = async (page) => {
	await page
		.getByRole('button', { name: /^Today/ })
		.first()
		.click();
	await page.getByTestId('today').waitFor({ timeout: TIMEOUT });
};

describe('Today', () => {
	test('entries, the sidebar count, a tick with a failure, and an entry that opens its company', async () => {
		const page = await staffPage();
		await page.getByTestId('today-badge').filter({ hasText: '2' }).waitFor({ timeout: TIMEOUT });
		await openToday(page);
		assert.equal(await page.getByTestId('today-title').innerText(), 'Riepilogo del mattino');
		const entry = (key) => page.locator(`[data-today-entry="${key}"]`);
		assert.equal((await entry('k2').innerText()).trim(), 'Rinnovare il dominio dello studio');
		assert.match(
			await entry('k1').innerText(),
			/Rossi Arredamenti ·\s*Mandare la bozza della home\s*Entro le 12/
		);
		assert.equal(await entry('k3').getByTestId('today-tick').isDisabled(), true);
		assert.equal(await page.getByTestId('today-behind').locator('[data-today-entry]').count(), 1);
		// The behind entry's company is not one the console knows: plain text.
		assert.equal(await entry('k4').getByTestId('today-open-company').count(), 0);
		assert.match(await page.getByTestId('today-agenda').innerText(), /Audit SEO interno/);

		await fail('POST', '/app/admin/today/done', 'Telegram non risponde');
		// The tick goes back once the server refuses it.
		await entry('k2').getByTestId('today-tick').click();
		await toast(page, 'Telegram non risponde').waitFor();
		await page.locator('[data-today-entry="k2"][data-done="false"]').waitFor();
		assert.equal(await entry('k2').getByTestId('today-tick').isChecked(), false);
		await entry('k2').getByTestId('today-tick').click();
		await page.locator('[data-today-entry="k2"][data-done="true"]').waitFor();
		await page.getByTestId('today-badge').filter({ hasText: '1' }).waitFor();
		// The tick shows at once; its request may still be on its way.
		const ticks = async () =>
			(await requests('POST', '/app/admin/today/done')).map((r) => JSON.parse(r.body));
		await until('the second tick to reach the server', async () => (await ticks()).length >= 2);
		assert.deepEqual(await ticks(), [{ key: 'k2' }, { key: 'k2' }]);

		await entry('k1').getByTestId('today-open-company').click();
		await page.locator('[data-company-tab="42"][aria-selected="true"]').waitFor();
		await page.context().close();
	});

	test('the error notice and its retry; a later failure keeps the recap', async () => {
		await control('fail', { method: 'GET', path: '/app/admin/today', status: 500, times: 2 });
		const page = await staffPage();
		await page.getByTestId('overview').waitFor({ timeout: TIMEOUT });
		await openToday(page);
		await page.getByText("We can't load today's recap.").waitFor({ timeout: TIMEOUT });
		await page.getByTestId('today-retry').click();
		await page.getByTestId('today-title').waitFor({ timeout: TIMEOUT });
		// Shown again, the screen refreshes; that failure leaves the recap on screen.
		await fail('GET', '/app/admin/today', 'ancora giù');
		const asked = (await requests('GET', '/app/admin/today')).length;
		await page
			.getByRole('button', { name: /^Calendar/ })
			.first()
			.click();
		await openToday(page);
		await until(
			'the recap asked again',
			async () => (await requests('GET', '/app/admin/today')).length > asked
		);
		await page.getByTestId('today-title').waitFor();
		assert.equal(await page.getByText("We can't load today's recap.").count(), 0);
		await page.context().close();
	});

	test('one notification for a recap pushed a minute ago, none after a reload; the 5-minute refresh', async () => {
		await desk('POST', 'today-pushed', { mattinaAgo: 60 });
		const page = await staffPage({ unfocused: true, clock: Date.now() });
		const notes = () => page.evaluate(() => window.__NOTES__);
		await page.waitForFunction(() => window.__NOTES__?.length > 0, null, { timeout: TIMEOUT });
		assert.deepEqual(await notes(), [
			{
				title: 'Today, 2 things to do',
				body: 'Rossi Arredamenti: Mandare la bozza della home\nRinnovare il dominio dello studio'
			}
		]);
		const marker = await page.evaluate(() => localStorage.getItem('quilo:daily-recap-notified'));
		assert.match(marker, /^\d+$/);

		// Five minutes on, the recap is asked again and the evening one is notified.
		const before = (await requests('GET', '/app/admin/today')).length;
		await desk('POST', 'today-pushed', { seraAgo: 0 });
		await page.clock.runFor(300_000);
		await page.waitForFunction(() => window.__NOTES__.length === 2, null, { timeout: TIMEOUT });
		assert.ok((await requests('GET', '/app/admin/today')).length > before);
		assert.equal((await notes())[1].title, 'How today went');
		assert.equal((await notes())[1].body, 'Done: 1 · Moves to tomorrow: 3');

		await page.reload();
		await page.getByTestId('today-badge').waitFor({ timeout: TIMEOUT });
		await page.evaluate(() => window.dispatchEvent(new Event('focus')));
		const after = (await requests('GET', '/app/admin/today')).length;
		await page.clock.runFor(6_000);
		await page.evaluate(() => window.dispatchEvent(new Event('focus')));
		await page.waitForFunction(
			async ([api, n]) =>
				(await (await fetch(`${api}/__test/requests`)).json()).filter(
					(r) => r.path === '/app/admin/today'
				).length > n,
			[API, after],
			{ timeout: TIMEOUT }
		);
		assert.equal((await notes()).length, 2);
		await page.context().close();
	});
});

// Rome, mid-March 2026: the grid runs from Monday 23 February to Sunday 5 April,
// across the change to summer time on 29 March.
const ROME = 'Europe/Rome';
const MARCH_15 = new Date('2026-03-15T11:00:00Z');
const romeSeconds = (iso) => Math.floor(new Date(iso).getTime() / 1000);

async function openCalendar(page) {
	await page
		.getByRole('button', { name: /^Calendar/ })
		.first()
		.click({ timeout: TIMEOUT });
	await page.getByTestId('calendar').waitFor({ timeout: TIMEOUT });
}

describe('calendar', () => {
	test('months and their ranges, cells, the day dialog, add, and remove with a failure', async () => {
		await desk('PUT', 'calendar', {
			items: [
				...['09:00', '10:00', '11:00', '12:00', '13:00'].map((time, i) => ({
					id: `m10-${i}`,
					at: romeSeconds(`2026-03-10T${time}:00+01:00`),
					allDay: false,
					title: `Meeting ${i + 1}`,
					source: i === 0 ? 'meeting' : 'event',
					company: i === 0 ? 'Rossi Arredamenti' : undefined,
					editable: i === 1
				})),
				{
					id: 'allday',
					at: romeSeconds('2026-03-12T00:00:00+01:00'),
					allDay: true,
					title: 'Go-live',
					source: 'date'
				},
				{
					id: 'odd',
					at: romeSeconds('2026-03-12T15:00:00+01:00'),
					title: 'Unknown source',
					source: 'holiday'
				},
				{ id: 'text-time', at: 'tomorrow', title: 'Skipped' },
				{
					id: 'april',
					at: romeSeconds('2026-04-01T09:00:00+02:00'),
					title: 'April fool',
					source: 'activity'
				}
			]
		});
		const page = await staffPage({ timezoneId: ROME, clock: MARCH_15 });
		await page.getByTestId('overview').waitFor({ timeout: TIMEOUT });
		await openCalendar(page);
		assert.equal(await page.getByTestId('calendar-month').innerText(), 'March 2026');
		await page.locator('[data-cell-event="april"]').waitFor();
		const ranges = async () => (await desk('GET', 'calendar-ranges')).json();
		assert.deepEqual(await ranges(), [
			{
				from: romeSeconds('2026-02-23T00:00:00+01:00'),
				to: romeSeconds('2026-04-06T00:00:00+02:00')
			}
		]);
		const cell = (day) => page.locator(`[data-day="${day}"]`);
		assert.equal(await cell('2026-3-15').getAttribute('data-today'), 'true');
		assert.equal(await cell('2026-3-10').locator('[data-cell-event]').count(), 3);
		assert.equal(await cell('2026-3-10').getByTestId('cell-more').innerText(), '2 more');
		assert.equal(
			await cell('2026-3-12').locator('[data-cell-event="allday"]').innerText(),
			'Go-live'
		);
		assert.equal(
			await cell('2026-3-12')
				.locator('[data-cell-event="odd"] [data-source]')
				.getAttribute('data-source'),
			'unknown'
		);
		assert.equal(await page.locator('[data-cell-event="text-time"]').count(), 0);

		// The day dialog: times, "—" for the all-day event, source and company, removal only where editable.
		await cell('2026-3-12').click();
		const day = page.getByTestId('calendar-day');
		await day.waitFor();
		assert.match(await day.innerText(), /Thursday 12 March/);
		assert.match(
			await day.locator('[data-day-event="allday"]').innerText(),
			/—\s*Go-live\s*Project dates/
		);
		assert.doesNotMatch(await day.locator('[data-day-event="odd"]').innerText(), /·/);
		await page.keyboard.press('Escape');
		await cell('2026-3-10').click();
		await day.waitFor();
		assert.equal(await day.locator('[data-day-event]').count(), 5);
		assert.match(
			await day.locator('[data-day-event="m10-0"]').innerText(),
			/09:00\s*Meeting 1\s*Calls and meetings · Rossi Arredamenti/
		);
		assert.equal(await day.getByTestId('event-remove').count(), 1);

		await fail('DELETE', '/app/admin/calendar/m10-1', 'Google non risponde');
		await day.locator('[data-day-event="m10-1"]').getByTestId('event-remove').click();
		await toast(page, 'Google non risponde').waitFor();
		await day.locator('[data-day-event="m10-1"]').waitFor();
		await day.locator('[data-day-event="m10-1"]').getByTestId('event-remove').click();
		await day.locator('[data-day-event="m10-1"]').waitFor({ state: 'detached' });
		assert.equal(await cell('2026-3-10').getByTestId('cell-more').innerText(), '1 more');

		// New event from the day: the day filled in, 90 minutes, kind Call.
		await day.getByTestId('day-new').click();
		const form = page.getByTestId('new-event');
		await form.waitFor();
		assert.equal(await form.getByTestId('event-day').inputValue(), '2026-03-10');
		assert.equal(await form.getByTestId('event-save').isDisabled(), true);
		await form.getByTestId('event-title').fill('x'.repeat(250));
		assert.equal((await form.getByTestId('event-title').inputValue()).length, 200);
		await form.getByTestId('event-title').fill('Call con Bianchi');
		await form.getByTestId('event-time').fill('16:30');
		await form.getByTestId('event-length').click();
		await page.getByRole('option', { name: '1 h 30 min' }).click();
		await form.getByTestId('event-kind').click();
		await page.getByRole('option', { name: 'Call' }).click();
		await fail('POST', '/app/admin/calendar', 'Calendario pieno');
		await form.getByTestId('event-save').click();
		await toast(page, 'Calendario pieno').waitFor();
		assert.equal(await form.getByTestId('event-title').inputValue(), 'Call con Bianchi');
		await form.getByTestId('event-save').click();
		await toast(page, 'Event added to the calendar.').waitFor();
		await form.waitFor({ state: 'detached' });
		const sent = (await requests('POST', '/app/admin/calendar')).map((r) => JSON.parse(r.body));
		const startsAt = romeSeconds('2026-03-10T16:30:00+01:00');
		assert.deepEqual(sent.at(-1), {
			title: 'Call con Bianchi',
			startsAt,
			endsAt: startsAt + 5400,
			kind: 'call'
		});
		assert.equal(await cell('2026-3-10').getByTestId('cell-more').innerText(), '2 more');

		// Other months ask for their own grid; a failed month is empty, and comes back when shown again.
		await page.getByTestId('calendar-next').click();
		assert.equal(await page.getByTestId('calendar-month').innerText(), 'April 2026');
		// April's own request has to be answered first, or the failure meant for March meets it.
		await until('April asked for', async () => (await ranges()).length === 2);
		await fail('GET', '/app/admin/calendar', 'Calendario giù');
		await page.getByTestId('calendar-prev').click();
		await toast(page, 'Calendario giù').waitFor();
		await page.waitForFunction(() => document.querySelectorAll('[data-cell-event]').length === 0);
		await page.getByTestId('calendar-next').click();
		await page.getByTestId('calendar-prev').click();
		await page.locator('[data-cell-event="allday"]').waitFor();
		const april = (await ranges())[1];
		assert.deepEqual(april, {
			from: romeSeconds('2026-03-30T00:00:00+02:00'),
			to: romeSeconds('2026-05-11T00:00:00+02:00')
		});
		await page.getByTestId('calendar-today').click();
		assert.equal((await ranges()).length, 4);
		await page.context().close();
	});

	test('Italian month and weekdays; a month answer that comes after the next month is shown is dropped', async () => {
		await desk('PUT', 'calendar', {
			items: [
				{
					id: 'mid-march',
					at: romeSeconds('2026-03-16T10:00:00+01:00'),
					title: 'Marzo',
					source: 'event'
				},
				{
					id: 'april-20',
					at: romeSeconds('2026-04-20T10:00:00+02:00'),
					title: 'Aprile',
					source: 'call'
				}
			]
		});
		const page = await staffPage({ timezoneId: ROME, clock: MARCH_15, locale: 'it' });
		await page.getByTestId('overview').waitFor({ timeout: TIMEOUT });
		// March's answer is held back until April's has come.
		await control('fail', { method: 'GET', path: '/app/admin/calendar', delay: 1500, times: 1 });
		await page
			.getByRole('button', { name: /^Calendario/ })
			.first()
			.click();
		await page.getByTestId('calendar').waitFor();
		assert.equal(await page.getByTestId('calendar-month').innerText(), 'Marzo 2026');
		assert.match(await page.locator('.grid-cols-7').first().innerText(), /^lun\s+mar\s+mer/);
		await page.getByTestId('calendar-next').click();
		assert.equal(await page.getByTestId('calendar-month').innerText(), 'Aprile 2026');
		await page.locator('[data-cell-event="april-20"]').waitFor({ timeout: TIMEOUT });
		// The page cancels March's request; whatever it still gets of it is dropped.
		const marchFrom = romeSeconds('2026-02-23T00:00:00+01:00');
		await until('March answered', async () =>
			(await (await desk('GET', 'calendar-ranges')).json()).some((r) => r.from === marchFrom)
		);
		await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
		assert.equal(await page.locator('[data-cell-event="april-20"]').count(), 1);
		assert.match(await page.getByTestId('calendar-legend').innerText(), /Chiamate in app/);
		await page.context().close();
	});
});

describe('live keys', () => {
	test('list with dates, create twice, copy, revoke with confirmation and failure', async () => {
		const page = await staffPage();
		await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], {
			origin: world.origin
		});
		await page.getByTestId('overview').waitFor({ timeout: TIMEOUT });
		await page.getByTestId('account-menu').click();
		await page.getByTestId('menu-live-keys').click();
		const dialog = page.getByTestId('live-keys');
		await dialog.locator('[data-live-key="lk-1"]').waitFor({ timeout: TIMEOUT });
		const dates = (id) =>
			dialog.locator(`[data-live-key="${id}"]`).getByTestId('live-key-dates').innerText();
		assert.match(
			await dates('lk-1'),
			/^Created on \d{1,2} [A-Z][a-z]+ \d{4} · used on \d{1,2} [A-Z][a-z]+ \d{4}$/
		);
		assert.match(await dates('lk-2'), /· never used$/);
		// Unreadable dates show nothing, never "Invalid Date".
		assert.equal((await dates('lk-3')).trim(), '· never used');

		await dialog.getByTestId('live-key-label').fill('M'.repeat(80));
		assert.equal((await dialog.getByTestId('live-key-label').inputValue()).length, 60);
		await dialog.getByTestId('live-key-label').fill('  MacBook di Giulia ');
		await dialog.getByTestId('create-key').click();
		const text = dialog.getByTestId('new-key-text');
		await text.waitFor();
		const first = await text.innerText();
		assert.match(first, /^vh_live_/);
		assert.equal(await dialog.getByTestId('live-key-label').inputValue(), '');
		await dialog.getByTestId('create-key').click();
		await page.waitForFunction((old) => {
			const el = document.querySelector('[data-testid="new-key-text"]');
			return el && el.textContent !== old;
		}, first);
		const second = await text.innerText();
		assert.equal(await dialog.getByTestId('new-key').count(), 1);
		assert.deepEqual(
			(await requests('POST', '/app/admin/live-keys')).map((r) => JSON.parse(r.body)),
			[{ label: 'MacBook di Giulia' }, { label: '' }]
		);
		// The list from the server never carries a key text.
		const listed = await deskState();
		assert.ok(listed.liveKeys.every((k) => !('key' in k)));

		await dialog.getByTestId('copy-key').click();
		await toast(page, 'Key copied').waitFor();
		assert.equal(await page.evaluate(() => navigator.clipboard.readText()), second);

		// Revoke: the first press asks, a press on another row moves the question, the second revokes.
		const revoke = (id) => dialog.locator(`[data-live-key="${id}"]`).getByTestId('revoke');
		await revoke('lk-1').click();
		assert.equal(await revoke('lk-1').innerText(), 'Confirm revoke');
		await revoke('lk-2').click();
		assert.equal(await revoke('lk-1').innerText(), 'Revoke');
		assert.equal(await revoke('lk-2').innerText(), 'Confirm revoke');
		await fail('DELETE', '/app/admin/live-keys/lk-2', 'Chiave bloccata');
		await revoke('lk-2').click();
		await toast(page, 'Chiave bloccata').waitFor();
		assert.equal(await revoke('lk-2').innerText(), 'Revoke');
		await revoke('lk-2').click();
		await revoke('lk-2').click();
		await dialog.locator('[data-live-key="lk-2"]').waitFor({ state: 'detached' });
		await toast(page, 'Key revoked: that Mac no longer receives anything.').waitFor();
		assert.ok(!(await deskState()).liveKeys.some((k) => k.id === 'lk-2'));

		// Opened again: the new key is gone, the list is fresh.
		await page.keyboard.press('Escape');
		await dialog.waitFor({ state: 'detached' });
		await page.getByTestId('account-menu').click();
		await page.getByTestId('menu-live-keys').click();
		await dialog.locator('[data-live-key="lk-1"]').waitFor({ timeout: TIMEOUT });
		assert.equal(await dialog.getByTestId('new-key').count(), 0);
		const page1Text = await page.content();
		assert.ok(!page1Text.includes(second) && !page1Text.includes(first));
		await page.context().close();
	});

	test('a failed list shows its message in the dialog', async () => {
		await fail('GET', '/app/admin/live-keys', 'Chiavi non disponibili');
		const page = await staffPage();
		await page.getByTestId('overview').waitFor({ timeout: TIMEOUT });
		await page.getByTestId('account-menu').click();
		await page.getByTestId('menu-live-keys').click();
		assert.equal(
			await page.getByTestId('live-keys-error').innerText({ timeout: TIMEOUT }),
			'Chiavi non disponibili'
		);
		await page.context().close();
	});
});
