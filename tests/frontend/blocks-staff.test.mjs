// The blocks of a module as the staff work in them on "/admin", in Chromium
// against the stand-in: sections grouped with the team's own blocks apart,
// visibility pills, team-only files (switched both ways, uploaded as such),
// the staff's rights on other people's notes and events, a form they only
// read; then the same module through "view as client" and as the client,
// where none of the team's things show.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { join } from 'node:path';
import {
	API,
	ROOT,
	control,
	openAdminCompany,
	openPage,
	sessionFiles,
	startWorld
} from './lib/harness.mjs';

const { seedModule, putFile, nowSeconds } = await import(
	join(ROOT, 'testing/stand-in/routes/blocks.mjs')
);

let world;
before(async () => {
	world = await startWorld();
});
after(() => world?.stop());
beforeEach(() => control('reset'));

const TIMEOUT = 15_000;
const state = () => world.standIn.state;
const INSTANCE = 'pr-42';
const path = (key) => `42/${INSTANCE}/${key}`;

// The same blocks for the console (the module's manifest) and for the block
// routes (the activation's own blocks).
const BLOCKS = [
	['files', 'files', 'File', 'client_write'],
	['notes', 'notes', 'Note', 'client_write'],
	['timeline', 'timeline', 'Tappe', 'client_read'],
	['brief', 'form', 'Brief', 'client_read'],
	['internal', 'notes', 'Interne', 'admin']
].map(([key, type, title, visibility]) => ({
	key,
	type,
	title: { it: title, en: title },
	visibility,
	...(type === 'form'
		? {
				questions: [
					{ key: 'target', label: 'Target?' },
					{ key: 'budget', label: 'Budget?' }
				]
			}
		: {})
}));

async function seed() {
	const manifest = {
		blocks: BLOCKS.map(({ visibility, ...b }) => ({
			...b,
			description: { it: '', en: '' },
			default: { enabled: true, visibility }
		}))
	};
	const answer = await fetch(`${API}/__console/manifest`, {
		method: 'POST',
		body: JSON.stringify({ id: 'progetto', manifest })
	});
	assert.equal(answer.status, 204);
	const earlier = nowSeconds(state()) - 600;
	seedModule(state(), {
		company: '42',
		module: 'progetto',
		instance: INSTANCE,
		label: 'Sito nuovo',
		blocks: BLOCKS,
		items: {
			files: [
				{ id: 'f-shared', data: { name: 'logo.txt', size: 5, type: 'text/plain' } },
				{
					id: 'f-team',
					data: { name: 'preventivo.txt', size: 4, type: 'text/plain', teamOnly: true },
					createdAt: earlier
				}
			],
			notes: [
				{
					id: 'n-anna',
					data: { text: 'Nota di Anna' },
					authorRole: 'client',
					authorCustomerId: 'anna@rossi.test'
				}
			],
			timeline: [{ id: 't-1', data: { date: '2099-05-01', title: 'Messa online' } }],
			brief: [
				{
					id: 'b-1',
					data: { answers: { target: 'Giovani' } },
					authorRole: 'client',
					authorCustomerId: 'anna@rossi.test'
				}
			],
			internal: [{ id: 'i-1', data: { text: 'Solo per noi' } }]
		}
	});
	putFile(state(), path('files'), 'f-shared', { bytes: 'logo!', type: 'text/plain' });
	putFile(state(), path('files'), 'f-team', { bytes: '1200', type: 'text/plain' });
}

function nativeFakes() {
	const fake = window.__QUILO_FAKE__;
	fake.handle('archivio_status', () => ({ supported: false, version: null, modelsReady: false }));
	fake.handle('optimize_image', () => {
		throw 'not here';
	});
}

/** A staff member's page on "/admin" (English texts) with the activation open. */
async function staffModule() {
	const page = await openPage(world, {
		files: await sessionFiles('team@quilo.test'),
		locale: 'en'
	});
	await page.addInitScript(nativeFakes);
	await openAdminCompany(page, world.origin);
	await page.getByTestId('company-header').waitFor({ timeout: TIMEOUT });
	// A company opens in its first activation: go back to the company, then to ours.
	if (await page.getByTestId('back-to-company').isVisible())
		await page.getByTestId('back-to-company').click();
	await page.locator('[data-module-item="progetto"]').click({ timeout: TIMEOUT });
	await page.getByTestId('module-screen').waitFor({ timeout: TIMEOUT });
	return page;
}

const staffSection = async (page, key) => {
	await page.locator(`[data-section-item="${key}"]`).click({ timeout: TIMEOUT });
	await page
		.locator(`[data-testid="block-tab"][data-block="${key}"]`)
		.waitFor({ timeout: TIMEOUT });
};
const clientSection = async (page, key) => {
	await page.locator(`[data-section="${key}"]`).click({ timeout: TIMEOUT });
	await page
		.locator(`[data-testid="block-tab"][data-block="${key}"]`)
		.waitFor({ timeout: TIMEOUT });
};

const pill = (page, key) =>
	page.locator(`[data-testid="block-frame"][data-block="${key}"] [data-testid="visibility-pill"]`);
const fileRow = (page, name) =>
	page.getByTestId('file-row').filter({ has: page.getByTestId('entry-name').getByText(name) });
const names = (page, testid) =>
	page.getByTestId(testid).evaluateAll((els) => els.map((e) => e.textContent.trim()));
const toast = (page, text) => page.locator('[data-sonner-toast]').filter({ hasText: text }).first();
const item = (key, id) =>
	state()
		.blocks.items.get(path(key))
		.find((i) => i.id === id);

async function until(what, check) {
	const end = Date.now() + TIMEOUT;
	for (;;) {
		const value = await check();
		if (value) return value;
		if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
		await new Promise((r) => setTimeout(r, 50));
	}
}

async function switchTeamOnly(page, name) {
	await fileRow(page, name).getByTestId('file-actions').click();
	const entry = page.getByTestId('file-team-only');
	const label = (await entry.innerText()).trim();
	await entry.click();
	return label;
}

describe('blocks as the staff', () => {
	test('groups, pills, team-only files both ways, and the staff rights; the client sees none of it', async () => {
		await seed();
		const page = await staffModule();

		// The team's own block sits apart in the "admin" group.
		const sectionsOf = (group) =>
			page
				.getByTestId(`sections-${group}`)
				.locator('[data-section-item]')
				.evaluateAll((els) => els.map((e) => e.dataset.sectionItem));
		assert.deepEqual(await sectionsOf('general'), ['files', 'notes', 'timeline', 'brief']);
		assert.deepEqual(await sectionsOf('admin'), ['internal']);

		// Files: the pill, the marker on the team-only file only.
		await staffSection(page, 'files');
		assert.equal((await pill(page, 'files').innerText()).trim(), 'Client can write');
		await fileRow(page, 'preventivo.txt').getByTestId('team-only').waitFor({ timeout: TIMEOUT });
		assert.equal(await fileRow(page, 'logo.txt').getByTestId('team-only').count(), 0);
		assert.equal(
			(await fileRow(page, 'preventivo.txt').getByTestId('team-only').innerText()).trim(),
			'Team only'
		);

		// Hide the shared file, show the hidden one: each a PATCH of `teamOnly`, stored.
		const patches = () =>
			state()
				.requests.filter(
					(r) => r.method === 'PATCH' && r.path.startsWith(`/app/blocks/${path('files')}/`)
				)
				.map((r) => [r.path.split('/').at(-1), JSON.parse(r.body).data]);
		assert.equal(await switchTeamOnly(page, 'logo.txt'), 'Team only');
		await toast(page, 'Only the team sees the file now.').waitFor({ timeout: TIMEOUT });
		await fileRow(page, 'logo.txt').getByTestId('team-only').waitFor({ timeout: TIMEOUT });
		assert.equal(item('files', 'f-shared').data.teamOnly, true);
		assert.equal(await switchTeamOnly(page, 'preventivo.txt'), 'Show to the client');
		await toast(page, 'The client now sees the file.').waitFor({ timeout: TIMEOUT });
		await until(
			'the marker to go',
			async () => (await fileRow(page, 'preventivo.txt').getByTestId('team-only').count()) === 0
		);
		assert.equal(item('files', 'f-team').data.teamOnly, false);
		assert.deepEqual(patches(), [
			['f-shared', { teamOnly: true }],
			['f-team', { teamOnly: false }]
		]);

		// An upload with the team-only switch on goes up as team only and shows the marker.
		await page.getByTestId('upload-team-only').click();
		await page.getByTestId('file-picker').setInputFiles({
			name: 'appunti.txt',
			mimeType: 'text/plain',
			buffer: Buffer.from('interno')
		});
		await fileRow(page, 'appunti.txt').getByTestId('team-only').waitFor({ timeout: TIMEOUT });
		const upload = await until('the upload', () =>
			state().requests.find(
				(r) => r.method === 'PUT' && r.path === `/app/blocks/${path('files')}/files`
			)
		);
		assert.equal(new URLSearchParams(upload.query).get('team_only'), '1');
		const uploaded = state()
			.blocks.items.get(path('files'))
			.find((i) => i.data.name === 'appunti.txt');
		assert.equal(uploaded.data.teamOnly, true);

		// Notes: the staff may change a client's note; the team's block wears the lock.
		await staffSection(page, 'notes');
		assert.equal((await pill(page, 'notes').innerText()).trim(), 'Client can write');
		const annaNote = page.getByTestId('note').filter({ hasText: 'Nota di Anna' });
		await annaNote.getByTestId('note-edit').waitFor({ timeout: TIMEOUT });
		assert.equal(await annaNote.getByTestId('note-delete').count(), 1);
		await staffSection(page, 'internal');
		assert.equal((await pill(page, 'internal').innerText()).trim(), 'Team only');
		assert.equal(await pill(page, 'internal').locator('svg').count(), 1);
		assert.equal(await pill(page, 'notes').locator('svg').count(), 0);
		await page.getByTestId('note').filter({ hasText: 'Solo per noi' }).waitFor();

		// Timeline: the client only reads it; the staff edit their event.
		await staffSection(page, 'timeline');
		assert.equal((await pill(page, 'timeline').innerText()).trim(), 'Client can see');
		const event = page.getByTestId('timeline-event').filter({ hasText: 'Messa online' });
		await event.getByTestId('timeline-edit').waitFor({ timeout: TIMEOUT });

		// A form the client only reads: the staff read the answers, with the missing one counted.
		await page
			.locator('[data-section-item="brief"] [aria-label="1 question without an answer"]')
			.waitFor({ timeout: TIMEOUT });
		await staffSection(page, 'brief');
		assert.equal((await pill(page, 'brief').innerText()).trim(), 'Client can see');
		await page
			.locator('[data-testid="form-question"][data-key="target"]')
			.getByText('Giovani')
			.waitFor({ timeout: TIMEOUT });
		assert.equal(await page.getByTestId('form-answer').count(), 0);
		assert.equal(await page.getByTestId('form-save').count(), 0);

		// The same module as the client: no team block, no team-only files, no pills.
		await page.getByTestId('view-as').click();
		await page.waitForURL((u) => u.pathname === '/app');
		assert.equal(new URL(page.url()).search, `?as=42&module=${INSTANCE}`);
		await page.getByTestId('module-screen').waitFor({ timeout: TIMEOUT });
		assert.deepEqual(
			await page
				.getByTestId('module-nav')
				.locator('[data-section]')
				.evaluateAll((els) => els.map((e) => e.dataset.section)),
			['files', 'notes', 'timeline', 'brief']
		);
		await clientSection(page, 'files');
		await fileRow(page, 'preventivo.txt').waitFor({ timeout: TIMEOUT });
		assert.deepEqual(await names(page, 'entry-name'), ['preventivo.txt']);
		assert.equal(await page.getByTestId('team-only').count(), 0);
		assert.equal(await page.getByTestId('visibility-pill').count(), 0);
		assert.equal(await page.getByTestId('upload-team-only').count(), 0);
		await clientSection(page, 'timeline');
		await page.getByTestId('timeline-event').filter({ hasText: 'Messa online' }).waitFor();
		assert.equal(await page.getByTestId('timeline-edit').count(), 0);
		// Every block request of the client view went as the client.
		const asClient = state().requests.filter(
			(r) =>
				r.method === 'GET' &&
				r.path.startsWith(`/app/blocks/${path('')}`) &&
				r.headers?.['x-quilo-as-client']
		);
		assert.ok(asClient.length > 0);
		await page.context().close();
	});

	test('a team-only file and the team block stay out of reach of the client', async () => {
		await seed();
		const files = await sessionFiles('anna@rossi.test');
		const page = await openPage(world, { files, locale: 'en' });
		await page.addInitScript(nativeFakes);
		await page.goto(`${world.origin}/app`);
		await page.locator(`[data-module="${INSTANCE}"]`).click({ timeout: TIMEOUT });
		await page.getByTestId('module-screen').waitFor({ timeout: TIMEOUT });
		await clientSection(page, 'files');
		await fileRow(page, 'logo.txt').waitFor({ timeout: TIMEOUT });
		assert.deepEqual(await names(page, 'entry-name'), ['logo.txt']);
		assert.equal(await page.getByTestId('team-only').count(), 0);
		assert.equal(await page.locator('[data-section="internal"]').count(), 0);
		await page.context().close();
	});
});
