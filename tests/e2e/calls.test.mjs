// Recording in the real executable: the team console's conversation recorder
// on WebKit's mock microphone (the app runs with --automation, which turns the
// mock capture devices on) records, and saves an audio file into the analysis
// activation's team-only folder "Registrazioni". Runs under
// scripts/with-display and scripts/with-keyring with the stand-in servers on
// the test settings' ports.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { startApp } from './lib/app.mjs';
import { ROOT, pageHelpers, startStaffWorld } from './lib/staff-world.mjs';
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
