// Sealed credentials in the real app, signed in as staff against the stand-in
// servers: a credential sealed in WebKitGTK through the panel's form opens in
// Node, one Node seals opens in the app, a copy button fills the clipboard,
// and a page framed inside the app cannot reach any command. Node holds the
// team key (made and wrapped with the console's own module, bundled for Node);
// the app unlocks it with the passphrase. Runs under scripts/with-display and
// scripts/with-keyring, on the test settings' ports.
import assert from 'node:assert/strict';
import { webcrypto } from 'node:crypto';
import { mkdtemp, rm } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { pathToFileURL } from 'node:url';
import { startApp } from './lib/app.mjs';
import { ROOT, openStaffBlock, settings, startStaffWorld } from './lib/staff-world.mjs';
import { waitFor } from './lib/webdriver.mjs';

const { seedModule, addItem } = await import(join(ROOT, 'testing/stand-in/routes/blocks.mjs'));
const esbuild = createRequire(join(ROOT, 'frontend/package.json'))('esbuild');

const CREDENTIALS_BLOCK = {
	key: 'credentials',
	type: 'credentials',
	title: { it: 'Accessi', en: 'Logins' },
	default: { enabled: true, visibility: 'client_write' }
};
const ITEMS = '42/acc-1/credentials';
const PASSPHRASE = 'La frase del team, lunga abbastanza';
const ECDH = { name: 'ECDH', namedCurve: 'P-256' };
const nodeCrypto = {
	subtle: webcrypto.subtle,
	random: (bytes) => webcrypto.getRandomValues(bytes)
};
const INFO = new TextEncoder().encode('quilo-credentials-v1');

let world;
let app;
let page;
let folder;
let teamKey; // { id, publicKey, privateKey } held by Node

/** The message key of one side's private key and the other's public key, as a second implementation. */
async function messageKey(privateKey, publicJwk, usage) {
	const pub = await webcrypto.subtle.importKey('jwk', { ...publicJwk, ext: true }, ECDH, false, []);
	const bits = await webcrypto.subtle.deriveBits({ name: 'ECDH', public: pub }, privateKey, 256);
	const base = await webcrypto.subtle.importKey('raw', bits, 'HKDF', false, ['deriveKey']);
	return webcrypto.subtle.deriveKey(
		{ name: 'HKDF', hash: 'SHA-256', salt: new Uint8Array(32), info: INFO },
		base,
		{ name: 'AES-GCM', length: 256 },
		false,
		[usage]
	);
}
const bound = (keyId, label) => new TextEncoder().encode(`${keyId}\n${label}`);

async function nodeSeal(content, label, key) {
	const oneTime = await webcrypto.subtle.generateKey(ECDH, true, ['deriveBits']);
	const aes = await messageKey(oneTime.privateKey, key.publicKey, 'encrypt');
	const iv = webcrypto.getRandomValues(new Uint8Array(12));
	const ct = await webcrypto.subtle.encrypt(
		{ name: 'AES-GCM', iv, additionalData: bound(key.id, label) },
		aes,
		new TextEncoder().encode(JSON.stringify(content))
	);
	const { x, y } = await webcrypto.subtle.exportKey('jwk', oneTime.publicKey);
	return {
		v: 1,
		epk: { kty: 'EC', crv: 'P-256', x, y },
		iv: Buffer.from(iv).toString('base64'),
		ct: Buffer.from(ct).toString('base64')
	};
}

async function nodeOpen({ label, keyId, sealed }, key) {
	assert.equal(keyId, key.id);
	assert.equal(sealed.v, 1);
	const aes = await messageKey(key.privateKey, sealed.epk, 'decrypt');
	const plain = await webcrypto.subtle.decrypt(
		{
			name: 'AES-GCM',
			iv: Buffer.from(sealed.iv, 'base64'),
			additionalData: bound(keyId, label)
		},
		aes,
		Buffer.from(sealed.ct, 'base64')
	);
	return JSON.parse(new TextDecoder().decode(plain));
}

before(async () => {
	folder = await mkdtemp(join(tmpdir(), 'quilo-credentials-'));
	await esbuild.build({
		entryPoints: [join(ROOT, 'frontend/src/lib/console/team-key-crypto.ts')],
		bundle: true,
		format: 'esm',
		platform: 'node',
		outfile: join(folder, 'team-key.mjs'),
		logLevel: 'error'
	});
	const bundle = await import(pathToFileURL(join(folder, 'team-key.mjs')).href);
	const made = await bundle.makeTeamKey(nodeCrypto, PASSPHRASE);
	// Node keeps a usable private half: the wrapping, opened again here.
	const opened = await bundle.unwrapTeamKey(nodeCrypto, made.wrapped, PASSPHRASE);
	teamKey = { id: 'tk-7', publicKey: made.publicKey, privateKey: opened.key };

	world = await startStaffWorld({
		https: true,
		manifestBlocks: { progetto: [CREDENTIALS_BLOCK] }
	});
	world.state.blocks.teamKeys = [
		{ id: teamKey.id, publicKey: made.publicKey, wrapped: made.wrapped }
	];
	seedModule(world.state, {
		company: '42',
		module: 'progetto',
		instance: 'acc-1',
		label: 'Accessi',
		blocks: [{ ...CREDENTIALS_BLOCK, visibility: 'client_write' }]
	});
	addItem(world.state, ITEMS, {
		id: 'cr-node',
		data: {
			label: 'Dominio',
			keyId: teamKey.id,
			sealed: await nodeSeal(
				{ url: 'https://registrar.test', username: 'rossi', password: 'pässwörd €1', notes: '' },
				'Dominio',
				teamKey
			)
		},
		authorRole: 'client',
		authorCustomerId: 'anna@rossi.test'
	});
	app = await startApp({ env: world.folders });
	page = await openStaffBlock(app.session, { module: 'progetto', key: 'credentials' });
	await page.appear('[data-testid="credentials-passphrase"]');
	await page.fill('type the passphrase', '[data-testid="credentials-passphrase"]', PASSPHRASE);
	await page.click('unlock', '[data-testid="credentials-unlock"]');
	await page.appear('[data-testid="credentials-unlocked"]', 120_000);
});

after(async () => {
	await app?.stop().catch(() => undefined);
	await world?.close();
	if (folder) await rm(folder, { recursive: true, force: true });
});

const items = () => world.state.blocks.items.get(ITEMS) ?? [];
const credentialIndex = (label) =>
	app.session.execute(
		`find the credential ${label}`,
		(wanted) =>
			[...document.querySelectorAll('[data-testid="credential"]')].findIndex(
				(li) => li.querySelector('[data-testid="credential-label"]')?.textContent.trim() === wanted
			),
		label
	);

test('a credential sealed in the app opens in Node; one sealed in Node opens in the app', async () => {
	await page.appear('[data-testid="credentials-form"]');
	const typed = {
		url: 'https://panel.rossi.test/login',
		username: 'anna',
		password: 's3gret! «ñ»',
		notes: ''
	};
	await page.fill('the label', '[data-testid="credentials-label"]', 'Hosting');
	await page.fill('the address', '[data-testid="credentials-url"]', typed.url);
	await page.fill('the user name', '[data-testid="credentials-username"]', typed.username);
	await page.fill('the password', '[data-testid="credentials-password"]', typed.password);
	await page.click('send', '[data-testid="credentials-send"]');
	const stored = await waitFor('the sealed credential reaches the server', () =>
		items().find((i) => i.data.label === 'Hosting')
	);
	assert.equal(JSON.stringify(stored).includes('s3gret'), false, 'nothing in clear');
	assert.deepEqual(Object.keys(stored.data.sealed), ['v', 'epk', 'iv', 'ct']);
	assert.deepEqual(await nodeOpen(stored.data, teamKey), typed);

	const at = await credentialIndex('Dominio');
	assert.ok(at >= 0, 'the credential sealed in Node is listed');
	await page.press(
		'show the credential sealed in Node',
		`[data-testid="credential"]:nth-child(${at + 1}) [data-testid="credential-show"]`
	);
	const values = await waitFor('the credential sealed in Node is shown', async () => {
		const shown = await app.session.execute(
			'read the shown values',
			(i) =>
				[
					...document
						.querySelectorAll('[data-testid="credential"]')
						[i].querySelectorAll('[data-testid="credential-value"]')
				].map((n) => n.textContent.trim()),
			at
		);
		return shown.length > 0 ? shown : undefined;
	});
	assert.deepEqual(values, ['https://registrar.test', 'rossi', 'pässwörd €1']);
});

test('a copy button fills the clipboard', async () => {
	const at = await credentialIndex('Dominio');
	await page.appear('[data-testid="credential-content"]');
	// The password row's button of the credential shown above.
	await page.press(
		'copy the password',
		`[data-testid="credential"]:nth-child(${at + 1}) [data-testid="credential-copy"]`,
		2
	);
	// Read back from the system clipboard, in a click of the user's own, until
	// the copy has landed.
	await app.session.execute('add a reader', () => {
		const reader = document.createElement('button');
		reader.id = 'e2e-clipboard-reader';
		reader.textContent = 'read';
		reader.style.cssText = 'position:fixed;top:0;left:0;z-index:99999;width:40px;height:20px';
		reader.onclick = () =>
			navigator.clipboard.readText().then(
				(text) => (reader.dataset.text = text),
				(error) => (reader.dataset.error = String(error))
			);
		document.body.append(reader);
	});
	let last;
	try {
		await waitFor('the clipboard holds the password', async () => {
			await app.session.execute('clear the reader', () => {
				const d = document.getElementById('e2e-clipboard-reader').dataset;
				delete d.text;
				delete d.error;
			});
			await page.press('read the clipboard', '#e2e-clipboard-reader');
			const got = await waitFor('the clipboard is read', () =>
				app.session.execute('read the reader', () => {
					const d = document.getElementById('e2e-clipboard-reader').dataset;
					return d.text !== undefined || d.error !== undefined ? { ...d } : undefined;
				})
			);
			last = got;
			return got.text === 'pässwörd €1';
		}).catch((error) => {
			throw new Error(`${error.message}; the clipboard read ${JSON.stringify(last)}`);
		});
	} finally {
		await app.session.execute('remove the reader', () =>
			document.getElementById('e2e-clipboard-reader').remove()
		);
	}
});

test('a page framed inside the app cannot reach any command', async () => {
	const site = `${settings.account_url}/sites/framed`;
	world.state.blocks.sites.set('framed', { headers: {} });
	const call = async () => {
		try {
			const response = await fetch(
				'ipc://localhost/plugin%3Anotification%7Cis_permission_granted',
				{
					method: 'POST',
					headers: { 'Content-Type': 'application/json' },
					body: '{}'
				}
			);
			return { status: response.status, text: await response.text() };
		} catch (error) {
			return { failed: String(error) };
		}
	};
	// The top-level page itself may call.
	const top = await app.session.run('call from the app page', call);
	assert.equal(top.value.status, 200, JSON.stringify(top));

	await app.session.execute(
		'frame a site and a page of the app',
		(src) => {
			for (const [name, attrs] of [
				['e2e-site', { src, sandbox: 'allow-scripts allow-same-origin' }],
				['e2e-own', { src: '/login' }],
				['e2e-srcdoc', { srcdoc: '<p>inline</p>' }]
			]) {
				const frame = document.createElement('iframe');
				frame.id = name;
				for (const [k, v] of Object.entries(attrs)) frame.setAttribute(k, v);
				document.body.append(frame);
			}
		},
		site
	);
	const base = `/session/${app.session.id}`;
	const request = (step, method, path, body) =>
		app.session.driver.request(step, method, `${base}${path}`, body);
	try {
		for (const id of ['e2e-site', 'e2e-own', 'e2e-srcdoc']) {
			await waitFor(`the frame ${id} is loaded`, () =>
				app.session.execute(
					'read the frame',
					(i) => {
						try {
							const doc = document.getElementById(i).contentDocument;
							return doc === null || doc.readyState === 'complete';
						} catch {
							return true;
						}
					},
					id
				)
			);
			const found = await request(`find ${id}`, 'POST', '/element', {
				using: 'css selector',
				value: `#${id}`
			});
			await request(`enter ${id}`, 'POST', '/frame', { id: found.value });
			const where = await app.session.execute('read the frame address', () => location.href);
			const answer = await app.session.run(`call from ${id}`, call);
			await request('back to the page', 'POST', '/frame/parent', {});
			assert.equal(answer.rejected, undefined, answer.rejected);
			const result = answer.value;
			assert.ok(
				result.failed !== undefined || (result.status !== 200 && /not allowed/.test(result.text)),
				`${id} (${where}) reached a command: ${JSON.stringify(result)}`
			);
			if (id === 'e2e-site') assert.equal(new URL(where).origin, new URL(site).origin);
		}
	} finally {
		await request('back to the top page', 'POST', '/frame', { id: null }).catch(() => undefined);
		await app.session.execute('remove the frames', () =>
			document.querySelectorAll('iframe[id^="e2e-"]').forEach((f) => f.remove())
		);
	}
});
