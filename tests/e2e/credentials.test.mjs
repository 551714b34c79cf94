// Sealed credentials in the real app, signed in as staff against the stand-in
// servers: a credential sealed in WebKitGTK through the panel's form opens in
// Node, one Node seals opens in the app, a copy button fills the clipboard,
// and a page framed inside the app cannot reach any command. Node holds the
// team key (made and wrapped with the console's own module, bundled for Node);
// the app unlocks it with the passphrase. Beside them, on the same activation:
// the info block's miniature, whose embeddability check goes through the
// native HTTP client to https test sites, and the typography block's web-font
// stylesheet, led by a proxy to the stand-in under the font host's own name,
// with its family encoded and the page's policy silent. Runs under
// scripts/with-display and scripts/with-keyring, on the test settings' ports.
import assert from 'node:assert/strict';
import { webcrypto } from 'node:crypto';
import { mkdtemp, rm } from 'node:fs/promises';
import { createRequire } from 'node:module';
import net from 'node:net';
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
const infoBlock = (key, url) => ({
	key,
	type: 'info',
	title: { it: key, en: key },
	default: { enabled: true, visibility: 'client_write' },
	fields: [{ key: 'site', type: 'links', label: { it: 'Sito' }, value: [{ url, label: 'Sito' }] }]
});
const SITES = { open: 'sito-aperto', refusing: 'sito-chiuso' };
const INFO_BLOCKS = [
	infoBlock('info-open', `${settings.account_url}/sites/${SITES.open}`),
	infoBlock('info-refusing', `${settings.account_url}/sites/${SITES.refusing}`)
];
const TYPOGRAPHY_BLOCK = {
	key: 'typography',
	type: 'typography',
	title: { it: 'Caratteri', en: 'Type' },
	default: { enabled: true, visibility: 'client_read' }
};
// The web-font service's host, which the proxy below leads to the stand-in.
const FONT_HOST = settings.font_styles_host;
const FAMILY = 'Fira Sans & Co #2 é';
const ENCODED_FAMILY = 'Fira+Sans+%26+Co+%232+%C3%A9';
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
let proxy;

/**
 * An https proxy for the app: CONNECT to the web-font host is led to the https
 * stand-in (whose certificate also names that host), to localhost ports as
 * asked; anything else is refused. Records the tunnels it opened.
 */
async function startProxy(standInPort) {
	const tunnels = [];
	const sockets = new Set();
	const server = net.createServer((socket) => {
		sockets.add(socket);
		socket.on('close', () => sockets.delete(socket));
		socket.on('error', () => undefined);
		socket.once('data', (head) => {
			const [, host, port] =
				/^CONNECT \[?([^\s\]]+?)\]?:(\d+) HTTP/.exec(head.toString('latin1')) ?? [];
			const target =
				host === FONT_HOST && port === '443'
					? standInPort
					: ['localhost', '127.0.0.1', '::1'].includes(host)
						? Number(port)
						: undefined;
			if (target === undefined) return socket.end('HTTP/1.1 403 Forbidden\r\n\r\n');
			tunnels.push(`${host}:${port}`);
			const upstream = net.connect(target, '127.0.0.1', () => {
				socket.write('HTTP/1.1 200 Connection Established\r\n\r\n');
				upstream.pipe(socket);
				socket.pipe(upstream);
			});
			sockets.add(upstream);
			upstream.on('close', () => sockets.delete(upstream));
			upstream.on('error', () => socket.destroy());
		});
	});
	await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
	return {
		port: server.address().port,
		tunnels,
		close: () => {
			for (const s of sockets) s.destroy();
			return new Promise((ok) => server.close(ok));
		}
	};
}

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
		manifestBlocks: { progetto: [CREDENTIALS_BLOCK, ...INFO_BLOCKS, TYPOGRAPHY_BLOCK] },
		hostNames: [FONT_HOST]
	});
	world.state.blocks.teamKeys = [
		{ id: teamKey.id, publicKey: made.publicKey, wrapped: made.wrapped }
	];
	seedModule(world.state, {
		company: '42',
		module: 'progetto',
		instance: 'acc-1',
		label: 'Accessi',
		blocks: [CREDENTIALS_BLOCK, ...INFO_BLOCKS, TYPOGRAPHY_BLOCK].map((b) => ({
			...b,
			visibility: b.default.visibility
		}))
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
	addItem(world.state, '42/acc-1/typography', {
		id: 'face-1',
		data: {
			family: FAMILY,
			role: 'Titoli',
			source: `https://${settings.font_specimen_host}/specimen/Fira+Sans`
		}
	});
	proxy = await startProxy(Number(new URL(settings.account_url).port));
	app = await startApp({
		env: {
			...world.folders,
			// WebKit reaches the web-font host through the proxy (GLib's proxy
			// resolver reads these through libproxy); everything else goes direct.
			GIO_USE_PROXY_RESOLVER: 'libproxy',
			https_proxy: `http://127.0.0.1:${proxy.port}`,
			no_proxy: 'localhost,127.0.0.1,::1'
		}
	});
	page = await openStaffBlock(app.session, { module: 'progetto', key: 'credentials' });
	await page.appear('[data-testid="credentials-passphrase"]');
	await page.fill('type the passphrase', '[data-testid="credentials-passphrase"]', PASSPHRASE);
	await page.click('unlock', '[data-testid="credentials-unlock"]');
	await page.appear('[data-testid="credentials-unlocked"]', 120_000);
});

after(async () => {
	await app?.stop().catch(() => undefined);
	await world?.close();
	await proxy?.close();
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
	// The send ends with the server's copy in the list (it has its "Show"
	// button, an entry still on its way has none) and a notice.
	await waitFor('the list holds the sent credential', async () => {
		const at = await credentialIndex('Hosting');
		return (
			at >= 0 &&
			page.present(
				`[data-testid="credential"]:nth-child(${at + 1}) [data-testid="credential-show"]`
			)
		);
	});

	const at = await credentialIndex('Dominio');
	assert.ok(at >= 0, 'the credential sealed in Node is listed');
	await page.press(
		'show the credential sealed in Node',
		`[data-testid="credential"]:nth-child(${at + 1}) [data-testid="credential-show"]`
	);
	// On failure, say what the row showed (its button, an error or nothing).
	let seen;
	const values = await waitFor(
		'the credential sealed in Node is shown',
		async () => {
			seen = await app.session.execute(
				'read the shown values',
				(i) => {
					const node = document.querySelectorAll('[data-testid="credential"]')[i];
					return {
						text: node.innerText.replace(/\s+/g, ' '),
						values: [...node.querySelectorAll('[data-testid="credential-value"]')].map((n) =>
							n.textContent.trim()
						)
					};
				},
				at
			);
			return seen.values.length > 0 ? seen.values : undefined;
		},
		{ timeoutMs: 30_000 }
	).catch((error) => {
		throw new Error(`${error.message}; the credential read ${JSON.stringify(seen?.text)}`);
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

/** Shows the module screen's section of the block `key` and waits for its view. */
async function showBlock(key, selector) {
	const section = `[data-section="${key}"], [data-section-item="${key}"]`;
	await page.appear(section);
	await page.click(`open the section ${key}`, section);
	await page.appear(`[data-testid="block-tab"][data-block="${key}"] ${selector}`);
}

test('the embeddability check through the native HTTP plug-in against the https test sites (the refusing one gets no frame)', async () => {
	world.state.blocks.sites.set(SITES.open, { headers: {}, title: 'Aperto' });
	world.state.blocks.sites.set(SITES.refusing, { headers: { 'x-frame-options': 'DENY' } });
	const checks = (name) =>
		world.state.requests.filter((r) => r.method === 'HEAD' && r.path === `/sites/${name}`);
	const frameOf = (key) =>
		`[data-testid="block-tab"][data-block="${key}"] [data-testid="info-frame"]`;

	await showBlock('info-refusing', '[data-testid="info-cover"]');
	await waitFor('the refusing site is checked', () => checks(SITES.refusing).length > 0);
	await showBlock('info-open', '[data-testid="info-frame"]');
	const frame = await app.session.execute(
		'read the miniature',
		(s) => {
			const node = document.querySelector(s);
			return Object.fromEntries(
				['src', 'sandbox', 'referrerpolicy', 'tabindex'].map((a) => [a, node.getAttribute(a)])
			);
		},
		frameOf('info-open')
	);
	assert.deepEqual(frame, {
		src: `${settings.account_url}/sites/${SITES.open}`,
		sandbox: 'allow-scripts allow-same-origin',
		referrerpolicy: 'no-referrer',
		tabindex: '-1'
	});
	// WebKit itself loads the page into the frame; the refusing one is never loaded.
	const loads = (name) =>
		world.state.requests.filter(
			(r) =>
				r.method === 'GET' &&
				r.path === `/sites/${name}` &&
				/AppleWebKit/.test(r.headers['user-agent'] ?? '')
		);
	await waitFor('the miniature loads the site', () => loads(SITES.open).length > 0);
	// Both checks went through the native HTTP client: neither the page's
	// origin nor WebKit's user agent reached the site.
	for (const name of Object.values(SITES)) {
		const [check] = checks(name);
		assert.ok(check, `${name} was checked`);
		assert.equal(check.headers.origin, undefined, name);
		assert.doesNotMatch(check.headers['user-agent'] ?? '', /AppleWebKit/, name);
	}
	// The refusing site keeps its cover: no frame.
	await showBlock('info-refusing', '[data-testid="info-cover"]');
	assert.equal(await page.present(frameOf('info-refusing')), false);
	assert.equal(checks(SITES.refusing).length, 1, 'the check is made once a run');
	assert.equal(loads(SITES.refusing).length, 0);
});

test("the typography stylesheet passes the app's policy and reaches the stand-in font host with the encoded family", async () => {
	await app.session.execute('listen for policy violations', () => {
		window.__e2eViolations = [];
		document.addEventListener('securitypolicyviolation', (e) =>
			window.__e2eViolations.push({ directive: e.violatedDirective, blocked: e.blockedURI })
		);
	});
	const violations = () => app.session.execute('read the violations', () => window.__e2eViolations);
	await showBlock('typography', '[data-testid="typography-face"]');
	const asked = await waitFor('the stylesheet reaches the font host', () =>
		world.state.requests.find((r) => r.method === 'GET' && r.path === '/css2')
	);
	assert.equal(asked.query, `?family=${ENCODED_FAMILY}:wght@300;400;500;600;700&display=swap`);
	assert.equal(asked.headers.host, FONT_HOST);
	assert.ok(proxy.tunnels.includes(`${FONT_HOST}:443`), proxy.tunnels.join(' '));
	await waitFor('the stylesheet is applied', () =>
		app.session.execute(
			'read the stylesheet link',
			() => document.querySelector('link[data-font-sheet]')?.sheet != null
		)
	);
	assert.deepEqual(await violations(), []);

	// The listener does see what the policy refuses: a stylesheet from elsewhere.
	await app.session.execute('link a stylesheet from elsewhere', () => {
		const link = document.createElement('link');
		link.rel = 'stylesheet';
		link.id = 'e2e-elsewhere';
		link.href = 'https://elsewhere.invalid/x.css';
		document.head.append(link);
	});
	try {
		const seen = await waitFor('the refused stylesheet is reported', async () => {
			const list = await violations();
			return list.length > 0 ? list : undefined;
		});
		assert.deepEqual(
			seen.map((v) => v.blocked),
			['https://elsewhere.invalid/x.css']
		);
	} finally {
		await app.session.execute('remove the link', () =>
			document.getElementById('e2e-elsewhere').remove()
		);
	}
});
