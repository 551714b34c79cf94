// The customer app in the real executable: the brand export writes brand.md
// and then "brand (1).md" into Downloads and "Show" reveals the file (the file
// manager's D-Bus service is absent here, so the folder opens in the default
// handler, a script that records what it was given); an attachment named with
// "/" is saved under a safe name; a profile photo reaches the server as WebP
// of at most 512 px. Runs under scripts/with-display and scripts/with-keyring
// with the stand-in servers on the test settings' ports and the test CA trusted.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { chmod, mkdir, mkdtemp, readdir, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { startApp } from './lib/app.mjs';
import { waitFor } from './lib/webdriver.mjs';

const ROOT = resolve(import.meta.dirname, '../..');
const settings = JSON.parse(await readFile(join(ROOT, 'app-context/settings.test.json'), 'utf8'));
const API = settings.api_url;
const { start: startStandIn } = await import(join(ROOT, 'testing/stand-in/server.mjs'));

let standIn;
let caFolder;
let app;
let folders;
// The app's home: its Downloads folder is $HOME/Downloads.
let home;

/** Width and height of a WebP image (lossy, lossless or extended). */
export function webpSize(bytes) {
	const text = (from, to) => bytes.subarray(from, to).toString('latin1');
	if (text(0, 4) !== 'RIFF' || text(8, 12) !== 'WEBP') return null;
	const chunk = text(12, 16);
	if (chunk === 'VP8 ') return [bytes.readUInt16LE(26) & 0x3fff, bytes.readUInt16LE(28) & 0x3fff];
	if (chunk === 'VP8L') {
		const bits = bytes.readUInt32LE(21);
		return [(bits & 0x3fff) + 1, ((bits >> 14) & 0x3fff) + 1];
	}
	if (chunk === 'VP8X') return [bytes.readUIntLE(24, 3) + 1, bytes.readUIntLE(27, 3) + 1];
	return null;
}

before(async () => {
	caFolder = await mkdtemp(join(tmpdir(), 'quilo-ca-'));
	execFileSync(join(ROOT, 'scripts/test-ca'), ['install', caFolder]);
	standIn = await startStandIn({
		port: Number(new URL(settings.api_url).port),
		httpsPort: Number(new URL(settings.account_url).port),
		cert: join(caFolder, 'server.crt'),
		key: join(caFolder, 'server.key')
	});
	const state = standIn.state;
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

	home = await mkdtemp(join(tmpdir(), 'quilo-app-e2e-'));
	folders = {
		HOME: home,
		XDG_DATA_HOME: join(home, '.local/share'),
		XDG_CONFIG_HOME: join(home, '.config'),
		XDG_CACHE_HOME: join(home, '.cache')
	};
	for (const folder of Object.values(folders)) await mkdir(folder, { recursive: true });
	await mkdir(join(home, 'Downloads'));
	// The default handler of folders: records what it was asked to open.
	const handler = join(home, 'open-folder');
	await writeFile(handler, `#!/bin/sh\necho "$1" >> "${join(home, 'opened')}"\n`);
	await chmod(handler, 0o755);
	await mkdir(join(folders.XDG_DATA_HOME, 'applications'), { recursive: true });
	await writeFile(
		join(folders.XDG_DATA_HOME, 'applications/folder-recorder.desktop'),
		`[Desktop Entry]\nType=Application\nName=folder recorder\nExec=${handler} %u\nMimeType=inode/directory;\n`
	);
	await writeFile(
		join(folders.XDG_CONFIG_HOME, 'mimeapps.list'),
		'[Default Applications]\ninode/directory=folder-recorder.desktop\n'
	);
	// A signed-in customer: the session's tokens in the store file (the app
	// moves them into the keyring on start).
	const tokens = await (
		await fetch(`${API}/__test/session`, {
			method: 'POST',
			body: JSON.stringify({ email: 'anna@rossi.test' })
		})
	).json();
	const stores = join(folders.XDG_DATA_HOME, settings.bundle_id, 'stores');
	await mkdir(stores, { recursive: true, mode: 0o700 });
	await writeFile(
		join(stores, 'account.json'),
		JSON.stringify({
			token: {
				accessToken: tokens.access_token,
				refreshToken: tokens.refresh_token,
				expiresAt: Date.now() + tokens.expires_in * 1000
			}
		}),
		{ mode: 0o600 }
	);
	app = await startApp({ env: folders });
	await app.session.navigate('quilo://localhost/app');
	await waitFor('the customer app is shown', () => present('[data-module="br-1"]'), {
		timeoutMs: 60_000
	});
});

after(async () => {
	await app?.session.close();
	await app?.driver.stop();
	await standIn?.close();
	if (caFolder) execFileSync(join(ROOT, 'scripts/test-ca'), ['remove', caFolder]);
	if (folders) await rm(folders.HOME, { recursive: true, force: true });
});

const present = (selector) =>
	app.session.execute(`look for ${selector}`, (s) => !!document.querySelector(s), selector);
const click = (step, selector) =>
	app.session.execute(
		step,
		(s) => {
			const node = document.querySelector(s);
			if (node) node.click();
			return !!node;
		},
		selector
	);
const downloads = () => readdir(join(home, 'Downloads')).catch(() => []);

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
		async () => (await readFile(join(home, 'opened'), 'utf8').catch(() => '')) || undefined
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
	const chosen = await app.session.run('choose a 1600 x 900 PNG', async () => {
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
