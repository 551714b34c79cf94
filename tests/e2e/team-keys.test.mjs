// The team console's Today recap and team key in the real app, signed in as
// staff against the stand-in servers. A morning recap pushed a minute ago
// raises one desktop notification through the notification plug-in (a
// stand-in notification service on the session bus records it) while the
// window is unfocused, and none again after a restart. A team key made
// through the credentials panel (ECDH P-256, PKCS#8 wrapped with AES-GCM under
// PBKDF2 at 600,000 iterations in WebKitGTK) opens in Node from what the
// server stored; a key Node wraps unlocks the panel in the app. Prints the
// time of that unlock. Runs under scripts/with-display and
// scripts/with-keyring, on the test settings' ports.
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { webcrypto } from 'node:crypto';
import { mkdtemp, rm } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { pathToFileURL } from 'node:url';
import { appBinary, startApp } from './lib/app.mjs';
import { startNotificationService } from './lib/notification-service.mjs';
import { appPid } from './lib/processes.mjs';
import { API, ROOT, openStaffBlock, pageHelpers, startStaffWorld } from './lib/staff-world.mjs';
import { waitFor } from './lib/webdriver.mjs';

const { seedModule } = await import(join(ROOT, 'testing/stand-in/routes/blocks.mjs'));
const esbuild = createRequire(join(ROOT, 'frontend/package.json'))('esbuild');

const CREDENTIALS_BLOCK = {
	key: 'credentials',
	type: 'credentials',
	title: { it: 'Accessi', en: 'Logins' },
	default: { enabled: true, visibility: 'client_write' }
};
const MADE_IN_APP = 'Passphrase del team è lunga';
const WRAPPED_IN_NODE = 'Un’altra frase, fatta in Node';
// How long the restarted console's first recap answer is held back.
const HOLD_MS = 15_000;

let world;
let app;
let service;
let bundle; // the console's team-key module, bundled for Node
let folder;
let page;

before(async () => {
	folder = await mkdtemp(join(tmpdir(), 'quilo-team-keys-'));
	await esbuild.build({
		entryPoints: [join(ROOT, 'frontend/src/lib/console/team-key-crypto.ts')],
		bundle: true,
		format: 'esm',
		platform: 'node',
		outfile: join(folder, 'team-key.mjs'),
		logLevel: 'error'
	});
	bundle = await import(pathToFileURL(join(folder, 'team-key.mjs')).href);
	world = await startStaffWorld({
		https: true,
		manifestBlocks: { progetto: [CREDENTIALS_BLOCK] }
	});
	seedModule(world.state, {
		company: '42',
		module: 'progetto',
		instance: 'acc-1',
		label: 'Accessi',
		blocks: [{ ...CREDENTIALS_BLOCK, visibility: 'client_write' }]
	});
	service = await startNotificationService();
	app = await startApp({ env: world.folders });
	page = pageHelpers(app.session);
});

after(async () => {
	await app?.stop().catch(() => undefined);
	await service?.close();
	await world?.close();
	if (folder) await rm(folder, { recursive: true, force: true });
});

const control = (path, body) =>
	fetch(`${API}${path}`, { method: 'POST', body: JSON.stringify(body) }).then((r) => {
		if (!r.ok) throw new Error(`${path} answered ${r.status}`);
	});
const todayRequests = () =>
	world.state.requests.filter((r) => r.method === 'GET' && r.path === '/app/admin/today').length;

/** Another window takes the input focus: the app's window is then unfocused. */
async function focusElsewhere() {
	const other = spawn('xmessage', ['-name', 'quilo-e2e-other', 'other window'], {
		stdio: 'ignore'
	});
	const id = await waitFor('the other window is mapped', () => {
		try {
			return execFileSync(
				'xdotool',
				['search', '--onlyvisible', '--classname', 'quilo-e2e-other'],
				{
					encoding: 'utf8'
				}
			)
				.trim()
				.split('\n')[0];
		} catch {
			return undefined;
		}
	});
	execFileSync('xdotool', ['windowfocus', '--sync', id]);
	await waitFor('the app window is unfocused', async () =>
		app.session.execute('read the focus', () => !document.hasFocus())
	);
	return () => other.kill();
}

test('a recap pushed a minute ago notifies once while unfocused, and not again after a restart', async () => {
	await control('/__console/today-pushed', { mattinaAgo: 60 });
	const closeOther = await focusElsewhere();
	let before;
	try {
		await app.session.navigate('quilo://localhost/admin');
		const shown = await waitFor('the recap is notified', () => service.notifications[0], {
			timeoutMs: 30_000
		});
		assert.equal(shown.app, 'Quilo');
		assert.match(shown.title, /^(Today, 2 things to do|Oggi, 2 cose da fare)$/);
		assert.equal(
			shown.body,
			'Rossi Arredamenti: Mandare la bozza della home\nRinnovare il dominio dello studio'
		);
		await page.appear('[data-testid="today-badge"]');

		// Restart. The new window takes the focus as it opens: the restarted
		// console's first recap answer is held back until it has lost it again.
		before = todayRequests();
		world.state.failures.push({
			method: 'GET',
			path: '/app/admin/today',
			delay: HOLD_MS,
			times: 1
		});
		const pid = await appPid(app.driver, appBinary());
		await app.session.close();
		await app.driver.stop();
		await waitFor('the first app has ended', () => {
			try {
				process.kill(pid, 0);
				return false;
			} catch {
				return true;
			}
		});
		app = await startApp({ env: world.folders });
		page = pageHelpers(app.session);
	} finally {
		closeOther();
	}
	const closeAgain = await focusElsewhere();
	const unfocusedAt = Date.now();
	try {
		const arrivedAt = await waitFor(
			'the restarted console asks for the recap',
			() => todayRequests() > before && Date.now(),
			{ timeoutMs: 60_000 }
		);
		assert.ok(
			unfocusedAt < arrivedAt + HOLD_MS,
			'the window lost the focus before the recap was answered'
		);
		await page.appear('[data-testid="today-badge"]', HOLD_MS + 30_000);
		// The notification step runs as the answer arrives; its plug-in calls
		// would land within moments. Give them that time, then count.
		await new Promise((ok) => setTimeout(ok, 2000));
		assert.equal(await app.session.execute('read the focus', () => document.hasFocus()), false);
		assert.equal(service.notifications.length, 1, JSON.stringify(service.notifications));
	} finally {
		closeAgain();
	}
});

const nodeCrypto = {
	subtle: webcrypto.subtle,
	random: (bytes) => webcrypto.getRandomValues(bytes)
};
const ECDH = { name: 'ECDH', namedCurve: 'P-256' };
const hex = (buffer) => Buffer.from(buffer).toString('hex');

/** Whether `privateKey` is the private half of the public JSON Web Key `publicJwk`. */
async function samePair(privateKey, publicJwk) {
	const other = await webcrypto.subtle.generateKey(ECDH, false, ['deriveBits']);
	const pub = await webcrypto.subtle.importKey('jwk', publicJwk, ECDH, false, []);
	const a = await webcrypto.subtle.deriveBits({ name: 'ECDH', public: pub }, other.privateKey, 256);
	const b = await webcrypto.subtle.deriveBits(
		{ name: 'ECDH', public: other.publicKey },
		privateKey,
		256
	);
	return hex(a) === hex(b);
}

test('a team key made in the app opens in Node; one wrapped in Node unlocks the app', async () => {
	await openStaffBlock(app.session, { module: 'progetto', key: 'credentials' });
	await page.appear('[data-testid="credentials-setup"]');
	await page.click('open the set-up', '[data-testid="credentials-setup-open"]');
	await page.appear('[data-testid="credentials-new-passphrase"]');
	await page.fill('type the passphrase', '[data-testid="credentials-new-passphrase"]', MADE_IN_APP);
	await page.fill(
		'repeat the passphrase',
		'[data-testid="credentials-repeat-passphrase"]',
		MADE_IN_APP
	);
	await page.appear('[data-testid="credentials-create"]:not([disabled])');
	await page.click('create the team key', '[data-testid="credentials-create"]:not([disabled])');
	await page.appear('[data-testid="credentials-unlocked"]', 120_000);

	// What the server stored: the public key and the private key wrapped in the app.
	assert.equal(world.state.blocks.teamKeys.length, 1);
	const made = world.state.blocks.teamKeys[0];
	assert.deepEqual(Object.keys(made.wrapped).sort(), ['ct', 'iterations', 'iv', 'salt']);
	assert.equal(made.wrapped.iterations, 600_000);
	assert.equal(bundle.fromBase64(made.wrapped.salt).length, 16);
	assert.equal(bundle.fromBase64(made.wrapped.iv).length, 12);
	assert.deepEqual([made.publicKey.kty, made.publicKey.crv], ['EC', 'P-256']);
	const wrong = await bundle.unwrapTeamKey(nodeCrypto, made.wrapped, 'not the passphrase');
	assert.deepEqual(wrong, { ok: false, reason: 'no-open' });
	// Node opens it with the passphrase in either Unicode form.
	const opened = await bundle.unwrapTeamKey(nodeCrypto, made.wrapped, MADE_IN_APP.normalize('NFD'));
	assert.equal(opened.ok, true);
	assert.equal(opened.key.extractable, false);
	assert.ok(
		await samePair(opened.key, made.publicKey),
		'the unwrapped key is the public key’s pair'
	);

	// Back: a key Node makes and wraps replaces the stored one; the app unlocks with it.
	const node = await bundle.makeTeamKey(nodeCrypto, WRAPPED_IN_NODE);
	world.state.blocks.teamKeys = [
		{ id: 'tk-node', publicKey: node.publicKey, wrapped: node.wrapped }
	];
	await page.click('lock the team key', '[data-testid="credentials-lock"]');
	await page.appear('[data-testid="credentials-passphrase"]');
	// The app's own passphrase opens nothing now.
	await page.fill('type the old passphrase', '[data-testid="credentials-passphrase"]', MADE_IN_APP);
	await page.click('unlock', '[data-testid="credentials-unlock"]');
	await page.appear('[data-testid="credentials-wrong"]', 120_000);

	await page.fill(
		'type the passphrase Node wrapped with',
		'[data-testid="credentials-passphrase"]',
		WRAPPED_IN_NODE.normalize('NFD')
	);
	const timed = await app.session.run('unlock and time it', async () => {
		const unlocked = () => document.querySelector('[data-testid="credentials-unlocked"]');
		const started = performance.now();
		const done = new Promise((resolve) => {
			const observer = new MutationObserver(() => {
				if (unlocked()) {
					observer.disconnect();
					resolve(performance.now() - started);
				}
			});
			observer.observe(document.body, { childList: true, subtree: true });
		});
		document.querySelector('[data-testid="credentials-unlock"]').click();
		return done;
	});
	assert.equal(timed.rejected, undefined, timed.rejected);
	assert.equal(await page.present('[data-testid="credentials-wrong"]'), false);
	console.log(
		`one unlock with 600,000 PBKDF2 iterations in the real app: ${timed.value.toFixed(0)} ms`
	);
});
