// The sign-in page in Chromium: the sign-in window is opened through the fake
// shell, the stand-in account host issues the code, and the callback arrives
// as the sign-in window's event, as the native core sends it.
import assert from 'node:assert/strict';
import { after, before, beforeEach, test } from 'node:test';
import { API, control, openPage, startWorld } from './lib/harness.mjs';

let world;
before(async () => {
	world = await startWorld();
});
after(() => world?.stop());
beforeEach(() => control('reset'));

async function openedSignIn(page) {
	await page.getByTestId('sign-in').click();
	await page.getByTestId('login-cancel').waitFor();
	const [window] = await page.evaluate(() => window.__TEST__.state.signInWindows);
	assert.equal(window.scheme, 'shop.68419305217.app');
	const url = new URL(window.url);
	assert.equal(url.origin + url.pathname, `${world.account}/authentication/oauth/authorize`);
	// The sign-in window would load this page; the stand-in records the request.
	const authorize = new URL(url.pathname + url.search, API);
	assert.equal((await fetch(authorize)).status, 200);
	return url;
}

test('sign-in completes with the window events and lands on /app with the token in the keychain', async () => {
	const page = await openPage(world, { locale: 'en' });
	await page.goto(`${world.origin}/login`);
	await page.getByTestId('login-title').waitFor();
	const url = await openedSignIn(page);
	assert.equal(
		await page.getByTestId('login-title').innerText(),
		'Finish signing in in the window that opened.'
	);
	const minted = await (
		await control('code', { email: 'anna@rossi.test', state: url.searchParams.get('state') })
	).json();
	await page.evaluate(
		(callback) => window.__QUILO_FAKE__.emit('auth-window-callback', callback),
		minted.callbackUrl
	);
	await page.waitForURL((u) => u.pathname === '/app', { timeout: 15_000 });
	const secret = JSON.parse(await page.evaluate(() => window.__TEST__.state.secret));
	assert.ok(secret.accessToken && secret.refreshToken);
	const file = JSON.parse(
		await page.evaluate(() => window.__TEST__.files.get('stores/account.json'))
	);
	assert.equal(file.token.secrets, 'keychain');
	assert.equal(file.pendingAuth, undefined);
	await page.context().close();
});

test('a denied sign-in shows its text; "Start over" clears it', async () => {
	const page = await openPage(world, { locale: 'en' });
	await page.goto(`${world.origin}/login`);
	await page.getByTestId('login-title').waitFor();
	const url = await openedSignIn(page);
	const denied = `shop.68419305217.app://callback?error=access_denied&state=${url.searchParams.get('state')}`;
	await page.evaluate(
		(callback) => window.__QUILO_FAKE__.emit('auth-window-callback', callback),
		denied
	);
	const error = page.getByTestId('login-error');
	await error.waitFor();
	assert.equal(await error.innerText(), "You cancelled sign-in. Try again whenever you're ready.");
	await page.getByText('Start over').click();
	await error.waitFor({ state: 'detached' });
	await page.context().close();
});

test('closing the sign-in window returns to the first screen without an error', async () => {
	const page = await openPage(world, { locale: 'it' });
	await page.goto(`${world.origin}/login`);
	await page.getByTestId('login-title').waitFor();
	await openedSignIn(page);
	await page.evaluate(() => window.__QUILO_FAKE__.emit('auth-window-closed', null));
	await page.getByTestId('sign-in').waitFor();
	assert.equal(await page.getByTestId('login-error').count(), 0);
	await page.context().close();
});
