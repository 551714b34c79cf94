// The customer app in the real executable: the brand export writes brand.md
// and then "brand (1).md" into Downloads and "Show" reveals the file (the file
// manager's D-Bus service is absent here, so the folder opens in the default
// handler, a script that records what it was given); an attachment named with
// "/" is saved under a safe name; a profile photo reaches the server as WebP
// of at most 512 px. Runs under scripts/with-display and scripts/with-keyring
// with the stand-in servers on the test settings' ports and the test CA trusted.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { startCustomerWorld, webpSize } from './lib/customer-world.mjs';
import { waitFor } from './lib/webdriver.mjs';

let world;
let standIn;
let home;

before(async () => {
	world = await startCustomerWorld({
		seed: (state) => {
			state.seed.companies[0].modules = [
				{ id: 'brand', instance: 'br-1', status: 'active', label: '' }
			];
			const at = Math.floor(Date.now() / 1000);
			state.app.files['f-1'] = {
				id: 'f-1',
				name: 'conti/marzo.txt',
				type: 'text/plain',
				bytes: Buffer.from('42')
			};
			state.app.threads['42'] = [
				{
					id: 't-1',
					subject: 'Conti',
					status: 'open',
					createdAt: at,
					messages: [
						{
							id: 'm-1',
							createdAt: at,
							body: 'Ecco il file',
							attachments: [{ id: 'f-1', name: 'conti/marzo.txt', type: 'text/plain' }],
							author: { id: 'staff-1', name: 'Marta Team', email: 'team@quilo.test' },
							role: 'admin'
						}
					]
				}
			];
		}
	});
	({ standIn, home } = world);
	await waitFor('the customer app is shown', () => present('[data-module="br-1"]'), {
		timeoutMs: 60_000
	});
});

after(() => world?.stop());

const present = (selector) => world.present(selector);
const click = (step, selector) => world.click(step, selector);
const downloads = () => world.downloads();

test('the brand export saves brand.md, then brand (1).md, and "Show" reveals the folder', async () => {
	await click('open the brand module', '[data-module="br-1"]');
	for (const name of ['brand.md', 'brand (1).md']) {
		await waitFor('the export button is ready', () =>
			present('[data-testid="brand-export"]:not([disabled])')
		);
		await click('press the export button', '[data-testid="brand-export"]');
		await waitFor(`${name} in Downloads`, async () => (await downloads()).includes(name));
		assert.equal(await readFile(join(home, 'Downloads', name), 'utf8'), standIn.state.app.brand);
	}
	await waitFor('the notice offers "Show"', () =>
		present('[data-sonner-toast][data-front="true"] [data-button]')
	);
	await click('press "Show"', '[data-sonner-toast][data-front="true"] [data-button]');
	const opened = await waitFor(
		'the folder was opened',
		async () => (await world.opened()) || undefined
	);
	assert.match(opened, /Downloads/);
});

test('an attachment named with "/" is saved under a safe name', async () => {
	await click('open the requests', '[data-nav="messages"]');
	await waitFor('the thread is listed', () => present('[data-thread="t-1"]'));
	await click('open the thread', '[data-thread="t-1"]');
	await waitFor('the attachment is shown', () => present('[data-attachment]'));
	const before = await downloads();
	await click('save the attachment', '[data-attachment]');
	const saved = await waitFor('the attachment in Downloads', async () =>
		(await downloads()).find((n) => !before.includes(n))
	);
	assert.equal(saved, 'conti_marzo.txt');
	assert.equal(await readFile(join(home, 'Downloads', saved), 'utf8'), '42');
});

test('a profile photo reaches the server as WebP of at most 512 px', async () => {
	await click('open the account menu', '[data-testid="account-menu"]');
	await waitFor('the menu is open', () => present('[data-testid="menu-profile"]'));
	await click('open the profile', '[data-testid="menu-profile"]');
	await waitFor('the photo chooser', () => present('[data-testid="photo-input"]'));
	const chosen = await world.app.session.run('choose a 1600 x 900 PNG', async () => {
		const canvas = document.createElement('canvas');
		canvas.width = 1600;
		canvas.height = 900;
		const g = canvas.getContext('2d');
		g.fillStyle = '#0067dd';
		g.fillRect(0, 0, 1600, 900);
		const blob = await new Promise((r) => canvas.toBlob(r, 'image/png'));
		const input = document.querySelector('[data-testid="photo-input"]');
		const list = new DataTransfer();
		list.items.add(new File([blob], 'foto.png', { type: 'image/png' }));
		input.files = list.files;
		input.dispatchEvent(new Event('change', { bubbles: true }));
		return true;
	});
	assert.equal(chosen.value, true);
	const avatar = await waitFor(
		'the photo reached the server',
		() => standIn.state.app.profiles['anna@rossi.test']?.avatar ?? undefined
	);
	assert.equal(avatar.type, 'image/webp');
	const size = webpSize(avatar.bytes);
	assert.ok(size, 'a WebP image');
	assert.ok(Math.max(...size) <= 512, `at most 512 px, got ${size}`);
	assert.deepEqual(size, [512, 288]);
});
