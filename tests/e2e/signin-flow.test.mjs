// Sign-in end to end in the real app: the sign-in page starts a sign-in, the
// stand-in account host issues a code, the callback URL reaches the app as a
// deep link given to a second launch, the token lands in gnome-keyring and the
// app reaches "/app"; a restart keeps the session. Runs under
// scripts/with-display and scripts/with-keyring, with the stand-in servers on
// the test settings' ports and a test CA that only this run's processes
// trust.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdir, mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { promisify } from 'node:util';
import { appBinary, callInPage, startApp } from './lib/app.mjs';
import { waitFor } from './lib/webdriver.mjs';
import { makeTestCa, trustStoreSnapshot } from './lib/test-ca.mjs';

const ROOT = resolve(import.meta.dirname, '../..');
const settings = JSON.parse(await readFile(join(ROOT, 'app-context/settings.test.json'), 'utf8'));
const API = settings.api_url;
const { start: startStandIn } = await import(join(ROOT, 'testing/stand-in/server.mjs'));

let standIn;
let caFolder;
let testCa;
let home;
let folders;
// The machine's trust store before the run and while the app signs in over
// https: the run's CA is trusted by its own processes only.
let trustBefore;
let trustDuring;

before(async () => {
	trustBefore = await trustStoreSnapshot();
	testCa = await makeTestCa();
	caFolder = testCa.folder;
	standIn = await startStandIn({
		port: Number(new URL(settings.api_url).port),
		httpsPort: Number(new URL(settings.account_url).port),
		cert: join(caFolder, 'server.crt'),
		key: join(caFolder, 'server.key')
	});
	home = await mkdtemp(join(tmpdir(), 'quilo-signin-'));
	folders = {
		HOME: home,
		XDG_DATA_HOME: join(home, '.local/share'),
		XDG_CONFIG_HOME: join(home, '.config'),
		XDG_CACHE_HOME: join(home, '.cache')
	};
	for (const folder of Object.values(folders)) await mkdir(folder, { recursive: true });
});

after(async () => {
	await standIn?.close();
	await testCa?.remove();
	if (home) await rm(home, { recursive: true, force: true });
	assert.deepEqual(await trustStoreSnapshot(), trustBefore, 'the trust store is as before the run');
});

const pageIs = (app, name) =>
	app.session.execute(
		`look for the ${name} page`,
		(wanted) => !!document.querySelector(`[data-page="${wanted}"]`),
		name
	);

const onPath = (app, path) =>
	app.session.execute(`read the path`, () => location.pathname).then((p) => p === path);

const storeFile = () => join(folders.XDG_DATA_HOME, settings.bundle_id, 'stores/account.json');

function keyringSecret() {
	return promisify(execFile)('secret-tool', [
		'lookup',
		'service',
		settings.bundle_id,
		'account',
		'shopify-customer-token'
	])
		.then(({ stdout }) => stdout)
		.catch(() => '');
}

test('sign-in through a launch link, token in the keyring, session kept across a restart', async (t) => {
	const app = await startApp({ env: folders });
	try {
		const deepLinks = await callInPage(
			app.session,
			'ask the deep-link plug-in',
			'plugin:deep-link|get_current'
		);
		if (deepLinks.status !== 200) {
			t.skip(`the deep-link plug-in is not in this build yet (${deepLinks.text})`);
			return;
		}
		await waitFor('the start page sends a signed-out user to /login', () => pageIs(app, 'login'), {
			timeoutMs: 30_000
		});

		await app.session.execute('press "Sign in"', () =>
			document.querySelector('[data-testid="sign-in"]').click()
		);
		const pending = await waitFor('the pending sign-in is stored', async () => {
			const text = await readFile(storeFile(), 'utf8').catch(() => '');
			return text ? JSON.parse(text).pendingAuth : undefined;
		});

		// What the account host's page does once the user confirms: the stand-in
		// sees the authorisation request and issues a code for it.
		const authorize = new URL('/authentication/oauth/authorize', API);
		for (const [k, v] of Object.entries({
			response_type: 'code',
			client_id: pending.clientId,
			redirect_uri: pending.redirectUri,
			state: pending.state,
			nonce: pending.nonce,
			code_challenge: createHash('sha256').update(pending.codeVerifier).digest('base64url'),
			code_challenge_method: 'S256'
		}))
			authorize.searchParams.set(k, v);
		assert.equal((await fetch(authorize)).status, 200);
		const minted = await (
			await fetch(`${API}/__test/code`, {
				method: 'POST',
				body: JSON.stringify({ state: pending.state, email: 'anna@rossi.test' })
			})
		).json();

		// A second launch with the callback URL hands it to the running app.
		const second = spawn(appBinary(), [minted.callbackUrl], {
			env: { ...process.env, ...folders },
			stdio: 'ignore'
		});
		await new Promise((ok) => second.once('exit', ok));

		// The code exchange, the keyring write and the navigation: on a machine busy
		// with the other suites this has taken over half a minute.
		try {
			await waitFor('the app reaches /app', () => onPath(app, '/app'), { timeoutMs: 60_000 });
		} catch (error) {
			const path = await app.session.execute('read the path', () => location.pathname);
			const asked = standIn.state.requests.map((r) => `${r.method} ${r.path}`).slice(-8);
			error.message += `\nthe page is on ${path}; the stand-in's last requests: ${asked.join(', ')}`;
			throw error;
		}
		// The code was exchanged with the https account host: the app trusts the CA now.
		trustDuring = await trustStoreSnapshot();
		const secret = await waitFor(
			'the token is in the keyring',
			async () => (await keyringSecret()) || undefined
		);
		const pair = JSON.parse(secret);
		assert.ok(pair.accessToken && pair.refreshToken, 'the keyring holds both tokens');
		const stored = JSON.parse(await readFile(storeFile(), 'utf8'));
		assert.equal(stored.token.secrets, 'keychain');
		assert.equal(stored.token.accessToken, undefined, 'no token in the store file');
		assert.equal(stored.pendingAuth, undefined);
	} catch (error) {
		// What the app and its driver printed says why a session ended.
		error.message += `\nWebKitWebDriver and the app said: ${app.driver.stderr}`;
		throw error;
	} finally {
		await app.session.close();
		await app.driver.stop();
		await rm(app.home, { recursive: true, force: true });
	}

	const again = await startApp({ env: folders });
	try {
		// A restart reads the session back from the keyring: on a machine busy
		// with the other suites that has taken over half a minute.
		await waitFor('the restarted app goes straight to /app', () => onPath(again, '/app'), {
			timeoutMs: 60_000
		});
	} finally {
		await again.session.close();
		await again.driver.stop();
		await rm(again.home, { recursive: true, force: true });
	}
});

test("the machine's trust store is untouched while the app trusts the run's CA", async () => {
	assert.ok(trustBefore.length > 0, 'the system certificates were read');
	assert.ok(trustDuring, 'the sign-in over https took a look at the store');
	assert.deepEqual(trustDuring, trustBefore);
});
