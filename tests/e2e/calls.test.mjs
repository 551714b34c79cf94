// Recording in the real executable: the team console's conversation recorder
// on WebKit's mock microphone (the app runs with --automation, which turns the
// mock capture devices on) records, and saves an audio file into the analysis
// activation's team-only folder "Registrazioni"; a call recording left on disk
// is offered again in the call window, which saves its video in parts. Runs under
// scripts/with-display and scripts/with-keyring with the stand-in servers on
// the test settings' ports.
import assert from 'node:assert/strict';
import { access, mkdir, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { startApp } from './lib/app.mjs';
import { ROOT, pageHelpers, settings, startStaffWorld } from './lib/staff-world.mjs';
import { waitFor } from './lib/webdriver.mjs';

const { seedModule } = await import(join(ROOT, 'testing/stand-in/routes/blocks.mjs'));

let world;
let app;
let page;

before(async () => {
	world = await startStaffWorld({ https: true });
	seedModule(world.state, {
		company: '42',
		module: 'analisi',
		instance: 'an-1',
		label: 'Analisi',
		blocks: [
			{ key: 'files', type: 'files', title: { it: 'File', en: 'Files' }, visibility: 'admin' }
		]
	});
	app = await startApp({ env: world.folders });
	page = pageHelpers(app.session);
});

after(async () => {
	await app?.stop();
	await world?.close();
});

test('the conversation recorder records the mock microphone and saves team-only audio', async () => {
	await app.session.navigate('quilo://localhost/admin');
	await page.appear('[data-company-card="42"]', 60_000);
	await page.click('open the company', '[data-company-card="42"]');
	await waitFor(
		'the company is open',
		async () =>
			(await page.present('[data-testid="back-to-company"]')) ||
			(await page.present('[data-module-item="analisi"]')),
		{ timeoutMs: 30_000 }
	);
	if (await page.present('[data-testid="back-to-company"]'))
		await page.click('back to the company', '[data-testid="back-to-company"]');
	await page.appear('[data-module-item="analisi"]');
	await page.click('open the analysis', '[data-module-item="analisi"]');
	await page.appear('[data-testid="conversation-button"]');
	await page.click('open the recorder', '[data-testid="conversation-button"]');
	await page.appear('[data-testid="conversation-start"]');
	await page.click('start recording', '[data-testid="conversation-start"]');
	await page.appear('[data-testid="conversation-stop"]');
	// Two seconds of recorded time on the dialog's clock.
	await waitFor(
		'two seconds are recorded',
		async () =>
			/00:0[2-9]/.test((await page.texts('[data-testid="conversation-dialog"]')).join(' ')),
		{ timeoutMs: 30_000 }
	);
	await page.click('stop', '[data-testid="conversation-stop"]');
	await page.appear('[data-testid="conversation-size"]');
	await page.fill('name it', '[data-testid="conversation-subject"]', 'Colloquio / costi');
	await page.click('save', '[data-testid="conversation-save"]');
	await waitFor('the audio reaches the server', () => world.state.blocks.uploads.length > 0, {
		timeoutMs: 30_000
	});
	const [upload] = world.state.blocks.uploads;
	assert.equal(upload.path, '42/an-1/files');
	// WebKitGTK records "audio/mp4": the name and the type follow it.
	assert.match(upload.name, /^Colloquio costi – .+\.m4a$/);
	assert.equal(upload.type, 'audio/mp4');
	assert.equal(upload.teamOnly, true);
	assert.ok(upload.size > 0);
	const items = world.state.blocks.items.get('42/an-1/files');
	const folder = items.find((i) => i.data.kind === 'folder');
	assert.equal(folder?.data.name, 'Registrazioni');
	assert.equal(items.find((i) => i.data.name === upload.name)?.data.folder, folder.id);
});

test('a recording left on disk is offered in the call window and its video saved in parts', async () => {
	const id = '0123abcd-0000-4000-8000-000000000001';
	const at = new Date(2026, 11, 15, 9, 5).getTime();
	const base = `calls/${id}-${at}`;
	const data = join(world.folders.XDG_DATA_HOME, settings.bundle_id);
	await mkdir(join(data, 'calls'), { recursive: true });
	// Over one part of 10 MiB: two parts.
	const video = Buffer.alloc(11_000_000, 7);
	await writeFile(join(data, `${base}.mp4`), video);
	await writeFile(join(data, `${base}.audio.m4a`), Buffer.from('audio'));
	await writeFile(
		join(data, `${base}.json`),
		JSON.stringify({
			callId: id,
			company: '42',
			title: 'Revisione sito',
			startedAt: at,
			audioType: 'audio/mp4',
			videoType: 'video/mp4',
			audio: `${base}.audio.m4a`,
			video: `${base}.mp4`
		})
	);
	const session = app.session;
	const handles = async () =>
		(
			await session.driver.request(
				'list the windows',
				'GET',
				`/session/${session.id}/window/handles`
			)
		).value;
	const [main] = await handles();
	let call = null;
	await waitFor(
		'the recovery window opens',
		async () => {
			call = (await handles()).find((h) => h !== main) ?? null;
			return call !== null;
		},
		{ timeoutMs: 60_000 }
	);
	await session.driver.request(
		'switch to the call window',
		'POST',
		`/session/${session.id}/window`,
		{
			handle: call
		}
	);
	await page.appear('[data-testid="save-form"]');
	await page.click('save', '[data-testid="save-form"] button[type="submit"]');
	const saved = () => world.state.blocks.uploads.find((u) => u.name.endsWith('.mp4'));
	await waitFor('the video reaches the server', () => !!saved(), { timeoutMs: 60_000 });
	// The file is named in the app's language.
	assert.match(saved().name, /^Revisione sito – (15 dic 2026|Dec 15, 2026) 9\.05\.mp4$/);
	assert.deepEqual(saved(), {
		path: '42/an-1/files',
		name: saved().name,
		type: 'video/mp4',
		size: video.length,
		folder: saved().folder,
		teamOnly: true,
		parts: 2
	});
	const gone = async (file) =>
		access(join(data, file)).then(
			() => false,
			() => true
		);
	await waitFor(
		'the saved recording leaves no files',
		async () =>
			(await gone(`${base}.json`)) &&
			(await gone(`${base}.mp4`)) &&
			(await gone(`${base}.audio.m4a`)),
		{ timeoutMs: 30_000 }
	);
	await waitFor('the call window closes', async () => (await handles()).length === 1, {
		timeoutMs: 30_000
	});
	await session.driver.request('back to the main window', 'POST', `/session/${session.id}/window`, {
		handle: main
	});
});
