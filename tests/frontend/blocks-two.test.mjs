// Module blocks in Chromium against the stand-in: the board (drag across
// columns with auto-scroll, a conflict, comments, unread marks), the info block
// (framed and refusing sites, tiles), questions end to end, reports, brand
// palette and typography, and sealed credentials. Clients through "/app",
// staff through the team console on "/admin".
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { webcrypto } from 'node:crypto';
import { join } from 'node:path';
import { ROOT, clickSettled, openAdminCompany, openPage, startWorld } from './lib/harness.mjs';

const { seedModule, addItem, nowSeconds } = await import(
	join(ROOT, 'testing/stand-in/routes/blocks.mjs')
);

let world;
before(async () => {
	world = await startWorld();
});
after(() => world?.stop());
beforeEach(() => world.standIn.state.reset());

// A page on a small machine busy with the other suites can take longer than
// 15 s to answer and draw; a wait that gives up names what it waited for.
const TIMEOUT = 30_000;
const state = () => world.standIn.state;
const ANNA = 'anna@rossi.test';
const STAFF = 'team@quilo.test';
const INSTANCE = 'blk-2';
const path = (key) => `42/${INSTANCE}/${key}`;

const block = (key, type, extra = {}) => ({
	key,
	type,
	title: { it: key, en: key },
	visibility: 'client_write',
	...extra
});
const LABEL = 'Blocchi due';
let seeded = [];
const seed = (blocks, items = {}) => {
	seeded = blocks;
	seedModule(state(), { company: '42', instance: INSTANCE, label: LABEL, blocks, items });
};

function nativeFakes() {
	const fake = window.__QUILO_FAKE__;
	const native = { opened: [], saved: [] };
	window.__NATIVE__ = native;
	fake.handle('plugin:opener|open_url', (a) => (native.opened.push(a.url), null));
	fake.handle('save_download', (_a, request) => {
		native.saved.push(decodeURIComponent(request.headers.get('x-file-name') ?? ''));
		return '/home/test/Downloads/x';
	});
	fake.handle('archivio_status', () => ({ supported: false, version: null, modelsReady: false }));
	fake.handle('optimize_image', () => {
		throw 'not here';
	});
	fake.handle('plugin:notification|is_permission_granted', () => false);
	fake.handle('plugin:app|version', () => '0.0.53');
}

async function clientPage({ email = ANNA, locale = 'en', section } = {}) {
	const page = await openPage(world, { files: await world.sessionFiles(email), locale });
	await page.addInitScript(nativeFakes);
	await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], {
		origin: world.origin
	});
	await page.goto(`${world.origin}/app`);
	await page.locator(`[data-module="${INSTANCE}"]`).click({ timeout: TIMEOUT });
	await page.getByTestId('module-screen').waitFor({ timeout: TIMEOUT });
	if (section) await showSection(page, section);
	return page;
}

async function staffPage({ section, locale = 'en' } = {}) {
	const page = await openPage(world, { files: await world.sessionFiles(STAFF), locale });
	await page.addInitScript(nativeFakes);
	// The console draws an activation's blocks from its module's manifest: this
	// suite's module carries the blocks it seeded.
	await page.route('**/app/admin/manifests', async (route) => {
		const response = await route.fetch();
		const json = await response.json();
		json.manifests.progetto = {
			blocks: seeded.map((b) => ({ ...b, default: { enabled: true, visibility: b.visibility } }))
		};
		await route.fulfill({ response, json });
	});
	await openAdminCompany(page, world.origin);
	await page.getByTestId('company-header').waitFor({ timeout: TIMEOUT });
	// A company opens in its first activation: back to its list of modules, then this one.
	const back = page.getByTestId('back-to-company');
	await back.waitFor({ timeout: TIMEOUT });
	await back.click();
	const activation = page.getByRole('button', { name: LABEL, exact: true });
	if (!(await activation.isVisible()))
		await page.locator('[data-module-item="progetto"]').first().click({ timeout: TIMEOUT });
	await activation.click({ timeout: TIMEOUT });
	await page.getByTestId('module-screen').waitFor({ timeout: TIMEOUT });
	if (section) await showSection(page, section);
	return page;
}

async function showSection(page, key) {
	await page
		.locator(`[data-section="${key}"], [data-section-item="${key}"]`)
		.first()
		.click({ timeout: TIMEOUT });
	await page
		.locator(`[data-testid="block-tab"][data-block="${key}"]`)
		.waitFor({ timeout: TIMEOUT });
}

async function until(what, check) {
	const end = Date.now() + TIMEOUT;
	for (;;) {
		const value = await check();
		if (value) return value;
		if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
		await new Promise((r) => setTimeout(r, 50));
	}
}

const requests = (method, suffix) =>
	state().requests.filter((r) => r.method === method && r.path.endsWith(suffix));
const bodies = (method, suffix) => requests(method, suffix).map((r) => JSON.parse(r.body || '{}'));
const toast = (page, text) => page.locator('[data-sonner-toast]').filter({ hasText: text }).first();
const items = (key) => state().blocks.items.get(path(key)) ?? [];

const COLUMNS = [
	{ key: 'todo', title: { it: 'Da fare', en: 'To do' } },
	{ key: 'doing', title: { it: 'In corso', en: 'Doing' } },
	{ key: 'done', title: { it: 'Fatto', en: 'Done' }, done: true }
];

/** Drags with the mouse in small steps, so that the board sees a real drag. */
async function drag(page, from, to, { hold = 0 } = {}) {
	const a = await from.boundingBox();
	await page.mouse.move(a.x + a.width / 2, a.y + a.height / 2);
	await page.mouse.down();
	const steps = 12;
	for (let i = 1; i <= steps; i++)
		await page.mouse.move(
			a.x + a.width / 2 + ((to.x - a.x - a.width / 2) * i) / steps,
			a.y + a.height / 2 + ((to.y - a.y - a.height / 2) * i) / steps
		);
	if (hold) await until('the drag to settle', () => hold(page));
	await page.mouse.up();
}

describe('board', () => {
	test('a drag across columns with auto-scroll sends column, position and what was expected', async () => {
		const now = nowSeconds(state());
		const many = Array.from({ length: 30 }, (_, i) => ({
			id: `d-${i}`,
			data: { title: `Done ${i}`, column: 'done' },
			position: i + 1,
			createdAt: now - 1000,
			authorCustomerId: ANNA,
			authorRole: 'client'
		}));
		seed([block('board', 'kanban', { columns: COLUMNS })], {
			board: [
				{
					id: 'c-1',
					data: { title: 'Logo', column: 'todo' },
					position: 1,
					createdAt: now - 1000,
					authorRole: 'client',
					authorCustomerId: ANNA
				},
				...many
			]
		});
		const page = await clientPage({ section: 'board' });
		await page.setViewportSize({ width: 1280, height: 1100 });
		const card = page.locator('[data-card="c-1"]');
		await card.waitFor({ timeout: TIMEOUT });
		const done = page.locator('[data-column="done"] [data-column-list]');
		const box = await done.boundingBox();
		// Hold near the bottom edge of the long column until it has scrolled to its end.
		await drag(
			page,
			card,
			{ x: box.x + box.width / 2, y: box.y + box.height - 10 },
			{
				hold: async (p) =>
					p.evaluate(() => {
						const list = document.querySelector('[data-column="done"] [data-column-list]');
						return list.scrollTop + list.clientHeight >= list.scrollHeight - 2;
					})
			}
		);
		await until('the move reaches the server', () => requests('PATCH', '/items/c-1').length === 1);
		assert.deepEqual(bodies('PATCH', '/items/c-1')[0], {
			data: { column: 'done' },
			position: 31,
			expected: { column: 'todo' }
		});
		await until('the card in its new column', () =>
			page.locator('[data-column="done"] [data-card="c-1"]').count()
		);
		await page.context().close();
	});

	test('a short drag is a click; a conflict made between load and save is reported and reloaded', async () => {
		seed([block('board', 'kanban', { columns: COLUMNS })], {
			board: [
				{
					id: 'c-1',
					data: { title: 'Logo', column: 'todo' },
					position: 1,
					authorRole: 'client',
					authorCustomerId: ANNA
				}
			]
		});
		const page = await clientPage({ section: 'board' });
		const card = page.locator('[data-card="c-1"]');
		const a = await card.boundingBox();
		await page.mouse.move(a.x + 20, a.y + 10);
		await page.mouse.down();
		await page.mouse.move(a.x + 23, a.y + 11);
		await page.mouse.up();
		const dialog = page.getByTestId('kanban-card-dialog');
		await dialog.waitFor({ timeout: TIMEOUT });
		// Someone else renames the card meanwhile.
		items('board')[0].data.title = 'Logo nuovo';
		await dialog.getByTestId('kanban-edit-title').fill('Logo mio');
		await dialog.getByTestId('kanban-save').click();
		await toast(page, 'Someone else changed this card in the meantime').waitFor({
			timeout: TIMEOUT
		});
		await until(
			'the server copy shown',
			async () =>
				(await page.locator('[data-card="c-1"] [data-testid="kanban-card-title"]').innerText()) ===
				'Logo nuovo'
		);
		assert.equal(bodies('PATCH', '/items/c-1')[0].expected.title, 'Logo');
		await page.context().close();
	});

	test('comments, unread marks, mark all read, and a new card', async () => {
		const now = nowSeconds(state());
		seed([block('board', 'kanban', { columns: COLUMNS })], {
			board: [
				{ id: 'c-1', data: { title: 'Logo', column: 'todo' }, position: 1, createdAt: now - 500 }
			]
		});
		const page = await clientPage({ section: 'board' });
		await page.locator('[data-card="c-1"]').waitFor({ timeout: TIMEOUT });
		// The first visit remembers what is there: nothing is new.
		assert.equal(await page.getByTestId('kanban-new').count(), 0);
		const stored = await page.evaluate(
			(k) => localStorage.getItem(k),
			`quilo:reads:42:${INSTANCE}:board`
		);
		assert.equal(JSON.parse(stored).base, now - 500);
		// The team adds a card: it shows as new after a reload of the block.
		addItem(state(), path('board'), {
			id: 'c-2',
			data: { title: 'Testi', column: 'doing' },
			position: 1,
			createdAt: now
		});
		await page.evaluate(() => window.dispatchEvent(new Event('focus')));
		await page
			.locator('[data-card="c-2"] [data-testid="kanban-new"]')
			.waitFor({ timeout: TIMEOUT });
		assert.match(await page.getByTestId('kanban-new-count').innerText(), /1 unread/);
		// Opening it reads it; a comment goes to the server and shows.
		await page.locator('[data-card="c-2"]').click();
		const dialog = page.getByTestId('kanban-card-dialog');
		await dialog.getByTestId('kanban-comment-field').fill('Li mando domani');
		await dialog.getByRole('button', { name: 'Comment' }).click();
		await dialog.getByTestId('kanban-comment').filter({ hasText: 'Li mando domani' }).waitFor();
		assert.equal(await dialog.getByTestId('kanban-comment-author').first().innerText(), 'You');
		assert.deepEqual(bodies('POST', '/items/c-2/comments'), [{ text: 'Li mando domani' }]);
		await dialog.getByTestId('kanban-mark-unread').click();
		await page.locator('[data-card="c-2"] [data-testid="kanban-new"]').waitFor();
		await page.getByTestId('kanban-mark-all').click();
		await until('no new cards', async () => (await page.getByTestId('kanban-new').count()) === 0);
		// A new card goes after the column's last one.
		const todo = page.locator('[data-column="todo"]');
		await todo.getByTestId('kanban-add-title').fill('Foto');
		await todo.getByTestId('kanban-add').click();
		await until('the card created', () => bodies('POST', '/board/items').length === 1);
		assert.deepEqual(bodies('POST', '/board/items')[0], {
			data: { title: 'Foto', column: 'todo' },
			position: 2
		});
		await page.context().close();
	});
});

describe('info', () => {
	test('an embeddable site is framed, a refusing one is not; tiles summarise and open their blocks', async () => {
		const sites = state().blocks.sites;
		sites.set('open', { headers: {} });
		sites.set('refuse', { headers: { 'x-frame-options': 'DENY' } });
		sites.set('ancestors', { headers: { 'content-security-policy': "frame-ancestors 'self'" } });
		sites.set('nohead', {
			refuseHead: true,
			headers: { 'content-security-policy': 'frame-ancestors *' }
		});
		const infoBlock = (key, url) =>
			block(key, 'info', {
				fields: [
					{ key: 'site', type: 'links', label: { it: 'Sito' }, value: [{ url, label: 'Sito' }] },
					{ key: 'plan', type: 'text', label: { it: 'Piano', en: 'Plan' }, value: 'Pro' }
				]
			});
		seed(
			[
				infoBlock('info', `${world.api}/sites/open`),
				infoBlock('refusing', `${world.account}/sites/refuse`),
				infoBlock('ancestors', `${world.api}/sites/ancestors`),
				infoBlock('nohead', `${world.account}/sites/nohead`),
				block('board', 'kanban', { columns: COLUMNS }),
				block('questions', 'questions')
			],
			{
				board: [
					{ data: { title: 'a', column: 'todo' } },
					{ data: { title: 'b', column: 'doing' } },
					{ data: { title: 'c', column: 'done' } }
				],
				questions: [{ data: { question: 'Q?', status: 'open' } }]
			}
		);
		const page = await clientPage();
		const view = page.locator(
			'[data-testid="block-tab"][data-block="info"] [data-testid="info-view"]'
		);
		await view.getByTestId('info-frame').waitFor({ state: 'attached', timeout: TIMEOUT });
		const frame = view.getByTestId('info-frame');
		assert.equal(await frame.getAttribute('sandbox'), 'allow-scripts allow-same-origin');
		assert.equal(await frame.getAttribute('referrerpolicy'), 'no-referrer');
		assert.equal(await frame.getAttribute('tabindex'), '-1');
		// Tiles: the questions block waits on the client and comes first.
		await until(
			'both tiles summarised',
			async () => (await view.getByTestId('info-summary').count()) === 2
		);
		const tiles = await view
			.getByTestId('info-tile')
			.evaluateAll((els) =>
				els.map((e) => [e.dataset.block, e.innerText.replace(/\s+/g, ' ').trim()])
			);
		assert.deepEqual(tiles, [
			['questions', 'questions Your turn 1 question waits on you'],
			['board', 'board 1 job in progress 1 of 3 done']
		]);
		await view.getByTestId('info-cover-open').click();
		assert.deepEqual((await page.evaluate(() => window.__NATIVE__)).opened, [
			`${world.api}/sites/open`
		]);

		for (const key of ['refusing', 'ancestors']) {
			await showSection(page, key);
			const other = page.locator(`[data-testid="block-tab"][data-block="${key}"]`);
			await other.getByTestId('info-cover').waitFor();
			await until(
				`the ${key} probe`,
				() => requests('HEAD', `/sites/${key === 'refusing' ? 'refuse' : 'ancestors'}`).length > 0
			);
			assert.equal(await other.getByTestId('info-frame').count(), 0);
		}
		// HEAD refused: the check asks with GET and frames the page that admits any ancestor.
		await showSection(page, 'nohead');
		await page
			.locator('[data-testid="block-tab"][data-block="nohead"] [data-testid="info-frame"]')
			.waitFor({ state: 'attached', timeout: TIMEOUT });
		assert.equal(requests('GET', '/sites/nohead').length >= 1, true);

		await showSection(page, 'info');
		await page.locator('[data-testid="info-tile"][data-block="board"]').click();
		await page.locator('[data-testid="block-tab"][data-block="board"]').waitFor();
		await page.context().close();
	});
});

describe('questions', () => {
	const blocks = () => [block('questions', 'questions'), block('files', 'files')];

	test('staff ask with choices and a blocking mark, the client answers with a file, staff close and reopen', async () => {
		seed(blocks());
		let staff = await staffPage({ section: 'questions' });
		await staff.getByTestId('composer-open').click();
		await staff.getByTestId('composer-question').fill('Che colore per il menu?');
		const choices = staff.getByTestId('composer-choice-field');
		await choices.fill('Blu');
		await choices.press('Enter');
		// Three pasted lines add three choices, skipping the one already there.
		await choices.evaluate((el) => {
			const data = new DataTransfer();
			data.setData('text/plain', 'Rosso\nBlu\n\nVerde');
			el.dispatchEvent(
				new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true })
			);
		});
		assert.deepEqual(
			(await staff.getByTestId('composer-choice').allInnerTexts()).map((t) =>
				t.replace(/\s+/g, ' ')
			),
			['A Blu', 'B Rosso', 'C Verde']
		);
		await staff.getByTestId('composer-blocking').check();
		await staff.getByTestId('composer-send').click();
		await until('the question created', () => items('questions').length === 1);
		assert.deepEqual(bodies('POST', '/questions/items')[0].data, {
			question: 'Che colore per il menu?',
			context: '',
			choices: ['Blu', 'Rosso', 'Verde'],
			blocking: true,
			send: true
		});
		await staff.getByTestId('question-blocking').waitFor({ timeout: TIMEOUT });

		const client = await clientPage({ section: 'questions' });
		const q = client.getByTestId('question').first();
		await q.getByTestId('answer-choice').filter({ hasText: 'Rosso' }).click();
		await q.getByTestId('answer-text').fill('Un rosso scuro');
		await q.getByTestId('answer-attach').setInputFiles({
			name: 'esempio.txt',
			mimeType: 'text/plain',
			buffer: Buffer.from('rosso')
		});
		await q
			.getByTestId('answer-file')
			.filter({ hasText: 'esempio.txt' })
			.waitFor({ timeout: TIMEOUT });
		const file = await until('the file reaches the server', () => items('files')[0]);
		assert.equal(file.data.name, 'esempio.txt');
		await q.getByTestId('answer-send').click();
		await toast(client, 'Answer sent.').waitFor({ timeout: TIMEOUT });
		const answered = items('questions')[0].data;
		assert.equal(answered.status, 'answered');
		assert.deepEqual(answered.answer.files, [{ id: file.id, name: 'esempio.txt' }]);
		assert.equal(answered.answer.choice, 'Rosso');

		// The staff open the module again: an answer waits to be read.
		await staff.context().close();
		staff = await staffPage({ section: 'questions' });
		// The answer waits to be read: the first tab is "Answered".
		await staff
			.locator('[data-testid="questions-tab"][data-tab="answered"][aria-selected="true"]')
			.waitFor({ timeout: TIMEOUT });
		const sq = staff.getByTestId('question').first();
		await sq.getByTestId('question-file').filter({ hasText: 'esempio.txt' }).waitFor();
		await sq.getByTestId('staff-close').click();
		await until('closed', () => items('questions')[0].data.status === 'closed');
		await staff.locator('[data-testid="questions-tab"][data-tab="closed"]').click();
		const closed = staff.getByTestId('question').first();
		assert.equal(await closed.getByTestId('question-blocking').count(), 0);
		await staff.locator('[data-testid="questions-tab"][data-tab="closed"]').click();
		// Staff reopen from the open tab is for answered questions: reopen a fresh answered copy.
		items('questions')[0].data.status = 'answered';
		await staff.evaluate(() => window.dispatchEvent(new Event('focus')));
		await staff.locator('[data-testid="questions-tab"][data-tab="answered"]').click();
		await staff.getByTestId('staff-note').fill('Serve anche il codice');
		await staff.getByTestId('staff-reopen').click();
		await until('reopened', () => items('questions')[0].data.status === 'open');
		assert.deepEqual(bodies('PATCH', `/items/${items('questions')[0].id}`).at(-1), {
			data: { action: 'reopen', text: 'Serve anche il codice' }
		});
		await client.context().close();
		await staff.context().close();
	});

	test('the client asks with a pasted screenshot; staff answer; not enough reopens it', async () => {
		seed(blocks());
		// No image optimiser in a browser: pictures go as they are.
		state().company('42').imageSettings = { enabled: false, maxSide: 2000, quality: 82 };
		const client = await clientPage({ section: 'questions' });
		await client.getByTestId('ask-open').click();
		await client.getByTestId('ask-question').fill('Come cambio la foto?');
		await client.getByTestId('ask-details').evaluate((el) => {
			const data = new DataTransfer();
			data.items.add(
				new File([new Uint8Array([137, 80, 78, 71])], 'screenshot.png', { type: 'image/png' })
			);
			el.dispatchEvent(
				new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true })
			);
		});
		await client.getByTestId('ask-file').filter({ hasText: 'screenshot.png' }).waitFor();
		await client.getByTestId('ask-send').click();
		await toast(client, 'Question sent to the team.').waitFor({ timeout: TIMEOUT });
		await until('the files recorded', () => (items('questions')[0]?.data.files ?? []).length === 1);
		const asked = items('questions')[0];
		assert.equal(asked.data.source, 'client');
		assert.equal(asked.data.files[0].name, 'screenshot.png');

		const staff = await staffPage({ section: 'questions' });
		const q = staff.getByTestId('question').first();
		await q.getByTestId('staff-answer-text').fill('Dal pannello **Media**.');
		await q.getByTestId('staff-answer').click();
		await until('answered and closed', () => items('questions')[0].data.status === 'closed');

		await client.evaluate(() => window.dispatchEvent(new Event('focus')));
		await client.locator('[data-testid="questions-tab"][data-tab="closed"]').click();
		await client.getByTestId('not-enough').click();
		await client.getByTestId('reopen-text').fill('Non trovo il pannello');
		await client.getByTestId('reopen-send').click();
		await until('reopened by the client', () => items('questions')[0].data.status === 'open');
		await client.context().close();
		await staff.context().close();
	});

	test('notify reaches two contacts and fails for one: both toasts', async () => {
		seed(blocks(), {
			questions: [{ data: { question: 'Q1', status: 'open', source: 'team' } }]
		});
		state().blocks.notify = {
			sentTo: ['anna@rossi.test', 'bruno@rossi.test'],
			failed: ['carla@rossi.test']
		};
		const staff = await staffPage({ section: 'questions' });
		const panel = staff.getByTestId('questions-notify');
		assert.match(
			await panel.innerText(),
			/1 question is waiting on the client \(1 new since the last notice\)/
		);
		await panel.getByTestId('questions-notify-send').click();
		await toast(staff, 'Email sent to 2 contacts.').waitFor({ timeout: TIMEOUT });
		await toast(staff, 'Not sent to: carla@rossi.test').waitFor();
		assert.equal(requests('POST', '/questions/notify')[0].body, '');
		await until('notified', async () => /Last notice/.test(await panel.innerText()));
		await staff.context().close();
	});
});

describe('report', () => {
	test('create, refuse a duplicate month, log work, publish, notify, unpublish; the client sees it', async () => {
		seed([block('report', 'report', { visibility: 'client_read' })]);
		const staff = await staffPage({ section: 'report' });
		await staff.getByTestId('report-month').fill('2025-03');
		await staff.getByTestId('report-new').click();
		await staff.getByTestId('report').waitFor({ timeout: TIMEOUT });
		assert.equal(await staff.getByTestId('report-title').innerText(), 'March 2025');
		await staff.getByTestId('report-new').click();
		await staff.getByTestId('report-exists').waitFor();
		assert.equal(requests('POST', '/report/items').length, 1);

		await staff.getByTestId('report-add-entry').click();
		await staff.getByTestId('report-entry-kind').selectOption('security');
		await staff.getByTestId('report-entry-title').fill('WordPress 6.8.3');
		await clickSettled(staff.getByTestId('report-entry-add'), { timeout: TIMEOUT });
		await staff.getByTestId('report-entry').waitFor({ timeout: TIMEOUT });
		assert.equal(await staff.getByTestId('report-count').innerText(), '1 security update');
		const added = bodies('PATCH', `/items/${items('report')[0].id}`)[0];
		assert.equal(added.data.action, 'add_entry');
		assert.match(added.data.entry.date, /^\d{4}-\d{2}-\d{2}$/);

		await staff.getByTestId('report-publish').click();
		await toast(staff, 'Report published: the client sees it.').waitFor({ timeout: TIMEOUT });
		await staff.getByTestId('report-notify').click();
		await toast(staff, 'Email sent to 1 contact.').waitFor({ timeout: TIMEOUT });
		assert.deepEqual(bodies('POST', '/report/notify'), [{ period: '2025-03' }]);
		await staff.getByTestId('report-notify').filter({ hasText: 'Tell again' }).waitFor();

		const client = await clientPage({ section: 'report', locale: 'it' });
		assert.equal(await client.getByTestId('report-title').innerText(), 'Marzo 2025');
		assert.equal(await client.getByTestId('report-publish').count(), 0);

		await staff.getByTestId('report-unpublish').click();
		await until('back to draft', () => items('report')[0].data.status === 'draft');
		await staff.getByTestId('report-publish').waitFor();
		await client.context().close();
		await staff.context().close();
	});
});

describe('brand', () => {
	test('a colour, a typeface from the web-font service with its stylesheet, and the proposed scale', async () => {
		seed([
			block('palette', 'palette', { visibility: 'client_read' }),
			block('typography', 'typography', { visibility: 'client_read' })
		]);
		const staff = await staffPage({ section: 'palette' });
		await staff.getByTestId('palette-add').click();
		const dialog = staff.getByTestId('palette-dialog');
		await dialog.getByTestId('palette-name').fill('Terracotta');
		await dialog.getByTestId('palette-hex-field').fill('#b5502');
		assert.equal(await dialog.getByTestId('palette-save').isDisabled(), true);
		await dialog.getByTestId('palette-hex-field').fill('#b5502e');
		await dialog.getByTestId('palette-share').fill('40');
		await dialog.getByTestId('palette-save').click();
		await until('the colour stored', () => items('palette').length === 1);
		assert.deepEqual(items('palette')[0].data, {
			name: 'Terracotta',
			hex: '#B5502E',
			role: '',
			share: 40,
			cmyk: '',
			pantone: ''
		});
		const colour = staff.getByTestId('palette-colour');
		await colour.waitFor();
		assert.equal(await colour.locator('[data-label="CMYK"]').innerText(), '0 56 75 29');

		await showSection(staff, 'typography');
		await staff.getByTestId('typography-add').click();
		await staff.getByTestId('face-family').fill('Foo & Bar');
		await staff.getByTestId('face-role').fill('Titoli');
		await staff.getByTestId('face-source').fill('fonts.google.com/specimen/Foo+Bar');
		await staff.getByTestId('face-save').click();
		await until('the typeface stored', () => items('typography').length === 1);
		assert.equal(items('typography')[0].data.source, 'https://fonts.google.com/specimen/Foo+Bar');
		await until('the stylesheet asked', () => state().blocks.fontRequests.length > 0);
		assert.equal(
			state().blocks.fontRequests[0],
			'?family=Foo+%26+Bar:wght@300;400;500;600;700&display=swap'
		);
		await staff.getByTestId('typography-propose').click();
		await until('the eight levels', () => items('typography').length === 9);
		assert.deepEqual(
			items('typography')
				.slice(1)
				.map((i) => i.data.level),
			['h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'body', 'small']
		);
		const h6 = staff.locator('[data-testid="typography-level"][data-level="h6"]');
		await h6.waitFor({ timeout: TIMEOUT });
		assert.equal(
			await h6.getByTestId('typography-level-line').innerText(),
			'13 px · 1,4 · 600 · 6% · uppercase'
		);
		const style = await h6.getByTestId('typography-sample').evaluate((el) => ({
			family: el.style.fontFamily,
			transform: el.style.textTransform
		}));
		assert.match(style.family, /^"Foo & Bar"/);
		assert.equal(style.transform, 'uppercase');
		await staff.context().close();
	});
});

describe('credentials', () => {
	test('staff create the team key; a client seals; staff unlock, show, refuse a wrong passphrase and lock', async () => {
		seed([block('credentials', 'credentials')]);
		// Before the key exists the client cannot send.
		const early = await clientPage({ section: 'credentials' });
		await early.getByTestId('credentials-not-ready').waitFor({ timeout: TIMEOUT });
		// "Write to us" offers the way to do it: a new request about this module.
		await early.getByTestId('credentials-write').click();
		await early.getByTestId('new-request').waitFor({ timeout: TIMEOUT });
		assert.equal(await early.getByTestId('new-about').innerText(), 'Blocchi due');
		await early.context().close();

		const staff = await staffPage({ section: 'credentials' });
		await staff.getByTestId('credentials-setup-open').click();
		await staff.getByTestId('credentials-new-passphrase').fill('short');
		await staff.getByTestId('credentials-passphrase-problem').waitFor();
		await staff.getByTestId('credentials-new-passphrase').fill('correct horse battery');
		await staff.getByTestId('credentials-repeat-passphrase').fill('correct horse battery');
		await staff.getByTestId('credentials-create').click();
		await staff.getByTestId('credentials-unlocked').waitFor({ timeout: 60_000 });
		assert.equal(state().blocks.teamKeys.length, 1);

		const client = await clientPage({ section: 'credentials' });
		await client.getByTestId('credentials-label').fill('Hosting');
		await client.getByTestId('credentials-url').fill('https://panel.test');
		await client.getByTestId('credentials-username').fill('anna');
		await client.getByTestId('credentials-password').fill('s3gret!');
		await client.getByTestId('credentials-send').click();
		await toast(client, 'Credential encrypted and sent.').waitFor({ timeout: TIMEOUT });
		const stored = items('credentials')[0].data;
		assert.equal(stored.label, 'Hosting');
		assert.equal(stored.keyId, state().blocks.teamKeys[0].id);
		assert.equal(JSON.stringify(stored).includes('s3gret'), false);
		assert.deepEqual(Object.keys(stored.sealed), ['v', 'epk', 'iv', 'ct']);

		await staff.evaluate(() => window.dispatchEvent(new Event('focus')));
		await staff.getByTestId('credential-show').click({ timeout: TIMEOUT });
		const values = staff.getByTestId('credential-value');
		await values.first().waitFor();
		assert.deepEqual(await values.allInnerTexts(), ['https://panel.test', 'anna', 's3gret!']);
		await staff.getByTestId('credentials-lock').click();
		await staff.getByTestId('credentials-locked').waitFor();
		assert.equal(await staff.getByTestId('credential-value').count(), 0);
		await staff.getByTestId('credentials-passphrase').fill('wrong passphrase!');
		await staff.getByTestId('credentials-unlock').click();
		await staff.getByTestId('credentials-wrong').waitFor({ timeout: 60_000 });
		await staff.getByTestId('credentials-passphrase').fill('correct horse battery');
		await staff.getByTestId('credentials-unlock').click();
		await staff.getByTestId('credentials-unlocked').waitFor({ timeout: 60_000 });
		await client.context().close();
		await staff.context().close();
	});

	test('a record sealed by Node opens; a changed label shows the open error', async () => {
		seed([block('credentials', 'credentials')]);
		const staff = await staffPage({ section: 'credentials' });
		await staff.getByTestId('credentials-setup-open').click();
		await staff.getByTestId('credentials-new-passphrase').fill('correct horse battery');
		await staff.getByTestId('credentials-repeat-passphrase').fill('correct horse battery');
		await staff.getByTestId('credentials-create').click();
		await staff.getByTestId('credentials-unlocked').waitFor({ timeout: 60_000 });
		const key = state().blocks.teamKeys[0];
		const sealed = await nodeSeal(
			{ url: '', username: 'u', password: 'p', notes: 'n' },
			'Dominio',
			key
		);
		addItem(state(), path('credentials'), {
			id: 'cr-1',
			data: { label: 'Dominio', keyId: key.id, sealed },
			authorRole: 'client',
			authorCustomerId: ANNA
		});
		addItem(state(), path('credentials'), {
			id: 'cr-2',
			data: { label: 'Altro', keyId: key.id, sealed },
			authorRole: 'client',
			authorCustomerId: ANNA
		});
		await staff.evaluate(() => window.dispatchEvent(new Event('focus')));
		const one = staff.getByTestId('credential').filter({ hasText: 'Dominio' });
		await one.getByTestId('credential-show').click({ timeout: TIMEOUT });
		// Opening decrypts first: the values appear once it is done.
		await one.getByTestId('credential-value').first().waitFor({ timeout: TIMEOUT });
		assert.deepEqual(await one.getByTestId('credential-value').allInnerTexts(), ['u', 'p', 'n']);
		const other = staff.getByTestId('credential').filter({ hasText: 'Altro' });
		await other.getByTestId('credential-show').click();
		await other.getByTestId('credential-error').waitFor();
		await staff.context().close();
	});
});

/** Seals as a second implementation would, with Node's Web Crypto. */
async function nodeSeal(content, label, key) {
	const subtle = webcrypto.subtle;
	const pair = await subtle.generateKey({ name: 'ECDH', namedCurve: 'P-256' }, true, [
		'deriveBits'
	]);
	const team = await subtle.importKey(
		'jwk',
		{ ...key.publicKey, ext: true },
		{ name: 'ECDH', namedCurve: 'P-256' },
		false,
		[]
	);
	const bits = await subtle.deriveBits({ name: 'ECDH', public: team }, pair.privateKey, 256);
	const hkdf = await subtle.importKey('raw', bits, 'HKDF', false, ['deriveKey']);
	const aes = await subtle.deriveKey(
		{
			name: 'HKDF',
			hash: 'SHA-256',
			salt: new Uint8Array(32),
			info: new TextEncoder().encode('quilo-credentials-v1')
		},
		hkdf,
		{ name: 'AES-GCM', length: 256 },
		false,
		['encrypt']
	);
	const iv = webcrypto.getRandomValues(new Uint8Array(12));
	const ct = await subtle.encrypt(
		{ name: 'AES-GCM', iv, additionalData: new TextEncoder().encode(`${key.id}\n${label}`) },
		aes,
		new TextEncoder().encode(JSON.stringify(content))
	);
	const { x, y } = await subtle.exportKey('jwk', pair.publicKey);
	return {
		v: 1,
		epk: { kty: 'EC', crv: 'P-256', x, y },
		iv: Buffer.from(iv).toString('base64'),
		ct: Buffer.from(ct).toString('base64')
	};
}
